-- Slider, progress view, switch, segmented control, stepper, tab bar and
-- spinner driven by touches on the fixed clock.
local widget = require("widget")

-- Slider 200 wide centred at 160, 40: its track runs 62..258.
local slider = widget.newSlider({
	x = 160, y = 40, width = 200,
	listener = function(event)
		print("slider", event.phase, event.value)
	end,
})

-- A slider narrower than its end caps keeps a track of 1 and a value in 0..100
-- (drawn off screen).
local narrow = widget.newSlider({ x = -200, y = 40, width = 2, value = 150 })
local first = narrow.value
narrow:setValue(-20)
print("narrow slider", narrow._view._trackLength, first, narrow.value)

-- Progress view: values kept as given, clamped to 0..1.
local progress = widget.newProgressView({ x = 160, y = 90, width = 200 })
local values = { progress:getProgress() }
for _, v in ipairs({ 1.5, 0.5, 0.005, -2, 0 / 0 }) do
	progress:setProgress(v)
	values[#values + 1] = progress:getProgress()
end
print("progress", table.concat(values, " "))

-- Switches
local onOff = widget.newSwitch({ x = 60, y = 140, onRelease = function(event)
	print("onOff released, isOn", event.target.isOn)
end })
print("new switch isOn", onOff.isOn)
print("setState {}", pcall(function()
	onOff:setState({})
end))
onOff:setState({ isOn = true })
print("after setState", onOff.isOn)
onOff:setState({ isOn = false })

local groupA, groupB = display.newGroup(), display.newGroup()
local r1 = widget.newSwitch({ style = "radio", x = 160, y = 140, initialSwitchState = true })
local r2 = widget.newSwitch({ style = "radio", x = 200, y = 140 })
local r3 = widget.newSwitch({ style = "radio", x = 260, y = 140, initialSwitchState = true })
groupA:insert(r1)
groupA:insert(r2)
groupB:insert(r3)

-- Segmented control with no segments: "One" and "Two", the first active.
local segmented = widget.newSegmentedControl({ x = 160, y = 190, onPress = function(event)
	local t = event.target
	print("segment", t.segmentNumber, t.segmentLabel, t:getActiveSegment())
end })
print("segments", segmented.segmentLabel, segmented:getActiveSegment())

-- Stepper at its maximum; holding the minus repeats ever faster.
local stepper = widget.newStepper({ x = 160, y = 240, initialValue = 10, maximumValue = 10, onPress = function(event)
	print("stepper", event.phase, event.value, math.floor(system.getTimer()))
end })

-- Tab bar indexes
local tabs = widget.newTabBar({ left = 0, top = 430, width = 320, buttons = {
	{ label = "A", onPress = function() print("tab A") end },
	{ label = "B", selected = true, onPress = function() print("tab B") end },
} })
tabs:setSelected(0)
tabs:setSelected(1.5)
tabs:setSelected(3)
print("selected", tabs:getSelected())
tabs:setSelected(1, true)

-- Spinner: deltaAngle 30 every 50 ms
local spinner = widget.newSpinner({ x = 280, y = 300 })
spinner:start()
local image = spinner._view._image
local frame = 0
Runtime:addEventListener("enterFrame", function(event)
	frame = frame + 1
	if frame == 10 or frame == 11 then
		print("spinner", math.floor(event.time), image.rotation)
	elseif frame == 12 then
		spinner:stop()
	elseif frame == 16 then
		print("stopped spinner", image.rotation)
	end
end)
Runtime:addEventListener("enterFrame", function()
	if frame == 20 then
		print("radios", r1.isOn, r2.isOn, r3.isOn)
	end
end)
