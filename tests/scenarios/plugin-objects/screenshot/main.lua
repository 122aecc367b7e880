-- Eleven plugin objects, one of each kind that exists, with only a
-- property-read record: the frame is pixel for pixel the one the display
-- functions draw (expected.png was taken with KORVEL_OBJTEST_STOCK=1, which
-- makes the same scene with display.new*).
display.setDefault("background", 0.1, 0.1, 0.2)
display.setDefault("magTextureFilter", "nearest")
local objtest = require("plugin.objtest")
local stock = os.getenv("KORVEL_OBJTEST_STOCK") == "1"

local creators = {
	Circle = "newCircle", Container = "newContainer", EmbossedText = "newEmbossedText",
	Group = "newGroup", Image = "newImage", ImageRect = "newImageRect", Line = "newLine",
	Polygon = "newPolygon", Rect = "newRect", RoundedRect = "newRoundedRect", Text = "newText",
}
local function make(kind, ...)
	if stock then
		return display[creators[kind]](...)
	end
	return objtest.push(kind, "read", ...)
end

local circle = make("Circle", 25, 25, 18)
circle:setFillColor(1, 0.5, 0)
local rect = make("Rect", 70, 25, 36, 30)
rect:setFillColor(0.2, 0.8, 0.2)
local rounded = make("RoundedRect", 120, 25, 40, 30, 8)
rounded:setFillColor(0.3, 0.3, 1)
local polygon = make("Polygon", 25, 75, { 0, -18, 18, 18, -18, 18 })
polygon:setFillColor(1, 1, 0)
local line = make("Line", 50, 60, 90, 90, 130, 60)
line.strokeWidth = 3
line:setStrokeColor(1, 0, 1)
local image = make("Image", "quarters8x4.png", 10, 105)
image:scale(4, 4)
local imageRect = make("ImageRect", "quarters8x4.png", 48, 24)
imageRect.x, imageRect.y = 110, 125
imageRect.path.x1 = 20
local group = make("Group")
local inGroup = display.newRect(group, 0, 0, 20, 20)
inGroup:setFillColor(0, 1, 1)
group.x, group.y = 30, 165
local container = make("Container", 30, 30)
local inContainer = display.newCircle(container, 0, 0, 25)
inContainer:setFillColor(1, 0.3, 0.3)
container.x, container.y = 80, 165
local text = make("Text", "Ab", 130, 165, native.systemFontBold, 20)
text:setFillColor(1, 1, 1)
local embossed = make("EmbossedText", "Cd", 80, 215, native.systemFontBold, 24)
embossed:setFillColor(0.8, 0.8, 0.2)
embossed:setEmbossColor({ highlight = { r = 1, g = 0, b = 0 }, shadow = { r = 0, g = 0, b = 1 } })
print(stock and "stock" or "plugin", "objects made")
