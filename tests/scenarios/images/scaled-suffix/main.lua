-- Content is drawn at twice its size, so newImageRect picks the "@2x" file
-- (yellow over magenta) while newImage keeps the named one (red and blue).
display.setDefault("background", 0.1, 0.1, 0.3)
display.setDefault("magTextureFilter", "nearest")
print("suffix", display.imageSuffix)

local plain = display.newImage("quarters8x4.png", 15, 15)
print("plain", plain.width, plain.height)

local scaled = display.newImageRect("quarters8x4.png", 16, 8)
scaled.x, scaled.y = 40, 40
print("scaled", scaled.width, scaled.height)

-- Without a scaled variant the named file is used.
display.newImageRect("quarters8x4@2x.png", 8, 4).x = 15
