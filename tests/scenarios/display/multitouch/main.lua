system.activate("multitouch")
local stage = display.getCurrentStage()
local function pad(name, x, y)
	local r = display.newRect(x, y, 40, 40)
	r.name = name
	r:addEventListener("touch", function(event)
		print(name, event.phase, event.x, event.y, event.id ~= nil)
		if event.phase == "began" then
			stage:setFocus(r, event.id)
		end
		return true
	end)
	return r
end
local a = pad("a", 50, 50)
local b = pad("b", 150, 150)
Runtime:addEventListener("touch", function(event)
	print("Runtime", event.phase, event.x, event.y)
end)
