-- Ready-made user-interface controls drawn with display objects. This module
-- holds what every control shares: the widget object, theme look-up, option
-- checks and placement; each control lives in its own module, loaded on first
-- use.

local type, pairs, ipairs, pcall, error, require, select, unpack, rawset = type, pairs, ipairs, pcall, error, require, select, unpack, rawset
local mfloor = math.floor

local widget = {
	version = "2.0",
	themeName = "default",
	theme = nil,
	mouseEventsEnabled = false,
	_oldAnchorX = 0.5,
	_oldAnchorY = 0.5,
}

local isLegacy = display.getDefault("graphicsCompatibility") == 1
widget._isLegacy = isLegacy
local byteColors = display.getDefault("isByteColorRange") and true or false

--------------------------------------------------------------------------------
-- The display library the controls draw their pieces with. In
-- graphicsCompatibility 1 it places rectangles, texts and sheet images by
-- their top-left corner and warns about containers; the controls lay out
-- their pieces by centre, as in the current mode. Their modules create
-- pieces through widget._display, which in that mode moves each such piece
-- back to the centre the current mode gives it and makes containers the
-- legacy way. A game's own objects (a table view's row contents) are made
-- with the game's display library and keep its rules.

local pieces = display
if isLegacy then
	pieces = setmetatable({}, { __index = display })
	local function centred(object)
		if type(object) == "table" and object.translate then
			object:translate(-object.width * 0.5, -object.height * 0.5)
		end
		return object
	end
	for _, name in ipairs({ "newRect", "newRoundedRect", "newText", "newEmbossedText" }) do
		pieces[name] = function(...)
			return centred(display[name](...))
		end
	end
	-- A sheet frame is always placed by its corner; a file only when a
	-- position is given.
	function pieces.newImage(...)
		local i = 1
		local first = ...
		if type(first) == "table" and first.insert then
			i = 2
		end
		local source = select(i, ...)
		local shifted = true
		if type(source) == "string" or type(source) == "number" then
			local j = i + 1
			if type(select(j, ...)) == "userdata" then
				j = j + 1
			end
			shifted = type(select(j, ...)) == "number" and type(select(j + 1, ...)) == "number"
		end
		local object = display.newImage(...)
		return shifted and centred(object) or object
	end
	function pieces.newContainer(...)
		return display._newContainer(...)
	end
end
widget._display = pieces

--------------------------------------------------------------------------------
-- Errors raised by a control's construction name the line of the game's own
-- call: the control raises a marked error and the public constructor raises
-- it again from its caller's level.

local WidgetError = {}
WidgetError.__index = WidgetError
WidgetError.__tostring = function(e)
	return e.message
end

function widget._error(message)
	error(setmetatable({ message = message }, WidgetError), 0)
end

local function isWidgetError(e)
	return getmetatable(e) == WidgetError
end

--------------------------------------------------------------------------------
-- Removing a group also finalizes the widgets inside it.

-- The children are counted by reading them: a script may have written any
-- number (2^53...) as numChildren into the group's table, and a walk down
-- from it did not end.
local MAX_CHILDREN = 1000000

-- `visited` holds the groups already walked: a script may have stored a
-- group (itself, or one above it) as a child field of its table.
local function removeWidgetsIn(group, visited)
	visited = visited or {}
	if visited[group] then
		return
	end
	visited[group] = true
	local children, n = {}, 0
	while n < MAX_CHILDREN do
		local child = group[n + 1]
		if child == nil then
			break
		end
		n = n + 1
		children[n] = child
	end
	for i = n, 1, -1 do
		local child = children[i]
		if type(child) == "table" then
			if child._isWidget then
				child:removeSelf()
			elseif child.numChildren then
				removeWidgetsIn(child, visited)
			end
		end
	end
end
widget._removeWidgetsIn = removeWidgetsIn

local previousNewGroup = display.newGroup
function display.newGroup(...)
	local group = previousNewGroup(...)
	local ownRemoveSelf = group.removeSelf
	function group:removeSelf()
		removeWidgetsIn(self)
		ownRemoveSelf(self)
		local parent = self.parent
		if parent and type(parent.remove) == "function" then
			parent:remove(self)
		end
	end
	return group
end

--------------------------------------------------------------------------------
-- Widget objects

local function quiet() end

-- Runs a widget's finalizer once, however it is reached (its own removeSelf,
-- a wrapped group's, or the object's "finalize" event after group:remove).
-- From then on every method of the widget does nothing: a script that
-- keeps a removed widget may go on calling it. Its removal stays: a
-- "finalize" a script dispatched itself stops the widget, but the widget
-- can still be removed.
local keptAfterFinalize = { removeSelf = true, _removeSelf = true }

