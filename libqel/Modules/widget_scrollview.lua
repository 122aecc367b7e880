-- widget.newScrollView: a clipping container whose content the user drags,
-- with momentum, bounce at the limits and a scroll bar.

local widget = require("widget")
local display = widget._display
local momentum = require("widget_momentumScrolling")
local easing = require("easing")
local transition = require("transition")

local type, mmax, mmin = type, math.max, math.min

local M = {
	_widgetName = "widget.newScrollView",
	_options = {},
}

local function warnScale(name)
	print("WARNING: " .. name .. " does not support scaling")
end

-- Builds the scrolling parts shared by the scroll view and the table view:
-- the container, background, content view and per-frame listener.
function M._build(options, defaults)
	options = options or {}
	local opt = {}
	local w = options.width or display.contentWidth
	local h = options.height or display.contentHeight
	widget._placementOptions(opt, options)

	local object = widget._newContainer({
		id = options.id or defaults.id,
		baseDir = options.baseDir,
		widgetType = defaults.widgetType,
	})
	object.width, object.height = w, h
	-- A mask file shapes the visible area inside the container's clip (its
	-- image is centred on the view).
	if options.maskFile then
		local mask = graphics.newMask(options.maskFile, options.baseDir or system.ResourceDirectory)
		if mask then
			object:setMask(mask)
		end
		object._maskFile = options.maskFile
	end

	-- Children of a container sit around its centre; the offset group puts
	-- content position 0, 0 at the top left corner.
	local offset = display.newGroup()
	object:insert(offset)
	offset.x, offset.y = -w * 0.5, -h * 0.5
	object._offset = offset

	local background = display.newRect(offset, w * 0.5, h * 0.5, w, h)
	local bg = options.backgroundColor or widget._defaultColor({ 1, 1, 1, 1 })
	background:setFillColor(widget._rgba(bg, 1))
	if options.hideBackground then
		background.isVisible = false
		background.isHitTestable = true
	end
	object._background = background

	local view = display.newGroup()
	offset:insert(view)
	object._view = view
	view._widget = object
	view._width, view._height = w, h
	view._topPadding = options.topPadding or 0
	view._bottomPadding = options.bottomPadding or 0
	view._leftPadding = options.leftPadding or 0
	view._rightPadding = options.rightPadding or 0
	view._scrollWidth = mmax(options.scrollWidth or w, w)
	view._scrollHeight = mmax(options.scrollHeight or h, h)
	view._velocity = 0
	view._friction = options.friction or 0.972
	view._maxVelocity = options.maxVelocity or defaults.maxVelocity or 2
	view.scrollStopThreshold = options.scrollStopThreshold or 250
	view.isBounceEnabled = options.isBounceEnabled ~= false
	view.autoHideScrollBar = options.autoHideScrollBar ~= false
	view._isHorizontalScrollingDisabled = options.horizontalScrollDisabled or false
	view._isVerticalScrollingDisabled = options.verticalScrollDisabled or false
	view._isLocked = options.isLocked or false
	if view._isHorizontalScrollingDisabled and view._isVerticalScrollingDisabled then
		view._isLocked = true
	end
	view._listener = options.listener
	view._hasHitTopLimit, view._hasHitBottomLimit = false, false
	view._hasHitLeftLimit, view._hasHitRightLimit = false, false
	view.y = view._topPadding
	view.x = view._leftPadding

	function object:touch(event)
		return momentum._touch(view, event)
	end
	object:addEventListener("touch", object)

	local function enterFrame(event)
		-- Gone without its "finalize" reaching the widget (a script took
		-- the object's listeners away): the listener goes with it.
		if rawget(object, "_proxy") == nil then
			Runtime:removeEventListener("enterFrame", enterFrame)
			return
		end
		if object.xScale ~= 1 or object.yScale ~= 1 then
			object.xScale, object.yScale = 1, 1
			warnScale(M._widgetName)
		end
		momentum._runtime(view, event)
		if view._afterFrame then
			view._afterFrame(view, event)
		end
	end
	Runtime:addEventListener("enterFrame", enterFrame)

	local function mouse(event)
		local sx, sy = event.scrollX or 0, event.scrollY or 0
		if sx == 0 and sy == 0 then
			return false
		end
		if view._isLocked then
			return false
		end
		local upper, bottom, left, right = momentum._limits(view)
		if sy ~= 0 and not view._isVerticalScrollingDisabled then
			view.y = mmax(bottom, mmin(upper, view.y - sy))
		end
		if sx ~= 0 and not view._isHorizontalScrollingDisabled then
			view.x = mmax(right, mmin(left, view.x - sx))
		end
		momentum._showScrollBar(view)
		momentum._moveScrollBar(view)
		if view._afterScroll then
			view._afterScroll(view)
		end
		return true
	end
	if widget.mouseEventsEnabled then
		object:addEventListener("mouse", mouse)
	end

	function object:_finalize()
		Runtime:removeEventListener("enterFrame", enterFrame)
		if view._bounceTween then
			transition.cancel(view._bounceTween)
		end
		transition.cancel("_widgetScrollTransition")
	end

	-- Scaling is not supported.
	local ownScale = object.scale
	object._ownScale = ownScale
	function object:scale()
		warnScale(M._widgetName)
	end

	function object:getContentPosition()
		return view.x, view.y
	end

	function object:getView()
		return view
	end

	function object:getVelocity()
		return view._velocity
	end

	function object:setIsLocked(flag, axis)
		if axis == "horizontal" then
			view._isHorizontalScrollingDisabled = flag and true or false
		elseif axis == "vertical" then
			view._isVerticalScrollingDisabled = flag and true or false
		else
			view._isLocked = flag and true or false
		end
	end

	function object:setScrollWidth(value)
		view._scrollWidth = mmax(value or w, view._width)
		self:_updateScrollBar()
	end

	function object:setScrollHeight(value)
		view._scrollHeight = mmax(value or h, view._height)
		self:_updateScrollBar()
	end

	function object:_updateScrollBar()
		if view._scrollBar then
			display.remove(view._scrollBar)
			view._scrollBar = nil
		end
		if not options.hideScrollBar and view._scrollHeight > view._height then
			local bar = momentum.createScrollBar(view, options.scrollBarOptions)
			if bar then
				offset:insert(bar)
				view._scrollBar = bar
				bar:move()
			end
		end
	end

	function object:scrollToPosition(params)
		params = params or {}
		transition.cancel("_widgetScrollTransition")
		local t = { time = params.time or 400, transition = easing.inOutQuad, onComplete = params.onComplete,
			tag = "_widgetScrollTransition" }
		if params.x then
			t.x = params.x
		end
		if params.y then
			t.y = params.y
		end
		view._velocity = 0
		view._updateRuntime = false
		transition.to(view, t)
	end

	function object:scrollTo(edge, params)
		params = params or {}
		local upper, bottom, left, right = momentum._limits(view)
		local t = { time = params.time or 400, onComplete = params.onComplete }
		if edge == "bottom" then
			t.y = bottom
		elseif edge == "left" then
			t.x = left
		elseif edge == "right" then
			t.x = right
		else
			t.y = upper
		end
		self:scrollToPosition(t)
	end

	function object:takeFocus(event)
		local target = event.target
		local stage = display.getCurrentStage()
		stage:setFocus(target, nil)
		if target then
			local holder = target._widget or target
			if holder._loseFocus then
				holder:_loseFocus()
			elseif holder.parent and holder.parent._loseFocus then
				holder.parent:_loseFocus()
			end
		end
		local copy = {}
		for k, v in pairs(event) do
			copy[k] = v
		end
		copy.phase = "began"
		copy.target = self
		momentum._touch(view, copy)
	end

	function object:setSize(width, height)
		w, h = width or w, height or h
		self.width, self.height = w, h
		offset.x, offset.y = -w * 0.5, -h * 0.5
		background.width, background.height = w, h
		background.x, background.y = w * 0.5, h * 0.5
		view._width, view._height = w, h
		view._scrollWidth = mmax(view._scrollWidth, w)
		view._scrollHeight = mmax(view._scrollHeight, h)
		self:_updateScrollBar()
	end

	return object, view, opt
end

function M.new(options)
	options = options or {}
	local object, view, opt = M._build(options, { id = "widget_scrollView", widgetType = "scrollView", maxVelocity = 1.5 })
	M._options = opt

	-- The content extent decides how far the view scrolls.
	function object:updateScrollAreaSize()
		local sw, sh = view._width, view._height
		if view.numChildren > 0 then
			local bounds = view.contentBounds
			local ox, oy = view:localToContent(0, 0)
			sw = mmax(sw, bounds.xMax - ox)
			sh = mmax(sh, bounds.yMax - oy)
		end
		view._scrollWidth = mmax(options.scrollWidth or 0, sw)
		view._scrollHeight = mmax(options.scrollHeight or 0, sh)
		self:_updateScrollBar()
	end

	function object:insert(a, b)
		if b ~= nil then
			view:insert(a, b)
		else
			view:insert(a)
		end
		self:updateScrollAreaSize()
	end

	function object:remove(item)
		local removed = view:remove(item)
		self:updateScrollAreaSize()
		return removed
	end

	object:_updateScrollBar()
	widget._place(object, opt)
	return object
end

return M
