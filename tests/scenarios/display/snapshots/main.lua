-- Snapshots: the group rendered over the clear colour, centred and upright;
-- the canvas painted over the content and then kept or discarded; the
-- property table; sizes clamped to what the GPU renders into.
display.setDefault("background", 0, 0, 0.5)

-- 100x80 at (100, 100): the snapshot spans (50, 60) to (150, 140).
local snap = display.newSnapshot(100, 80)
snap.x, snap.y = 100, 100
print("defaults", snap.textureFilter, snap.textureWrapX, snap.textureWrapY, snap.canvasMode,
	snap.clearColor)
print("groups", snap.group.numChildren, snap.canvas.numChildren, snap.group ~= snap.canvas)

local function show(label)
	local line = { label }
	-- group square, canvas square, an uncovered corner, outside
	for _, p in ipairs({ { 75, 80 }, { 125, 120 }, { 55, 135 }, { 20, 20 } }) do
		display.colorSample(p[1], p[2], function(e)
			line[#line + 1] = string.format("%d,%d,%d", e.r * 255 + 0.5, e.g * 255 + 0.5,
				e.b * 255 + 0.5)
		end)
	end
	print(table.concat(line, " "), "group", snap.group.numChildren, "canvas",
		snap.canvas.numChildren)
end

-- The group, laid out around the snapshot's centre: green in the top left.
snap.clearColor = { 1, 0, 0 }
print("clearColor", snap.clearColor)
local green = display.newRect(snap.group, -25, -20, 30, 20)
green:setFillColor(0, 1, 0)
snap:invalidate()
show("group")

-- Read-only keys warn and keep what they had.
local group = snap.group
snap.group = display.newGroup()
snap.canvas = 1
snap.invalidate = nil
print("kept", snap.group == group, type(snap.invalidate))
print(pcall(group.insert, group, snap.canvas))

-- canvasMode texts compare exactly.
for _, mode in ipairs({ "other", "Discard", "discard", 3, "append" }) do
	snap.canvasMode = mode
	print("canvasMode", mode, snap.canvasMode)
end

-- Append: painted over the kept content, then part of the group.
local yellow = display.newRect(snap.canvas, 25, 20, 30, 20)
yellow:setFillColor(1, 1, 0)
snap:invalidate("canvas")
show("append")
print("yellow parent", yellow.parent == snap.group)

-- Discard: painted, then thrown away; a group render no longer shows it.
snap.canvasMode = "discard"
local blue = display.newRect(snap.canvas, -40, 30, 20, 20)
blue:setFillColor(0, 0, 1)
blue:addEventListener("finalize", function() print("discarded square finalized") end)
snap.clearColor = { 1, 1, 1, 1 }
snap:invalidate("canvas")
show("discard")
snap:invalidate("group please")
show("redrawn")

-- Both at once in discard mode: the group is rendered (cleared), then the
-- canvas painted over it and deleted.
local white = display.newRect(snap.canvas, 25, 20, 30, 20)
white:setFillColor(0.5, 0.5, 0.5)
snap:invalidate()
snap:invalidate("canvas")
show("both")

-- Not a colour table: transparent black.
snap.clearColor = 5
print("clearColor", snap.clearColor)
snap.textureFilter = "nearest"
snap.textureWrapX = "repeat"
snap.textureWrapY = "mirroredRepeat"
print("texture", snap.textureFilter, snap.textureWrapX, snap.textureWrapY)
snap.textureWrapX = "bogus"
print("wrap", snap.textureWrapX)

-- A fill offered to a snapshot is refused: it keeps showing its texture.
snap.fill = { 0, 0, 1 }
snap:setFillColor(1, 1, 1)
show("fill refused")

-- Sizes below a pixel are clamped; beyond the largest texture refused.
local thin = display.newSnapshot(0.4, 10)
thin:removeSelf()
print(pcall(display.newSnapshot, 1e9, 10))
print(pcall(display.newSnapshot, 10))

-- Removed with its groups: what they hold is finalized when collected.
local gone = display.newSnapshot(20, 20)
local inGroup = display.newRect(gone.group, 0, 0, 5, 5)
inGroup:addEventListener("finalize", function() print("group child finalized") end)
local inCanvas = display.newRect(gone.canvas, 0, 0, 5, 5)
inCanvas:addEventListener("finalize", function() print("canvas child finalized") end)
gone:removeSelf()
collectgarbage("collect")
print("collected", inGroup.x, inCanvas.x)
