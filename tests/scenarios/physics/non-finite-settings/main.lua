-- World settings refuse NaN and the infinities (warning, old value kept) and
-- clamp iteration counts; two touching bodies then step normally.
local physics = require("physics")
physics.start()
physics.setTimeStep(0)
local ground = display.newRect(160, 300, 300, 20)
physics.addBody(ground, "static")
local box = display.newRect(160, 280, 20, 20)
physics.addBody(box, "dynamic")

for _, v in ipairs({ 1 / 0, -1 / 0, 0 / 0, 1e300 }) do
  physics.setTimeScale(v)
  physics.setTimeStep(v)
  physics.setGravity(v, 0)
end
print("time scale", physics.getTimeScale(), "gravity", physics.getGravity())
physics.setVelocityIterations(2147483647)
physics.setPositionIterations(-5)
physics.setVelocityIterations(0 / 0)

-- positions, velocities and sizes that are not numbers never reach the world
box.x = 0 / 0
box.rotation = 1 / 0
box:setLinearVelocity(0 / 0, 1 / 0)
box.angularVelocity = 0 / 0
box:applyForce(1 / 0, 0 / 0, box.x, box.y)

-- each of these warns once (or is refused) and leaves the world usable
local other = display.newRect(200, 280, 20, 20)
physics.addBody(other, "dynamic")
local pivot = physics.newJoint("pivot", box, other, 180, 280)
local nan, inf = 0 / 0, 1 / 0
local sizedBodies = {}
local function sized(o, ...)
  sizedBodies[#sizedBodies + 1] = o
  return physics.addBody(o, ...)
end
local cases = {
  function() return physics.newJoint("pivot", box, other, nan, 280) end,
  function() return physics.newJoint("distance", box, other, 160, 280, inf, 280) end,
  function() pivot.motorSpeed = nan; return pivot.motorSpeed end,
  function() pivot:setRotationLimits(-inf, 10) end,
  function() box:applyLinearImpulse(0, nan, 0, 0) end,
  function() box:applyTorque(inf) end,
  function() box.gravityScale = nan; return box.gravityScale end,
  function() return physics.addBody(display.newRect(0, 0, 5, 5), "static", {chain = {0, 0, nan, 10}}) end,
  function() return physics.addBody(display.newRect(0, 0, 5, 5), {shape = {0, 0, 10, 0, 0, inf}}) end,
  function() return physics.setMKS("velocityThreshold", inf) end,
  function() return physics.newParticleSystem({filename = "x.png", radius = nan}) ~= nil end,
  -- sizes that are not numbers: the object's own, a radius, a box
  function() return sized(display.newRect(100, 0, nan, 10), "dynamic") end,
  function() return sized(display.newRect(120, 0, 5, 5), {radius = nan}) end,
  function() return sized(display.newRect(140, 0, 5, 5), {box = {halfWidth = inf, halfHeight = nan}}) end,
  function() local o = display.newCircle(160, 0, 5); o.width = nan; return sized(o, {radius = -inf}) end,
}
for i, case in ipairs(cases) do
  print("case", i, pcall(case))
end
physics.setScale(30)

-- a move that is not finite leaves the body where it is; the next step
-- brings the object back to it
local moved = display.newRect(60, 100, 10, 10)
physics.addBody(moved, "static")
moved:translate(0 / 0, 0)
moved:rotate(1 / 0)

local frames = 0
Runtime:addEventListener("enterFrame", function()
  frames = frames + 1
  if frames == 3 then
    local vx, vy = box:getLinearVelocity()
    print("after 3 frames finite", vx == vx and vy == vy and box.y == box.y)
    for i, o in ipairs(sizedBodies) do
      local x, y = o:getLinearVelocity()
      print("sized body finite", i, o.y == o.y and y == y)
    end
    print("moved object back on its body", moved.x, moved.y, moved.rotation)
  end
end)
