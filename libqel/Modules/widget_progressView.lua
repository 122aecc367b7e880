-- widget.newProgressView: a bar filled to a fraction of its width.

local widget = require("widget")
local display = widget._display
local transition = require("transition")
local type, mmax, mmin = type, math.max, math.min

local M = {
	_widgetName = "widget.newProgressView",
	_options = {},
}

function M.new(options, themeOptions)
	options = options or {}
	themeOptions = themeOptions or {}
	local pick = widget._pick
	local opt = {}
	M._options = opt
	widget._placementOptions(opt, options)
	if options.width == nil then
		widget._fail(M._widgetName, "width expected, got nil")
	end
	widget._checkRequirements(options, themeOptions, M._widgetName)
	local fillWidth = pick(options, themeOptions, "fillWidth", nil)
	local fillHeight = pick(options, themeOptions, "fillHeight", nil)
	local outerWidth = pick(options, themeOptions, "fillOuterWidth", nil)
	local outerHeight = pick(options, themeOptions, "fillOuterHeight", nil)
	if not fillWidth then
		widget._fail(M._widgetName, "fillWidth expected, got nil")
	elseif not fillHeight then
		widget._fail(M._widgetName, "fillHeight expected, got nil")
	elseif not outerWidth then
		widget._fail(M._widgetName, "outerWidth expected, got nil")
	elseif not outerHeight then
		widget._fail(M._widgetName, "outerHeight expected, got nil")
	end
	local isAnimated = options.isAnimated or false
	local xOffset = pick(options, themeOptions, "fillXOffset", 0)
	local yOffset = pick(options, themeOptions, "fillYOffset", 0)
	local sheet = widget._themeSheet(options, themeOptions)
	local frame = function(key)
		return widget._frame(options, themeOptions, key)
	end

	local progress = widget._new({ id = options.id or "widget_progressView", baseDir = options.baseDir,
		widgetType = "progressView" })
	local view = display.newGroup()
	progress:insert(view)
	progress._view = view

	local width = options.width
	local outerLeft = widget._image(view, sheet, frame("fillOuterLeftFrame"), outerWidth, outerHeight)
	local outerMiddle = widget._image(view, sheet, frame("fillOuterMiddleFrame"), 1, outerHeight)
	local outerRight = widget._image(view, sheet, frame("fillOuterRightFrame"), outerWidth, outerHeight)
	local fillLeft = widget._image(view, sheet, frame("fillInnerLeftFrame"), fillWidth, fillHeight)
	local fillMiddle = widget._image(view, sheet, frame("fillInnerMiddleFrame"), 1, fillHeight)
	local fillRight = widget._image(view, sheet, frame("fillInnerRightFrame"), fillWidth, fillHeight)
	widget._anchor(fillMiddle, 0)
	local inner, start
	-- fillMiddle's x for its left edge at the start of the fill, w wide.
	local function middleX(w)
		return widget._at(start, 0, w)
	end

	local function layout()
		outerMiddle.width = mmax(width - 2 * outerWidth, 1)
		outerLeft.x = -width * 0.5 + outerWidth * 0.5
		outerMiddle.x = 0
		outerRight.x = width * 0.5 - outerWidth * 0.5
		inner = mmax(width - 2 * fillWidth - 2 * xOffset, 1)
		start = -width * 0.5 + xOffset + fillWidth
		fillLeft.x = start - fillWidth * 0.5
		fillMiddle.x = middleX(fillMiddle.width)
		fillLeft.y, fillMiddle.y, fillRight.y = yOffset, yOffset, yOffset
	end
	layout()

	local progressValue = 0
	local tween
	local function show(fraction, animated)
		if tween then
			transition.cancel(tween)
			tween = nil
		end
		local visible = fraction > 0
		fillLeft.isVisible, fillRight.isVisible = visible, visible
		fillMiddle.isVisible = fraction >= 0.01
		local w = mmax(inner * fraction, 1)
		local function placeRight()
			fillRight.x = start + fillMiddle.width + fillWidth * 0.5
		end
		if animated and visible then
			tween = transition.to(fillMiddle, { width = w, x = middleX(w), time = 200, onComplete = function()
				tween = nil
				placeRight()
			end })
			fillRight.x = start + w + fillWidth * 0.5
		else
			fillMiddle.width = w
			fillMiddle.x = middleX(w)
			placeRight()
		end
	end
	show(0)

	function progress:setProgress(fraction)
		if type(fraction) ~= "number" or fraction ~= fraction then
			fraction = 0
		end
		-- Every value is kept (clamped to 0..1), so getProgress matches the bar.
		fraction = mmax(0, mmin(1, fraction))
		progressValue = fraction
		show(fraction, isAnimated)
	end

	function progress:getProgress()
		return progressValue
	end

	function progress:resizeView(newWidth)
		if type(newWidth) == "number" and newWidth > 0 then
			width = newWidth
			layout()
			show(progressValue)
		end
	end

	function progress:_finalize()
		if tween then
			transition.cancel(tween)
		end
	end

	widget._place(progress, opt)
	return progress
end

return M
