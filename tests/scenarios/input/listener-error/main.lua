-- A listener error stops its event (nothing below it and not Runtime hears
-- it) and leaves nothing behind: the per-touch focus is released, a waiting
-- tap arrives once, the pad's "menu" goes up on the next frame, and later
-- input behaves as before.
local frame = 0
Runtime:addEventListener("enterFrame", function() frame = frame + 1 end)
Runtime:addEventListener("unhandledError", function(event)
	print("error", frame, (event.errorMessage:match("main%.lua:%d+: (.*)")))
	return true
end)
system.activate("multitouch")
system.setTapDelay(0.1)

local lower = display.newRect(100, 100, 80, 80)
local upper = display.newRect(100, 100, 80, 80)
lower:addEventListener("touch", function(event)
	print("lower touch", frame, event.phase)
	return true
end)
lower:addEventListener("tap", function() print("lower tap", frame) return true end)
upper:addEventListener("touch", function(event)
	print("upper touch", frame, event.phase)
	if event.phase == "began" then
		display.getCurrentStage():setFocus(upper, event.id)
	end
	if event.phase ~= "moved" then
		error("upper " .. event.phase)
	end
	return true
end)
local taps = 0
upper:addEventListener("tap", function(event)
	taps = taps + 1
	print("upper tap", frame, event.numTaps)
	if taps == 1 then
		error("upper tap")
	end
	return true
end)
Runtime:addEventListener("touch", function(event) print("Runtime touch", frame, event.phase) end)
Runtime:addEventListener("tap", function() print("Runtime tap", frame) end)
Runtime:addEventListener("key", function(event)
	print("key", frame, event.keyName, event.phase)
	if event.phase == "down" then
		error("key " .. event.keyName)
	end
end)
