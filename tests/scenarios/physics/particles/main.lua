-- Particle systems: creation and its refusals, settings read back, particles
-- made, queried and destroyed, "particleCollision" on a static body, and the
-- system after physics.stop().
local physics = require("physics")
local function f(v) return string.format("%.4f", v) end

print("before start", physics.newParticleSystem({filename = "dot.png"}))
physics.start()
print("no filename", pcall(physics.newParticleSystem, {radius = 10}))
print("missing image", pcall(physics.newParticleSystem, {filename = "nothing.png"}))

local ps = physics.newParticleSystem({filename = "dot.png", radius = 15, lifetimeGranularity = 0,
  maxCount = 500})
print("radius", ps.particleRadius, "mass", f(ps.particleMass), "density", ps.particleDensity,
  "imageRadius", ps.imageRadius, "maxCount", ps.particleMaxCount, "count", ps.particleCount)
ps.particleRadius = 6
print("radius written", f(ps.particleRadius), "mass", f(ps.particleMass))
ps.particleRadius = 15
ps.particleGravityScale = 0 / 0
print("paused", ps.particlePaused, ps._properties ~= nil)

-- a cluster of nine 25 apart: a radius-30 destroy takes the middle five
for i = -1, 1 do
  for j = -1, 1 do
    ps:createParticle({x = 100 + 25 * i, y = 100 + 25 * j, lifetime = 0})
  end
end
print("created", ps.particleCount)
print("destroy without a shape", ps:destroyParticles({x = 100, y = 100}))
print("destroy inside 1 m", ps:destroyParticles({x = 100, y = 100, radius = 30}))
print("left", ps.particleCount)
ps.particleGravityScale = 0
local found = ps:queryRegion(0, 0, 200, 200, {velocityX = 30})
print("query", #found, found[1].x, found[1].y)
print("query bad", ps:queryRegion(0, 0, "x", 200))
local hits = ps:rayCast(0, 75, 200, 75, "sorted")
print("ray", #hits, math.floor(hits[1].x + 0.5), hits[1].fraction < hits[2].fraction, ps:rayCast(0, 300, 200, 300))
print("bad createParticle", ps:createParticle({x = 0 / 0, y = 0}), ps.particleCount)

-- a box of water on a static floor; only flagged particles report
local floor = display.newRect(160, 300, 300, 20)
physics.addBody(floor, "static")
local flagged = physics.newParticleSystem({filename = "dot.png", radius = 5})
flagged:createParticle({x = 150, y = 260, flags = {"water", "fixtureContactListener"},
  color = {1, 0.5, 0, 0.5}})
flagged:createParticle({x = 170, y = 260, flags = "water"})

local frame, told, water = 0, 0, nil
Runtime:addEventListener("particleCollision", function(e)
  told = told + 1
  if told <= 2 then
    print("particleCollision", e.phase, e.object == floor, e.element, e.particleSystem == flagged,
      math.floor(e.x + 0.5), e.normalX and math.floor(e.normalY + 0.5), e.r, f(e.g), e.b, f(e.a))
    print("addBody in listener", physics.addBody(display.newRect(0, 0, 5, 5)))
  end
end)

Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 1 then
    -- the queried particles move at 1 m/s: one content unit a frame
    local moved = ps:queryRegion(0, 0, 200, 200)
    print("moved", moved[1].x - found[1].x, moved[1].y - found[1].y)
    print("cleared", ps:destroyParticles({x = 100, y = 100, halfWidth = 100, halfHeight = 100}))
    water = physics.newParticleSystem({filename = "dot.png", radius = 5})
    water:createGroup({x = 160, y = 240, halfWidth = 20, halfHeight = 20, flags = "water"})
    print("group", water.particleCount)
  elseif frame == 40 then
    -- lift the flagged particle off the floor
    flagged:queryRegion(140, 200, 160, 300, {deltaY = -100, velocityY = -300})
  elseif frame == 50 then
    local drops = water:queryRegion(10, 0, 310, 290) or {}
    local lowest = 0
    for _, p in ipairs(drops) do lowest = math.max(lowest, p.y) end
    print("water", water.particleCount, "on the floor", #drops, "a radius above it", math.floor(lowest + 0.5))
    local destroy, create, query = ps.destroyParticles, ps.createParticle, ps.queryRegion
    print("stop", physics.stop())
    print("after stop", ps.particleCount, ps.particleRadius, ps.createGroup,
      destroy(ps, {radius = 30}), create(ps, {x = 1, y = 1}), query(ps, 0, 0, 10, 10))
    physics.start()
    local again = physics.newParticleSystem({filename = "dot.png"})
    print("new world", again.particleCount, physics.getGravity())
  end
end)
