-- Vertex extensions on shapes and lines: names that are not registered, one
-- extension per geometry, the extension-data userdata (one per geometry) and
-- its checks; then "_properties" of paints, paths and textures.
local r = display.newRect(20, 20, 20, 20)
print("none yet", r.fillExtendedData, r.strokeExtendedData)
r.fillExtension = "nope"
print("still none", r.fillExtendedData)

print("defined", graphics.defineVertexExtension({ name = "tinted",
	{ name = "tint", type = "float", componentCount = 4 },
	{ name = "flag", type = "byte", componentCount = 2, normalized = true },
}))
r.fillExtension = "tinted"
local data = r.fillExtendedData
print("one userdata", type(data), data == r.fillExtendedData)
r.fillExtension = "tinted"
r.strokeExtension = "tinted"
print("stroke apart", r.strokeExtendedData ~= nil, r.strokeExtendedData ~= data)
local d = data:getAttributeDetails("flag")
print("flag", d.type, d.components, d.offset, d.normalized)
data:setAttributeValue(0, "tint", 1)
data:setAttributeValue(4, "tint", 0.5)
data:setAttributeValue(5, "tint", 0.5)
print(pcall(data.setAttributeValue, data, 1, "tint", "much"))
print("instances", data.instances)

local line = display.newLine(0, 0, 10, 10)
line.strokeExtension = "tinted"
line.strokeExtension = "tinted"
line:append(20, 0, 30, 10)
print("line data", line.extendedData ~= nil, line.extendedData == line.extendedData)
line:removeSelf()

-- Gone with its shape: the userdata reads nothing and takes nothing.
r:removeSelf()
r = nil
local frames = 0
Runtime:addEventListener("enterFrame", function()
	frames = frames + 1
	if frames == 2 then
		collectgarbage()
		data.instances = 2
		print("after removal", data.instances, data.getAttributeDetails)
	end
end)

-- Property dumps of userdata: a paint, a path, a texture; a shape's own dump
-- nests its path and paints.
local s = display.newRect(100, 100, 40, 20)
s:setFillColor(1, 0.5, 0)
print(s.fill._properties)
print(s.path._properties)
print(display.newCircle(0, 0, 5).path._properties)
print(display.newPolygon(0, 0, { 0, 0, 10, 0, 5, 10 }).path._properties)
local t = graphics.newTexture({ type = "canvas", width = 16, height = 8 })
print(t._properties)
t:releaseSelf()
local p = s._properties
print(p:match('"path": {[^}]*}'), p:match('"fill": {[^}]*}'))
