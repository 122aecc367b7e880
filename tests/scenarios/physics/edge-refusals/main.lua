-- Settings and joints the world cannot live with are refused; what a game
-- builds by mistake never crashes the step, physics.stop or the exit.
local physics = require("physics")
print("engine", physics.engineVersion)
physics.start()

local function body(x, y, kind)
  local o = display.newRect(x, y, 20, 20)
  physics.addBody(o, kind or "dynamic", {density = 1})
  return o
end

-- A gear whose two joints move one body would join that body to itself.
local g, w, o = body(100, 100, "static"), body(100, 200), body(200, 200)
local j1 = physics.newJoint("pivot", g, w, 100, 200)
local j2 = physics.newJoint("piston", g, w, 100, 200, 1, 0)
print("gear over two joints on one body", physics.newJoint("gear", w, o, j1, j2, 1))
print("gear over one joint twice", physics.newJoint("gear", w, o, j1, j1, 1))
local j3 = physics.newJoint("pivot", g, o, 200, 200)
local gear = physics.newJoint("gear", w, o, j1, j3, 2)
print("gear over two bodies", gear ~= nil, gear.ratio)

-- Sleeping needs a positive rest time.
for _, v in ipairs({0, -1}) do
  print("timeToSleep", v, physics.setMKS("timeToSleep", v), physics.getMKS("timeToSleep"))
end
local falling = body(40, 0)
local frames = 0
local squashed
Runtime:addEventListener("enterFrame", function()
  frames = frames + 1
  if frames == 3 then
    print("falling body awake after 2 steps", falling.isAwake)
    -- Particle systems: a density or radius the solver divides by must be
    -- positive; the defaults stay.
    for _, field in ipairs({"density", "radius"}) do
      for _, v in ipairs({0, -2}) do
        local ps = physics.newParticleSystem({filename = "dot.png", [field] = v})
        print(field, v, ps.particleDensity, ps.particleRadius)
        if field == "density" and v == 0 then
          -- Particles resting on a body push it as particles of the
          -- default density would, not by a division by zero.
          ps:createGroup({x = 40, y = -30, halfWidth = 20, halfHeight = 20})
          squashed = falling
        end
      end
    end
  elseif frames == 40 then
    -- The world goes with gears still coupling joints that go with it.
    physics.stop()
    print("stopped", gear.ratio)
    local x, y = squashed.x, squashed.y
    print("body under the particles stays finite", x == x and y == y and math.abs(x) < 1e6)
    physics.start()
    local g2, w2, o2 = body(100, 100, "static"), body(100, 200), body(200, 200)
    local p1 = physics.newJoint("pivot", g2, w2, 100, 200)
    local p2 = physics.newJoint("piston", g2, o2, 200, 200, 1, 0)
    physics.newJoint("gear", w2, o2, p1, p2, 1)
    -- Left to the exit: the ground goes first in the body list.
  end
end)
