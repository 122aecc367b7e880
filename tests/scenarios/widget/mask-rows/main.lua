-- A scroll view shaped by its mask file, and a table view telling the game
-- (onRowUpdate) about each row group just before it goes out of view.
local widget = require("widget")

local masked = widget.newScrollView({
	left = 0, top = 0, width = 160, height = 160, maskFile = "circle.png",
	backgroundColor = { 0.2, 0.4, 0.9 }, horizontalScrollDisabled = true,
})
local stripe = display.newRect(80, 80, 160, 20)
stripe:setFillColor(1, 1, 0)
masked:insert(stripe)
print("mask", masked._maskFile, masked.maskX, masked.maskY)

local left = {}
local tableView
tableView = widget.newTableView({
	left = 170, top = 0, width = 150, height = 120,
	onRowRender = function(event)
		local t = display.newText(event.row, "Row " .. event.row.index, 10, 20, native.systemFont, 14)
		t.anchorX = 0
		t:setFillColor(0)
	end,
	onRowUpdate = function(event)
		-- the group is still whole when the game hears of it
		local row = event.row
		left[#left + 1] = row.index .. ":" .. row[row.numChildren].text
		assert(event.name == "rowUpdate" and event.target == tableView)
	end,
})
for i = 1, 10 do
	tableView:insertRow({})
end

local step = 0
Runtime:addEventListener("enterFrame", function()
	step = step + 1
	if step == 2 then
		tableView:scrollToY({ y = -200, time = 0 })
	elseif step == 6 then
		table.sort(left)
		print("left the view", table.concat(left, " "))
		print("first row group", tableView:getRowAtIndex(1), "fifth", tableView:getRowAtIndex(5) ~= nil)
	end
end)
