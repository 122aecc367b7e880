-- Plugin objects of every kind, made with the display functions' own
-- arguments: their tables answer as stock objects do.
local objtest = require("plugin.objtest")

local function count(...)
	return select("#", ...), ...
end

-- A circle from 100, 100, 30: one value, placed and sized as display.newCircle's.
local n, circle = count(objtest.push("Circle", "read", 100, 100, 30))
print("circle", n, circle.x, circle.y, circle.width, circle.path.radius)
local stock = display.newCircle(100, 100, 30)
print("stock circle", stock.x, stock.y, stock.width, stock.path.radius)

-- Properties of each existing kind, read through a property-read record with
-- no callbacks, beside those of the stock object made the same way.
local sheet = graphics.newImageSheet("sheet8x8.png", { width = 4, height = 4, numFrames = 4 })
local kinds = {
	{ "Rect", "newRect", { 10, 20, 30, 40 }, { "x", "y", "width", "height", "strokeWidth" } },
	{ "RoundedRect", "newRoundedRect", { 10, 20, 30, 40, 5 }, { "x", "width", "path" } },
	{ "Polygon", "newPolygon", { 50, 60, { 0, 0, 10, 0, 0, 10 } }, { "x", "y", "width", "height" } },
	{ "Line", "newLine", { 0, 0, 10, 20, 30, 0 }, { "x", "y", "strokeWidth", "anchorSegments" } },
	{ "Image", "newImage", { "quarters8x4.png", 5, 6 }, { "x", "y", "width", "height" } },
	{ "ImageRect", "newImageRect", { "quarters8x4.png", 16, 8 }, { "x", "width", "height" } },
	{ "Text", "newText", { "hello", 40, 50, native.systemFont, 12 }, { "text", "size", "x" } },
	{ "EmbossedText", "newEmbossedText", { "relief", 40, 50, native.systemFont, 12 }, { "text", "size" } },
	{ "Group", "newGroup", {}, { "numChildren", "x", "anchorChildren" } },
	{ "Container", "newContainer", { 50, 60 }, { "width", "height", "numChildren" } },
	{ "Sprite", "newSprite", { sheet, { name = "walk", start = 1, count = 4 } }, { "frame", "numFrames", "sequence", "isPlaying" } },
	{ "Mesh", "newMesh", { 20, 30, { vertices = { 0, 0, 10, 0, 0, 10 } } }, { "x", "y", "width", "height" } },
	{ "Emitter", "newEmitter", { { textureFileName = "quarters8x4.png", maxParticles = 5, particleLifespan = 2, duration = -1 } },
		{ "maxParticles", "particleLifespan", "state" } },
	{ "Snapshot", "newSnapshot", { 30, 20 }, { "width", "height", "canvasMode", "textureFilter", "group" } },
}
local function describe(object, keys)
	local parts = {}
	for _, key in ipairs(keys) do
		local value = object[key]
		if type(value) == "userdata" or type(value) == "table" then
			value = type(value)
		end
		parts[#parts + 1] = key .. "=" .. tostring(value)
	end
	return table.concat(parts, " ")
end
for _, kind in ipairs(kinds) do
	local name, creator, args, keys = kind[1], kind[2], kind[3], kind[4]
	local object = objtest.push(name, "read", unpack(args))
	local reference = display[creator](unpack(args))
	print(name, describe(object, keys))
	print(creator, describe(reference, keys))
end

-- Methods of the stock tables work on plugin objects.
local embossed = objtest.push("EmbossedText", "read", "relief", 40, 50, native.systemFont, 12)
embossed:setEmbossColor({ highlight = { r = 1, g = 0, b = 0 }, shadow = { r = 0, g = 0, b = 1 } })
embossed:setText("changed")
print("setText", embossed.text)
for _, make in ipairs({ function(...) return objtest.push("Line", "read", ...) end, display.newLine }) do
	local line = make(0, 0, 10, 0)
	line:append(10, 10, 20, 10)
	print("append", line.width, line.height)
end

-- A parent group first: the object goes into it, and DidInsert's parent handle
-- counts the group's children.
local group = display.newGroup()
display.newRect(group, 0, 0, 5, 5)
local child = objtest.push("Rect", "insert", group, 1, 2, 3, 4)
print("inserted", child.parent == group, group.numChildren)

-- The same from a coroutine.
coroutine.wrap(function()
	local inner = objtest.push("Circle", "insert", group, 5, 5, 5)
	print("coroutine", inner.parent == group, inner.x, group.numChildren)
end)()

