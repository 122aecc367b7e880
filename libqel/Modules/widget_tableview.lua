-- widget.newTableView: a scroll view of rows. Every row has a record from
-- insertRow until it is deleted; its display group exists only while the row
-- is in view: onRowRender fills it each time it is made, and onRowUpdate
-- hears of it just before it goes because the row left the view.

local widget = require("widget")
local display = widget._display
local scrollview = require("widget_scrollview")
local momentum = require("widget_momentumScrolling")
local transition = require("transition")

local type, ipairs, mabs, mmax, mmin, mfloor = type, ipairs, math.abs, math.max, math.min, math.floor

local M = {
	_widgetName = "widget.newtableView",
	_options = {},
}

-- Rows kept beyond each edge of the view, in content units.
local kMargin = 40

local function copyColor(c, fallback)
	return widget._color(c, fallback, 1)
end

local function fill(object, c)
	object:setFillColor(c[1], c[2], c[3], c[4])
end

-- Shared by every row, so making a row allocates no closures.
local function setRowColor(row, colors)
	local rec = row._record
	if type(colors) ~= "table" then
		print("WARNING: Function 'row:setRowColor()' - options table with default/over tables expected, got", type(colors))
		return
	end
	if rec._rowColor.shared then
		rec._rowColor = { default = rec._rowColor.default, over = rec._rowColor.over }
	end
	if type(colors.default) == "table" then
		rec._rowColor.default = copyColor(colors.default)
	end
	if type(colors.over) == "table" then
		rec._rowColor.over = copyColor(colors.over)
	end
	fill(row._background, rec._rowColor.default)
end

local function rowTap(row, event)
	local onRowTouch = row._onRowTouch
	if type(onRowTouch) == "function" and row._record._view == row then
		onRowTouch({ name = "tableView_onRowTouch", phase = "tap", target = row, row = row, numTaps = event.numTaps })
	end
	return true
end

