-- An empty name (the resource folder itself), a folder and a name with a NUL
-- byte hold no image: every maker answers nil with a warning naming the
-- file, never a script error.
local function try(label, f, ...)
  local ok, v = pcall(f, ...)
  print(label, ok, type(v))
end
for _, name in ipairs({ "", "afolder", "afolder/", "a\0b.png" }) do
  print("-- '" .. name:gsub("%z", "\\0") .. "'")
  try("newImage", display.newImage, name)
  try("newImageRect", display.newImageRect, name, 10, 10)
  try("newImageSheet", graphics.newImageSheet, name, { width = 1, height = 1, numFrames = 1 })
  try("newTexture", graphics.newTexture, { type = "image", filename = name })
  local r = display.newRect(10, 10, 10, 10)
  try("fill", function() r.fill = { type = "image", filename = name } end)
  try("mask", function() r:setMask(graphics.newMask(name)) end)
  try("outline", graphics.newOutline, 2, name)
  try("emitter", display.newEmitter, { textureFileName = name, maxParticles = 1 })
  r:removeSelf()
end
