-- Groups carry their children: position, rotation, scale and alpha reach the
-- rectangles inside; order is insertion order; hidden groups draw nothing.
display.setDefault("background", 0.2, 0.2, 0.2)

local group = display.newGroup()
group.x, group.y = 40, 30
local back = display.newRect(group, 0, 0, 40, 40)
back:setFillColor(1, 0, 0)
local front = display.newRect(group, 10, 10, 20, 20)
front:setFillColor(0, 0, 1)

local turned = display.newGroup()
turned.x, turned.y = 120, 30
turned.rotation = 45
turned.xScale = 1.5
local diamond = display.newRect(turned, 0, 0, 20, 20)
diamond:setFillColor(0, 1, 0)

local faded = display.newGroup()
faded.alpha = 0.5
local halfWhite = display.newRect(faded, 40, 90, 40, 30)

local hidden = display.newGroup()
hidden.isVisible = false
display.newRect(hidden, 120, 90, 40, 30)

-- Anchors: the top-left corner of this rectangle sits at (100, 75).
local anchored = display.newRect(100, 75, 10, 10)
anchored.anchorX, anchored.anchorY = 0, 0
anchored:setFillColor(1, 1, 0)

print("bounds", back.contentBounds.xMin, back.contentBounds.yMin, front.contentBounds.xMax)
print("diamond", math.floor(diamond.contentWidth + 0.5), math.floor(diamond.contentHeight + 0.5))
