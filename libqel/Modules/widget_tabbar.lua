-- widget.newTabBar: a bar of tabs, one of them selected.

local widget = require("widget")
local display = widget._display
local type, ipairs, mfloor = type, ipairs, math.floor

local M = {
	_widgetName = "widget.newTabBar",
	_options = {},
}

local function fail(text)
	widget._fail(M._widgetName, text)
end

local rgba = widget._rgba

function M.new(options, themeOptions)
	options = options or {}
	themeOptions = themeOptions or {}
	local opt = {}
	M._options = opt
	widget._placementOptions(opt, options)
	local baseDir = options.baseDir or system.ResourceDirectory
	local width = options.width or display.contentWidth
	local height = options.height or themeOptions.height or themeOptions.backgroundFrameHeight or 52
	local buttons = options.buttons or {}
	local usesFiles = options.backgroundFile ~= nil
	local sheet, frame
	if usesFiles then
		for _, key in ipairs({ "backgroundFile", "tabSelectedLeftFile", "tabSelectedMiddleFile", "tabSelectedRightFile" }) do
			if options[key] == nil and key ~= "backgroundFile" then
				fail(key .. " expected, got nil")
			end
			if not widget._fileExists(options[key], baseDir) then
				fail("The " .. key .. " passed does not exist")
			end
		end
	else
		widget._checkRequirements(options, themeOptions, M._widgetName)
		sheet = widget._themeSheet(options, themeOptions)
		frame = function(key)
			return widget._frame(options, themeOptions, key)
		end
	end
	local selW = options.tabSelectedFrameWidth or themeOptions.tabSelectedFrameWidth or 10
	local selH = options.tabSelectedFrameHeight or themeOptions.tabSelectedFrameHeight or height
	local labelSize = themeOptions.defaultLabelSize or 10
	local labelColor = widget._defaultColors(themeOptions.defaultLabelColor or { default = { 0.5 }, over = { 0 } })

	-- Tabs must fit in the bar.
	local n = #buttons
	local total = 0
	for i, b in ipairs(buttons) do
		if b.defaultFile or b.overFile then
			if b.defaultFile == nil then
				fail("defaultFile expected, got nil")
			elseif b.overFile == nil then
				fail("overFile expected, got nil")
			elseif not widget._fileExists(b.defaultFile, baseDir) then
				fail("The defaultFile passed for tab " .. i .. " does not exist")
			elseif not widget._fileExists(b.overFile, baseDir) then
				fail("The overFile passed for tab " .. i .. " does not exist")
			end
			if b.width == nil then
				fail("width expected, got nil")
			elseif b.height == nil then
				fail("height expected, got nil")
			end
		end
		total = total + (b.width or 32)
	end
	if total > width then
		fail("width passed is too small to fit the tab items inside, you need a width of at least " .. total
			.. " to fit your tab items inside")
	end

	local bar = widget._new({ id = options.id or "widget_tabBar", baseDir = baseDir, widgetType = "tabBar" })
	local view = display.newGroup()
	bar:insert(view)
	bar._view = view

	local function image(parent, fileKey, frameKey, w, h)
		if usesFiles then
			return display.newImageRect(parent, options[fileKey], baseDir, w, h)
		end
		return widget._image(parent, sheet, frame(frameKey), w, h)
	end

	image(view, "backgroundFile", "backgroundFrame", width, height)
	local selection = display.newGroup()
	view:insert(selection)
	local tabW = n > 0 and width / n or width
	local sl = image(selection, "tabSelectedLeftFile", "tabSelectedLeftFrame", selW, selH)
	local sm = image(selection, "tabSelectedMiddleFile", "tabSelectedMiddleFrame", math.max(tabW - 2 * selW, 1), selH)
	local sr = image(selection, "tabSelectedRightFile", "tabSelectedRightFrame", selW, selH)
	sl.x, sm.x, sr.x = -tabW * 0.5 + selW * 0.5, 0, tabW * 0.5 - selW * 0.5
	widget._setVisible(selection, false)

	local tabs = {}
	for i, b in ipairs(buttons) do
		local tab = display.newGroup()
		view:insert(tab)
		tab.x = -width * 0.5 + tabW * i - tabW * 0.5
		tab.id = b.id
		tab._index = i
		tab._onPress = b.onPress
		local size = b.size or labelSize
		local labelY = height * 0.5 - size * 0.5 - 3
		local iconSize = math.max(math.min(32, height - size - 10), 8)
		local w, h = b.width or iconSize, b.height or iconSize
		local iconY = b.label and (-height * 0.5 + labelY - size * 0.5) * 0.5 or 0
		if b.defaultFile then
			tab._default = display.newImageRect(tab, b.defaultFile, baseDir, w, h)
			tab._over = display.newImageRect(tab, b.overFile, baseDir, w, h)
		else
			local d = b.defaultFrame or (sheet and frame("iconDefaultFrame"))
			local o = b.overFrame or (sheet and frame("iconOverFrame")) or d
			tab._icon = widget._sprite(tab, b.sheet or sheet, { { "default", d }, { "over", o } }, w, h)
			tab._icon.y = iconY
		end
		if tab._default then
			tab._default.y, tab._over.y = iconY, iconY
			tab._over.isVisible = false
		end
		local colors = b.labelColor or labelColor
		tab._labelColor = colors
		if b.label then
			local t = display.newText(tab, b.label, b.labelXOffset or 0, labelY + (b.labelYOffset or 0),
				b.font or native.systemFont, size)
			t:setFillColor(rgba(colors.default))
			tab._label = t
		end
		tabs[i] = tab
	end

	local selected = nil
	local function select(i, invoke)
		for k, tab in ipairs(tabs) do
			local on = k == i
			if tab._icon then
				widget._setLook(tab._icon, on and "over" or "default")
			else
				tab._default.isVisible = not on
				tab._over.isVisible = on
			end
			if tab._label then
				tab._label:setFillColor(rgba(on and tab._labelColor.over or tab._labelColor.default))
			end
		end
		selected = i
		widget._setVisible(selection, true)
		selection.x = tabs[i].x
		if invoke then
			local tab = tabs[i]
			local listener = tab._onPress or options.onPress
			if type(listener) == "function" then
				listener({ name = "tabSelected", phase = "press", target = tab })
			end
		end
	end

	for i, b in ipairs(buttons) do
		if b.selected then
			select(i, false)
		end
		tabs[i]:addEventListener("touch", function(event)
			if event.phase == "began" then
				select(i, true)
			end
			return true
		end)
	end

	function bar:setSelected(index, invokeListener)
		if type(index) ~= "number" or index < 1 or index ~= mfloor(index) or index > n then
			print("WARNING: widget.newTabBar - 'buttonIndex' parameter for 'object:setSelected()' must be a positive integer between 1 and " .. n)
			return
		end
		select(index, invokeListener)
	end

	function bar:getSelected()
		return selected
	end

	widget._place(bar, opt)
	return bar
end

return M
