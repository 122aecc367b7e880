-- Writes and calls refused inside a collision listener or for bad values log
-- and change nothing; built values checked against hand-computed ones.
local physics = require("physics")
physics.start()

local function f(...) local t = {} for i, v in ipairs({...}) do t[i] = string.format("%.4f", v) end return table.concat(t, " ") end

-- a 60 x 60 box at the default density: 0.04 kg, inertia 0.02667 x scale 30
local box = display.newRect(100, 50, 60, 60)
physics.addBody(box)
print("inertia", f(box:getInertia()))
-- a negative radius gives the 0.0625 m circle: mass pi r^2 at density 1
local small = display.newRect(300, 50, 10, 10)
physics.addBody(small, {radius = -30, density = 1})
print("small circle mass", f(small.mass), f(math.pi * 0.0625 ^ 2))

-- a pivot at the centre of a 4 kg body holds it against gravity
local hook = display.newRect(160, 100, 10, 10)
physics.addBody(hook, "static")
local weight = display.newRect(160, 100, 30, 30)
physics.addBody(weight, {density = 4})
local pivot = physics.newJoint("pivot", hook, weight, 160, 100)

-- refusals: log and return nothing
local a = display.newRect(40, 300, 20, 20)
local b = display.newRect(80, 300, 20, 20)
physics.addBody(a)
physics.addBody(b)
local weld = physics.newJoint("weld", a, b, 60, 300)
local p1 = physics.newJoint("pivot", hook, a, 40, 300)
print("gear over a weld", physics.newJoint("gear", a, b, p1, weld, 1))
local inert = physics.newJoint("pivot", hook, b, 80, 300)
inert:removeSelf()
print("gear over a removed joint", physics.newJoint("gear", a, b, p1, inert, 1))
print("pulley ratio 0", physics.newJoint("pulley", a, b, 40, 250, 80, 250, 40, 300, 80, 300, 0))
print("pulley ratio -2", physics.newJoint("pulley", a, b, 40, 250, 80, 250, 40, 300, 80, 300, -2))
for _, v in ipairs({0, -30, 1 / 0, 0 / 0}) do
  physics.setScale(v)
end
print("scale kept", physics.toMKS("length", 30))

-- two like bodies mix friction 0.3 and bounce 0.5; writing bodyType in the
-- listener is refused like isBodyActive
local ground = display.newRect(160, 460, 320, 20)
physics.addBody(ground, "static", {friction = 0.3, bounce = 0.5})
local faller = display.newRect(160, 400, 20, 20)
physics.addBody(faller, {friction = 0.3, bounce = 0.5})
local told = false
Runtime:addEventListener("collision", function(e)
  if e.phase == "began" and not told and (e.object1 == faller or e.object2 == faller) then
    told = true
    print("mixed", f(e.contact.friction, e.contact.bounce))
    faller.bodyType = "static"
    faller.isBodyActive = false
    print("in listener", faller.bodyType, faller.isBodyActive)
  end
end)

local frame = 0
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 30 then
    print("pivot reaction", f(pivot:getReactionForce()))
    print("after", faller.bodyType)
  end
end)
