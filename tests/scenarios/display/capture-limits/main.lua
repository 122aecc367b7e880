-- Captures of objects far larger than the screen, off-screen part included,
-- are drawn within the screen limit (the 320x480 screen rounded up to
-- 512x512) and still cover the object; no size overflows.
local function show(label, object, options)
  local c = display.capture(object, options)
  if c then
    print(label, c.width, c.height, c.contentWidth, c.contentHeight)
    c:removeSelf()
  else
    print(label, "nothing")
  end
end
local offscreen = { captureOffscreenArea = true }
local big = display.newRect(100, 100, 20000, 20000)
big:setFillColor(1, 0, 0)
show("big", big, offscreen)
show("big cropped", big)
show("huge", display.newRect(0, 0, 1e10, 1e10), offscreen)
show("wide", display.newRect(0, 0, 40000, 100), offscreen)
show("tall", display.newRect(0, 0, 100, 40000), offscreen)
show("infinite", display.newRect(0, 0, 1 / 0, 100), offscreen)
show("small", display.newRect(160, 240, 100, 50), offscreen)
display.save(big, { filename = "big.png", baseDir = system.TemporaryDirectory,
  isFullResolution = true, captureOffscreenArea = true })
local saved = display.newImage("big.png", system.TemporaryDirectory)
print("saved", saved and saved.width, saved and saved.height)
