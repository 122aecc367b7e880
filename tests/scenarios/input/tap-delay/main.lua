-- With a tap delay, a tap waits; a quick second touch replaces the first.
system.setTapDelay(0.3)
local frame = 0
Runtime:addEventListener("enterFrame", function() frame = frame + 1 end)
Runtime:addEventListener("tap", function(event)
	print("tap", event.numTaps, "at frame", frame, event.x, event.y)
end)
Runtime:addEventListener("touch", function(event)
	print("touch", event.phase, "at frame", frame)
end)
