-- The physics overlay goes to the renderer as two draws however many
-- bodies there are: every fill (triangles), then every outline, axis,
-- joint and contact line over them. The plain frame's draw calls, the
-- hybrid frame's (two more) and the debug frame's (those two alone), with
-- 40 and then 240 bodies; the screenshot shows the hybrid frame of 240:
-- where two shapes overlap, both outlines lie over both fills.
local physics = require("physics")
display.setDefault("background", 0.1, 0.1, 0.2)
physics.start()
physics.setGravity(0, 0)
display.enableStatistics(true)

local bodies = {}
local function addBodies(first, last)
  for i = first, last do
    local x, y = 20 + (i % 12) * 25, 20 + math.floor(i / 12) * 21
    local o
    if i % 4 == 3 then
      o = display.newCircle(x, y, 8)
      physics.addBody(o, i % 8 == 7 and "kinematic" or "static", {radius = 8})
    else
      o = display.newRect(x, y, 14, 14)
      o.rotation = (i * 13) % 90
      physics.addBody(o, i % 3 == 0 and "static" or "dynamic")
      o.isAwake = i % 2 == 0
    end
    o:setFillColor(0.3, 0.4 + (i % 5) * 0.1, 0.7)
    bodies[#bodies + 1] = o
  end
end
addBodies(0, 39)

-- Two boxes laid over each other and a pivot joint between two bodies.
local a = display.newRect(80, 450, 60, 30)
a:setFillColor(0.8, 0.3, 0.3)
physics.addBody(a, "static")
local b = display.newRect(110, 460, 40, 40)
b:setFillColor(0.3, 0.8, 0.3)
physics.addBody(b, "static")
physics.newJoint("pivot", bodies[1], bodies[2], bodies[1].x, bodies[1].y)
local rail = display.newRect(250, 450, 6, 6)
physics.addBody(rail, "static", {chain = {-40, 0, 0, 15, 40, 0}})

local function drawCalls()
  local s = {}
  display.getStatistics(s)
  return s.drawCallCount
end

-- Each frame reads the statistics of the frame before, then picks the
-- mode of its own.
local steps = {
  [2] = function() print("40 bodies, normal", drawCalls()) physics.setDrawMode("hybrid") end,
  [3] = function() print("40 bodies, hybrid", drawCalls()) physics.setDrawMode("debug") end,
  [4] = function()
    print("40 bodies, debug", drawCalls())
    addBodies(40, 239)
    physics.setDrawMode("normal")
  end,
  [5] = function() print("240 bodies, normal", drawCalls()) physics.setDrawMode("hybrid") end,
  [6] = function() print("240 bodies, hybrid", drawCalls()) physics.setDrawMode("debug") end,
  [7] = function() print("240 bodies, debug", drawCalls()) physics.setDrawMode("hybrid") end,
}
local frame = 0
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if steps[frame] then
    steps[frame]()
  end
end)
