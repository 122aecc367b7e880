-- A shape far from its body's origin for its size leaves the physics library
-- no positive inertia, and the library then ended the process. Each way a
-- body's mass is worked out again refuses such a shape with a warning, and
-- the world goes on.
local physics = require("physics")
physics.start()
local far = { box = { halfWidth = 0.1, halfHeight = 0.1, x = 100000, y = 100000 } }

-- a dynamic body: the far element is left out, the near one is made
local a = display.newRect(160, 100, 20, 20)
physics.addBody(a, "dynamic", far, { box = { halfWidth = 10, halfHeight = 10 } })
print("a", a.bodyType, string.format("%.4f", a.mass))

-- a static body may hold it; it cannot become dynamic, nor rotate
local b = display.newRect(160, 200, 20, 20)
physics.addBody(b, "static", far)
b.bodyType = "dynamic"
print("b", b.bodyType)
b.bodyType = "kinematic"
print("b", b.bodyType)

-- with its rotation fixed the inertia is never worked out: it may hold the
-- shape, but not let the rotation go
local c = display.newRect(160, 300, 20, 20)
physics.addBody(c, "static", far)
c.isFixedRotation = true
c.bodyType = "dynamic"
print("c", c.bodyType, c.isFixedRotation)
c.isFixedRotation = false
print("c", c.isFixedRotation)
c:resetMassData()

-- a near shape far from a body's origin by a normal amount still works
local d = display.newRect(160, 400, 20, 20)
physics.addBody(d, "dynamic", { box = { halfWidth = 5, halfHeight = 5, x = 200, y = 0 } })
print("d", d.bodyType, string.format("%.4f", d.mass))
timer.performWithDelay(50, function() print("world steps", a.y > 100) end)
