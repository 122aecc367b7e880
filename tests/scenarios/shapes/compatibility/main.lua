-- graphicsCompatibility 1: rectangles are placed by their top-left corner,
-- circles and polygons by their centre, and colours are bytes.
local function bounds(o)
    local b = o.contentBounds
    return b.xMin, b.yMin, b.xMax, b.yMax
end
local r = display.newRect(0, 0, 100, 50)
print("rect", bounds(r))
r:setFillColor(255, 128, 0)
print("byte colour", string.format("%.3f %.3f %.3f", r.fill.r, r.fill.g, r.fill.b))
print("rounded", bounds(display.newRoundedRect(10, 10, 20, 20, 4)))
print("circle", bounds(display.newCircle(30, 30, 10)))
print("polygon", bounds(display.newPolygon(50, 50, {0, 0, 10, 0, 0, 10})))
