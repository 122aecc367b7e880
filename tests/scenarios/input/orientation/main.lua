-- Turning the device: the content follows, listeners hear of it.
local frame = 0
Runtime:addEventListener("enterFrame", function() frame = frame + 1 end)
local function onOrientation(e)
	print("orientation", frame, e.type, e.delta, display.contentWidth, display.contentHeight)
end
Runtime:addEventListener("orientation", onOrientation)
Runtime:addEventListener("resize", function()
	print("resize", frame, display.contentWidth, display.contentHeight)
end)
Runtime:addEventListener("enterFrame", function()
	if frame == 4 then
		Runtime:removeEventListener("orientation", onOrientation)
	end
end)
