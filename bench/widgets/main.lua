-- A 10,000-row table view flicked from top to bottom on the fixed clock:
-- row groups alive, onRowRender calls and Lua time per frame, and Lua
-- memory after ten flicks. Run: bench/widgets/run build/bin/korvel
local widget = require("widget")

local clock = os.clock
local frameStart = 0
Runtime:addEventListener("enterFrame", function()
	frameStart = clock()
end)

local renders, frameRenders, renderTime = 0, 0, 0
local tableView = widget.newTableView({
	left = 0, top = 0, width = 320, height = 480,
	friction = 0.995, maxVelocity = 20,
	onRowRender = function(event)
		local t0 = clock()
		renders = renders + 1
		frameRenders = frameRenders + 1
		local row = event.row
		local t = display.newText(row, "Row " .. row.index, 12, 20, native.systemFont, 16)
		t.anchorX = 0
		t:setFillColor(0)
		renderTime = renderTime + clock() - t0
	end,
})
for i = 1, 10000 do
	tableView:insertRow({ params = { i = i } })
end

-- Lua memory after a full collection. Display objects are finalized in the
-- collection that finds them unreachable and their memory comes back in the
-- next one, so it takes two.
local function memory()
	collectgarbage("collect")
	collectgarbage("collect")
	return collectgarbage("count")
end

-- The frame times are kept in arrays made at full length up front, so the
-- benchmark's own bookkeeping does not count as growth.
local kFrames = 4300
local times, own = {}, {}
for i = 1, kFrames do
	times[i], own[i] = 0, 0
end
local samples = 0
local function sorted(values)
	local copy = {}
	for i = 1, samples do
		copy[i] = values[i]
	end
	table.sort(copy)
	return copy
end
local memoryStart = memory()

local maxAlive, frames, flicks = 0, 0, 0
local memoryAfterTen
local view = tableView._view
Runtime:addEventListener("enterFrame", function()
	local lua = (clock() - frameStart) * 1000
	frames = frames + 1
	local alive = view.numChildren
	if alive > maxAlive then
		maxAlive = alive
	end
	if view._updateRuntime and samples < kFrames then
		samples = samples + 1
		times[samples] = lua
		-- The table view's own share: everything but the game's onRowRender.
		own[samples] = lua - renderTime * 1000
	end
	renderTime = 0
	frameRenders = 0
end)

-- The input script flicks every 300 frames; count them as they start.
tableView:addEventListener("touch", function(event)
	if event.phase == "ended" then
		flicks = flicks + 1
	end
end)

Runtime:addEventListener("enterFrame", function()
	if flicks == 10 and not memoryAfterTen and not view._updateRuntime then
		memoryAfterTen = memory()
	end
	local _, y = tableView:getContentPosition()
	if frames % 500 == 0 or (y <= -(10000 * 40 - 480) and not view._reported) then
		if y <= -(10000 * 40 - 480) then
			view._reported = true
		end
		local times, own = sorted(times), sorted(own)
		local n = samples
		print(string.format("frame %d y %.0f rows alive %d (max %d) renders %d | Lua ms per run-out frame: median %.3f p95 %.3f (%d frames); table view alone: median %.3f p95 %.3f | memory start %.0f KB after ten flicks %s",
			frames, y, view.numChildren, maxAlive, renders, n > 0 and times[math.floor(n / 2) + 1] or 0,
			n > 0 and times[math.floor(n * 0.95) + 1] or 0, n, n > 0 and own[math.floor(n / 2) + 1] or 0,
			n > 0 and own[math.floor(n * 0.95) + 1] or 0, memoryStart,
			memoryAfterTen and string.format("%.0f KB (%+.1f%%)", memoryAfterTen, (memoryAfterTen - memoryStart) / memoryStart * 100) or "-"))
	end
end)
