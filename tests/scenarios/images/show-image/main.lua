-- An 8x4 image (left red, right blue, a green bottom row) shown as it is,
-- stretched by newImageRect, and inside a group; then the failures.
display.setDefault("background", 0.1, 0.1, 0.3)
display.setDefault("magTextureFilter", "nearest")

local plain = display.newImage("quarters8x4.png", 20, 10)
print("plain", plain.width, plain.height, plain.x, plain.y)

local big = display.newImageRect("quarters8x4.png", 80, 40)
big.x, big.y = 60, 50
print("rect", big.width, big.height)

local group = display.newGroup()
local inGroup = display.newImage(group, "quarters8x4.png", 100, 10)
print("group", group.numChildren, inGroup.parent == group)

-- The same file twice shares one texture; both draw.
local again = display.newImageRect("quarters8x4.png", 16, 8)
again.x, again.y = 60, 100
again.rotation = 180

print("missing", display.newImage("missing.png"))
print("missing rect", display.newImageRect("missing.png", 10, 10))
local broken = display.newImage("broken.png")
print("broken", broken ~= nil, broken and broken.width)
print("bad", display.newImage(42 == 42 and {} or nil))
print("no height", display.newImageRect("quarters8x4.png", 10))
