-- Sequence times beyond any clock are held at the longest a sequence may
-- last; a fill given to a sprite belongs to it and goes with it (the
-- sanitizer build checks both: no undefined conversion, no leak).
local sheet = graphics.newImageSheet("sheet8x8.png", { width = 4, height = 4, numFrames = 4 })
local long = display.newSprite(sheet, { name = "long", start = 1, count = 3, time = 1e30 })
long:play()
local listed = display.newSprite(sheet, { name = "listed", start = 1, count = 3,
  time = { 1e30, 0 / 0, -5 } })
listed:play()
long.fill = { 1, 0, 0 }
listed.fill = { type = "gradient", color1 = { 1, 0, 0 }, color2 = { 0, 0, 1 } }
listed.fill = { 0, 1, 0 }
local shown = display.newSprite(sheet, { name = "a", frames = { 1, 2 } })
shown.fill = { 0, 0, 1 }
shown:setSequence("a")
shown:setFrame(2)
print("frame after a new fill", shown.frame)
timer.performWithDelay(100, function()
  print("frames", long.frame, listed.frame)
  long:removeSelf()
  listed:removeSelf()
end)
