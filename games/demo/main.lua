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
