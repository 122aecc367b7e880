-- The contact object in preCollision can switch its contact off; collision
-- points can be reported in content coordinates and averaged.
local physics = require("physics")
physics.start()

local ground = display.newRect(160, 400, 320, 20)
physics.addBody(ground, "static")
local ghost = display.newRect(60, 360, 20, 20)
physics.addBody(ghost, {density = 1, bounce = 0})
local box = display.newRect(260, 360, 20, 20)
physics.addBody(box, {density = 1, bounce = 0})

physics.setReportCollisionsInContentCoordinates(true)
physics.setAverageCollisionPositions(true)

Runtime:addEventListener("preCollision", function(e)
  if e.object1 == ghost or e.object2 == ghost then
    e.contact.isEnabled = false
  else
    e.contact.friction = 0.25
  end
end)

local reported = false
Runtime:addEventListener("postCollision", function(e)
  if not reported then
    reported = true
    print("post friction set in pre", string.format("%.2f", e.contact.friction))
  end
end)

local landed = false
Runtime:addEventListener("collision", function(e)
  if e.phase == "began" and not landed and (e.object1 == box or e.object2 == box) then
    landed = true
    -- two manifold points on the box's bottom corners, averaged: its centre
    print("box lands at", math.floor(e.x + 0.5), math.floor(e.y + 0.5))
  end
end)

local frame = 0
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 40 then
    print("ghost fell through", ghost.y > 420, "box rests", math.floor(box.y + 0.5))
  end
end)
