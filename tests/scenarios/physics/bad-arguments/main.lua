-- Refusals log the library's messages and return normally.
local physics = require("physics")
print("engine", physics.engineVersion ~= nil)

-- no world yet
physics.pause()
print("gravity before start", physics.getGravity())
physics.setGravity(0, 1)
print("stop before start", physics.stop())
print("addBody before start", physics.addBody(display.newRect(0, 0, 10, 10)))
physics.setVelocityIterations(20) -- lost: a new world starts at 8

physics.start()
print("gravity", physics.getGravity())
physics.setGravity("down")
physics.setGravity(0, 0 / 0) -- not a gravity: kept
print("gravity after bad", physics.getGravity())
physics.setScale("big")
physics.setScale(0) -- unusable: kept
print("toMKS", physics.toMKS("length", 30), physics.toMKS("velocity", 60),
  physics.toMKS("angularVelocity", 180))
print("fromMKS", physics.fromMKS("length", 1), physics.fromMKS("angularVelocity", math.pi))
print("unknown unit", physics.toMKS("mass", 5), physics.fromMKS("mass", 5))
physics.setDrawMode("wireframe")
physics.setTimeStep()
physics.setTimeScale("fast")
physics.setVelocityIterations("many")
physics.setPositionIterations({})
physics.setReportCollisionsInContentCoordinates(1)
physics.setAverageCollisionPositions("yes")
print("flags", physics.getReportCollisionsInContentCoordinates(),
  physics.getAverageCollisionPositions(), physics.getTimeScale())
print("setContinuous", pcall(physics.setContinuous))

-- shapes that cannot be made leave the body without them
local o = display.newRect(100, 100, 60, 60)
print("addBody", physics.addBody(o, {shape = {0, 0, 10, 10}}, {shape = {0, 0, 30, 0, 60, 0}},
  {shape = {0, 0, 1, 0, 0, 1}}, {chain = {0, 0, 10, 0}, connectFirstAndLastChainVertex = true},
  {chain = {5, 5}}, {outline = {}}, {radius = -30}, {box = {halfWidth = 0 / 0, halfHeight = 1 / 0}}))
print("second addBody", physics.addBody(o))
local line = display.newLine(0, 0, 0, 0)
print("degenerate line", physics.addBody(line, {density = 1}))
local line2 = display.newLine(0, 0, 50, 0, 50, 50)
print("line", physics.addBody(line2, "dynamic", {}), line2.bodyType)
print("line type", line.bodyType)
print("not an object", pcall(physics.addBody, 5))
print("removeBody non-object", physics.removeBody(5))
