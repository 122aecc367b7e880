-- Image paints from fill tables: a file stretched over a rectangle, a sheet
-- frame in a circle, and the frame fallback.
display.setDefault("background", 0.1, 0.1, 0.3)
display.setDefault("magTextureFilter", "nearest")

local rect = display.newRect(35, 30, 60, 30)
rect.fill = { type = "image", filename = "quarters8x4.png" }

local sheet = graphics.newImageSheet("sheet8x8.png", { width = 4, height = 4, numFrames = 4 })
local circle = display.newCircle(35, 85, 25)
circle.fill = { type = "image", sheet = sheet, frame = 2 }

local square = display.newRect(95, 85, 30, 30)
square.fill = { type = "image", sheet = sheet, frame = 0 }

local kept = display.newRect(95, 30, 20, 20)
kept:setFillColor(1, 1, 1)
kept.fill = { type = "image", filename = "missing.png" }
print("missing fill", kept.fill)

-- The frame of a sheet fill, read and written from Lua (clamped to the sheet).
print("frame", circle.fill.frame, square.fill.frame)
square.fill.frame = 99
print("frame 99", square.fill.frame)
square.fill.frame = 0
print("frame 0", square.fill.frame)
square.fill.frame = "3"
print("frame string", square.fill.frame)
square.fill.frame = 4
print("frame 4", square.fill.frame, rect.fill.frame)
