-- A 64x64 mask, black with a white 32x32 centre, over 100x100 rectangles.
display.setDefault("background", 0, 0, 0)
local mask = graphics.newMask("mask64.png")
print("newMask", type(mask), graphics.newMask({}) == nil)

-- Red shows only in the square 34..66.
local a = display.newRect(50, 50, 100, 100)
a:setFillColor(1, 0, 0)
a:setMask(mask)
print("a", a.maskX, a.maskY, a.maskScaleX, a.maskScaleY, a.isHitTestMasked)
local b = a.contentBounds
print("bounds", b.xMin, b.yMin, b.xMax, b.yMax)

-- Moved 16 units right: red in 150..182.
local moved = display.newRect(150, 50, 100, 100)
moved:setFillColor(1, 0, 0)
moved:setMask(mask)
moved.maskX = 16
print("moved", moved.maskX)

-- A group mask clips every child: green and blue only in 84..116 x 134..166.
local group = display.newGroup()
local left = display.newRect(group, -25, 0, 50, 100)
left:setFillColor(0, 1, 0)
local right = display.newRect(group, 25, 0, 50, 100)
right:setFillColor(0, 0, 1)
group.x, group.y = 100, 150
group:setMask(mask)

-- A colour image as a mask becomes grey (blue is dark): a dim square.
local tinted = display.newRect(170, 170, 60, 60)
tinted:setMask(graphics.newMask("colour64.png"))
tinted.maskScaleX, tinted.maskScaleY = 0.5, 0.5
print("scaled", tinted.maskScaleX, tinted.contentBounds.xMin, tinted.contentBounds.xMax)

-- Taps: a black mask pixel misses the rectangle until isHitTestMasked is off.
a:addEventListener("tap", function(event)
	print("tap a", event.x, event.y)
	return true
end)
Runtime:addEventListener("tap", function(event)
	print("tap missed", event.x, event.y)
end)
local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 4 then
		a.isHitTestMasked = false
		print("isHitTestMasked", a.isHitTestMasked)
	end
end)

-- Bad input.
local plain = display.newRect(-100, -100, 10, 10)
plain:setMask(graphics.newMask("missing.png"))
print("missing", plain.maskX, plain.isHitTestMasked)
print(pcall(plain.setMask, plain, io.stdout))
plain:setMask(mask)
plain:setMask(nil)
print("removed", plain.isHitTestMasked)