local function finalizeOnce(self)
	if self._widgetFinalized then
		return
	end
	self._widgetFinalized = true
	if type(self._finalize) == "function" then
		self:_finalize()
	end
	for key, value in pairs(self) do
		if type(value) == "function" and not keptAfterFinalize[key] then
			rawset(self, key, quiet)
		end
	end
end

local function widgetRemoveSelf(self)
	if type(self) ~= "table" or not self._isWidget or self._widgetRemoved then
		return
	end
	self._widgetRemoved = true
	local removeSelf = self._removeSelf
	finalizeOnce(self)
	if type(removeSelf) == "function" then
		return removeSelf(self)
	end
end

-- A script may dispatch "finalize" with any target, or none.
local function onFinalize(event)
	local target = type(event) == "table" and event.target
	if type(target) == "table" and target._isWidget then
		finalizeOnce(target)
	end
end

local function makeWidget(object, options)
	options = options or {}
	object.id = options.id or "widget*"
	object.baseDir = options.baseDir or system.ResourceDirectory
	object._isWidget = true
	object._widgetType = options.widgetType
	object._removeSelf = object.removeSelf
	object.removeSelf = widgetRemoveSelf
	object._loseFocus = widget._loseFocus
	if not isLegacy then
		object.anchorChildren = true
	end
	object:addEventListener("finalize", onFinalize)
	return object
end

function widget._new(options)
	return makeWidget(previousNewGroup(), options)
end

function widget._newContainer(options)
	local w, h = display.contentWidth, display.contentHeight
	local container
	if isLegacy and display._newContainer then
		container = display._newContainer(w, h)
	else
		container = display.newContainer(w, h)
	end
	return makeWidget(container, options)
end

function widget._loseFocus() end

function widget._getFrameIndex(themeOptions, frameName)
	if type(themeOptions) == "table" and themeOptions.data then
		local ok, data = pcall(require, themeOptions.data)
		if ok and type(data) == "table" and type(data.getFrameIndex) == "function" then
			return data.getFrameIndex(frameName)
		end
	end
end

function widget._checkRequirements(options, themeOptions, widgetName)
	options = options or {}
	if options.defaultFile or options.overFile then
		return
	end
	if not options.sheet then
		if not (themeOptions and themeOptions.data) then
			if widget.theme then
				widget._error("ERROR: " .. widgetName .. ": theme data file expected, got nil")
			else
				widget._error("ERROR: " .. widgetName .. ": Attempt to create a widget with no custom imageSheet data set and no theme set, if you want to use a theme, you must call widget.setTheme( theme )")
			end
		end
		if not themeOptions.sheet then
			if widget.theme then
				widget._error("ERROR: " .. widgetName .. ": Theme sheet expected, got nil")
			else
				widget._error("ERROR: " .. widgetName .. ": Attempt to create a widget with no custom imageSheet set and no theme set, if you want to use a theme, you must call widget.setTheme( theme )")
			end
		end
	end
end

function widget._isWithinBounds(object, event)
	local bounds = object.contentBounds
	local x, y = event.x, event.y
	if type(bounds) ~= "table" or type(x) ~= "number" or type(y) ~= "number" then
		return true
	end
	return bounds.xMin <= x and x <= bounds.xMax and bounds.yMin <= y and y <= bounds.yMax
end

-- Anchors move objects in the current mode only; in graphicsCompatibility 1
-- x and y name an object's centre. _anchor sets the anchors where they work
-- (nil keeps one); _at gives the x (or y) that puts the anchor point `a`
-- of an object `size` wide (or high) at v, in either mode. A piece whose
-- size changes is placed again.
function widget._anchor(object, ax, ay)
	if not isLegacy then
		if ax then
			object.anchorX = ax
		end
		if ay then
			object.anchorY = ay
		end
	end
end

function widget._at(v, a, size)
	if isLegacy then
		return v + (0.5 - a) * size
	end
	return v
end

-- Places a built control: in graphicsCompatibility 1 its reference point
-- becomes its centre first, so x and y name the centre of what it shows.
function widget._place(object, options)
	if isLegacy then
		object:setReferencePoint(display.CenterReferencePoint)
	end
	local x, y = widget._calculatePosition(object, options)
	object.x, object.y = x, y
	return object
end

