-- widget.newSlider: a handle dragged along a track; the value (0..100) is
-- the handle's offset along the track.

local widget = require("widget")
local display = widget._display
local type, mmax, mmin, mfloor = type, math.max, math.min, math.floor

local M = {
	_widgetName = "widget.newSlider",
	_options = {},
}

local function round(v)
	return mfloor(v + 0.5)
end

function M.new(options, themeOptions)
	options = options or {}
	themeOptions = themeOptions or {}
	local pick = widget._pick
	local opt = {}
	M._options = opt
	widget._placementOptions(opt, options)
	opt.orientation = options.orientation or "horizontal"
	if opt.orientation ~= "horizontal" and opt.orientation ~= "vertical" then
		widget._fail(M._widgetName, "Unexpected orientation " .. tostring(opt.orientation))
	end
	local vertical = opt.orientation == "vertical"
	widget._checkRequirements(options, themeOptions, M._widgetName)
	opt.width = pick(options, themeOptions, "width", 200)
	opt.height = pick(options, themeOptions, "height", 200)
	if vertical then
		opt.width = options.width or themeOptions.handleWidth or themeOptions.width
		opt.height = options.height or 200
	end
	if opt.width == nil then
		widget._fail(M._widgetName, "width expected, got nil")
	end
	if opt.height == nil then
		widget._fail(M._widgetName, "height expected, got nil")
	end
	local value = options.value or 50
	local listener = options.listener
	local fw = pick(options, themeOptions, "frameWidth", 10)
	local fh = pick(options, themeOptions, "frameHeight", 10)
	local hw = pick(options, themeOptions, "handleWidth", 32)
	local hh = pick(options, themeOptions, "handleHeight", 32)
	local frame = function(key)
		return widget._frame(options, themeOptions, key)
	end
	local sheet = widget._themeSheet(options, themeOptions)

	local slider = widget._new({ id = options.id or "widget_slider", baseDir = options.baseDir, widgetType = "slider" })
	local view = display.newGroup()
	slider:insert(view)
	slider._view = view
	local length = vertical and opt.height or opt.width
	-- The track is at least one unit long, however narrow the slider.
	local track = mmax(length - 2 * (vertical and fh or fw), 1)
	view._trackLength = track
	local start = -length * 0.5 + (vertical and fh or fw)

	local function piece(key, w, h)
		local f = frame(key)
		if sheet and f then
			return widget._image(view, sheet, f, w, h)
		end
		local r = display.newRect(view, 0, 0, w, h)
		r:setFillColor(unpack(widget._defaultColor({ 0.7, 0.7, 0.7 })))
		return r
	end

	local startCap, middle, endCap, fillStart, fill, handle
	if vertical then
		startCap = piece("topFrame", fw, fh)
		middle = piece("middleVerticalFrame", fw, track)
		endCap = piece("bottomFrame", fw, fh)
		fillStart = piece("fillTopFrame", fw, fh)
		fill = piece("fillVerticalFrame", fw, 1)
		startCap.y, middle.y, endCap.y = start - fh * 0.5, start + track * 0.5, start + track + fh * 0.5
		fillStart.y = startCap.y
		widget._anchor(fill, nil, 0)
		fill.y = widget._at(start, 0, fill.height)
	else
		startCap = piece("leftFrame", fw, fh)
		middle = piece("middleFrame", track, fh)
		endCap = piece("rightFrame", fw, fh)
		fillStart = piece("fillLeftFrame", fw, fh)
		fill = piece("fillFrame", 1, fh)
		startCap.x, middle.x, endCap.x = start - fw * 0.5, start + track * 0.5, start + track + fw * 0.5
		fillStart.x = startCap.x
		widget._anchor(fill, 0)
		fill.x = widget._at(start, 0, fill.width)
	end
	handle = piece("handleFrame", hw, hh)
	view._handle, view._fill = handle, fill

	local function place(v)
		v = mmax(0, mmin(100, v))
		value = v
		slider.value = v
		local offset = track * v / 100
		if vertical then
			handle.y = start + offset
			fill.height = mmax(offset, 1)
			fill.y = widget._at(start, 0, fill.height)
			fill.isVisible = offset > 0
		else
			handle.x = start + offset
			fill.width = mmax(offset, 1)
			fill.x = widget._at(start, 0, fill.width)
			fill.isVisible = offset > 0
		end
	end
	place(value)

	local stage = display.getCurrentStage()
	function view:touch(event)
		local phase = event.phase
		if phase == "began" then
			stage:setFocus(self, event.id)
			self._isFocus = true
		elseif not self._isFocus then
			return false
		end
		local lx, ly = self:contentToLocal(event.x, event.y)
		local offset = (vertical and ly or lx) - start
		offset = mmax(0, mmin(track, offset))
		place(round(offset * 100 / track))
		if phase == "ended" or phase == "cancelled" then
			stage:setFocus(self, nil)
			self._isFocus = false
		end
		if type(listener) == "function" then
			listener({ name = event.name, phase = phase, value = value, target = slider })
		end
		return true
	end
	view:addEventListener("touch", view)

	slider.value = value
	function slider:setValue(v)
		if type(v) ~= "number" or v ~= v then
			return
		end
		place(round(v))
		self.value = value
	end

	function slider:getValue()
		return value
	end

	function slider:_finalize()
		if view._isFocus then
			stage:setFocus(view, nil)
		end
	end

	widget._place(slider, opt)
	return slider
end

return M
