-- widget.newButton: nine-slice, two-frame, two-file, shape and text-only
-- buttons with a default and a pressed ("over") look.

local widget = require("widget")
local display = widget._display
local type, ipairs, pairs, tostring = type, ipairs, pairs, tostring
local mmax = math.max

local M = {
	_widgetName = "widget.newButton",
	_options = {},
}

local kSlices = {
	-- piece, column (-1 left, 0 middle, 1 right), row (-1 top, 0 middle, 1 bottom)
	{ "topLeft", -1, -1 },
	{ "topMiddle", 0, -1 },
	{ "topRight", 1, -1 },
	{ "middleLeft", -1, 0 },
	{ "middle", 0, 0 },
	{ "middleRight", 1, 0 },
	{ "bottomLeft", -1, 1 },
	{ "bottomMiddle", 0, 1 },
	{ "bottomRight", 1, 1 },
}

local function fail(text)
	widget._error("ERROR: " .. M._widgetName .. ": " .. text)
end

local color = widget._color

local function setFill(object, c)
	if object and object.setFillColor then
		object:setFillColor(c[1], c[2], c[3], c[4])
	end
end

-- A piece of sheet frames: a sprite with a "default" and an "over" sequence.
local function newSpritePiece(parent, sheet, defaultFrame, overFrame, w, h)
	return widget._sprite(parent, sheet, { { "default", defaultFrame }, { "over", overFrame } }, w, h)
end

local function setPieceState(piece, over)
	if piece._default then
		-- two files: two images, one visible
		piece._default.isVisible = not over
		piece._over.isVisible = over and true or false
	else
		widget._setLook(piece, over and "over" or "default")
	end
end

