-- Values written to x and y: a rect, a group and a sprite take the short way
-- to the position, a text the ordinary one; all must end the same, refuse the
-- same values with the same warning, and record where the change was made.
local sheet = graphics.newImageSheet("strip.png", { width = 4, height = 4, numFrames = 10 })
local cases = {
	{ "10", 10 }, { "-3.25", -3.25 }, { "0.1", 0.1 }, { "1/3", 1 / 3 }, { "1e-7", 1e-7 },
	{ "2^24+1", 2 ^ 24 + 1 }, { "1e30", 1e30 }, { "3.5e38", 3.5e38 }, { "inf", 1 / 0 },
	{ "-inf", -1 / 0 }, { "nan", 0 / 0 }, { "string 12.5", "12.5" }, { "string abc", "abc" },
	{ "string 1e999", "1e999" }, { "nil", nil }, { "true", true }, { "table", {} },
}
for _, case in ipairs(cases) do
	local name, v = case[1], case[2]
	local rect = display.newRect(5, 6, 10, 10)
	local group = display.newGroup()
	group.x, group.y = 5, 6
	local text = display.newText("t", 5, 6, native.systemFont, 12)
	local sprite = display.newSprite(sheet, { start = 1, count = 10 })
	sprite.x, sprite.y = 5, 6
	rect.x = v
	rect.y = v
	group.x = v
	group.y = v
	text.x = v
	text.y = v
	sprite.x = v
	sprite.y = v
	print(name, rect.x, rect.y,
		rect.x == text.x and rect.y == text.y and group.x == rect.x and group.y == rect.y
			and sprite.x == rect.x and sprite.y == rect.y,
		rect._lastChange, group._lastChange, sprite._lastChange)
	local bounds = rect.contentBounds
	-- Bounds are float sums of the position and the half size.
	local function near(a, b)
		return math.abs(a - b) <= 1e-6 * math.max(1, math.abs(b))
	end
	print("", "bounds follow", near(bounds.xMin + 5, rect.x), near(bounds.yMin + 5, rect.y))
	rect:removeSelf()
	group:removeSelf()
	text:removeSelf()
	sprite:removeSelf()
end

-- A moved rect is drawn again at its new place (its bounds are fresh within
-- the frame too).
local rect = display.newRect(0, 0, 20, 20)
rect.x = 100
print("moved", rect.contentBounds.xMin, rect.contentBounds.xMax)
rect.y = 50
print("moved", rect.contentBounds.yMin, rect.contentBounds.yMax)

-- In a group: the group's bounds follow its child.
local holder = display.newGroup()
local child = display.newRect(0, 0, 10, 10)
holder:insert(child)
child.x = 40
print("group bounds", holder.contentBounds.xMin, holder.contentBounds.xMax)

-- Anchors: the position is the anchor's, whichever way it was written.
local anchored = display.newRect(0, 0, 10, 10)
anchored.anchorX, anchored.anchorY = 0, 1
anchored.x, anchored.y = 30, 40
print("anchored", anchored.x, anchored.y, anchored.contentBounds.xMin, anchored.contentBounds.yMax)

-- The value written is the value read back, not the old one plus the
-- difference (which in float can miss it): after a huge position, after a
-- position far from the new one, and for rotation.
local settled = display.newRect(5, 5, 10, 10)
local settledGroup = display.newGroup()
settledGroup.x = 5
settled.x, settledGroup.x = 1e30, 1e30
settled.x, settledGroup.x = 40, 40
print("after 1e30", settled.x, settledGroup.x, settled.contentBounds.xMin)
settled.y = 0.1
print("0.1 from 5", settled.y, settled.y == settled.y + 0, settled.contentBounds.yMin)
settled.rotation = 1e30
settled.rotation = 30
print("rotation after 1e30", settled.rotation)
settled.rotation = 0.1
print("rotation 0.1 from 30", settled.rotation)

-- The handler called directly with fewer arguments: a missing value is 0,
-- a missing key is refused as a raw write of it would be.
local direct = display.newRect(5, 6, 10, 10)
system.__proxynewindex(direct, "y", 7)
system.__proxynewindex(direct, "x")
print("direct", direct.x, direct.y, direct._lastChange)
print("no key", pcall(system.__proxynewindex, direct))
print("no key", pcall(system.__proxyindex, direct))
