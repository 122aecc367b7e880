-- Multitouch: fingers that change together arrive as one set, each to the
-- object holding its focus.
system.activate("multitouch")
local stage = display.getCurrentStage()

local function pad(name, x)
	local r = display.newRect(x, 100, 60, 60)
	r:addEventListener("touch", function(event)
		print(name, event.phase, event.x, event.y, event.xStart, event.yStart)
		if event.phase == "began" then
			stage:setFocus(r, event.id)
		elseif event.phase == "ended" and name == "left" then
			display.remove(r)
			print(name, "removed")
		end
		return true
	end)
	r:addEventListener("finalize", function()
		print(name, "finalized")
	end)
	return r
end
pad("left", 50)
pad("right", 150)

Runtime:addEventListener("drag", function(event)
	print("drag", event.x, event.y, event.xDelta, event.yDelta)
end)
Runtime:addEventListener("enterFrame", function(event)
	if event.frame >= 2 and event.frame <= 5 then
		print("frame", event.frame)
	end
end)
