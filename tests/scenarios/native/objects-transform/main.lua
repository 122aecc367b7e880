-- Moving, rotating and scaling a native object moves its drawing on the
-- next frame, as a rectangle of the same size drawn beside it.
display.newRect(160, 240, 320, 480):setFillColor(0.2, 0.2, 0.2)
local field = native.newTextField(100, 100, 120, 40)
field.text = "Turned"
local rect = display.newRect(100, 300, 120, 40)
rect:setFillColor(1, 0.5, 0)
local step = 0
Runtime:addEventListener("enterFrame", function()
    step = step + 1
    if step == 2 then
        for _, o in ipairs({ field, rect }) do
            o.x = o.x + 80
            o.rotation = 30
            o.xScale = 1.5
        end
    end
end)
