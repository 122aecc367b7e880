-- "debug" draws the physics shapes alone over the background, each body
-- where its display object is shown: a static body in a group moved by 100
-- (green), a sleeping dynamic body (grey) and one woken again (orange), a
-- pivot joint, a circle and a chain, and particles as white dots.
local physics = require("physics")
display.setDefault("background", 0.1, 0.1, 0.2)
physics.start()
physics.setGravity(0, 0)
physics.setDrawMode("debug")

display.newRect(160, 440, 300, 20) -- no body: not drawn

local group = display.newGroup()
group.x = 100
local ledge = display.newRect(group, 60, 60, 80, 30)
physics.addBody(ledge, "static")

local sleeper = display.newRect(60, 200, 50, 50)
physics.addBody(sleeper)
sleeper.isAwake = false
local woken = display.newRect(160, 200, 50, 50)
physics.addBody(woken)
woken.isAwake = false
woken.isAwake = true

local ball = display.newCircle(260, 200, 20)
physics.addBody(ball, "kinematic", {radius = 20})

local anchor = display.newRect(60, 300, 10, 10)
physics.addBody(anchor, "static")
local arm = display.newRect(120, 300, 60, 10)
physics.addBody(arm)
arm.isAwake = false
physics.newJoint("pivot", anchor, arm, 60, 300)

local rail = display.newRect(220, 330, 10, 10)
physics.addBody(rail, "static", {chain = {-60, 0, 0, 30, 60, 0}})

local ps = physics.newParticleSystem({filename = "dot.png", radius = 3})
for i = 0, 4 do
  ps:createParticle({x = 200 + 12 * i, y = 400})
end
ps.particlePaused = true
