-- Buttons driven by touches: looks while pressed, which callbacks run, focus.
local widget = require("widget")


local shape = widget.newButton({
	shape = "rect", width = 100, height = 60, x = 80, y = 60, label = "Shape",
	fillColor = { default = { 1, 0, 0, 1 }, over = { 0, 0, 1, 1 } },
	onPress = function(event)
		print("shape onPress", event.phase)
	end,
	onRelease = function(event)
		print("shape onRelease", event.phase)
	end,
})

local eventOnly = widget.newButton({
	label = "Events", x = 160, y = 160, width = 160, height = 50,
	onEvent = function(event)
		print("onEvent", event.phase)
	end,
})

-- Under the self-disabling button: a rectangle that reports touches.
local under = display.newRect(240, 60, 100, 60)
under:setFillColor(0.5)
under:addEventListener("touch", function(event)
	print("under", event.phase)
	return true
end)
local once = widget.newButton({
	label = "Once", x = 240, y = 260, width = 120, height = 50,
	onPress = function(event)
		print("once onPress", event.phase)
		event.target:setEnabled(false)
	end,
	onRelease = function()
		print("once onRelease (must not happen)")
	end,
})

-- Cancelled touches do not activate a button.
local cancelled = widget.newButton({
	label = "Cancel", x = 80, y = 260, width = 120, height = 50,
	onRelease = function(event)
		print("cancelled onRelease (must not happen)", event.phase)
	end,
})

-- Two files: defaultFile wins over the theme's eighteen frames.
local files = widget.newButton({ defaultFile = "up.png", overFile = "down.png", x = 160, y = 380, width = 60, height = 60 })
print("two-file button pieces", files._view.numChildren)
print("missing overFile", pcall(function()
	widget.newButton({ defaultFile = "up.png", overFile = "gone.png" })
end))
