-- Body keys on a physics object's table, in content units and degrees.
local physics = require("physics")
physics.start()
physics.setGravity(0, 0)

local function f(v) return string.format("%.3f", v) end

local box = display.newRect(100, 50, 60, 60)
print("addBody", physics.addBody(box))
print("before body keys on plain object", display.newRect(0, 0, 1, 1).bodyType)
print("type", box.bodyType, "mass", f(box.mass), "awake", box.isAwake)
print("world centre", box:getMassWorldCenter())
print("world vector", box:getWorldVector(30, 0))

box.angularVelocity = 90
print("angularVelocity", f(box.angularVelocity))
box.isSensor = true
print("isSensor reads", box.isSensor)
box.bodyType = "kinematic"
print("bodyType kinematic", box.bodyType)
box.bodyType = 7
print("bodyType number changes nothing", box.bodyType)
box.bodyType = "rocket"
print("bodyType rocket", box.bodyType)
box.bodyType = "dynamic"

box:setLinearVelocity(60, -30)
print("velocity", box:getLinearVelocity())
box.isAwake = false
print("asleep velocity", box:getLinearVelocity())
print("asleep angular", box.angularVelocity)
box.x = 130
print("moved wakes", box.isAwake)

local wall = display.newRect(300, 50, 10, 10)
physics.addBody(wall, "static")
wall.angularVelocity = 90
print("static angular", wall.angularVelocity)
wall:setLinearVelocity(10, 10)
print("static velocity", wall:getLinearVelocity())

box.linearDamping = 0.5
box.gravityScale = 2
box.isFixedRotation = true
box.isBullet = true
print("stored", box.linearDamping, box.gravityScale, box.isFixedRotation, box.isBullet)

-- a kept method does nothing once the body is gone
local apply = box.applyLinearImpulse
physics.removeBody(box)
print("after removal", apply(box, 1, 1, 0, 0), box.bodyType)

-- a quarter turn per second, clockwise on screen
local spinner = display.newRect(200, 200, 20, 20)
physics.addBody(spinner)
spinner.angularVelocity = 90

-- force and impulse on dynamic bodies
local a = display.newRect(100, 300, 30, 30)
physics.addBody(a, {density = 1})
a:applyLinearImpulse(1, 0, a.x, a.y)
local ax = a:getLinearVelocity()
print("impulse velocity", f(ax))

-- three elements: ids 1, 2, 3 (a failed element takes none)
local multi = display.newRect(160, 420, 20, 20)
physics.addBody(multi, "static", {box = {halfWidth = 10, halfHeight = 10, x = -40, y = 0}},
  {shape = {0, 0}}, {radius = 10}, {box = {halfWidth = 10, halfHeight = 10, x = 40, y = 0}})
local sensor = display.newRect(160, 380, 200, 10)
physics.addBody(sensor, "kinematic", {isSensor = true})

local dropper = display.newCircle(200, 360, 8)
physics.addBody(dropper, {radius = 8, density = 1})
dropper:setLinearVelocity(0, 300)

Runtime:addEventListener("collision", function(e)
  local name = function(o) return o == multi and "multi" or o == sensor and "sensor" or "dropper" end
  print("collision", e.phase, name(e.object1), name(e.object2), e.element1, e.element2,
    (e.object1 == sensor or e.object2 == sensor) and ("at " .. e.x .. " " .. e.y) or "")
end)

local frame, start = 0, nil
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 1 then
    start = spinner.rotation
  elseif frame == 31 then
    print("spinner turned in 1 s", math.floor(spinner.rotation - start + 0.5))
  end
end)
