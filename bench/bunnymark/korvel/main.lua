-- Bunnymark: BUNNIES copies of one small image, each moved by two property
-- writes a frame. Prints the mean frame time over frames 30-300, the draw
-- calls, and (with the allocation counter preloaded) the heap allocations of
-- frames 301-310. Run it through bench/bunnymark/run.sh. With SPRITES=1 the
-- bunnies are sprites playing a two-frame sequence cut from the same PNG.
-- SCENE=corner (the default) starts every bunny at the top-left corner with
-- gravity; SCENE=spread scatters them evenly over the window with random
-- velocities and no gravity, so no few tiles of the rasterizer set the pace.
local count = tonumber(os.getenv("BUNNIES") or "") or 1000
local spread = os.getenv("SCENE") == "spread"
local scene = spread and "spread" or "corner"
local sprites = os.getenv("SPRITES") == "1"
local engine = sprites and "korvel-sprites" or "korvel"
local width, height = display.contentWidth, display.contentHeight
local gravity = 0.5

local hasCounter, counter = pcall(require, "benchalloc")

math.randomseed(1)
local bunnies, xs, ys, vxs, vys = {}, {}, {}, {}, {}
local sheet = sprites and graphics.newImageSheet("bunny.png", { frames = {
    { x = 0, y = 0, width = 26, height = 37 },
    { x = 0, y = 0, width = 26, height = 36 },
} })
for i = 1, count do
    local b
    if sprites then
        b = display.newSprite(sheet, { start = 1, count = 2, time = 200 })
        b:setFrame(1 + i % 2)
        b:play()
    else
        b = display.newImage("bunny.png")
    end
    b.anchorX, b.anchorY = 0, 0
    bunnies[i] = b
    xs[i], ys[i] = 0, 0
    vxs[i], vys[i] = math.random() * 10, math.random() * 10 - 5
end
local maxX, maxY = width - bunnies[1].width, height - bunnies[1].height
if spread then
    gravity = 0
    for i = 1, count do
        xs[i], ys[i] = math.random() * maxX, math.random() * maxY
        vxs[i], vys[i] = math.random() * 10 - 5, math.random() * 10 - 5
        bunnies[i].x, bunnies[i].y = xs[i], ys[i]
    end
end

local frame, t30 = 0, 0
local function move()
    for i = 1, count do
        local x, y = xs[i] + vxs[i], ys[i] + vys[i]
        local vy = vys[i] + gravity
        if x > maxX then
            vxs[i], x = -vxs[i], maxX
        elseif x < 0 then
            vxs[i], x = -vxs[i], 0
        end
        if y > maxY and spread then
            vy, y = -vy, maxY
        elseif y > maxY then
            vy, y = -0.85 * vy, maxY
            if math.random() > 0.5 then
                vy = vy - math.random() * 6
            end
        elseif y < 0 then
            vy, y = spread and -vy or 0, 0
        end
        xs[i], ys[i], vys[i] = x, y, vy
        local b = bunnies[i]
        b.x = x
        b.y = y
    end
end

Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 30 then
        t30 = system.getTimer()
    elseif frame == 299 then
        display.enableStatistics(true)
    elseif frame == 300 then
        local ms = (system.getTimer() - t30) / 270
        local stats = {}
        display.getStatistics(stats)
        display.enableStatistics(false)
        print(string.format("bunnymark engine=%s scene=%s bunnies=%d ms_per_frame=%.2f draw_calls=%d",
            engine, scene, count, ms, stats.drawCallCount or -1))
        if hasCounter then
            counter.start()
        end
    elseif frame == 311 and hasCounter then
        local ours, others, detail = counter.stop()
        print(string.format("bunnymark engine=%s scene=%s bunnies=%d allocs_per_frame_ours=%.1f " ..
            "allocs_per_frame_others=%.1f (%s)", engine, scene, count, ours / 10, others / 10, detail))
    end
    move()
end)
