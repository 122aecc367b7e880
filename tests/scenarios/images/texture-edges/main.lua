-- Capture textures need a size; odd names and values are reported with
-- their cause; NaN is refused where a number must be finite.
local function capture(label, params)
  params.type = "capture"
  local t = graphics.newTexture(params)
  print(label, t and (t.pixelWidth .. "x" .. t.pixelHeight) or "nil")
  if t then t:releaseSelf() end
end
capture("no size", {})
capture("zero", { width = 0, height = 10 })
capture("negative", { width = -5, height = 10 })
capture("nan", { width = 0 / 0, height = 10 })
capture("huge", { width = 10, height = 1e12 })
capture("fine", { width = 32, height = 16 })

local r = display.newRect(100, 100, 20, 20)
print(pcall(display.save, r, { baseDir = system.TemporaryDirectory }))
display.save(r, "")
display.save(r, { filename = "" })
local canvas = graphics.newTexture({ type = "canvas", width = 10, height = 10 })
print("canvas preload", canvas.preload)
canvas:releaseSelf()
print("released canvas preload", canvas.preload, type(canvas.releaseSelf))
local image = graphics.newTexture({ type = "image", filename = "notimage.png" })
image:releaseSelf()
print("released image preload", type(image.preload))

display.newEmitter({ textureFileName = "notimage.png", maxParticles = 4, particleLifespan = 1 })
r:setMask(graphics.newMask("notimage.png"))

local masked = display.newRect(50, 50, 20, 20)
masked:setMask(graphics.newMask("mask.png"))
masked.maskScaleX = 0 / 0
masked.maskY = 1 / 0
print("mask scale", masked.maskScaleX, "mask y", masked.maskY)
print("image rect nan", display.newImageRect("mask.png", -10, 0 / 0))
print("image rect inf", display.newImageRect("mask.png", 1 / 0, 10))
