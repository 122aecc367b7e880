-- A plugin-fed texture: shown by an image, refreshed by invalidate(),
-- finalized once (the texture still alive at exit finalizes at teardown).
display.setDefault("magTextureFilter", "nearest")
display.setDefault("background", 0, 0, 0)
local example = require("plugin.example")

local t = example.newTexture(255, 0, 0)
print("texture", t.type, t.filename, t.width, t.height, t.requests, t.unknown)
local kept = example.newTexture(0, 255, 0)
print("second", kept.filename)
print("broken blocks", example.newTexture("size"), example.newTexture("callbacks"))
print("not external", example.setTextureColor(graphics.newTexture({ type = "image", filename = "pixel.png" })))

local image = display.newImageRect(t.filename, t.baseDir, 80, 40)
image.x, image.y = 50, 50

local function sample(label)
    for _, x in ipairs({ 30, 70 }) do
        display.colorSample(x, 50, function(event)
            print(label, x, event.r, event.g, event.b)
        end)
    end
end

local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 2 then
        sample("first")
        print("requests", t.requests)
        example.setTextureColor(t, 0, 0, 255)
        t:invalidate()
    elseif frame == 4 then
        sample("invalidated")
        print("requests", t.requests)
        t:releaseSelf()
        print("released", t.type, t.width)
    elseif frame == 5 then
        sample("still shown")
        image:removeSelf()
        image = nil
        collectgarbage()
    elseif frame == 7 then
        print("finalized", example.texturesFinalized())
    end
end)
