-- graphics.newOutline over a file and over sheet frames: corners in image
-- pixels, or relative to the frame; nothing for empty or unreadable input.
local function show(label, outline)
	if outline == nil then
		print(label, "nil")
		return
	end
	local parts = {}
	for i = 1, #outline do
		parts[#parts + 1] = string.format("%g", outline[i])
	end
	print(label, table.concat(parts, " "))
end

show("file", graphics.newOutline(1, "block.png"))
show("below 1", graphics.newOutline(0.25, "block.png", system.ResourceDirectory))
show("coarse", graphics.newOutline(20, "block.png"))
show("clear", graphics.newOutline(1, "clear.png"))
show("missing", graphics.newOutline(1, "no-such-file.png"))
show("table", graphics.newOutline(1, {}))

local sheet = graphics.newImageSheet("block.png", {
	frames = {
		{ x = 2, y = 1, width = 14, height = 12 },
		{ x = 10, y = 8, width = 20, height = 20 },
		{ x = 24, y = 20, width = 8, height = 8 },
	},
})
show("frame 1", graphics.newOutline(1, sheet, 1))
show("frame 0", graphics.newOutline(1, sheet, 0))
show("frame 2", graphics.newOutline(1, sheet, 2))
show("frame 3", graphics.newOutline(1, sheet, 3))
show("frame 9", graphics.newOutline(1, sheet, 9))

print("not a number", pcall(graphics.newOutline, "one", "block.png"))
