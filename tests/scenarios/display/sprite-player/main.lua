-- The sprite player advances sprites in the order they were made, whatever
-- goes meanwhile: a sprite deleted between frames, one deleted while the
-- player runs (from another sprite's listener), one made while it runs (it
-- waits for the next frame), and most of them at once.
local sheet = graphics.newImageSheet("sheet8x8.png", { width = 4, height = 4, numFrames = 4 })
local frame = 0
local heard = {}
local sprites = {}

local function make(name)
  local s = display.newSprite(sheet, { name = "run", start = 1, count = 4, time = 4 * 1000 / 30 })
  s.name = name
  s:addEventListener("sprite", function(event)
    heard[#heard + 1] = name
    if name == "s3" and frame == 4 then
      -- Deleted while the player runs: it is not advanced after this.
      sprites.s4:removeSelf()
      sprites.s4 = nil
      collectgarbage()
      -- Made while the player runs: advanced from the next frame.
      sprites.n1 = make("n1")
    end
  end)
  s:play()
  sprites[name] = s
  return s
end

for i = 1, 6 do make("s" .. i) end
for i = 1, 40 do make("m" .. i) end

Runtime:addEventListener("enterFrame", function()
  if #heard > 0 then
    local shown = {}
    for _, name in ipairs(heard) do
      if name:sub(1, 1) ~= "m" then shown[#shown + 1] = name end
    end
    print("frame " .. frame .. ": " .. table.concat(shown, " ") .. " (+" .. (#heard - #shown) .. ")")
  end
  heard = {}
  frame = frame + 1
  if frame == 3 then
    -- Deleted between frames.
    sprites.s2:removeSelf()
    sprites.s2 = nil
    collectgarbage()
  elseif frame == 6 then
    -- Most of them at once; the rest keep their order.
    for i = 1, 40, 3 do
      sprites["m" .. i]:removeSelf()
      sprites["m" .. i] = nil
    end
    for i = 2, 40, 3 do
      sprites["m" .. i]:removeSelf()
      sprites["m" .. i] = nil
    end
    sprites.s1:removeSelf()
    sprites.s1 = nil
    collectgarbage()
    sprites.n2 = make("n2")
  end
end)
