-- Plug-in registries: data types, shell transforms and vertex extensions
-- registered natively (plugin.effectTest) and from Lua.
display.setDefault("background", 0, 0, 0)
local plugin = require("plugin.effectTest")

-- Blocks of a wrong size are refused, each with its message.
print("wrong sizes", plugin.registerWrongSizes())

print("register", plugin.registerDataType("strength", "strength"))
print("duplicate", plugin.registerDataType("strength", "other"))
print("register raw", plugin.registerDataType("rawDraw", "rawDraw"))

graphics.defineEffect({ category = "filter", name = "strong", dataType = "strength" })
graphics.defineEffect({ category = "filter", name = "missing", dataType = "nope" })
graphics.defineEffect({ category = "filter", name = "numbered", dataType = 7 })
graphics.defineEffect({ category = "filter", name = "badType", dataType = {} })

local strong = display.newRect(10, 10, 10, 10)
strong.fill.effect = "filter.custom.strong"
local effect = strong.fill.effect
-- The first registration stayed: "strength" is a property, "other" is not.
print("strength", effect.strength, effect.other)
effect.strength = 0.25
print("written", effect.strength)
print("broken read", effect.broken)
effect.broken = 1
print("not a parameter", effect.nothing)

local missing = display.newRect(30, 10, 10, 10)
missing.fill.effect = "filter.custom.missing"
print("made without it", missing.fill.effect ~= nil)
missing.fill.effect = "filter.custom.numbered"
missing.fill.effect = "filter.custom.badType"

-- Skip-normal-draw: the data type draws the object once itself, with a
-- writer that paints it (0, 128, 0). Added over black, a second draw would
-- show brighter, the normal draw red.
graphics.defineEffect({ category = "filter", name = "raw", dataType = "rawDraw" })
local raw = display.newRect(50, 10, 10, 10)
raw:setFillColor(1, 0, 0)
raw.blendMode = "add"
raw.fill.effect = "filter.custom.raw"

-- Shell transforms from Lua: one that edits the kernel, one whose replace
-- text holds its own find text (the shader then fails to compile).
print("define transform", graphics.defineShellTransform({
	name = "blue",
	fragmentSource = {
		findAndReplace = { ["KORVEL_MARKER"] = "vec4( 0.0, 0.0, 1.0, 1.0 )" },
		findAndInsertAfter = { ["FragmentKernel( P_UV vec2 texCoord )\n{"] = { value = "\n", priority = 2 } },
	},
}))
print("define runaway", graphics.defineShellTransform({
	name = "runaway",
	fragmentSource = { findAndReplace = { ["KORVEL_MARKER"] = "(KORVEL_MARKER)" } },
}))
print("no name", graphics.defineShellTransform({ fragmentSource = {} }))
print("twice", graphics.defineShellTransform({ name = "blue" }))
local fragment = "P_COLOR vec4 FragmentKernel( P_UV vec2 texCoord )\n{\n\treturn KORVEL_MARKER;\n}\n"
graphics.defineEffect({ category = "filter", name = "blue", shellTransform = "blue", fragment = fragment })
graphics.defineEffect({ category = "filter", name = "runaway", shellTransform = "runaway", fragment = fragment })
local blue = display.newRect(10, 30, 10, 10)
blue.fill.effect = "filter.custom.blue"
-- Verbose compiling shows why the runaway one fails.
display.setDefault("isShaderCompilerVerbose", true)
local runaway = display.newRect(30, 30, 10, 10)
runaway.fill.effect = "filter.custom.runaway"

-- Vertex extensions from Lua: bad attributes are refused.
print("components 5", graphics.defineVertexExtension({ name = "a", { name = "tint", type = "float", componentCount = 5 } }))
print("window -1", graphics.defineVertexExtension({ name = "b", { name = "tint", type = "float", windowSize = -1 } }))
print("no attributes", graphics.defineVertexExtension({ name = "c" }))
print("good", graphics.defineVertexExtension({ name = "d", { name = "tint", type = "float", componentCount = 4 } }))
print("not a table", pcall(graphics.defineVertexExtension, { name = "e", 5 }))
print("bad type", pcall(graphics.defineVertexExtension, { name = "f", { name = "tint", type = "double" } }))
print("no type", pcall(graphics.defineVertexExtension, { name = "g", { name = "tint" } }))

timer.performWithDelay(1, function()
	for _, p in ipairs({ { 50, 10, "raw" }, { 10, 30, "blue" }, { 30, 30, "runaway" } }) do
		display.colorSample(p[1], p[2], function(event)
			print("pixel", p[3], math.floor(event.r * 255 + 0.5), math.floor(event.g * 255 + 0.5),
				math.floor(event.b * 255 + 0.5))
		end)
	end
	local before, raw, after, prepares, binds = plugin.counts()
	print("callbacks", before > 0, raw == before, after == before, prepares > 0, binds)
	print("unregister", plugin.unregisterDataType("strength"), plugin.unregisterDataType("strength"))
	print("unregister transform", plugin.registerShellTransform("native"),
		plugin.unregisterShellTransform("native"), plugin.unregisterShellTransform("native"))
end)
