-- An unchanged scene: COUNT (default 10,000) rectangles made once, nothing
-- moved afterwards. Prints the mean frame time of frames 31-301 and how many
-- of those frames drew the scene (read from the render timings), which is
-- what an unchanged frame costs. MOVE=1 moves one rectangle every frame: the
-- same scene drawn every frame, for comparison.
--   korvel --headless --from-files --no-pacing --frames 301 bench/static-scene
local count = tonumber(os.getenv("COUNT") or "") or 10000
local move = os.getenv("MOVE") == "1"
local rects = {}
for i = 1, count do
    local r = display.newRect((i * 7) % 320, (i * 13) % 480, 6, 6)
    r:setFillColor(0.8, 0.4, 0.2)
    rects[i] = r
end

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

local frame, t30, drawn = 0, 0, 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if move then
        rects[1].x = frame % 320
    end
    if frame == 30 then
        t30 = system.getTimer()
    elseif frame > 30 and previousFrameDrew() then
        drawn = drawn + 1
    end
    if frame == 301 then
        print(string.format("static-scene objects=%d move=%s ms_per_frame=%.2f frames_drawn=%d/%d",
            count, tostring(move), (system.getTimer() - t30) / (frame - 30), drawn, frame - 30))
    end
end)
