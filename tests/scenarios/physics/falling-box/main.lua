-- A box dropped onto static ground: positions written back every frame and
-- one "collision" began on the frame it lands.
local physics = require("physics")
physics.start()

local ground = display.newRect(160, 400, 320, 20)
physics.addBody(ground, "static", {friction = 0.5})
local box = display.newRect(160, 300, 40, 40)
physics.addBody(box, {density = 1, friction = 0.3, bounce = 0})

local frame = 0
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame % 5 == 0 then
    print(string.format("frame %d y %.3f awake %s", frame, box.y, tostring(box.isAwake)))
  end
end)

Runtime:addEventListener("collision", function(event)
  print(string.format("collision %s frame %d objects %s %s elements %d %d", event.phase, frame,
    event.object1 == ground and "ground" or "box", event.object2 == box and "box" or "ground",
    event.element1, event.element2))
end)

box:addEventListener("collision", function(event)
  print(string.format("box sees %s other %s self %d other %d", event.phase,
    event.other == ground and "ground" or "?", event.selfElement, event.otherElement))
  -- not handled: Runtime hears it too
end)