function widget._calculatePosition(object, options)
	local x, y = options.x, options.y
	if x ~= nil and y ~= nil then
		return x, y, x, y
	end
	local left, top = options.left or 0, options.top or 0
	local w, h = object.contentWidth, object.contentHeight
	if isLegacy then
		x = left + w * 0.5
		y = top + h * 0.5
		return x, y, x, y
	end
	local rawX = left + widget._oldAnchorX * w
	local rawY = top + widget._oldAnchorY * h
	return mfloor(rawX), mfloor(rawY), rawX, rawY
end

function widget._convertColorToV1(color)
	for i = 1, #color do
		color[i] = color[i] * 255
	end
	return color
end

-- A built-in or theme colour (components 0..1) as a new table in the
-- display's colour range: with byte colours every component is multiplied
-- by 255. A game's own colours are already in its range and are not passed
-- here.
function widget._defaultColor(c)
	if type(c) ~= "table" then
		return c
	end
	local copy = {}
	for i = 1, #c do
		copy[i] = c[i]
	end
	if byteColors then
		widget._convertColorToV1(copy)
	end
	return copy
end

-- The same for a {default = colour, over = colour} pair.
function widget._defaultColors(pair)
	if type(pair) ~= "table" then
		return pair
	end
	return { default = widget._defaultColor(pair.default), over = widget._defaultColor(pair.over) }
end

function widget._fileExists(name, baseDir)
	return system.pathForFile(name, baseDir or system.ResourceDirectory, true)
end

-- The image sheet a control draws from: the caller's, else the theme's.
-- A theme's sheet is made once and shared by every control drawn from it:
-- sheets do not change once made, and making one reads every frame of the
-- theme (dozens) again.
local themeSheets = {}
function widget._themeSheet(options, themeOptions)
	if options.sheet then
		return options.sheet
	end
	if themeOptions and themeOptions.sheet and themeOptions.data then
		local key = tostring(themeOptions.sheet) .. "\0" .. tostring(themeOptions.data)
		local sheet = themeSheets[key]
		if not sheet then
			local data = require(themeOptions.data)
			sheet = graphics.newImageSheet(themeOptions.sheet, system.ResourceDirectory, data.getSheet())
			themeSheets[key] = sheet
		end
		return sheet
	end
	return nil
end

-- A frame number from the caller's options (number) or the theme (name).
function widget._frame(options, themeOptions, key)
	local value = options[key]
	if value ~= nil then
		return value
	end
	local name = themeOptions and themeOptions[key]
	if type(name) == "string" then
		return widget._getFrameIndex(themeOptions, name)
	end
	return name
end

-- Colours of one to four components (one is a grey) as r, g, b, a. What is
-- not a table is black; absent components are `missing` (0 or 1, scaled to
-- the display's colour range); an absent alpha is opaque in that range (1,
-- or 255 with byte colours).
local opaque = byteColors and 255 or 1
function widget._rgba(c, missing)
	missing = (missing or 0) * opaque
	if type(c) ~= "table" then
		c = {}
	end
	local grey = c[1] or missing
	return grey, c[2] or grey, c[3] or grey, c[4] or opaque
end

-- The same as a new table; `fallback` stands in for a `c` that is not a table.
function widget._color(c, fallback, missing)
	if type(c) ~= "table" then
		c = fallback
	end
	return { widget._rgba(c, missing) }
end

-- The placement options every control takes: `left` and `top` (0), `x`
-- and `y`; given both x and y, left and top are 0.
function widget._placementOptions(opt, options)
	opt.left, opt.top = options.left or 0, options.top or 0
	opt.x, opt.y = options.x, options.y
	if opt.x ~= nil and opt.y ~= nil then
		opt.left, opt.top = 0, 0
	end
	return opt
end

-- Copies the caller's value, else the theme's, else the default.
function widget._pick(options, themeOptions, key, default)
	local value = options[key]
	if value == nil and themeOptions then
		value = themeOptions[key]
	end
	if value == nil then
		value = default
	end
	return value
end

-- An image of a sheet frame, stretched to w x h when given.
function widget._image(parent, sheet, frame, w, h)
	if w and h then
		return display.newImageRect(parent, sheet, frame, w, h)
	end
	return display.newImage(parent, sheet, frame)
end

