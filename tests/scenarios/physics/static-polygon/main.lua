-- A static polygon object collides along its outline, so a ball dropped into
-- a V-shaped notch sinks below the polygon's bounding box; a dynamic one gets
-- its bounding box.
local physics = require("physics")
physics.start()

-- a cup spanning x 100..220, y 290..390, its notch down to (160, 370)
local cup = display.newPolygon(160, 340, {0, 0, 60, 80, 120, 0, 120, 100, 0, 100})
physics.addBody(cup, "static", {density = 1})
local ball = display.newCircle(190, 250, 8)
physics.addBody(ball, {radius = 8, density = 1, bounce = 0})

local crate = display.newPolygon(60, 100, {0, 0, 40, 0, 20, 30})
physics.addBody(crate, {density = 1})
print("crate mass", string.format("%.4f", crate.mass))

local frame = 0
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 60 then
    print("ball in the notch", ball.y > 320, "settled near", math.floor(ball.x / 10 + 0.5) * 10)
  end
end)
