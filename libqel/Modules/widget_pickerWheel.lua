-- widget.newPickerWheel: columns of labels that scroll with momentum and
-- come to rest with one row in the selection band.

local widget = require("widget")
local display = widget._display
local tableview = require("widget_tableview")
local transition = require("transition")
local type, ipairs, tostring, mabs, mfloor, mmax, mmin = type, ipairs, tostring, math.abs, math.floor, math.max, math.min

local M = {
	_widgetName = "widget.newPickerWheel",
	_options = {},
}

local function warn(text)
	print("WARNING: " .. M._widgetName .. text)
end

local rgba = widget._rgba

function M.new(options, themeOptions)
	options = options or {}
	themeOptions = themeOptions or {}
	local opt = {}
	M._options = opt
	widget._placementOptions(opt, options)
	local resizable = options.style == "resizable" or options.style == "resizeable"
	if resizable and (widget.themeName == "widget_theme_ios" or widget.themeName == "widget_theme_android") then
		warn(" - resizable construction is not compatible with the legacy widget theme '" .. widget.themeName
			.. "'; please use a different theme or the default widget construction method")
		return nil
	end
	widget._checkRequirements(options, themeOptions, M._widgetName)

	local width, rowHeight, height = 320, 40, themeOptions.backgroundFrameHeight or 222
	if resizable then
		width = options.width
		if type(width) ~= "number" or width == 0 then
			warn(" - for resizable construction, 'width' parameter must be specified as a positive integer; using default instead (320)")
			width = 320
		end
		width = mabs(width)
		rowHeight = options.rowHeight
		if type(rowHeight) ~= "number" then
			warn(" - for resizable construction, 'rowHeight' parameter must be specified as a positive integer; using default instead (40)")
			rowHeight = 40
		elseif rowHeight ~= mfloor(rowHeight) and mfloor(rowHeight + 0.5) >= 1 then
			rowHeight = mfloor(rowHeight + 0.5)
			warn(" - for resizable construction, 'rowHeight' parameter must be a positive integer; using " .. rowHeight .. " instead")
		end
		-- A row height under 1 would break the snapping.
		if rowHeight < 1 then
			warn(" - for resizable construction, 'rowHeight' parameter must be specified as a positive integer; using default instead (40)")
			rowHeight = 40
		end
		height = rowHeight * 5
	end

	local fontSize = options.fontSize or themeOptions.fontSize or (widget.isSeven() and 20 or 22)
	local font = options.font or native.systemFont
	local fontColor = options.fontColor or widget._defaultColor({ 0.6, 0.6, 0.6, 1 })
	local fontColorSelected = options.fontColorSelected or widget._defaultColor({ 0, 0, 0, 1 })
	local columnColor = options.columnColor or widget._defaultColor({ 1, 1, 1, 1 })
	local clearRows = widget._defaultColors({ default = { 1, 1, 1, 0 }, over = { 1, 1, 1, 0 } })
	local onValueSelected = options.onValueSelected
	local columns = options.columns or {}

	-- Column widths
	local total, unsized = 0, 0
	for n, c in ipairs(columns) do
		if c.width ~= nil and type(c.width) ~= "number" then
			warn(" - 'width' parameter for column " .. n .. " should be a number; using 80 instead")
			c.width = 80
		elseif type(c.width) == "number" and c.width <= 0 then
			warn(" - 'width' parameter for column " .. n .. " should be a positive number; using 80 instead")
			c.width = 80
		end
		if c.width then
			total = total + c.width
		else
			unsized = unsized + 1
		end
	end
	local limit = resizable and width or 280
	if total > limit then
		if resizable then
			warn(" - total width for all columns (" .. total .. ") exceeds the defined overall widget 'width' of "
				.. width .. "; bleeding may occur, so the total width of all columns should not exceed " .. width)
		else
			warn(" - total width for all columns (" .. total .. ") exceeds the recommended limit of 280; bleeding may occur, so the total width of all columns should not exceed 280")
		end
	end
	local share = unsized > 0 and mmax((limit - total) / unsized, 1) or 0

	local picker = widget._new({ id = options.id or "widget_pickerWheel", baseDir = options.baseDir,
		widgetType = "pickerWheel" })
	local view = display.newGroup()
	picker:insert(view)
	picker._view = view

	local sheet = widget._themeSheet(options, themeOptions)
	local frame = function(key)
		return widget._frame(options, themeOptions, key)
	end
	local background = display.newRect(view, 0, 0, width, height)
	background:setFillColor(rgba(columnColor))
	local bandTop = (height - rowHeight) * 0.5
	local tableTheme = widget.theme and widget.theme.tableView or {}

	local columnViews = {}
	local selected = {}
	local x0 = -limit * 0.5
	for n, c in ipairs(columns) do
		local cw = c.width or share
		local labels = c.labels or {}
		local column
		local function snapTo(index, animated, quiet)
			index = mmax(1, mmin(#labels, index))
			local cv = column._view
			local y = bandTop - (index - 1) * rowHeight
			selected[n] = index
			local function done()
				for i = 1, #labels do
					local row = column:getRowAtIndex(i)
					if row and row._text then
						row._text:setFillColor(rgba(i == index and fontColorSelected or fontColor))
					end
				end
				if not quiet and type(onValueSelected) == "function" then
					onValueSelected({ column = n, row = index })
				end
			end
			if animated then
				column:scrollToPosition({ y = y, time = 200, onComplete = done })
			else
				cv.y = y
				cv._refreshRows()
				done()
			end
		end
		local function nearest()
			return mfloor((bandTop - column._view.y) / rowHeight + 0.5) + 1
		end
		column = tableview.new({
			x = x0 + cw * 0.5,
			y = 0,
			width = cw,
			height = height,
			rowHeight = rowHeight,
			noLines = true,
			hideBackground = true,
			hideScrollBar = true,
			topPadding = bandTop,
			bottomPadding = height - bandTop - rowHeight,
			listener = function(event)
				if event.limitReached then
					snapTo(event.direction == "up" and 1 or #labels, false)
				elseif event.phase == "stopped" or (event.phase == "ended" and column._view._velocity == 0) then
					snapTo(nearest(), true)
				end
			end,
			onRowRender = function(event)
				local row = event.row
				local align = c.align or "center"
				local pad = c.labelPadding or 6
				local text = display.newText(row, tostring(labels[row.index]), 0, rowHeight * 0.5, font, fontSize)
				if align == "left" then
					widget._anchor(text, 0)
					text.x = widget._at(pad, 0, text.width)
				elseif align == "right" then
					widget._anchor(text, 1)
					text.x = widget._at(cw - pad, 1, text.width)
				else
					text.x = cw * 0.5
				end
				text:setFillColor(rgba(row.index == selected[n] and fontColorSelected or fontColor))
				row._text = text
			end,
		}, tableTheme)
		view:insert(column)
		column._view._isPickerColumn = true
		for _ = 1, #labels do
			column:insertRow({ rowColor = clearRows })
		end
		column._view.y = bandTop
		selected[n] = c.startIndex or 1
		snapTo(selected[n], false, true)
		columnViews[n] = column
		x0 = x0 + cw
	end

	if sheet then
		local overlay = widget._image(view, sheet, frame("overlayFrame"), width, height)
		overlay.isHitTestable = false
		for i = 1, #columnViews - 1 do
			local sep = widget._image(view, sheet, frame("separatorFrame"), 2, height)
			local c = columnViews[i]
			sep.x = c.x + c.width * 0.5
		end
	end

	function picker:getValues()
		local values = {}
		for n, c in ipairs(columns) do
			local index = selected[n]
			values[n] = { value = c.labels and c.labels[index], index = index }
		end
		return values
	end

	function picker:selectValue(column, index)
		if type(column) ~= "number" or type(index) ~= "number" or column ~= mfloor(column) or index ~= mfloor(index) then
			return
		end
		local c = columns[column]
		local cv = columnViews[column]
		if not c or not cv or index < 1 or index > #(c.labels or {}) or cv._view._isFocus then
			return
		end
		local v = cv._view
		v.y = bandTop - (index - 1) * rowHeight
		v._refreshRows()
		selected[column] = index
		for i = 1, #c.labels do
			local row = cv:getRowAtIndex(i)
			if row and row._text then
				row._text:setFillColor(rgba(i == index and fontColorSelected or fontColor))
			end
		end
	end

	function picker:_finalize()
		for _, c in ipairs(columnViews) do
			c:removeSelf()
		end
	end

	widget._place(picker, opt)
	return picker
end

return M
