-- An unchanged scene: COUNT (default 10,000) rectangles made once, nothing
-- moved afterwards. Prints the mean frame time of frames 30-300 and the draw
-- calls of frame 300, which is what an unchanged frame costs.
--   korvel --headless --from-files --no-pacing --frames 301 bench/static-scene
local count = tonumber(os.getenv("COUNT") or "") or 10000
for i = 1, count do
    local r = display.newRect((i * 7) % 320, (i * 13) % 480, 6, 6)
    r:setFillColor(0.8, 0.4, 0.2)
end

local frame, t30 = 0, 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 30 then
        t30 = system.getTimer()
    elseif frame == 299 then
        display.enableStatistics(true)
    elseif frame == 300 then
        local stats = {}
        display.getStatistics(stats)
        print(string.format("static-scene objects=%d ms_per_frame=%.2f draw_calls=%d", count,
            (system.getTimer() - t30) / 270, stats.drawCallCount or -1))
    end
end)
