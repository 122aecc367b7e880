-- Image textures made by graphics.newTexture: their keys, sharing through
-- filename and baseDir, and release.
display.setDefault("background", 0.1, 0.1, 0.3)
display.setDefault("magTextureFilter", "nearest")
display.setDefault("textureWrapX", "repeat")

local tex = graphics.newTexture({ type = "image", filename = "quarters8x4.png" })
print("type", tex.type, tex.wrapX, tex.wrapY, tex.unknown)
print("filename", tex.filename:match("quarters8x4.png$") ~= nil, type(tex.baseDir))
print("same object", graphics.newTexture({ type = "image", filename = "quarters8x4.png" }) == tex)
tex:preload()
print("memory", system.getInfo("textureMemoryUsed"))

-- The texture is found by its filename without reading the file again.
local image = display.newImageRect(tex.filename, tex.baseDir, 40, 20)
image.x, image.y = 30, 30

tex:releaseSelf()
print("released", tex.type, tex.filename, tex.wrapX)
tex:releaseSelf()
-- Still shown by the image; a new texture object for the same file.
local again = graphics.newTexture({ type = "image", filename = "quarters8x4.png" })
print("new object", again ~= tex, again.type)
display.newImage(again.filename, again.baseDir, 90, 30)

graphics.releaseTextures("canvas")
print("kept", graphics.newTexture({ type = "image", filename = "quarters8x4.png" }) == again)
graphics.releaseTextures({ type = "image" })

print("missing", graphics.newTexture({ type = "image", filename = "missing.png" }))
print("not a table", graphics.newTexture("x"))
print("no type", graphics.newTexture({}))
print("odd type", graphics.newTexture({ type = "odd" }))
print(pcall(graphics.newTexture, { type = "image" }))
