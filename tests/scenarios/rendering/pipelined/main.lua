-- A scene that changes every frame, read back during frames (colorSample,
-- a capture drawn in later frames) and saved as screenshots of frames 3 and
-- 5. The setup runs the same game with frames drawn on the main thread: the
-- output and both screenshots must be the same in both modes.
display.setDefault("background", 0.1, 0.1, 0.3)

local bar = display.newRect(10, 60, 20, 100)
local dot = display.newCircle(80, 30, 12)
dot:setFillColor(1, 1, 0)
local copy

Runtime:addEventListener("enterFrame", function(event)
	local f = event.frame
	bar.x = 10 + 20 * f
	bar:setFillColor(f / 6, 1 - f / 6, 0.5)
	dot.alpha = 1 - f / 8
	-- The pixel under the bar as it is now, drawn during this frame.
	display.colorSample(bar.x, 60, function(e)
		print("frame", f, "sample", e.r, e.g, e.b)
	end)
	if f == 2 then
		-- The screen of frame 2 as drawn now, shown small from then on.
		copy = display.captureBounds({ xMin = 0, yMin = 0, xMax = 160, yMax = 120 })
		copy.xScale, copy.yScale = 0.25, 0.25
		copy.x, copy.y = 140, 105
	end
end)
