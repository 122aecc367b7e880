local stage = display.getCurrentStage()
local function fields(e)
	return string.format("%s %s x=%g y=%g", e.name, tostring(e.phase or e.numTaps), e.x, e.y)
end
stage:addEventListener("touch", function(e)
	print("stage", fields(e), e.xStart, e.yStart, e.xDelta, e.yDelta, type(e.id), e.target == stage)
	-- Handled on the way up: Runtime hears only the "ended" touch.
	return e.phase ~= "ended"
end)
Runtime:addEventListener("touch", function(e)
	print("runtime", fields(e), e.target)
end)
Runtime:addEventListener("tap", function(e)
	print("runtime", fields(e))
end)
Runtime:addEventListener("drag", function(e)
	print("runtime drag", e.x, e.y, e.xDelta, e.yDelta)
end)
Runtime:addEventListener("mouse", function(e)
	print("runtime mouse", e.type, e.x, e.y, e.isPrimaryButtonDown, e.isSecondaryButtonDown,
		e.isShiftDown, e.clickCount, e.scrollY)
end)
