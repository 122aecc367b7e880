-- Shape and line properties as scripts see them.
local function show(...)
    local parts = {}
    for i = 1, select("#", ...) do
        local v = select(i, ...)
        parts[#parts + 1] = type(v) == "number" and string.format("%.3g", v) or tostring(v)
    end
    print(table.concat(parts, " "))
end

-- Stroke widths are two 8-bit halves; the read key of the inner width is
-- spelled with a lower-case s.
local r = display.newRect(0, 0, 40, 60)
show("no stroke", r.stroke, r.strokeWidth)
r.strokeWidth = 3
show("width 3", r.strokeWidth, r.innerstrokeWidth, r.stroke ~= nil)
show("default stroke colour", r.stroke.r, r.stroke.g, r.stroke.b, r.stroke.a)
r.strokeWidth = 300
show("width 300", r.strokeWidth, r.innerstrokeWidth)
r.innerStrokeWidth = 2
show("inner 2", r.innerStrokeWidth, r.innerstrokeWidth)

-- Paints: the same userdata while the paint stays, nothing once replaced.
local fill = r.fill
show("same fill", fill == r.fill, fill.r, fill.a)
r:setFillColor(0.5)
show("grey", fill.r, fill.g, fill.b)
r:setFillColor(1, 0, 0, 0.5)
show("red half", fill.r, fill.g, fill.a)
r.fill = {0, 1, 0}
show("old fill after replacing", fill.r, "new", r.fill.g)
r.fill = {1, 0, 0, 1, 5}
show("array past four", r.fill.r, r.fill.g, r.fill.a)
r.fill = {0.2}
show("grey array", r.fill.r, r.fill.b, r.fill.a)
r.fill = {}
show("empty array", r.fill.r, r.fill.g, r.fill.a)
r.fill = {type = "unknown"}
show("unknown paint type", r.fill)
r.fill = "nonsense"
show("fill of a string", r.fill)
r:setFillColor(0, 0, 1)
show("setFillColor without a fill", r.fill.b)
r.blendMode = "add"
show("blend", r.blendMode)

-- Paths.
local p = r.path
show("rect path", p.type, p.width, p.height, p == r.path)
local tb = p.textureBounds
show("texture bounds", tb.uMin, tb.vMin, tb.uMax, tb.vMax)
show("texture vertices", table.concat(p.textureVertices, ","))
p.width = -10
show("negative width", p.width)
p.width = 40
p.x1 = 0.00000001
show("tiny offset", p.x1)
p.x3 = 10
show("corner offset", p.x3, r.contentWidth)

local rr = display.newRoundedRect(0, 0, 40, 60, 5)
rr.path.radius = 100
show("rounded radius clamped", rr.path.radius)
rr.path.width = 10
show("radius kept after shrinking", rr.path.radius, rr.path.width)
show("rounded type", rr.path.type, rr.fillVertexCount)

local c = display.newCircle(0, 0, 5)
show("circle", c.path.type, c.path.radius, c.fillVertexCount, c.strokeVertexCount)
c.path.radius = 16
show("circle 16", c.fillVertexCount, c.width)
c.strokeWidth = 2
show("circle stroke vertices", c.strokeVertexCount)

local poly = display.newPolygon(0, 0, {0, 0, 100, 0, 100, 50, 0, 50})
show("polygon", poly.path.type, poly.fillVertexCount, poly.width, poly.height, poly.path.radius)
local seven = display.newPolygon(0, 0, {0, 0, 30, 0, 0, 20, 99})
show("seven numbers", seven.fillVertexCount, seven.width, seven.height)
local deep = display.newPolygon(0, 0, {0, 0, 1, 30, 0, 2, 0, 20, 3}, true)
show("with depths", deep.fillVertexCount, deep.width, deep.height)
local bad = display.newPolygon(0, 0, {0, 0, 10, 10, 10, 0, 0, 10})
show("bow-tie fills nothing", bad.fillVertexCount)
show(pcall(display.newPolygon, 0, 0, 5))

-- Vertex colours: a shape without a fill gets a white one first.
r.fill = nil
r:setFillVertexColor(1, 1, 0, 0)
show("vertex colour gives a fill", r.fill ~= nil, r.fill.r, r.fill.g)

-- Removed objects: their paths and paints read nothing.
local gone = display.newCircle(0, 0, 10)
local gonePath, gonePaint = gone.path, gone.fill
gone:removeSelf()
local frames = 0
Runtime:addEventListener("enterFrame", function()
    frames = frames + 1
    if frames == 2 then
        show("removed", gonePath.radius, gonePath.type, gonePaint.r)
    end
end)

-- Lines.
local line = display.newLine(10, 20, 30, 40)
show("line", line.x, line.y, line.strokeWidth, line.width, line.strokeVertexCount)
line:append(50, 60, 70)
show("appended", line.strokeVertexCount)
line.strokeWidth = -3
show("negative width", line.strokeWidth)
line.strokeWidth = 2
line:setStrokeColor(1, 0, 0)
show("stroke", line.stroke.r, line.stroke.g, line.anchorSegments)
line.anchorSegments = true
show("anchorSegments", line.anchorSegments)
line.stroke = nil
line:setStrokeColor(0, 1, 0)
show("setStrokeColor without a stroke makes one", line.stroke.g)
show(pcall(line.append, line, "a", 1))
show(pcall(display.newLine, 1, 2, 3))
show(pcall(display.newLine, 1, 2))
local g = display.newGroup()
show(pcall(display.newLine, g, 1, 2, 3))
local inGroup = display.newLine(g, 0, 0, 5, 5)
show("line in group", inGroup.parent == g)

-- Argument errors of the creators.
show(pcall(display.newRect, 0, 0, 10))
show(pcall(display.newCircle, 0, 0))
show(pcall(display.newRoundedRect, 0, 0, 10, 10))

-- A method handed an object of another kind does nothing.
show("wrong self", pcall(r.setFillColor, g, 1, 0, 0), pcall(r.setStrokeVertexColor, line, 1, 1),
     pcall(line.append, r, 1, 2), pcall(line.setStrokeColor, g, 1))

-- Anchors: a line's points move with its anchor only with anchorSegments; a
-- rectangle anchors on its box, whatever its moved corners do.
local anchored = display.newLine(10, 20, 30, 40)
local function bounds(o)
    local b = o.contentBounds
    return b.xMin, b.yMin, b.xMax, b.yMax
end
anchored.anchorX = 0
show("line anchor ignored", bounds(anchored))
anchored.anchorSegments = true
show("line anchor applied", bounds(anchored))
local box = display.newRect(0, 0, 10, 10)
box.anchorX = 0
box.path.x3 = 10
show("rect anchored on its box", bounds(box))

-- Resizing: rectangles re-tesselate, circles fall back to scaling.
local sized = display.newRect(0, 0, 10, 10)
sized.width = 50
show("rect resized", sized.width, sized.path.width, sized.xScale)
local round = display.newCircle(0, 0, 10)
round.width = 40
show("circle scaled", round.width, round.path.radius, round.xScale)
