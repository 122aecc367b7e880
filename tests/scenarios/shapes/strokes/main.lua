-- Strokes of every closed shape, a line with sharp and gentle turns, a
-- rectangle with a moved corner, vertex colours and a fill effect.
display.setDefault("background", 0, 0, 0)

local rect = display.newRect(30, 25, 40, 30)
rect:setFillColor(0.8, 0, 0)
rect.strokeWidth = 4
rect:setStrokeColor(1, 1, 1)

local rounded = display.newRoundedRect(90, 25, 50, 30, 10)
rounded:setFillColor(0, 0, 0.8)
rounded:setStrokeColor(1, 1, 0)
rounded.strokeWidth = 3

local circle = display.newCircle(30, 75, 18)
circle:setFillColor(0, 0.6, 0)
circle:setStrokeColor(1, 0.5, 0)
circle.strokeWidth = 4

local star = display.newPolygon(90, 75, {0, -20, 6, -6, 20, -6, 9, 3, 13, 18, 0, 9, -13, 18, -9, 3,
                                         -20, -6, -6, -6})
star:setFillColor(1, 1, 1)
star:setStrokeColor(1, 0, 1)
star.strokeWidth = 2

local quad = display.newRect(30, 120, 30, 30)
quad:setFillColor(0, 0.8, 0.8)
quad.path.x4 = 10
quad.path.y3 = -8
quad.strokeWidth = 2
quad:setStrokeColor(1, 1, 1)

local shaded = display.newRect(90, 120, 40, 30)
shaded:setFillVertexColor(1, 1, 0, 0)
shaded:setFillVertexColor(2, 0, 1, 0)
shaded:setFillVertexColor(3, 0, 0, 1)
shaded:setFillVertexColor(4, 1, 1, 1)

local line = display.newLine(10, 150, 40, 165, 50, 150, 52, 170, 110, 170)
line.strokeWidth = 3
line:setStrokeColor(0.6, 0.6, 1)
