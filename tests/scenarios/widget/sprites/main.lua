-- Controls drawn from sheet frames are sprites whose sequence is their look:
-- pressing switches sequences and every piece keeps its size.
local widget = require("widget")
system.activate("multitouch")

local sheet = graphics.newImageSheet("frames.png", { width = 16, height = 16, numFrames = 4 })

local function looks(group)
	local names = {}
	for i = 1, group.numChildren do
		local child = group[i]
		if child.sequence then
			names[#names + 1] = child.sequence
		elseif child.numChildren then
			local inner = looks(child)
			if inner ~= "" then
				names[#names + 1] = inner
			end
		end
	end
	return table.concat(names, ",")
end

local function size(o)
	return string.format("%gx%g", o.width * o.xScale, o.height * o.yScale)
end

-- Nine-slice (the theme's eighteen frames): corners at their frame size,
-- edges and middle stretched, in both looks.
local nine
nine = widget.newButton({
	label = "Nine", x = 160, y = 50, width = 200, height = 60,
	onPress = function()
		print("nine pressed", looks(nine._view), "middle", size(nine._view[5]), "corner", size(nine._view[1]))
	end,
})
print("nine", nine._view.numChildren - 1, "pieces", looks(nine._view), "middle", size(nine._view[5]), "corner",
	size(nine._view[1]))

-- Two frames of the game's own sheet, drawn at 64x64.
local two
two = widget.newButton({
	sheet = sheet, defaultFrame = 1, overFrame = 2, x = 50, y = 140, width = 64, height = 64,
	onPress = function()
		print("two-frame pressed", looks(two._view), size(two._view[1]))
	end,
})
print("two-frame", looks(two._view), size(two._view[1]))

-- A spinner of four frames over 400 ms: a new frame every 100 ms.
local spinner = widget.newSpinner({ sheet = sheet, startFrame = 1, count = 4, time = 400, width = 40, height = 40,
	x = 130, y = 140 })
local sprite = spinner._view._image
print("spinner", size(sprite), "frame", sprite.frame, "playing", sprite.isPlaying)
spinner:start()

local stepper = widget.newStepper({ x = 240, y = 140, maximumValue = 1 })
print("stepper", looks(stepper._view))

local segments = widget.newSegmentedControl({ x = 160, y = 220, segmentWidth = 80 })
print("segments", looks(segments._view))

local checkbox = widget.newSwitch({ style = "checkbox", x = 60, y = 300 })
local onOff = widget.newSwitch({ style = "onOff", x = 200, y = 300 })
print("checkbox", looks(checkbox._view), "onOff handle", looks(onOff._view))

local tabs = widget.newTabBar({ top = 400, width = 320, buttons = {
	{ label = "One", selected = true },
	{ label = "Two" },
} })
print("tabs", looks(tabs._view))

local step = 0
local spinFrames = {}
Runtime:addEventListener("enterFrame", function()
	step = step + 1
	if step % 3 == 1 and step <= 60 then
		spinFrames[#spinFrames + 1] = sprite.frame
	end
	if step == 31 then
		spinner:stop()
	elseif step == 43 then
		spinner:start()
	elseif step == 6 then
		print("nine released", looks(nine._view), "middle", size(nine._view[5]))
	elseif step == 8 then
		print("stepper held", looks(stepper._view), "value", stepper:getValue())
	elseif step == 10 then
		print("stepper at its maximum", looks(stepper._view))
	elseif step == 13 then
		print("segments", looks(segments._view), "active", segments:getActiveSegment())
	elseif step == 15 then
		print("checkbox", looks(checkbox._view), checkbox.isOn)
	elseif step == 17 then
		print("tabs", looks(tabs._view))
	elseif step == 61 then
		-- stopped from 31 to 43: four samples repeat the frame it stopped on
		print("spinner frames every 100 ms", table.concat(spinFrames, " "))
	end
end)
