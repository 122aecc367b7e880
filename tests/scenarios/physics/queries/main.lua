-- Ray casts in each mode, the category mask, region queries and reflection.
local physics = require("physics")

print("before start", physics.rayCast(0, 0, 10, 10))
physics.start()
physics.setGravity(0, 0)

local boxes = {}
for i, x in ipairs({100, 200, 300}) do
  local b = display.newRect(x, 100, 20, 20)
  physics.addBody(b, "static", {filter = {categoryBits = i == 2 and 1 or 2}})
  b.name = "box" .. i
  boxes[i] = b
end
local twin = display.newRect(160, 300, 20, 20)
physics.addBody(twin, "static", {box = {halfWidth = 5, halfHeight = 5, x = -5, y = 0}},
  {box = {halfWidth = 5, halfHeight = 5, x = 5, y = 0}})
twin.name = "twin"

local function show(label, hits)
  if not hits then print(label, "nil") return end
  local parts = {}
  for _, h in ipairs(hits) do
    parts[#parts + 1] = string.format("%s@%.0f,%.0f n%.0f,%.0f f%.3f", h.object.name, h.position.x,
      h.position.y, h.normal.x, h.normal.y, h.fraction)
  end
  print(label, #hits, table.concat(parts, " "))
end

show("sorted", physics.rayCast(0, 100, 400, 100, "sorted"))
local unsorted = physics.rayCast(0, 100, 400, 100, "unsorted")
print("unsorted count", #unsorted)
show("closest", physics.rayCast(400, 100, 0, 100))
show("closest unknown mode", physics.rayCast(0, 100, 400, 100, "nearest"))
print("any count", #physics.rayCast(0, 100, 400, 100, "any"))
show("mask 2", physics.rayCast(0, 100, 400, 100, "sorted", 2))
show("mask 1", physics.rayCast(0, 100, 400, 100, "sorted", 1))
show("miss", physics.rayCast(0, 200, 400, 200, "sorted"))
show("zero length", physics.rayCast(5, 5, 5, 5))

local region = physics.queryRegion(140, 280, 180, 320)
print("region", #region, region[1].name, region[2].name)
print("empty region", physics.queryRegion(0, 400, 10, 410))
print("bad region", physics.queryRegion(0, 0, 10))

local rx, ry = physics.reflectRay(0, 0, {position = {x = 10, y = 10}, normal = {x = 0, y = -1}})
print("reflect", string.format("%.4f %.4f", rx, ry))
print("reflect at start", physics.reflectRay(10, 10, {position = {x = 10, y = 10}, normal = {x = 0, y = 1}}))
print("bad reflect", physics.reflectRay(0, 0))
