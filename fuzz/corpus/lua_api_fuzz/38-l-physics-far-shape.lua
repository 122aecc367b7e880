--lua
local physics = require("physics")
physics.start()
local far = { box = { halfWidth = 0.1, halfHeight = 0.1, x = 100000, y = 100000 } }
local r = display.newRect(10, 10, 5, 5)
physics.addBody(r, "dynamic", far)
local s = display.newRect(10, 10, 5, 5)
physics.addBody(s, "static", far)
s.bodyType = "dynamic"
s.isFixedRotation = true
s.bodyType = "dynamic"
s.isFixedRotation = false
s:resetMassData()
r:removeSelf()
s:removeSelf()
