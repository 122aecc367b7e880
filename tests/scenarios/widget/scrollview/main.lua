-- Scroll views on the fixed clock: rubber band and spring-back, no bounce,
-- flick run-out, a long hold, limit events and wheel scrolling.
local widget = require("widget")
widget.setMouseEventsEnabled(true)

local frame = 0
local function content(view, n)
	for i = 1, n do
		local r = display.newRect(160, (i - 0.5) * 50, 300, 46)
		r:setFillColor(i % 2 == 0 and 0.3 or 0.6, 0.5, 0.8)
		view:insert(r)
	end
end

local log = true
local bouncy = widget.newScrollView({
	left = 0, top = 0, width = 320, height = 240,
	horizontalScrollDisabled = true,
	listener = function(event)
		if event.limitReached then
			print(frame, "bouncy limit", event.direction)
		elseif event.phase == "stopped" then
			print(frame, "bouncy stopped")
		end
	end,
})
content(bouncy, 100) -- 5000 high

local stiff = widget.newScrollView({
	left = 0, top = 240, width = 320, height = 240,
	horizontalScrollDisabled = true,
	isBounceEnabled = false,
	listener = function(event)
		if event.limitReached then
			print(frame, "stiff limit", event.direction)
		end
	end,
})
content(stiff, 10) -- 500 high

Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	local _, by = bouncy:getContentPosition()
	local _, sy = stiff:getContentPosition()
	if frame <= 40 or frame % 20 == 0 then
		print(frame, "bouncy y", string.format("%.2f", by), "stiff y", string.format("%.2f", sy),
			"v", string.format("%.4f", bouncy:getVelocity()))
	end
end)

-- Wheel scrolling past the end stops at the limit (the input player's
-- "mouse" lines carry no wheel amounts yet, so the event is sent here).
Runtime:addEventListener("enterFrame", function()
	if frame == 240 then
		stiff:dispatchEvent({ name = "mouse", x = 160, y = 400, scrollY = 5000, scrollX = 0 })
		print(frame, "after wheel", select(2, stiff:getContentPosition()))
		stiff:dispatchEvent({ name = "mouse", x = 160, y = 400, scrollY = -100, scrollX = 0 })
		print(frame, "wheel back", select(2, stiff:getContentPosition()))
	end
end)
