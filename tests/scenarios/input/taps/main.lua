-- A touch lifting where it began is a tap; quick repeats count up.
local frame = 0
Runtime:addEventListener("enterFrame", function() frame = frame + 1 end)

local lower = display.newRect(100, 100, 80, 80)
local upper = display.newRect(100, 100, 40, 40)
lower:addEventListener("tap", function(event)
	print("lower tap", event.numTaps)
	return true
end)
upper:addEventListener("tap", function(event)
	print("upper tap", event.numTaps, event.x, event.y)
	return true
end)
Runtime:addEventListener("tap", function(event)
	print("Runtime tap", event.numTaps)
end)

local firstId
Runtime:addEventListener("touch", function(event)
	if event.phase == "began" then
		firstId = event.id
	end
	print("touch", frame, event.phase, event.x, event.y, event.xStart, event.yStart,
		string.format("%.1f", event.time), type(event.id), event.id == firstId, event.pressure)
end)
