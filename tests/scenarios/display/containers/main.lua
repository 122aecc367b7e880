-- Containers clip what they hold to their own rectangle, for drawing and
-- for hit testing.
display.setDefault("background", 0.1, 0.1, 0.1)
local box = display.newContainer(60, 40)
box.x, box.y = 50, 40
local big = display.newRect(box, 0, 0, 100, 100)
big:setFillColor(1, 0, 0)
big:addEventListener("tap", function(event)
	print("tap big", event.x, event.y)
	return true
end)
Runtime:addEventListener("tap", function(event)
	print("tap Runtime", event.x, event.y)
end)
print("type", box._type, box.numChildren, box.width, box.height)
print("bounds", box.contentBounds.xMin, box.contentBounds.yMin, box.contentBounds.xMax, box.contentBounds.yMax)

-- Anchored at its top-left corner, its children left in place: the clip
-- starts at the container's position.
local corner = display.newContainer(30, 30)
corner.anchorChildren = false
corner.anchorX, corner.anchorY = 0, 0
corner.x, corner.y = 120, 60
local green = display.newRect(corner, 0, 0, 80, 80)
green:setFillColor(0, 1, 0)
print("anchored bounds", corner.contentBounds.xMin, corner.contentBounds.yMin, corner.contentBounds.xMax)

-- Width 0 draws nothing.
local empty = display.newContainer(0, 20)
empty.x, empty.y = 20, 100
display.newRect(empty, 0, 0, 20, 20)

-- Resizing through width keeps the height.
box.width = 80
print("resized", box.width, box.height)