function M.new(options, themeOptions)
	options = options or {}
	themeOptions = themeOptions or {}
	local colours = themeOptions.colours or {}
	local object, view, opt = scrollview._build(options, { id = "widget_tableView", widgetType = "tableView", maxVelocity = 2 })
	M._options = opt
	view._isHorizontalScrollingDisabled = true
	if options.isLocked then
		view._isVerticalScrollingDisabled = true
		view._isLocked = true
	end

	local width = view._width
	local defaultRowHeight = options.rowHeight or 40
	local noLines = options.noLines or false
	local onRowRender, onRowUpdate, onRowTouch = options.onRowRender, options.onRowUpdate, options.onRowTouch
	local rowTouchDelay = options.rowTouchDelay or 110
	-- The theme's colours are in the display's range already.
	local defaultRowColor = colours.rowColor
		or widget._defaultColors({ default = { 1, 1, 1, 1 }, over = { 0.118, 0.565, 1, 0.3 } })
	local defaultLineColor = colours.lineColor or widget._defaultColor({ 0.863, 0.863, 0.863, 1 })
	local sharedRowColor = {
		default = copyColor(defaultRowColor.default),
		over = copyColor(defaultRowColor.over),
		shared = true,
	}
	local sharedLineColor = copyColor(defaultLineColor)

	local rows = {} -- records
	local rendered = {} -- index -> record, for rows with a group
	view._rows = rows
	local totalHeight = 0
	local category = nil -- the fixed copy of the current category row

	local categories = {} -- the category rows, in order
	local function layout()
		local top = 0
		categories = {}
		for i, rec in ipairs(rows) do
			rec.index = i
			rec._top = top
			top = top + rec._height
			if rec.isCategory then
				categories[#categories + 1] = rec
			end
		end
		totalHeight = top
		view._scrollHeight = mmax(view._height, totalHeight)
	end

	-- The first row whose bottom lies below y (binary search over the tops).
	local function rowAt(y)
		local lo, hi = 1, #rows
		if hi == 0 then
			return nil
		end
		while lo < hi do
			local mid = mfloor((lo + hi) / 2)
			local rec = rows[mid]
			if rec._top + rec._height <= y then
				lo = mid + 1
			else
				hi = mid
			end
		end
		return lo
	end

	local function setRowState(rec, over)
		local row = rec._view
		if not row then
			return
		end
		fill(row._background, over and rec._rowColor.over or rec._rowColor.default)
		if row._line then
			row._line.isVisible = not over
		end
	end

	local function makeRowGroup(rec, parent, y)
		local row = display.newGroup()
		parent:insert(row)
		row.y = y
		row.index, row.id, row.params, row.isCategory = rec.index, rec.id, rec.params, rec.isCategory
		row._record = rec
		local background = display.newRect(row, width * 0.5, rec._height * 0.5, width, rec._height)
		fill(background, rec._rowColor.default)
		row._background = background
		if not noLines then
			local line = display.newRect(row, width * 0.5, rec._height - 0.5, width, 1)
			fill(line, rec._lineColor)
			row._line = line
		end
		row.setRowColor = setRowColor
		row._onRowTouch = onRowTouch
		row.tap = rowTap
		row:addEventListener("tap", row)
		if type(onRowRender) == "function" then
			onRowRender({ name = "rowRender", row = row, target = object })
		end
		return row
	end

	local function removeRowGroup(rec)
		if rec._view then
			display.remove(rec._view)
			rec._view = false
		end
	end

	local function updateCategory(topY)
		local current = nil
		local first = rowAt(topY)
		if first and #categories > 0 then
			-- The last category row at or above the first row in view.
			local lo, hi = 1, #categories
			local found = nil
			while lo <= hi do
				local mid = mfloor((lo + hi) / 2)
				if categories[mid].index <= first then
					found = mid
					lo = mid + 1
				else
					hi = mid - 1
				end
			end
			current = found and categories[found]
		end
		if category and category._record == current and current and current._top <= topY then
			return
		end
		if category then
			display.remove(category)
			category = nil
		end
		if current and current._top < topY then
			category = makeRowGroup(current, object._offset, 0)
		end
	end

	-- Makes groups for the rows in view and drops the others.
	local function refresh()
		local topY = -view.y
		local from, to = topY - kMargin, topY + view._height + kMargin
		for rec in pairs(rendered) do
			if rec._top + rec._height <= from or rec._top >= to then
				-- The game hears of a row leaving the view while its group
				-- still stands, to let go of what it keeps for the row.
				if type(onRowUpdate) == "function" and rec._view then
					onRowUpdate({ name = "rowUpdate", row = rec._view, target = object })
				end
				removeRowGroup(rec)
				rendered[rec] = nil
			end
		end
		local first = rowAt(mmax(from, 0))
		if first then
			for i = first, #rows do
				local rec = rows[i]
				if rec._top >= to then
					break
				end
				if not rec._view then
					rec._view = makeRowGroup(rec, view, rec._top)
					rendered[rec] = true
				end
			end
		end
		updateCategory(topY)
		view._renderedY = view.y
	end
	view._refreshRows = refresh

	-- Row touches ride on the scrolling touch.
	local touchRow, touchTime, pressed, permitted

	local function sendRowTouch(phase, rec)
		if type(onRowTouch) == "function" and rec and rec._view then
			onRowTouch({ name = "tableView_onRowTouch", phase = phase, target = rec._view, row = rec._view })
		end
	end

	view._onScrollStart = function()
		if pressed and touchRow then
			setRowState(touchRow, false)
			sendRowTouch("cancelled", touchRow)
		end
		pressed = false
		touchRow = nil
	end

	view._afterFrame = function(_, event)
		if view._scrollBarStale then
			view._scrollBarStale = nil
			object:_updateScrollBar()
		end
		if view._renderedY ~= view.y then
			refresh()
		end
		if touchRow and not pressed and permitted and view._isFocus and not view._moveDirection
			and event.time - touchTime >= rowTouchDelay then
			pressed = true
			setRowState(touchRow, true)
			sendRowTouch("press", touchRow)
		end
	end
	view._afterScroll = refresh

	object:removeEventListener("touch", object)
	function object:touch(event)
		local phase = event.phase
		if phase == "began" then
			local moving = mabs(view._velocity) >= 0.01 or view._updateRuntime and view._velocity ~= 0
			local result = momentum._touch(view, event)
			if not result then
				return result
			end
			local _, oy = view:localToContent(0, 0)
			local index = rowAt(event.y - oy)
			touchRow = index and rows[index]
			if touchRow and event.y - oy >= totalHeight then
				touchRow = nil
			end
			touchTime = event.time or system.getTimer()
			pressed = false
			permitted = not moving
			return result
		end
		local wasFocus = view._isFocus
		local result = momentum._touch(view, event)
		if wasFocus and (phase == "ended" or phase == "cancelled") then
			local rec = touchRow
			if pressed and rec then
				setRowState(rec, false)
				sendRowTouch(phase == "ended" and "release" or "cancelled", rec)
			elseif rec and phase == "ended" and mabs(view._velocity) < 0.01 then
				local dx, dy = event.x - event.xStart, event.y - event.yStart
				if mabs(dx) > mabs(dy) and mabs(dx) > 50 and not view._isPickerColumn then
					sendRowTouch(dx < 0 and "swipeLeft" or "swipeRight", rec)
				end
			end
			touchRow, pressed = nil, false
		end
		return result
	end
	object:addEventListener("touch", object)

	-- Methods

	function object:insertRow(params)
		params = params or {}
		local rowColor = params.rowColor
		-- Rows without colours of their own share the table view's (copied
		-- before a change, see setRowColor). Every field a record will hold
		-- is there from the start, so rendering a row never grows it.
		local rec = {
			isCategory = params.isCategory or false,
			_height = params.rowHeight or defaultRowHeight,
			_rowColor = sharedRowColor,
			_lineColor = params.lineColor and copyColor(params.lineColor, defaultLineColor) or sharedLineColor,
			params = params.params,
			id = params.id,
			index = #rows + 1,
			_top = totalHeight,
			_view = false,
		}
		if rowColor then
			rec._rowColor = {
				default = copyColor(rowColor.default, defaultRowColor.default),
				over = copyColor(rowColor.over, defaultRowColor.over),
			}
		end
		rows[#rows + 1] = rec
		if rec.isCategory then
			categories[#categories + 1] = rec
		end
		rec._top = totalHeight
		totalHeight = totalHeight + rec._height
		view._scrollHeight = mmax(view._height, totalHeight)
		if rec._top < -view.y + view._height + kMargin then
			refresh()
		end
		if rec.id == nil then
			rec.id = rec.index
		end
		-- The scroll bar is sized once a frame, not once per row: a game
		-- inserting thousands of rows would otherwise build (and drop) a bar
		-- for each.
		view._scrollBarStale = true
	end

	local function dropAll()
		for rec in pairs(rendered) do
			removeRowGroup(rec)
		end
		rendered = {}
		if category then
			display.remove(category)
			category = nil
		end
	end

	function object:reloadData()
		dropAll()
		refresh()
	end

	function object:deleteRow(index)
		local rec = rows[index]
		if not rec then
			return
		end
		removeRowGroup(rec)
		rendered[rec] = nil
		table.remove(rows, index)
		layout()
		self:reloadData()
		self:_updateScrollBar()
	end

	function object:deleteRows(list)
		if type(list) ~= "table" then
			return
		end
		local doomed = {}
		for _, index in ipairs(list) do
			if rows[index] then
				doomed[rows[index]] = true
			end
		end
		for i = #rows, 1, -1 do
			if doomed[rows[i]] then
				removeRowGroup(rows[i])
				rendered[rows[i]] = nil
				table.remove(rows, i)
			end
		end
		layout()
		self:reloadData()
		self:_updateScrollBar()
	end

	function object:deleteAllRows()
		dropAll()
		for i = #rows, 1, -1 do
			rows[i] = nil
		end
		layout()
		view.y = view._topPadding
		self:_updateScrollBar()
	end

	function object:getNumRows()
		return #rows
	end

	function object:getRowAtIndex(index)
		local rec = rows[index]
		return rec and rec._view or nil
	end

	local function clampY(y)
		local upper, bottom = momentum._limits(view)
		return mmax(bottom, mmin(upper, y))
	end

	function object:scrollToY(params)
		params = params or {}
		self:scrollToPosition({ y = clampY(params.y or 0), time = params.time or 400, onComplete = params.onComplete })
	end

	function object:scrollToIndex(index, time, onComplete)
		local rec = rows[index]
		if not rec then
			return
		end
		self:scrollToPosition({ y = clampY(-rec._top), time = time or 400, onComplete = onComplete })
	end

	local ownFinalize = object._finalize
	function object:_finalize()
		ownFinalize(self)
		dropAll()
	end

	widget._place(object, opt)
	return object
end

return M
