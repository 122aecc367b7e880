-- A pyramid of boxes and circles settles; the positions after a fixed number
-- of steps hash to the same value on every run (fixed step, same order).
local physics = require("physics")
physics.start()

local ground = display.newRect(160, 470, 320, 20)
physics.addBody(ground, "static")
local bodies = {}
for row = 0, 4 do
  for i = 0, 4 - row do
    local x = 80 + i * 42 + row * 21
    local y = 440 - row * 42
    local o
    if (row + i) % 2 == 0 then
      o = display.newRect(x, y, 40, 40)
      physics.addBody(o, {density = 1, friction = 0.4, bounce = 0.1})
    else
      o = display.newCircle(x, y, 20)
      physics.addBody(o, {density = 1, friction = 0.4, bounce = 0.1, radius = 20})
    end
    bodies[#bodies + 1] = o
  end
end

local function hash()
  -- a polynomial hash over the printed positions, exact in doubles
  local h = 7
  for _, o in ipairs(bodies) do
    local s = string.format("%.3f,%.3f,%.3f;", o.x, o.y, o.rotation)
    for k = 1, #s do
      h = (h * 31 + s:byte(k)) % 4294967296
    end
  end
  return h
end

local frame = 0
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 60 or frame == 120 then
    print(string.format("frame %d hash %08x top %.2f %.2f", frame, hash(), bodies[#bodies].x,
      bodies[#bodies].y))
  end
end)
