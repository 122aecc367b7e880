-- Gradient fills given as paint tables and through setFillColor: their
-- texture coordinates follow each shape (rectangle, circle, rounded
-- rectangle, polygon).
display.setDefault("background", 0.2, 0.2, 0.2)

local r = display.newRect(30, 25, 40, 30)
r.fill = {type = "gradient", color1 = {1, 0, 0}, color2 = {0, 0, 1}, direction = "right"}

local c = display.newCircle(90, 25, 18)
c:setFillColor({type = "gradient", color1 = {1, 1, 0}, color2 = {0, 0.5, 0}})

local rr = display.newRoundedRect(30, 65, 40, 24, 8)
rr.fill = {type = "gradient", color1 = {255, 255, 255}, color2 = {0, 0, 0},
           graphicsCompatibility = 1, direction = "up"}

local p = display.newPolygon(90, 65, {0, -15, 18, 12, -18, 12})
p.fill = {type = "gradient", color1 = {1, 0, 1}, color2 = {0, 1, 1}, direction = 90}
