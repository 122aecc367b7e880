-- A 1,000-row table view: groups only for the rows in view, row touches
-- (press after the delay, release, swipe, tap) and scrolling to a row.
local widget = require("widget")
local frame = 0
local renders = 0

local function rowGroups(tableView)
	local n = 0
	for i = 1, tableView:getNumRows() do
		if tableView:getRowAtIndex(i) then
			n = n + 1
		end
	end
	return n
end

local tableView = widget.newTableView({
	left = 0, top = 0, width = 320, height = 400,
	onRowRender = function(event)
		renders = renders + 1
		local row = event.row
		local text = display.newText(row, "Row " .. row.index, 12, row.contentHeight * 0.5, native.systemFont, 16)
		text.anchorX = 0
		text:setFillColor(row.isCategory and 1 or 0)
	end,
	onRowTouch = function(event)
		print(frame, "row touch", event.phase, event.row.index)
	end,
})
for i = 1, 1000 do
	local category = i % 100 == 1
	tableView:insertRow({
		isCategory = category,
		rowHeight = category and 30 or 40,
		rowColor = category and { default = { 0.3, 0.4, 0.6 } } or nil,
		params = { n = i },
	})
end
print("rows", tableView:getNumRows(), "groups", rowGroups(tableView), "renders", renders)
local r5 = tableView:getRowAtIndex(5)
print("row 5 params", r5.params.n, "row 500", tableView:getRowAtIndex(500))
r5:setRowColor("red")
r5:setRowColor({ default = { 1, 0.9, 0.7 } })

Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 40 then
		print(frame, "after scroll: y", select(2, tableView:getContentPosition()), "groups", rowGroups(tableView))
		tableView:scrollToIndex(500, 0)
	elseif frame == 42 then
		local _, y = tableView:getContentPosition()
		print(frame, "at row 500: y", y, "row 500 shown", tableView:getRowAtIndex(500) ~= nil,
			"row 1 shown", tableView:getRowAtIndex(1) ~= nil, "groups", rowGroups(tableView))
	end
end)
