-- The demo: a few shapes that move, and a log of the application's life.
print("Korvel demo starting")

display.setDefault("background", 0.08, 0.09, 0.18)

local cx, cy = display.contentCenterX, display.contentCenterY

local title = display.newText("Korvel", cx, 40, native and native.systemFontBold or nil, 32)
title:setFillColor(1, 1, 1)

local ground = display.newRect(cx, display.contentHeight - 40, display.contentWidth - 40, 12)
ground:setFillColor(0.3, 0.8, 0.4)

local ball = display.newCircle(cx, 120, 24)
ball:setFillColor(1, 0.8, 0.2)
ball.strokeWidth = 3
ball:setStrokeColor(1, 1, 1)

local spinner = display.newPolygon(cx, cy + 40, { 0, -40, 35, 20, -35, 20 })
spinner:setFillColor(0.3, 0.5, 1)

-- The ball bounces between the top and the ground for ever.
transition.to(ball, {
    y = display.contentHeight - 70,
    time = 900,
    transition = easing.outBounce,
    iterations = 0,
})

local frames = 0
Runtime:addEventListener("enterFrame", function(event)
    frames = frames + 1
    spinner.rotation = spinner.rotation + 3
    if frames % 30 == 0 then
        print(string.format("frame %d at %.0f ms", event.frame, event.time))
    end
end)

Runtime:addEventListener("system", function(event)
    print("system event: " .. event.type)
end)

-- Clicks and keys: tapping the ball recolours it (a double tap resets it),
-- dragging the triangle moves it, and keys are logged and steer it.
local colours = { { 1, 0.8, 0.2 }, { 1, 0.3, 0.3 }, { 0.4, 1, 0.6 }, { 0.6, 0.6, 1 } }
local colour = 1
ball:addEventListener("tap", function(event)
    colour = event.numTaps >= 2 and 1 or (colour % #colours) + 1
    ball:setFillColor(unpack(colours[colour]))
    print(string.format("ball tapped (%d taps)", event.numTaps))
    return true
end)

spinner:addEventListener("touch", function(event)
    local stage = display.getCurrentStage()
    if event.phase == "began" then
        stage:setFocus(spinner)
        spinner.grabX, spinner.grabY = spinner.x - event.x, spinner.y - event.y
    elseif event.phase == "moved" and spinner.grabX then
        spinner.x, spinner.y = event.x + spinner.grabX, event.y + spinner.grabY
    elseif event.phase == "ended" or event.phase == "cancelled" then
        stage:setFocus(nil)
        spinner.grabX = nil
    end
    return true
end)

local steps = { left = { -10, 0 }, right = { 10, 0 }, up = { 0, -10 }, down = { 0, 10 } }
Runtime:addEventListener("key", function(event)
    print(string.format("key %s %s (%d)", event.phase, event.keyName, event.nativeKeyCode))
    local step = steps[event.keyName]
    if step and event.phase == "down" then
        spinner.x, spinner.y = spinner.x + step[1], spinner.y + step[2]
    end
end)
