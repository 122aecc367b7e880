-- Operation overrides: each object's records change one operation.
display.setDefault("background", 0, 0, 0)
local objtest = require("plugin.objtest")

local function sample(label, x, y)
	display.colorSample(x, y, function(event)
		print(label, x, y, event.r, event.g, event.b)
	end)
end

-- Draw with skipOriginal and no callbacks: nothing drawn.
local hidden = objtest.push("Rect", "drawskip", 40, 40, 40, 40)
hidden:setFillColor(1, 0, 0)
sample("draw skipped", 40, 40)

-- DidUpdateTransform moving the world matrix 50 right: drawn there, x unchanged.
local shifted = objtest.push("Rect", "shift50", 100, 40, 20, 20)
shifted:setFillColor(0, 1, 0)
sample("shifted, where it was", 100, 40)
sample("shifted, 50 right", 150, 40)
print("shifted x", shifted.x)
-- One at (0, 0), whose world matrix is the identity.
local origin = objtest.push("Rect", "shift50", 0, 0, 20, 20)
origin:setFillColor(0, 0, 1)
sample("identity, 50 right", 50, 5)
sample("identity, where it was", 5, 5)

-- GetSelfBounds' after adds 10 to xMax.
local grown = objtest.push("Rect", "grow10", 200, 40, 20, 20)
local plain = display.newRect(200, 40, 20, 20)
print("contentBounds.xMax", plain.contentBounds.xMax, grown.contentBounds.xMax)

-- HitTest: every point of the bounds hits the plugin circle; the stock circle
-- misses the same corner.
local hitAll = objtest.push("Circle", "hitall", 100, 200, 30)
local stockCircle = display.newCircle(220, 200, 30)
hitAll:addEventListener("touch", function(event)
	print("plugin circle touched", event.phase)
end)
stockCircle:addEventListener("touch", function(event)
	print("stock circle touched", event.phase)
end)

-- CanCull's before leaving 0: never culled, so no DidMoveOffscreen; with
-- stopOnTrue the engine decides and the object moved offscreen is culled.
local vetoed = objtest.push("Rect", "cullveto+offscreen", 100, 300, 20, 20)
local decided = objtest.push("Rect", "cullvetostop+offscreen", 150, 300, 20, 20)
timer.performWithDelay(50, function()
	print("moving the vetoed rect offscreen")
	vetoed.x = -500
	timer.performWithDelay(50, function()
		print("moving the decided rect offscreen")
		decided.x = -500
	end)
end)

-- Property read answering "answer"; writes of x taken by the callback.
local reader = objtest.push("Rect", "answer", 10, 10, 5, 5)
print("answer", reader.answer, reader.width)
local blocked = objtest.push("Rect", "writeblock", 10, 10, 5, 5)
blocked.x = 77
local through = objtest.push("Rect", "writeblocknever", 10, 10, 5, 5)
through.x = 77
print("x after writes", blocked.x, through.x)

-- DidInsertChild: a Group runs it on every insertion; Container and Circle never.
local group = objtest.push("Group", "insertchild")
group:insert(display.newRect(0, 0, 5, 5))
group:insert(display.newRect(0, 0, 5, 5))
local container = objtest.push("Container", "insertchild", 20, 20)
container:insert(display.newRect(0, 0, 5, 5))
local circle = objtest.push("Circle", "insertchild", 0, 0, 5)
print("group children", group.numChildren, container.numChildren, circle.x)