-- A sprite with one single-frame sequence per look: `looks` is an array of
-- {name, frame}; the first is shown. Drawn at w x h when given, in every look.
function widget._sprite(parent, sheet, looks, w, h)
	local sequences = {}
	for i, look in ipairs(looks) do
		sequences[i] = { name = look[1], frames = { look[2] } }
	end
	local sprite = display.newSprite(parent, sheet, sequences)
	sprite._lookWidth, sprite._lookHeight = w, h
	widget._setLook(sprite, looks[1][1])
	return sprite
end

-- Shows a sprite's look by name, keeping its size (a new frame takes its
-- own size otherwise).
function widget._setLook(sprite, name)
	if sprite.sequence ~= name then
		sprite:setSequence(name)
	end
	if sprite._lookWidth and sprite._lookHeight then
		sprite.width, sprite.height = sprite._lookWidth, sprite._lookHeight
	end
end

-- Shows or hides what a group holds by setting its leaves; the group itself
-- keeps its own visibility.
function widget._setVisible(object, flag)
	if object.numChildren then
		for i = 1, object.numChildren do
			widget._setVisible(object[i], flag)
		end
	else
		object.isVisible = flag and true or false
	end
end

-- Raises a construction error in "ERROR: <name>: <text>" form.
function widget._fail(widgetName, text)
	widget._error("ERROR: " .. widgetName .. ": " .. text)
end

--------------------------------------------------------------------------------
-- Themes

function widget.setTheme(name)
	widget.theme = require(name)
	widget.themeName = name
end

function widget.setMouseEventsEnabled(flag)
	widget.mouseEventsEnabled = flag and true or false
end

function widget.isSeven()
	return widget.themeName == "widget_theme_ios7"
end

function widget.isHolo()
	if widget.themeName == "widget_theme_android_holo_dark" or widget.themeName == "widget_theme_android_holo_light" then
		return true
	end
end

local function themeOptionsFor(typeKey, options)
	local t = widget.theme and widget.theme[typeKey]
	if t and type(options) == "table" and options.style ~= nil and type(t[options.style]) == "table" then
		return t[options.style]
	end
	return t
end
widget._themeOptionsFor = themeOptionsFor

--------------------------------------------------------------------------------
-- Constructors

local constructors = {
	{ "newButton", "widget_button", "button" },
	{ "newSlider", "widget_slider", "slider" },
	{ "newSwitch", "widget_switch", "switch" },
	{ "newStepper", "widget_stepper", "stepper" },
	{ "newSegmentedControl", "widget_segmentedControl", "segmentedControl" },
	{ "newTabBar", "widget_tabbar", "tabBar" },
	{ "newProgressView", "widget_progressView", "progressView" },
	{ "newSpinner", "widget_spinner", "spinner" },
	{ "newSearchField", "widget_searchField", "searchField" },
	{ "newPickerWheel", "widget_pickerWheel", "pickerWheel" },
	{ "newTableView", "widget_tableview", "tableView" },
	{ "newScrollView", "widget_scrollview", nil },
}

local function pack(...)
	return { n = select("#", ...), ... }
end

for _, entry in ipairs(constructors) do
	local functionName, moduleName, typeKey = entry[1], entry[2], entry[3]
	local function construct(options)
		local module = require(moduleName)
		if typeKey then
			return module.new(options, themeOptionsFor(typeKey, options))
		end
		return module.new(options)
	end
	widget[functionName] = function(...)
		local oldX, oldY
		if not isLegacy then
			oldX, oldY = display.getDefault("anchorX"), display.getDefault("anchorY")
			widget._oldAnchorX, widget._oldAnchorY = oldX, oldY
			display.setDefault("anchorX", 0.5)
			display.setDefault("anchorY", 0.5)
		end
		local results = pack(pcall(construct, ...))
		if not isLegacy then
			-- Restored on every path, errors included.
			display.setDefault("anchorX", oldX)
			display.setDefault("anchorY", oldY)
		end
		if not results[1] then
			local e = results[2]
			if isWidgetError(e) then
				error(e.message, 2)
			end
			if type(e) == "string" then
				-- A fault met inside a control's module (a bad option reaching
				-- the display library) is reported at the game's call.
				local message, inside = string.gsub(e, '^%[string "widget[%w_]*"%]:%d+: ', "")
				if inside > 0 then
					error(message, 2)
				end
			end
			error(e, 0)
		end
		local object = results[2]
		if not isLegacy and type(object) == "table" then
			object.anchorX, object.anchorY = oldX, oldY
		end
		return unpack(results, 2, results.n)
	end
end

local platformName = system.getInfo("platformName")
widget.setTheme(platformName == "Android" and "widget_theme_android_holo_light" or "widget_theme_ios7")

return widget
