-- Outlines split into convex fixtures with their own element ids; chains
-- hold from both sides and take their closing point twice.
local physics = require("physics")
physics.start()

local function ball(x, y, name)
  local o = display.newCircle(x, y, 5)
  o.name = name
  physics.addBody(o, {radius = 5, density = 1, bounce = 0})
  return o
end

-- an L in the pixels of a 60 x 60 object: the left column is element 1,
-- the lower right block element 2
local L = display.newRect(160, 100, 60, 60)
L.name = "L"
physics.addBody(L, "static", {outline = {0, 0, 30, 0, 30, 30, 60, 30, 60, 60, 0, 60}, bounce = 0})
local onColumn = ball(145, 20, "ball on the column")
local onBlock = ball(180, 20, "ball on the block")

-- refused outlines: crossing edges, wound the wrong way, not numbers
local refused = display.newRect(300, 20, 10, 10)
print("refused outlines", physics.addBody(refused, "static",
  {outline = {0, 0, 60, 60, 60, 0, 0, 60}}, {outline = {0, 0, 0, 60, 60, 60, 60, 0}},
  {outline = {0, 0, 60, 0, 0 / 0, 60}}))

-- a round outline of 16 points: hit from all four sides
local round = display.newRect(160, 240, 60, 60)
round.name = "round"
local points = {}
for i = 0, 15 do
  local a = i * math.pi / 8
  points[#points + 1] = 30 + 30 * math.cos(a)
  points[#points + 1] = 30 + 30 * math.sin(a)
end
physics.addBody(round, "static", {outline = points})
local shots = {}
for _, s in ipairs({{100, 240, 300, 0, "left"}, {220, 240, -300, 0, "right"},
                    {160, 180, 0, 300, "top"}, {160, 300, 0, -300, "bottom"}}) do
  local o = ball(s[1], s[2], "shot from the " .. s[5])
  o.gravityScale = 0
  o:setLinearVelocity(s[3], s[4])
  shots[#shots + 1] = o
end

-- a chain drawn right to left and a closed chain given with its closing point
local rtl = display.newRect(80, 400, 10, 10)
rtl.name = "chain"
physics.addBody(rtl, "static", {chain = {40, 0, -40, 0}})
local onChain = ball(80, 360, "ball on the chain")
local cage = display.newRect(240, 400, 10, 10)
cage.name = "cage"
print("closed chain", physics.addBody(cage, "static",
  {chain = {-30, -30, 30, -30, 30, 30, -30, 30, -30, -30}, connectFirstAndLastChainVertex = true}))
local caged = ball(240, 400, "ball in the cage")

-- a line body lies where the line is drawn
local line = display.newLine(0, 450, 60, 450)
line.name = "line"
physics.addBody(line, "static", {})
local onLine = ball(50, 420, "ball on the line")

local heard = {}
local function report(mover, target, element)
  local name = mover.name
  if name and (name:find("^ball") or name:find("^shot")) and target.name and not heard[name] then
    heard[name] = true
    print(name, "hits", target.name, "element", element)
  end
end
Runtime:addEventListener("collision", function(e)
  if e.phase == "began" then
    report(e.object1, e.object2, e.element2)
    report(e.object2, e.object1, e.element1)
  end
end)

local frame = 0
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 60 then
    print("resting on the chain", math.floor(onChain.y + 0.5), onChain.y < 400)
    print("still in the cage", caged.y > 370 and caged.y < 430, math.floor(caged.y + 0.5))
    print("resting on the line", math.floor(onLine.y + 0.5))
    print("on the column", math.floor(onColumn.y + 0.5), "on the block", math.floor(onBlock.y + 0.5))
  end
end)
