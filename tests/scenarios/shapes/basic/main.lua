-- A red rectangle, a green circle and a blue polygon turned by 30 degrees on
-- a dark blue background.
display.setDefault("background", 0.1, 0.1, 0.3)

local rect = display.newRect(40, 30, 50, 30)
rect:setFillColor(1, 0, 0)

local circle = display.newCircle(95, 35, 20)
circle:setFillColor(0, 1, 0)

local polygon = display.newPolygon(60, 90, {0, -25, 25, 20, -25, 20})
polygon:setFillColor(0, 0, 1)
polygon.rotation = 30
