-- Sizes, radii, points and indices that are not numbers, infinite, huge or
-- negative are drawn (or not) without harm, frame after frame.
local nan = 0 / 0
display.newCircle(10, 10, nan).strokeWidth = 3
display.newCircle(10, 10, 1e30).strokeWidth = 3
display.newCircle(10, 10, -20).strokeWidth = 3
display.newRect(nan, 0, -10, nan).strokeWidth = 2
display.newRoundedRect(0, 0, -10, 20, nan).strokeWidth = 2
display.newRoundedRect(0, 0, 10, 20, 1e30).strokeWidth = 2
display.newPolygon(0, 0, {nan, 0, 1, nan, 5, 5, 0, 0}).strokeWidth = 2
display.newPolygon(0, 0, {}).strokeWidth = 2
display.newPolygon(0, 0, {1, 2}).strokeWidth = 2
local line = display.newLine(0, 0, nan, nan, 5, 5, 5, 5, 5, 5)
line.strokeWidth = 1e30
line:append(1 / 0, 0)

local r = display.newRect(10, 10, 20, 20)
r.path.x1 = nan
r.path.width = 1e30
r.path.y4 = -1 / 0
r:setFillVertexColor(2 ^ 40, 1, 0, 0)
r:setFillVertexColor(-5, 1, 0, 0)
r:setStrokeVertexColor(0, 1, 0, 0)
local c = display.newCircle(10, 10, 5)
c.path.radius = nan
c:setStrokeVertexColor(100000, 1)
local rr = display.newRoundedRect(0, 0, 10, 10, 2)
rr.path.radius = -1 / 0
rr.path.height = nan
print("texture vertices", #r.path.textureVertices)
local l = display.newLine(0, 0, 1, 1)
l:setStrokeVertexColor(3, 1, 0, 0)
l:setStrokeVertexColor(2 ^ 31, 1, 0, 0)

local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    r.path.x2 = frame
    l:append(frame * 7 % 100, frame * 13 % 100)
    if frame == 4 then
        print("survived", l.strokeVertexCount)
    end
end)
