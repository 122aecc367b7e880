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
local function report(breaker)
	local t = {}
	display.getStatistics(t)
	print("draw calls with " .. breaker .. " breaker", t.drawCallCount)
end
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
	elseif frame == 7 then
		-- Each further breaker, drawn last, costs one call: a texture, an
		-- effect, a mask (after the screenshot of frame 6).
		display.newImage("mask64.png", 100, 300)
	elseif frame == 9 then
		report("a texture")
		local fx = display.newRect(200, 300, 10, 10)
		fx.fill.effect = "filter.invert"
	elseif frame == 11 then
		report("an effect")
		local masked = display.newRect(250, 300, 10, 10)
		masked:setMask(graphics.newMask("mask64.png"))
	elseif frame == 13 then
		report("a mask")
	end
end)
-- The screen's left edge is content x = 25 (content 0 lies off screen): a
-- marker over content (25..29, 0..4) fills the top-left pixels.
local marker = display.newRect(27, 2, 4, 4)
marker:setFillColor(0, 1, 0)
