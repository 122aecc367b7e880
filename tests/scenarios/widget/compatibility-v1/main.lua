-- Every control in graphicsCompatibility 1: left and top name the top left
-- corner of what is shown, built-in colours are read as bytes (a shape
-- button's white fill, the scroll view's white background, the table
-- view's rows), the pieces sit where they do in the current mode, and a
-- scrolled view comes back to its top. The game's own objects follow the
-- legacy rules (a row's text at its top left corner).
local widget = require("widget")
display.setDefault("background", 40, 40, 90)

local function bounds(name, o)
	local c = o.contentBounds
	print(name, c.xMin, c.yMin, c.xMax, c.yMax)
end

local page = display.newGroup()
local shape = widget.newButton({ left = 10, top = 10, width = 120, height = 40, label = "Shape", shape = "roundedRect" })
local left = widget.newButton({ left = 10, top = 60, width = 120, height = 40, label = "Left", labelAlign = "left",
	shape = "rect", fillColor = { default = { 255, 200, 0 }, over = { 255, 0, 0 } },
	labelColor = { default = { 0, 0, 128 }, over = { 255, 255, 255 } } })
local scroll = widget.newScrollView({ left = 170, top = 10, width = 140, height = 90, scrollHeight = 300,
	listener = function(e)
		if e.limitReached then
			print("scroll limit", e.direction)
		end
	end })
local dot = display.newRect(0, 0, 20, 20)
dot:setFillColor(255, 0, 0)
scroll:insert(dot)
local tableView = widget.newTableView({ left = 10, top = 110, width = 300, height = 120,
	onRowRender = function(e)
		local t = display.newText(e.row, "row " .. e.row.index, 10, 10, native.systemFont, 14)
		t:setFillColor(0, 0, 0)
	end })
for _ = 1, 6 do
	tableView:insertRow({})
end
local switch = widget.newSwitch({ left = 10, top = 240, style = "onOff", initialSwitchState = true })
local stepper = widget.newStepper({ left = 100, top = 240 })
local spinner = widget.newSpinner({ left = 250, top = 240 })
local segments = widget.newSegmentedControl({ left = 10, top = 290, segments = { "A", "B", "C" }, defaultSegment = 2 })
local search = widget.newSearchField({ left = 170, top = 290, width = 140 })
local progress = widget.newProgressView({ left = 10, top = 340, width = 200 })
progress:setProgress(0.5)
local slider = widget.newSlider({ left = 10, top = 360, width = 200, value = 25 })
local tabs = widget.newTabBar({ left = 0, top = 420, width = 320, buttons = {
	{ label = "One", selected = true }, { label = "Two" }, { label = "Three" } } })
for _, w in ipairs({ shape, left, scroll, tableView, switch, stepper, spinner, segments, search, progress, slider, tabs }) do
	page:insert(w)
end

bounds("shape button", shape)
bounds("left button", left)
bounds("scroll view", scroll)
bounds("table view", tableView)
bounds("first row", tableView:getRowAtIndex(1))
bounds("switch", switch)
bounds("stepper", stepper)
bounds("spinner", spinner)
bounds("segmented control", segments)
bounds("search field", search)
bounds("progress view", progress)
bounds("slider", slider)
bounds("tab bar", tabs)
-- A control placed by x and y is centred there.
local centred = widget.newButton({ x = 160, y = 200, width = 100, height = 20, label = "", shape = "rect" })
bounds("centred button", centred)
centred:removeSelf()

-- The picker wheel on a page of its own.
local picker
timer.performWithDelay(1500, function()
	page.isVisible = false
	picker = widget.newPickerWheel({ left = 0, top = 100, columns = {
		{ labels = { "a", "b", "c", "d" }, startIndex = 2, align = "left", width = 140 },
		{ labels = { "one", "two", "three" }, startIndex = 3, align = "right", width = 140 } } })
	bounds("picker wheel", picker)
end)
timer.performWithDelay(2000, function()
	local values = picker:getValues()
	print("picker", values[1].value, values[2].value)
	print("scroll position", scroll:getContentPosition())
	local _, y = tableView:getContentPosition()
	print("table position", y)
end)
