-- display.newMesh in its modes, the path's mesh methods, the stroke of a
-- triangle mesh's outline, and the errors and warnings.
display.setDefault("background", 0, 0, 0)

-- Two triangles sharing a diagonal: filled red, only the outline stroked.
local square = display.newMesh(30, 30, {
	mode = "triangles",
	vertices = { 0, 0, 40, 0, 40, 40, 0, 0, 40, 40, 0, 40 },
})
square:setFillColor(0.8, 0, 0)
square:setStrokeColor(1, 1, 1)
square.strokeWidth = 2
print("type", square.path.type, square.x, square.y)
print("offset", square.path:getVertexOffset())

-- A fan (green), a strip (blue) and an indexed pair (yellow).
local fan = display.newMesh({ x = 90, y = 30, mode = "fan",
	vertices = { 0, 0, 20, 0, 20, 20, 0, 20, -20, 20, -20, 0 } })
fan:setFillColor(0, 0.8, 0)
local strip = display.newMesh(30, 90, { mode = "strip",
	vertices = { 0, 0, 0, 20, 20, 0, 20, 20, 40, 0, 40, 20 } })
strip:setFillColor(0, 0, 1)
local indexed = display.newMesh(90, 90, { mode = "indexed",
	vertices = { 0, 0, 30, 0, 30, 30, 0, 30 }, indices = { 1, 2, 3, 1, 3, 4 } })
indexed:setFillColor(1, 1, 0)
-- A line loop (magenta) and separate lines (white) drawn with the fill.
local loop = display.newMesh(30, 150, { mode = "lineLoop",
	vertices = { 0, 0, 30, 0, 30, 20, 0, 20 } })
loop:setFillColor(1, 0, 1)
local lines = display.newMesh(30, 150, { mode = "lines",
	vertices = { 5, 5, 25, 5, 5, 15, 25, 15 } })

-- Vertex access.
local small = display.newMesh({ x = 200, vertices = { 0, 0, 10, 0, 10, 10 } })
print("offset", small.path:getVertexOffset())
print("vertex 1", small.path:getVertex(1))
print("vertex 4", small.path:getVertex(4))
print("setVertex 0", pcall(small.path.setVertex, small.path, 0, 1, 1))
small.path:setVertex(3, 20, 10)
print("vertex 3", small.path:getVertex(3))
print("uv", small.path:getUV(3))
print("uv 7", small.path:getUV(7))
print("setUV 7", pcall(small.path.setUV, small.path, 7, 1, 1))

-- Indices: narrowed ranges, and an index naming no vertex (1-based 0).
local narrowed = display.newMesh({ x = 200, mode = "indexed", narrowIndexedRanges = true,
	vertices = { 0, 0, 1, 1, 2, 2, 3, 3, 10, 0, 20, 0, 20, 10 }, indices = { 5, 6, 7 } })
print("lowest", narrowed.path:getLowestIndex(), narrowed.path:getVertex(1))
local bad = display.newMesh(90, 150, { mode = "indexed",
	vertices = { 0, 0, 20, 0, 20, 20, 0, 20 }, indices = { 1, 2, 3, 0, 3, 4 } })
bad:setFillColor(0, 1, 1)

-- update with wrong lengths warns and changes nothing.
small.path:update({ vertices = { 1, 2 }, uvs = { 0, 0, 1, 1, 0, 1, 1, 0 } })
print("after bad update", small.path:getVertex(1))
small.path:update({ vertices = { 0, 0, 10, 0, 10, 20 } })
print("after update", small.path:getVertex(3))

-- Too few vertices, and options that are no table.
print("two vertices", display.newMesh({ vertices = { 0, 0, 10, 10 } }))
print("no table", display.newMesh(10, 10, "triangles"))
local notGroup = display.newRect(0, 0, 1, 1)
local inStage = display.newMesh({ parent = notGroup, x = 200, vertices = { 0, 0, 1, 0, 1, 1 } })
print("parent", inStage.parent == display.getCurrentStage())
