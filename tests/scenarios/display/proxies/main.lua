-- The Lua side of display objects: raw fields, keys of odd types, debugging
-- keys, class registration, and what a finalized table keeps.
local g = display.newGroup()
local inner = display.newGroup()
g:insert(inner)

g.score = 10
print("raw field", rawget(g, "score"), g.score)
g.x = 4
print("property not raw", rawget(g, "x"), g.x)
print("boolean key", g[true], "table key", g[{}])
print("nil key", pcall(function() return g[nil] end))
print("number keys", g[1] == inner, g[1.9] == inner, g[0], g[2], g[-1])
g.contentWidth = 77
print("shadowing raw field", rawget(g, "contentWidth"), g.contentWidth)
g.stageBounds = 5
g.parent = 5
g.stage = 5
print("ignored writes", rawget(g, "stageBounds"), rawget(g, "parent"), g.parent == display.getCurrentStage())
print("method identity", g.insert == inner.insert, g.translate == g.translate)

-- Debugging keys
print("_type", g._type, display.getCurrentStage()._type)
print("_defined", g._defined)
g.y = 1
print("_lastChange", g._lastChange)
print("contentBounds of empty group", g.contentBounds.xMin, g.contentBounds.xMax, g.contentWidth)
print("_properties", type(g._properties), g._properties:find('"xScale": 1', 1, true) ~= nil)

-- Class registration
print("register number", system.__proxyregister(1, {}), system.__proxyregister(5, 5))
print("register string", system.__proxyregister("Other", { hello = "hi" }))

-- Anchors
g.anchorX = 1.5
print("anchor clamped", g.anchorX)
display.setDefault("isAnchorClamped", false)
g.anchorX = 1.5
print("anchor unclamped", g.anchorX)
g.anchorChildren = true
print("anchorChildren", g.anchorChildren)

-- Remove, re-insert before collection: same table, raw fields kept.
inner.tag = "kept"
g:remove(inner)
display.getCurrentStage():insert(inner)
print("reinserted", inner.tag, inner.parent == display.getCurrentStage())
print("remove non-child", g:remove(inner), g:remove(99))

-- A saved method on a finalized object does nothing.
local translate = g.translate
local removeSelf = g.removeSelf
g:removeSelf()
print("removed, not yet finalized", g.x, g.parent)
-- Orphans are finalized once the loading step ends.
Runtime:addEventListener("enterFrame", function(event)
	if event.frame == 1 then
		print("after finalize", g.x, g._class, getmetatable(g), g.score)
		print("saved methods", translate(g, 1, 1), removeSelf(g))
		print("call on stripped table", pcall(function() g:translate(1, 1) end))
	end
end)

-- A group cannot go inside its own subtree.
local outer = display.newGroup()
local middle = display.newGroup()
outer:insert(middle)
print("cycle", pcall(function() middle:insert(outer) end))
print("still", outer.numChildren, middle.parent == outer, outer.parent == display.getCurrentStage())

-- A dropped _class makes unknown keys nil, not an endless lookup.
rawset(outer, "_class", nil)
print("no class", outer.addEventListener, outer.x)

-- Reference points belong to graphicsCompatibility 1.
print("reference point", pcall(function() outer:setReferencePoint(display.TopLeftReferencePoint) end))
