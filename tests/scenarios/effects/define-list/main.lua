-- Effects defined, listed and undefined from Lua.
local function count(list, name)
	local n = 0
	for _, v in ipairs(list) do
		if v == name then
			n = n + 1
		end
	end
	return n
end

local function unique(list)
	local seen = {}
	for _, v in ipairs(list) do
		if seen[v] then
			return false
		end
		seen[v] = true
	end
	return true
end

for _, category in ipairs({ "filter", "composite", "generator", "Filter", "default" }) do
	local list = graphics.listEffects(category)
	print(category, #list, unique(list), count(list, "bloom"), count(list, "add"))
end

print("define", graphics.defineEffect({ category = "filter", name = "wave" }))
local filters = graphics.listEffects("filter")
print("filters", #filters, count(filters, "custom.wave"), filters[#filters])
-- Not used yet: defining it again replaces it.
print("again", graphics.defineEffect({ category = "filter", name = "wave" }))
local rect = display.newRect(20, 20, 10, 10)
rect.fill.effect = "filter.custom.wave"
print("loaded", rect.fill.effect ~= nil)
print("after load", graphics.defineEffect({ category = "filter", name = "wave" }))
print("undefine", graphics.undefineEffect("filter.custom.wave"))
print("redefine", graphics.defineEffect({ category = "filter", name = "wave" }))

print("built-in filter", graphics.undefineEffect("filter.bloom"))
print("built-in composite", graphics.undefineEffect("composite.add"))
print("unknown", graphics.undefineEffect("filter.custom.never"))
print("no category", graphics.undefineEffect("wave"))
print("not a string", graphics.undefineEffect(42))

print("no category", graphics.defineEffect({ name = "x" }))
print("no name", graphics.defineEffect({ category = "filter" }))
print("number name", graphics.defineEffect({ category = "filter", name = 7 }))
print("not a table", pcall(graphics.defineEffect, "filter.x"))
local loop = { category = "filter", name = "loop" }
loop.self = loop
print("contains itself", graphics.defineEffect(loop))
rect.fill.effect = "filter.custom.loop"
print("loop loads", rect.fill.effect ~= nil)

-- A name that names no effect removes the effect, and says so.
rect.fill.effect = "filter.noSuchEffect"
print("removed", rect.fill.effect)

local gradient = graphics.newGradient({ 1, 0, 0 }, { 0, 0, 1 }, "down")
print("gradient", gradient.type, gradient.direction, gradient.color1[1], gradient.color2[3],
	gradient.graphicsCompatibility)
print("gradient args", pcall(graphics.newGradient, { 1 }, "blue", "down"))
print("gradient direction", pcall(graphics.newGradient, { 1 }, { 0 }))
