-- Multitouch turned off while two fingers are down: each still gets its
-- end, so the pad holding the second finger's focus lets it go.
system.activate("multitouch")
local stage = display.getCurrentStage()
local ids, named = {}, 0
local function finger(id)
	if not ids[id] then
		named = named + 1
		ids[id] = "finger" .. named
	end
	return ids[id]
end

local pad = display.newRect(150, 100, 60, 60)
pad:addEventListener("touch", function(event)
	print("pad", event.phase, finger(event.id), event.x, event.y)
	if event.phase == "began" then
		stage:setFocus(pad, event.id)
	elseif event.phase == "ended" or event.phase == "cancelled" then
		stage:setFocus(pad, nil)
	end
	return true
end)
Runtime:addEventListener("touch", function(event)
	print("background", event.phase, finger(event.id), event.x, event.y)
end)
Runtime:addEventListener("enterFrame", function(event)
	if event.frame == 2 then
		system.deactivate("multitouch")
		print("multitouch off")
	end
end)
