-- Delivery order of hit-tested events among display objects.
local stage = display.getCurrentStage()
stage.name = "stage"
local function named(name, result)
	return function(event)
		print(event.name, event.phase or event.numTaps, name, event.target and event.target.name, event.x, event.y)
		return result
	end
end

-- Two overlapping rectangles in a group: the upper one hears a tap first.
local group = display.newGroup()
group.name = "group"
local lower = display.newRect(group, 50, 50, 60, 60)
lower.name = "lower"
local upper = display.newRect(group, 50, 50, 40, 40)
upper.name = "upper"
upper:addEventListener("tap", named("upper", false))
lower:addEventListener("tap", named("lower", true)) -- handled: stops here
group:addEventListener("tap", named("group", false))
stage:addEventListener("tap", named("stage", false))
Runtime:addEventListener("tap", named("Runtime", false))

-- An invisible but hit-testable rectangle; a transparent one that is not.
local ghost = display.newRect(150, 50, 40, 40)
ghost.name = "ghost"
ghost.isVisible = false
ghost.isHitTestable = true
ghost:addEventListener("tap", named("ghost", false))
local clear = display.newRect(150, 50, 60, 60)
clear.name = "clear"
clear.alpha = 0
clear:addEventListener("tap", named("clear", false))

-- A touch that takes the focus keeps the later phases wherever they land.
local pad = display.newRect(50, 150, 40, 40)
pad.name = "pad"
pad:addEventListener("touch", function(event)
	print("touch", event.phase, "pad", event.x, event.y, event.xStart, event.yStart)
	if event.phase == "began" then
		stage:setFocus(pad)
	elseif event.phase == "ended" then
		stage:setFocus(nil)
	end
	return true
end)
Runtime:addEventListener("touch", named("Runtime", false))

-- A rectangle that removes itself from its own listener stays valid until
-- the delivery ends, then is finalized with the other orphans.
local doomed = display.newRect(150, 150, 40, 40)
doomed.name = "doomed"
doomed:addEventListener("tap", function(event)
	display.remove(doomed)
	print("removed in listener", doomed.x, doomed.parent)
	return false
end)
doomed:addEventListener("finalize", function()
	print("doomed finalized")
end)
