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

local frames = 0
Runtime:addEventListener("enterFrame", function()
  frames = frames + 1
  if frames == 3 then
    local vx, vy = box:getLinearVelocity()
    print("after 3 frames finite", vx == vx and vy == vy and box.y == box.y)
  end
end)
