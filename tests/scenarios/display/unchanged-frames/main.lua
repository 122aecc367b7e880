-- Frames in which nothing changed are neither drawn nor presented. Each
-- enterFrame reads the render timings of the frame before: "D" when that
-- frame drew the scene, "." when it drew nothing. The statistics stay those
-- of the last frame drawn. The screenshot of an undrawn frame (42) shows the
-- picture as last drawn, the alert over it once.
local rects = {}
for i = 1, 200 do
	local r = display.newRect((i * 37) % 300 + 10, (i * 53) % 460 + 10, 12, 12)
	r:setFillColor(0.8, 0.4, 0.2)
	rects[i] = r
end
local r = rects[1]
r:setFillColor(0.2, 0.6, 1)
display.enableStatistics(true)

local function previousFrameDrew()
	local t = {}
	local n = display.getTimings(t, "render")
	for i = 1, n, 2 do
		if t[i] == "Scene: Begin Render" then
			return true
		end
	end
	return false
end

local changes = {
	[5] = function() r.x = r.x + 1 end,
	[8] = function() display.setDefault("background", 0, 0, 0.3) end,
	[11] = function() transition.to(r, {time = 100, x = r.x + 30}) end,
	[18] = function() r.fill.effect = "filter.wobble" end,
	[22] = function() r.fill.effect = nil end,
	[26] = function() display.setDrawMode("forceRender") end,
	[29] = function() display.setDrawMode("normal") end,
	[32] = function() native.setActivityIndicator(true) end,
	[35] = function() native.setActivityIndicator(false) end,
	[38] = function() native.showAlert("Unchanged", "Nothing moves behind this.", {"OK"}) end,
}
local history, frame = {}, 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame > 1 then
		history[#history + 1] = previousFrameDrew() and "D" or "."
	end
	if frame == 4 then
		local s = {}
		display.getStatistics(s)
		print("draw calls after an undrawn frame", s.drawCallCount)
	end
	if changes[frame] then
		changes[frame]()
	end
	if frame == 44 then
		local h = table.concat(history)
		for first = 1, #h, 10 do
			print(string.format("frames %2d-%2d %s", first, math.min(first + 9, #h), h:sub(first, first + 9)))
		end
	end
end)
