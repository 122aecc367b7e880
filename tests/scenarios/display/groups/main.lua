-- Groups through their Lua tables: insertion order, moves, removal into the
-- orphanage and finalization after the frame.
local stage = display.getCurrentStage()
print("stage", stage == display.currentStage, stage.numChildren, stage._type)

local a = display.newGroup()
local b = display.newGroup()
local c = display.newGroup()
a.name, b.name, c.name = "a", "b", "c"
local function order(g)
	local names = {}
	for i = 1, g.numChildren do
		names[#names + 1] = g[i].name
	end
	return table.concat(names, ",")
end
print("order", order(stage))
a:toFront()
print("toFront", order(stage))
stage:insert(1, a)
print("insert 1", order(stage))
stage:insert(10, c)
print("insert 10", order(stage))

-- Properties and raw fields
a.x, a.y = 10, 20
a:translate(5, 5)
a.xScale = 2
a.alpha = 0.5
print("props", a.x, a.y, a.xScale, a.alpha, a.isVisible, a.parent == stage, a.stage == stage)
a.alpha = 2
print("alpha clamps", a.alpha)
a.custom = 42
print("raw", rawget(a, "custom"), rawget(a, "x"), a.translate == b.translate)
print("numChildren of group", a.numChildren, "length", a.length)
a[3] = "ignored"
print("number key write", rawget(a, 3), rawget(a, "3"))

-- Children and content coordinates
local child = display.newGroup()
a:insert(child)
child.x = 3
print("child parent", child.parent == a, a.numChildren, a[1] == child, a[0], a[2])
print("localToContent", child:localToContent(1, 1))
print("contentToLocal", child:contentToLocal(36, 51))

-- Errors
print(pcall(function() a.anchorX = "0.5" end))
print(pcall(function() return a.removeSelf(5) end))
print(pcall(function() stage:insert(stage) end))

-- Removal: the table stays usable until the collect step finalizes it.
child:addEventListener("finalize", function(event)
	print("finalize child", event.target == child)
end)
a:addEventListener("finalize", function()
	print("finalize a")
end)
local removed = a:removeSelf()
print("removed", removed == a, a.parent, order(stage), a.x)
local again = stage:remove(a)
print("remove again", again)

local frames = 0
Runtime:addEventListener("enterFrame", function()
	frames = frames + 1
	if frames == 2 then
		print("after collect", a.x, a._proxy, rawget(a, "custom"), child.x)
		print(pcall(function() a:translate(1, 1) end))
	end
end)