function M.new(options, themeOptions)
	options = options or {}
	themeOptions = themeOptions or {}
	local opt = {}
	M._options = opt
	local pick = widget._pick

	widget._placementOptions(opt, options)
	opt.id = options.id
	opt.baseDir = options.baseDir or system.ResourceDirectory
	opt.label = options.label or ""
	if type(opt.label) ~= "string" and type(opt.label) ~= "number" then
		widget._fail(M._widgetName, "label expected a string, got " .. type(opt.label))
	end
	opt.labelColor = options.labelColor
		or widget._defaultColors(themeOptions.labelColor or { default = { 0, 0, 0 }, over = { 0, 0, 0, 0.5 } })
	opt.font = pick(options, themeOptions, "font", native.systemFont)
	opt.fontSize = pick(options, themeOptions, "fontSize", 14)
	opt.labelAlign = options.labelAlign or "center"
	opt.labelXOffset = options.labelXOffset or 0
	opt.labelYOffset = options.labelYOffset or 0
	opt.emboss = pick(options, themeOptions, "emboss", false)
	opt.isEnabled = options.isEnabled ~= false
	opt.textOnly = options.textOnly or false
	opt.alphaFade = themeOptions.alphaFade or false
	opt.onPress, opt.onRelease, opt.onEvent = options.onPress, options.onRelease, options.onEvent
	opt.defaultFile, opt.overFile = options.defaultFile, options.overFile
	opt.defaultFrame, opt.overFrame = options.defaultFrame, options.overFrame
	opt.shape = type(options.shape) == "string" and options.shape:lower() or nil
	opt.sheet = options.sheet

	local explicitSize = opt.defaultFile ~= nil
	opt.width = options.width
	opt.height = options.height
	if not explicitSize then
		opt.width = opt.width or themeOptions.width
		opt.height = opt.height or themeOptions.height
	end

	-- Which kind of button
	local slices = {}
	local allSlices = true
	for _, s in ipairs(kSlices) do
		local d = widget._frame(options, themeOptions, s[1] .. "Frame")
		local o = widget._frame(options, themeOptions, s[1] .. "OverFrame")
		if d == nil or o == nil then
			allSlices = false
		end
		slices[s[1]] = { d, o }
	end
	local kind
	if not (opt.defaultFrame or opt.overFrame or opt.defaultFile or opt.overFile or opt.textOnly or opt.shape) and allSlices then
		kind = "nineSlice"
	elseif opt.defaultFrame and not opt.shape then
		kind = "frames"
		opt.overFrame = opt.overFrame or opt.defaultFrame
	elseif opt.overFrame and not opt.shape and not opt.defaultFile then
		fail("defaultFrame definition expected, got nil")
	elseif opt.defaultFile then
		kind = "files"
		opt.overFile = opt.overFile or opt.defaultFile
	elseif opt.overFile then
		fail("defaultFile definition expected, got nil")
	elseif opt.shape then
		kind = "shape"
	elseif opt.textOnly then
		kind = "text"
	else
		fail("9 piece frame or default/over frame definition expected, got nil")
	end

	if kind == "nineSlice" or kind == "frames" then
		widget._checkRequirements(options, themeOptions, M._widgetName)
		opt.sheet = widget._themeSheet(options, themeOptions)
		if not opt.sheet then
			fail("sheet definition expected, got nil")
		end
	end
	if kind == "nineSlice" then
		if opt.width == nil then
			fail("width expected, got nil")
		end
		if opt.height == nil then
			fail("height expected, got nil")
		end
	elseif kind == "files" then
		if not widget._fileExists(opt.defaultFile, opt.baseDir) then
			fail("The defaultFile passed does not exist")
		end
		if not widget._fileExists(opt.overFile, opt.baseDir) then
			fail("The overFile passed does not exist")
		end
	end

	local button = widget._new({
		left = opt.left,
		top = opt.top,
		id = opt.id or "widget_button",
		baseDir = opt.baseDir,
		widgetType = "button",
	})
	local view = display.newGroup()
	button:insert(view)
	button._view = view
	view._widget = button
	view._isEnabled = opt.isEnabled
	view._onPress, view._onRelease, view._onEvent = opt.onPress, opt.onRelease, opt.onEvent
	view._labelColor = opt.labelColor
	view._hasOwnLabelColor = options.labelColor ~= nil
	view._alphaFade = opt.alphaFade
	view._state = "default"
	view._pieces = {}

	-- Drawing
	local w, h = opt.width, opt.height
	if kind == "nineSlice" then
		local probe = display.newImage(opt.sheet, slices.topLeft[1])
		local cw, ch = probe.width, probe.height
		probe:removeSelf()
		local mw, mh = mmax(w - 2 * cw, 1), mmax(h - 2 * ch, 1)
		local widths = { [-1] = cw, [0] = mw, [1] = cw }
		local heights = { [-1] = ch, [0] = mh, [1] = ch }
		for _, s in ipairs(kSlices) do
			local frames = slices[s[1]]
			local pw, ph = widths[s[2]], heights[s[3]]
			local piece = newSpritePiece(view, opt.sheet, frames[1], frames[2], pw, ph)
			piece.x = s[2] * (mw + cw) * 0.5
			piece.y = s[3] * (mh + ch) * 0.5
			view._pieces[#view._pieces + 1] = piece
		end
	elseif kind == "frames" then
		view._pieces[1] = newSpritePiece(view, opt.sheet, opt.defaultFrame, opt.overFrame, w, h)
	elseif kind == "files" then
		local pair = display.newGroup()
		view:insert(pair)
		local function image(file)
			if w and h then
				return display.newImageRect(pair, file, opt.baseDir, w, h)
			end
			return display.newImage(pair, file, opt.baseDir)
		end
		pair._default = image(opt.defaultFile)
		pair._over = image(opt.overFile)
		if not pair._default or not pair._over then
			pair:removeSelf()
			button:_removeSelf()
			fail("The " .. (pair._default and "overFile" or "defaultFile") .. " passed does not exist")
		end
		pair._over.isVisible = false
		view._pieces[1] = pair
	elseif kind == "shape" then
		w, h = w or 180, h or 50
		local shape
		local s = opt.shape
		if s == "rect" or s == "rectangle" then
			shape = display.newRect(view, 0, 0, w, h)
		elseif s == "roundedrect" or s == "roundedrectangle" then
			shape = display.newRoundedRect(view, 0, 0, w, h, options.cornerRadius or 10)
		elseif s == "circle" then
			shape = display.newCircle(view, 0, 0, options.radius or mmax(w, h) * 0.5)
		elseif s == "polygon" then
			shape = display.newPolygon(view, 0, 0, options.vertices or { -w / 2, -h / 2, w / 2, -h / 2, 0, h / 2 })
		else
			shape = display.newRect(view, 0, 0, w, h)
		end
		local fill = options.fillColor or {}
		local stroke = options.strokeColor or {}
		shape._fillDefault = color(fill.default, widget._defaultColor({ 1, 1, 1, 1 }))
		shape._fillOver = color(fill.over, shape._fillDefault)
		if options.strokeColor then
			shape._strokeDefault = color(stroke.default, widget._defaultColor({ 0, 0, 0, 1 }))
			shape._strokeOver = color(stroke.over, shape._strokeDefault)
			shape.strokeWidth = options.strokeWidth or 1
			shape:setStrokeColor(unpack(shape._strokeDefault))
		end
		setFill(shape, shape._fillDefault)
		view._shape = shape
	end

	-- Label
	local labelColor = opt.labelColor or {}
	local labelDefault = color(labelColor.default, widget._defaultColor({ 0, 0, 0, 1 }))
	local label
	if opt.emboss and display.newEmbossedText then
		label = display.newEmbossedText(view, opt.label, 0, 0, opt.font, opt.fontSize)
	else
		label = display.newText(view, opt.label, 0, 0, opt.font, opt.fontSize)
	end
	setFill(label, labelDefault)
	view._label = label
	local function placeLabel()
		local bw = w or view.contentWidth
		if opt.labelAlign == "left" then
			widget._anchor(label, 0)
			label.x = widget._at(-bw * 0.5 + 10 + opt.labelXOffset, 0, label.width)
		elseif opt.labelAlign == "right" then
			widget._anchor(label, 1)
			label.x = widget._at(bw * 0.5 - 10 + opt.labelXOffset, 1, label.width)
		else
			label.x = opt.labelXOffset
		end
		label.y = opt.labelYOffset
	end
	placeLabel()
	view._placeLabel = placeLabel

	-- States
	function view:_setState(state)
		local over = state == "over"
		for _, piece in ipairs(self._pieces) do
			setPieceState(piece, over)
		end
		local shape = self._shape
		if shape then
			setFill(shape, over and shape._fillOver or shape._fillDefault)
			if shape._strokeDefault then
				local c = over and shape._strokeOver or shape._strokeDefault
				shape:setStrokeColor(c[1], c[2], c[3], c[4])
			end
		end
		local lc = self._labelColor or {}
		setFill(self._label, color(over and lc.over or lc.default, labelDefault))
		self._state = state
	end

	function view:_getState()
		return self._state
	end

	local function fadeTo(alpha)
		if view._alphaFade and not view._hasOwnLabelColor then
			local target = (view._label and view._label.text ~= "") and view._label or view
			transition.to(target, { alpha = alpha, time = 50 })
		end
	end

	local stage = display.getCurrentStage()

	local function releaseFocus()
		if view._isFocus then
			view._isFocus = false
			stage:setFocus(view, nil)
		end
	end
	view._releaseFocus = releaseFocus

	local function callListener(listener, event)
		if type(listener) == "function" then
			return listener(event)
		end
	end

	function view:touch(event)
		if not self._isEnabled then
			return false
		end
		local phase = event.phase
		event.target = button
		local onlyEvent = self._onEvent and not self._onPress and not self._onRelease
		if phase == "began" then
			self:_setState("over")
			fadeTo(0.5)
			if not self._onEvent then
				callListener(self._onPress, event)
			end
			-- A button that disabled itself while pressed does not hold the touch.
			if self._isEnabled and self.parent then
				stage:setFocus(self, event.id)
				self._isFocus = true
			end
		elseif self._isFocus then
			local inside = widget._isWithinBounds(self, event)
			if phase == "moved" then
				if not inside then
					if self._state ~= "default" then
						self:_setState("default")
						fadeTo(1)
					end
				elseif self._state ~= "over" then
					self:_setState("over")
					fadeTo(0.5)
				end
			elseif phase == "ended" or phase == "cancelled" then
				if phase == "ended" and inside and not self._onEvent then
					callListener(self._onRelease, event)
				end
				self:_setState("default")
				fadeTo(1)
				releaseFocus()
				if onlyEvent and phase == "ended" and not inside then
					event.phase = "cancelled"
				end
			end
		else
			return true
		end
		if onlyEvent and self._isEnabled ~= nil then
			callListener(self._onEvent, event)
		end
		return true
	end
	view:addEventListener("touch", view)

	-- Methods
	function button:setLabel(text)
		view._label.text = text
		placeLabel()
	end

	function button:getLabel()
		return view._label.text
	end

	function button:setEnabled(flag)
		view._isEnabled = flag and true or false
		if not view._isEnabled then
			releaseFocus()
			if view._state == "over" then
				view:_setState("default")
			end
		end
	end

	local function applyToShapes(method, ...)
		local function walk(group, ...)
			for i = 1, group.numChildren do
				local child = group[i]
				if child ~= view._label then
					if child.numChildren then
						walk(child, ...)
					elseif type(child[method]) == "function" then
						child[method](child, ...)
					end
				end
			end
		end
		walk(view, ...)
	end

	function button:setFillColor(...)
		applyToShapes("setFillColor", ...)
	end

	function button:setStrokeColor(...)
		applyToShapes("setStrokeColor", ...)
	end

	function button:_setState(state)
		return view:_setState(state)
	end

	function button:_getState()
		return view:_getState()
	end

	function button:_loseFocus()
		view:_setState("default")
		releaseFocus()
		if view._alphaFade then
			view.alpha = 1
			if view._label then
				view._label.alpha = 1
			end
		end
	end

	function button:_finalize()
		releaseFocus()
	end

	widget._place(button, opt)
	return button
end

return M
