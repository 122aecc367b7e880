-- 320x480 content zoomed evenly onto 640x1136: the scale, origin and actual
-- width; one draw call for 100 rectangles of one colour, one more past a
-- different blend mode.
print("zoomEven", display.contentScaleX, 480 / 1136, display.screenOriginX, display.actualContentWidth, display.actualContentHeight)
display.enableStatistics(true)
for i = 1, 100 do
	local r = display.newRect(i, i, 10, 10)
	r:setFillColor(1, 0, 0)
end
local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 3 then
		local t = {}
		display.getStatistics(t)
		print("draw calls", t.drawCallCount)
		local odd = display.newRect(50, 50, 10, 10)
		odd.blendMode = "add"
	elseif frame == 5 then
		local t = {}
		display.getStatistics(t)
		print("draw calls with a blend breaker", t.drawCallCount)
	end
end)
-- The screen's left edge is content x = 25 (content 0 lies off screen): a
-- marker over content (25..29, 0..4) fills the top-left pixels.
local marker = display.newRect(27, 2, 4, 4)
marker:setFillColor(0, 1, 0)
