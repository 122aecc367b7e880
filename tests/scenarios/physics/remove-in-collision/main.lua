-- Listeners run inside the step: removing a body there is deferred, calls
-- that need an unlocked world are refused, and the contact goes quiet after
-- its event.
local physics = require("physics")
physics.start()

local ground = display.newRect(160, 400, 320, 20)
physics.addBody(ground, "static")
local a = display.newRect(100, 340, 30, 30)
physics.addBody(a)
local b = display.newRect(220, 340, 30, 30)
physics.addBody(b)

local kept
local frame = 0
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if kept and frame % 10 == 0 then
    print("kept contact friction", kept.friction, "isTouching", kept.isTouching)
  end
end)

Runtime:addEventListener("collision", function(event)
  if event.phase ~= "began" then return end
  local other = event.object1 == ground and event.object2 or event.object1
  print("began", other == a and "a" or "b", "friction", string.format("%.3f", event.contact.friction))
  kept = event.contact
  if other == a then
    -- refused inside the step, then released by removing the object
    print("removeBody inside step", physics.removeBody(a))
    print("addBody inside step", physics.addBody(display.newRect(0, 0, 10, 10)))
    print("stop inside step", physics.stop())
    display.remove(a)
    a = nil
  else
    -- moving an object inside the step leaves its body in place
    b.x = 10
  end
end)

local last
timer.performWithDelay(500, function()
  print("b after move-in-step", math.floor(b.x + 0.5), math.floor(b.y + 0.5))
  print("a removed", a == nil)
  print("remove b", physics.removeBody(b), "again", physics.removeBody(b))
  print("b body keys", b.bodyType, b.isAwake)
  last = b.y
end)
timer.performWithDelay(800, function()
  print("b stays", b.y == last)
  print("stop", physics.stop(), "stop again", physics.stop())
end)
