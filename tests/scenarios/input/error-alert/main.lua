-- An error no listener handles stops the game behind the runtime-error
-- alert: nothing held back for later reaches it (the waiting tap, the pad's
-- "menu" release), and the alert's button ends the game as failed.
local frame = 0
Runtime:addEventListener("enterFrame", function() frame = frame + 1 end)
Runtime:addEventListener("system", function(event) print("system", frame, event.type) end)
system.setTapDelay(0.5)
Runtime:addEventListener("touch", function(event) print("touch", frame, event.phase) end)
Runtime:addEventListener("tap", function() print("tap", frame) end)
Runtime:addEventListener("key", function(event)
	print("key", frame, event.keyName, event.phase)
	error("key " .. event.keyName)
end)
