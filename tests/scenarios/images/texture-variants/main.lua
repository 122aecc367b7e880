-- A file gives other pixels as a mask and when reduced to the screen: each
-- variant is a texture of its own, found again by its own key, whatever
-- the order things are made in.
display.setDefault("background", 0, 0, 0)

-- big.png is 1024x768, sixteen 256x192 tiles; the 320x480 screen reduces
-- it to 512x384 unless full resolution is asked for (image sheets do).
local function sheetOf(name)
  return graphics.newImageSheet(name, { width = 256, height = 192, numFrames = 16 })
end

local image = display.newImage("big.png")
local sheet = sheetOf("big.png")
print("image then sheet", image.width, image.height, sheet ~= nil)
local frame = display.newImage(sheet, 6, 60, 60) -- cyan
frame.xScale, frame.yScale = 0.25, 0.25
image:removeSelf()
collectgarbage()

local sheet2 = sheetOf("big.png")
local image2 = display.newImage("big.png", 160, 60)
print("sheet then image", image2.width, image2.height, sheet2 ~= nil)
image2.xScale, image2.yScale = 0.1, 0.1

-- A file that needs no reduction gives the same pixels either way: one
-- texture serves both.
local before = system.getInfo("textureMemoryUsed")
local small = display.newImage("mask64.png", -100, -100)
local afterImage = system.getInfo("textureMemoryUsed")
local smallSheet = graphics.newImageSheet("mask64.png", { width = 32, height = 32, numFrames = 4 })
print("small image", afterImage - before, "its sheet adds", system.getInfo("textureMemoryUsed") - afterImage,
  smallSheet ~= nil, small ~= nil)

-- A mask texture and the image texture of one file are apart, each kept
-- and released on its own, and the mask is found by its filename.
local maskTexture = graphics.newTexture({ type = "image", filename = "mask64.png", isMask = true })
local imageTexture = graphics.newTexture({ type = "image", filename = "mask64.png" })
print("keys apart", maskTexture.filename ~= imageTexture.filename,
  imageTexture.filename:match("mask64.png$") ~= nil)
imageTexture:releaseSelf()
print("mask texture kept",
  graphics.newTexture({ type = "image", filename = "mask64.png", isMask = true }) == maskTexture)

-- Red only in the mask's white centre.
local masked = display.newRect(60, 200, 100, 100)
masked:setFillColor(1, 0, 0)
masked:setMask(graphics.newMask(maskTexture.filename, maskTexture.baseDir))
print("masked", masked.maskScaleX)

-- A texture made without isMask is no mask: said, and the rect stays whole.
local again = graphics.newTexture({ type = "image", filename = "mask64.png" })
local whole = display.newRect(200, 200, 100, 100)
whole:setFillColor(0, 1, 0)
whole:setMask(graphics.newMask(again.filename, again.baseDir))
print("a mask texture is no image", display.newImage(maskTexture.filename, maskTexture.baseDir))
