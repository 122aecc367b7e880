-- A plugin's own view (plugin.swatch): placed by its top-left corner, drawn
-- by the plugin at its screen rectangle, its "color" key read and written
-- through the plugin, and released once when it goes.
display.setDefault("background", 0.1, 0.1, 0.2)
local swatch = require("plugin.swatch")
Runtime:addEventListener("touch", function(event)
    print("Runtime touch", event.phase, event.x, event.y)
end)

print("width 0", select("#", swatch.newSwatch(10, 20, 0, 50)))
print("height -1", select("#", swatch.newSwatch(10, 20, 100, -1)))
print("released after refusals", swatch.released())

local s = swatch.newSwatch(10, 20, 100, 50, "#ff0000")
local b = s.contentBounds
print("centre", s.x, s.y, "bounds", b.xMin, b.yMin, b.xMax, b.yMax)
print("color", s.color, s:getNativeProperty("color"))
s.color = "#2060ff"
print("color after write", s.color)
s.color = 12 -- handled by the plugin, which ignores what is not a colour
print("color after a number", s.color)
print("display keys", s.width, s.height, s.isVisible, s.alpha)

-- A second one, turned: the overlay draws the plugin's picture turned too.
local turned = swatch.newSwatch(110, 70, 30, 30, "#30d040")
turned.rotation = 45

local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 2 then
        s.color = "#ff8000" -- drawn again by the plugin, shown from the next frame
    elseif frame == 5 then
        s:setNativeProperty("color", "#ffff00")
        print("setNativeProperty", s.color)
        s:removeSelf()
        s = nil
        print("released right after removeSelf", swatch.released())
    elseif frame == 6 then
        collectgarbage()
        print("released a frame later", swatch.released())
    elseif frame == 7 then
        print("released at the end", swatch.released())
        native.requestExit()
    end
end)
