-- An 8x8 sheet of four 4x4 frames: red, green (top), blue, yellow (bottom).
display.setDefault("background", 0.1, 0.1, 0.3)
display.setDefault("magTextureFilter", "nearest")

local sheet = graphics.newImageSheet("sheet8x8.png", { width = 4, height = 4, numFrames = 4 })
print("sheet", type(sheet))

for k = 1, 4 do
	local frame = display.newImage(sheet, k, 15 + (k - 1) * 30, 10)
	print("frame", k, frame.width, frame.height)
end

-- Frames of other sizes, scaled up: yellow, then the sheet's right half.
local big = display.newImageRect(sheet, 4, 40, 40)
big.x, big.y = 30, 60
local tall = graphics.newImageSheet("sheet8x8.png", { frames = { { x = 4, y = 0, width = 4, height = 8 } } })
local half = display.newImageRect(tall, 1, 20, 40)
half.x, half.y = 90, 60

-- Out-of-range frames fall back with a warning (newImageRect clamps quietly).
print("low", display.newImage(sheet, 0).width)
print("high", display.newImage(sheet, 99).width)
display.newImageRect(sheet, 99, 10, 10).x = 200

print("missing", graphics.newImageSheet("missing.png", { width = 4, height = 4, numFrames = 1 }))
print(pcall(graphics.newImageSheet, "sheet8x8.png", { width = 4, height = 4, numFrames = 5 }))
print(pcall(graphics.newImageSheet, "sheet8x8.png", { width = 9, height = 4, numFrames = 1 }))
print(pcall(graphics.newImageSheet, "sheet8x8.png", { frames = { 1 } }))
print(pcall(graphics.newImageSheet, "sheet8x8.png"))
print(pcall(graphics.newImageSheet, 42 == 42 and {} or nil))
print(pcall(display.newImage, io.stdout, 1))
print("empty", graphics.newImageSheet("sheet8x8.png", {}) ~= nil)

-- Frame layout in a 256x256 sheet: a border of 2 leaves three 64-pixel
-- frames a row; content sizes halve the sheet that frames must fit.
local border = { width = 64, height = 64, border = 2 }
border.numFrames = 9
print("border 9", graphics.newImageSheet("flat256.png", border) ~= nil)
border.numFrames = 16
print(pcall(graphics.newImageSheet, "flat256.png", border))
local content = { width = 64, height = 64, numFrames = 4, sheetContentWidth = 128, sheetContentHeight = 128 }
local small = graphics.newImageSheet("flat256.png", content)
local fourth = display.newImage(small, 4)
print("content", fourth.width)
fourth:removeSelf()
content.numFrames = 5
print(pcall(graphics.newImageSheet, "flat256.png", content))

-- The trimmed-sheet form: each frame's rectangle in the texture, its
-- untrimmed size and where the trimmed part sat in it. A trim-corrected
-- sprite moves by the trim (frame 2: 4 + (4 - 8) / 2 = 2 units); a frame past
-- the sheet warns and is kept.
display.setDefault("isImageSheetFrameTrimCorrected", true)
local packed = graphics.newImageSheet("sheet8x8.png", { spriteSheetFrames = {
	{ textureRect = { 0, 0, 4, 4 }, spriteSourceSize = { 4, 4 }, spriteColorRect = { 0, 0 }, spriteTrimmed = false },
	{ textureRect = { 4, 4, 4, 4 }, spriteSourceSize = { 8, 8 }, spriteColorRect = { 4, 4 }, spriteTrimmed = true },
	{ textureRect = { 6, 6, 4, 4 }, spriteSourceSize = { 4, 4 } },
} })
local sprite = display.newSprite(packed, { start = 1, count = 3 })
sprite.x, sprite.y = 500, 500
local function bounds(o)
	local b = o.contentBounds
	return b.xMin, b.yMin, b.xMax, b.yMax
end
print("packed frame 1", sprite.width, bounds(sprite))
sprite:setFrame(2)
print("packed frame 2", sprite.width, bounds(sprite))
sprite:setFrame(3)
print("packed frame 3", sprite.frame, sprite.width)
sprite:removeSelf()
print(pcall(graphics.newImageSheet, "sheet8x8.png", { spriteSheetFrames = { {}, "x" } }))
