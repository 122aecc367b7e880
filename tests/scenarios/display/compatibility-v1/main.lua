-- graphicsCompatibility 1: byte colours, reference points instead of anchors.
print("graphicsCompatibility", display.getDefault("graphicsCompatibility"), display.getDefault("isByteColorRange"))
print("fillColor", display.getDefault("fillColor"))
display.setDefault("background", 300, 0, 128)
print("background", display.getDefault("background"))

local g = display.newGroup()
local child = display.newGroup()
g:insert(child)
print("anchors", g.anchorX, g.anchorY)
g:setReferencePoint(display.TopLeftReferencePoint)
print("top left", g.anchorX, g.anchorY, g.anchorChildren)
g.x = 10
print("x reads back", g.x)
g:setReferencePoint(nil)
print("reset", g.anchorX, g.anchorY, g.anchorChildren)
print("constants", type(display.CenterReferencePoint), display.TopLeftReferencePoint ~= display.CenterReferencePoint)
