-- The same bunnymark for the comparison engine (bench/bunnymark/run.sh).
-- SCENE=corner (the default) or spread, as in the korvel game.
local count = tonumber(os.getenv("BUNNIES") or "") or 1000
local spread = os.getenv("SCENE") == "spread"
local scene = spread and "spread" or "corner"
local width, height = 800, 600
local gravity = 0.5
local image
local xs, ys, vxs, vys = {}, {}, {}, {}
local maxX, maxY
local frame, t30, drawCalls = 0, 0, 0

function love.load()
    image = love.graphics.newImage("bunny.png")
    math.randomseed(1)
    for i = 1, count do
        xs[i], ys[i] = 0, 0
        vxs[i], vys[i] = math.random() * 10, math.random() * 10 - 5
    end
    maxX, maxY = width - image:getWidth(), height - image:getHeight()
    if spread then
        gravity = 0
        for i = 1, count do
            xs[i], ys[i] = math.random() * maxX, math.random() * maxY
            vxs[i], vys[i] = math.random() * 10 - 5, math.random() * 10 - 5
        end
    end
end

function love.update()
    frame = frame + 1
    if frame == 30 then
        t30 = love.timer.getTime()
    elseif frame == 300 then
        local ms = (love.timer.getTime() - t30) * 1000 / 270
        io.write(string.format("bunnymark engine=love scene=%s bunnies=%d ms_per_frame=%.2f draw_calls=%d\n",
            scene, count, ms, drawCalls))
        io.flush()
        love.event.quit()
    end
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
    end
end

function love.draw()
    love.graphics.clear(0, 0, 0)
    for i = 1, count do
        love.graphics.draw(image, xs[i], ys[i])
    end
    drawCalls = love.graphics.getStats().drawcalls
end
