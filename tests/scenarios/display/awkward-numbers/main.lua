-- Numbers that are not usable indexes, colours or sizes: no crash, no
-- undefined conversion (the sanitizer build aborts on one).
local g = display.newGroup()
local a = display.newRect(g, 10, 10, 20, 20)
local c = display.newContainer(50, 50)
local stage = display.getCurrentStage()
local keys = { 0 / 0, 1 / 0, -1 / 0, 2 ^ 31, -2 ^ 31, 2 ^ 53, 0, 1.5 }
for _, parent in ipairs({ g, c, stage }) do
  local found = {}
  for _, k in ipairs(keys) do
    found[#found + 1] = tostring(parent[k] ~= nil)
  end
  print(parent == stage and "stage" or parent == g and "group" or "container",
    table.concat(found, " "))
end

local r = display.newRect(0, 0, 10, 10)
g:insert(2 ^ 31, r)
print("insert 2^31 appends", g[g.numChildren] == r)
local r2 = display.newRect(0, 0, 10, 10)
g:insert(-2 ^ 31, r2)
print("insert nan", pcall(g.insert, g, 0 / 0, display.newRect(0, 0, 5, 5)))
print("children", g.numChildren, "remove 2^31", g:remove(2 ^ 31), "remove nan", g:remove(0 / 0))

r:setFillColor(0 / 0)
r:setFillColor(0 / 0, 1 / 0, -1 / 0, 0 / 0)
r.fill = { 0 / 0, 0, 0 }
r:setStrokeColor(1 / 0, 0 / 0, 0)
r.stroke = { type = "gradient", color1 = { 0 / 0, 0, 0 }, color2 = { 1, 1 / 0, 1 } }
r.alpha = 0 / 0
print("alpha nan", r.alpha)
r.alpha = 1 / 0
print("alpha inf", r.alpha)
display.setDefault("fillColor", 0 / 0, 2 ^ 31, -2 ^ 31)
display.setDefault("fillColor", 1)

-- a text box larger than any texture is refused as its warning says
local t = display.newText({ text = "too big", width = 1e9, height = 1e9 })
print("huge text", t.width, t.height)
local t2 = display.newText({ text = "tall", width = 0 / 0, height = 1 / 0 })
print("nan text", t2 ~= nil)

-- Number properties refuse NaN, the infinities and values beyond a float
-- (warned, the old value kept); plain large numbers are taken.
local o = display.newRect(40, 50, 10, 20)
local line = display.newLine(0, 0, 10, 10)
local label = display.newText("size", 0, 0, native.systemFont, 12)
local writes = {
  { o, { "x", "y", "xScale", "yScale", "rotation", "width", "height", "anchorX", "anchorY" } },
  { line, { "strokeWidth" } },
  { label, { "size" } },
}
for _, w in ipairs(writes) do
  local object, keys = w[1], w[2]
  for _, key in ipairs(keys) do
    local before = object[key]
    for _, bad in ipairs({ 0 / 0, -1 / 0, 1e300 }) do
      object[key] = bad
    end
    print(key, object[key] == before)
  end
end
o.x = 1e30
print("x 1e30", o.x)

-- Method arguments that are NaN, infinite or beyond a float: a method that
-- changes its object warns and changes nothing, a query raises the argument
-- error; finite ones are taken.
o = display.newRect(40, 50, 10, 20)
local m = display.newMesh({ vertices = { 0, 0, 10, 0, 0, 10 } })
local circle = display.newCircle(0, 0, 5)
local calls = {
  { "translate", function(v) o:translate(v, 0) end },
  { "scale", function(v) o:scale(1, v) end },
  { "rotate", function(v) o:rotate(v) end },
  { "localToContent", function(v) o:localToContent(v, 0) end },
  { "contentToLocal", function(v) o:contentToLocal(0, v) end },
  { "mesh setVertex", function(v) m.path:setVertex(1, v, 0) end },
  { "mesh setUV", function(v) m.path:setUV(1, 0, v) end },
  { "setDefault anchorX", function(v) display.setDefault("anchorX", v) end },
}
for _, call in ipairs(calls) do
  local results = {}
  for _, v in ipairs({ 0 / 0, 1 / 0, -1e300, 2 }) do
    local ok, message = pcall(call[2], v)
    results[#results + 1] = ok and "ok" or tostring(message):match("%(([^()]*)%)$") or tostring(message)
  end
  print(call[1], table.concat(results, ", "))
end
display.setDefault("anchorX", 0.5)
print("contentToLocal without numbers", o:contentToLocal())
print("position after", o.x, o.y, o.xScale, o.yScale, o.rotation)
-- Path sizes warn and keep their value.
local path = o.path
for _, target in ipairs({ { path, "width" }, { path, "height" }, { circle.path, "radius" } }) do
  local before = target[1][target[2]]
  target[1][target[2]] = 0 / 0
  target[1][target[2]] = 1e300
  print("path", target[2], target[1][target[2]] == before)
end
