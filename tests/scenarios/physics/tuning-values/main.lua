-- Tuning values: read back, refused keys, the bounce threshold and the time
-- a resting body takes to fall asleep.
local physics = require("physics")
print("before start", physics.setMKS("timeToSleep", 1))
physics.start()
print("defaults", physics.getMKS("velocityThreshold"), physics.getMKS("timeToSleep"),
  physics.getMKS("maxSubSteps"), physics.getMKS("linearSleepTolerance"),
  string.format("%.7f", physics.getMKS("angularSleepTolerance")))
print("set", physics.setMKS("linearSleepTolerance", 0.02),
  string.format("%.4f", physics.getMKS("linearSleepTolerance")))
physics.setMKS("linearSleepTolerance", 0.01)
print("maxSubSteps", physics.setMKS("maxSubSteps", 4.7), physics.getMKS("maxSubSteps"))
physics.setMKS("maxSubSteps", 8)
print("unknown", physics.setMKS("gravity", 3), physics.getMKS("gravity"))
print("not finite", physics.setMKS("timeToSleep", 0 / 0), physics.getMKS("timeToSleep"))
print("wrong types", pcall(physics.setMKS, "timeToSleep"), pcall(physics.getMKS, 5))

-- bounce: a ball 1 m above the ground with bounce 1
local function dropBall(x)
  local ground = display.newRect(x, 400, 60, 20)
  physics.addBody(ground, "static", {bounce = 0})
  local ball = display.newCircle(x, 350, 10)
  physics.addBody(ball, {radius = 10, density = 1, bounce = 1})
  return ball
end

local function phase(name, threshold, after)
  physics.setMKS("velocityThreshold", threshold)
  local ball = dropBall(100)
  local lowest, frames = 0, 0
  local function watch()
    frames = frames + 1
    local vx, vy = ball:getLinearVelocity()
    if vy < lowest then lowest = vy end
    if frames == 40 then
      Runtime:removeEventListener("enterFrame", watch)
      print(name, "bounced up", lowest < -30)
      after()
    end
  end
  Runtime:addEventListener("enterFrame", watch)
end

local function sleepTimes()
  local results = {}
  local function measure(seconds, done)
    physics.stop()
    physics.start()
    physics.setMKS("timeToSleep", seconds)
    local ground = display.newRect(160, 400, 300, 20)
    physics.addBody(ground, "static")
    local box = display.newRect(160, 379, 20, 20)
    physics.addBody(box, {density = 1, bounce = 0})
    local frames = 0
    local function watch()
      frames = frames + 1
      if not box.isAwake or frames == 60 then
        Runtime:removeEventListener("enterFrame", watch)
        results[#results + 1] = frames
        display.remove(box)
        display.remove(ground)
        done()
      end
    end
    Runtime:addEventListener("enterFrame", watch)
  end
  measure(0.1, function()
    measure(0.5, function()
      print("asleep after frames", results[1], results[2], results[1] + 5 < results[2])
      physics.setMKS("timeToSleep", 0.5)
    end)
  end)
end

phase("threshold 100", 100, function()
  physics.stop()
  physics.start()
  phase("default threshold", 1, sleepTimes)
end)
