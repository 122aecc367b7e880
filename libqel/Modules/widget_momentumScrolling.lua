-- Finger tracking, fling momentum, limits with bounce and a scroll bar for
-- the scrolling widgets. The functions work on a scrolling view (the `_view`
-- group of a scroll view, table view or picker column) whose state fields
-- they read and write.

local KorvelPrototype = require("KorvelPrototype")
local widget = require("widget")
local display = widget._display
local easing = require("easing")
local transition = require("transition")

local type, ipairs, mabs, mmax, mmin = type, ipairs, math.abs, math.max, math.min

local M = KorvelPrototype:newClass("widget_momentumScrolling")
M.scrollStopThreshold = 250

-- The content's position is counted from the view's top left corner in
-- both graphics modes (the scroll view's offset group), so the limits are
-- the same in graphicsCompatibility 1.
local function limits(view)
	local w, h = view._width, view._height
	local upper = view._topPadding or 0
	local bottom = -view._scrollHeight + h - (view._bottomPadding or 0)
	local left = view._leftPadding or 0
	local right = -view._scrollWidth + w - (view._rightPadding or 0)
	if bottom > upper then
		bottom = upper
	end
	if right > left then
		right = left
	end
	M.upperLimit, M.bottomLimit, M.leftLimit, M.rightLimit = upper, bottom, left, right
	return upper, bottom, left, right
end
M._limits = limits

local function notify(view, event)
	local listener = view._listener
	if type(listener) == "function" then
		event.target = view._widget or view
		listener(event)
	end
end

local function cancelBounce(view)
	if view._bounceTween then
		transition.cancel(view._bounceTween)
		view._bounceTween = nil
	end
end

-- Sends a limit event once per arrival at a limit.
local function reportLimit(view, direction)
	local flag = ({ up = "_hasHitTopLimit", down = "_hasHitBottomLimit", left = "_hasHitLeftLimit",
		right = "_hasHitRightLimit" })[direction]
	if not view[flag] then
		view[flag] = true
		notify(view, { direction = direction, limitReached = true })
	end
end

local function clearLimitFlags(view, upper, bottom, left, right)
	if view.y < upper then
		view._hasHitTopLimit = false
	end
	if view.y > bottom then
		view._hasHitBottomLimit = false
	end
	if view.x < left then
		view._hasHitLeftLimit = false
	end
	if view.x > right then
		view._hasHitRightLimit = false
	end
end

-- Moves the view back inside its limits (with a 400 ms tween when bouncing).
local function returnToLimit(view, axis, target)
	cancelBounce(view)
	if view.isBounceEnabled == false then
		view[axis] = target
		M._moveScrollBar(view)
		return
	end
	local params = {
		time = 400,
		transition = easing.outQuad,
		onComplete = function()
			view._bounceTween = nil
			M._moveScrollBar(view)
		end,
	}
	params[axis] = target
	view._bounceTween = transition.to(view, params)
end

-- Checks the limits after a move: reports arrivals and, when `settle` is set
-- (the finger is up), takes the view back inside.
local function checkLimits(view, settle)
	local upper, bottom, left, right = limits(view)
	clearLimitFlags(view, upper, bottom, left, right)
	local pinned = view._pinned
	view._pinned = nil
	local function arrive(direction, axis, target)
		reportLimit(view, direction)
		if settle then
			view._velocity = 0
			returnToLimit(view, axis, target)
		end
		return true
	end
	if view._moveDirection ~= "horizontal" then
		if view.y > upper or pinned == "up" then
			return arrive("up", "y", upper)
		elseif view.y < bottom or pinned == "down" then
			return arrive("down", "y", bottom)
		end
	end
	if view._moveDirection ~= "vertical" then
		if view.x > left or pinned == "left" then
			return arrive("left", "x", left)
		elseif view.x < right or pinned == "right" then
			return arrive("right", "x", right)
		end
	end
	return false
end
M._checkLimits = checkLimits

--------------------------------------------------------------------------------
-- Touch

function M._touch(view, event)
	local phase = event.phase
	local stage = display.getCurrentStage()
	if phase == "began" then
		if view._isLocked then
			return false
		end
		local focus = view._widget or event.target
		stage:setFocus(focus, event.id)
		view._isFocus = true
		view._focusObject = focus
		view._prevX, view._prevY = event.x, event.y
		view._prevXPos, view._prevYPos = view.x, view.y
		view._startX, view._startY = event.x, event.y
		view._delta = 0
		view._velocity = 0
		view._prevTime = event.time or system.getTimer()
		view._lastTime = view._prevTime
		view._timeHeld = view._prevTime
		view._moveDirection = nil
		view._updateRuntime = false
		view._trackVelocity = true
		cancelBounce(view)
		limits(view)
		notify(view, { name = event.name, phase = "began", x = event.x, y = event.y, xStart = event.xStart,
			yStart = event.yStart, id = event.id, time = event.time })
		return true
	end
	if not view._isFocus then
		return false
	end
	if phase == "moved" then
		local dx, dy = event.x - view._prevX, event.y - view._prevY
		view._prevX, view._prevY = event.x, event.y
		if not view._moveDirection then
			local tx, ty = mabs(event.x - view._startX), mabs(event.y - view._startY)
			if tx > 12 or ty > 12 then
				local direction = tx > ty and "horizontal" or "vertical"
				if direction == "horizontal" and view._isHorizontalScrollingDisabled then
					direction = nil
				elseif direction == "vertical" and view._isVerticalScrollingDisabled then
					direction = nil
				end
				view._moveDirection = direction
				if direction then
					-- The part of the finger's way that chose the direction counts.
					if direction == "vertical" then
						dy = event.y - view._startY
					else
						dx = event.x - view._startX
					end
					M._showScrollBar(view)
					if view._onScrollStart then
						view._onScrollStart(view)
					end
				end
			end
		end
		local upper, bottom, left, right = limits(view)
		local bounce = view.isBounceEnabled ~= false
		if view._moveDirection == "vertical" then
			local y = view.y + dy
			if view.y > upper or view.y < bottom or y > upper or y < bottom then
				if bounce then
					y = view.y + dy * 0.5
				else
					y = mmax(bottom, mmin(upper, y))
					view._pinned = y == upper and "up" or y == bottom and "down" or nil
				end
			end
			view.y = y
		elseif view._moveDirection == "horizontal" then
			local x = view.x + dx
			if view.x > left or view.x < right or x > left or x < right then
				if bounce then
					x = view.x + dx * 0.5
				else
					x = mmax(right, mmin(left, x))
					view._pinned = x == left and "left" or x == right and "right" or nil
				end
			end
			view.x = x
		end
		if view._moveDirection then
			checkLimits(view, false)
			M._moveScrollBar(view)
		end
		notify(view, { name = event.name, phase = "moved", x = event.x, y = event.y, xStart = event.xStart,
			yStart = event.yStart, id = event.id, time = event.time })
		return true
	elseif phase == "ended" or phase == "cancelled" then
		view._trackVelocity = false
		view._isFocus = false
		local now = event.time or system.getTimer()
		if now - (view._timeHeld or now) > (view.scrollStopThreshold or M.scrollStopThreshold) then
			view._velocity = 0
		end
		-- The run-out goes the way the finger last went.
		local last = view._moveDirection == "horizontal" and (view.x - (view._prevXPos or view.x))
			or (view.y - (view._prevYPos or view.y))
		if last ~= 0 and view._velocity ~= 0 and (last > 0) ~= (view._velocity > 0) then
			view._velocity = -view._velocity
		end
		stage:setFocus(view._focusObject, nil)
		view._focusObject = nil
		view._lastTime = now
		view._updateRuntime = true
		if checkLimits(view, true) then
			view._updateRuntime = false
		end
		notify(view, { name = event.name, phase = "ended", x = event.x, y = event.y, xStart = event.xStart,
			yStart = event.yStart, id = event.id, time = event.time })
		return true
	end
	return true
end

--------------------------------------------------------------------------------
-- Each frame: velocity tracking while the finger is down, the run-out after.

function M._runtime(view, event)
	local time = event.time
	if view._trackVelocity then
		local elapsed = time - (view._prevTime or time)
		-- No time passed: nothing to measure (and no division by zero).
		if elapsed > 0 then
			local distance
			if view._moveDirection == "horizontal" then
				distance = view.x - view._prevXPos
			else
				distance = view.y - view._prevYPos
			end
			local v = distance / elapsed
			local maxV = view._maxVelocity or 2
			view._velocity = mmax(-maxV, mmin(maxV, v))
			view._prevTime = time
			view._prevXPos, view._prevYPos = view.x, view.y
		end
		return
	end
	if not view._updateRuntime then
		return
	end
	local elapsed = time - (view._lastTime or time)
	view._lastTime = time
	if elapsed <= 0 then
		return
	end
	local wasMoving = view._velocity ~= 0
	view._velocity = view._velocity * (view._friction or 0.972)
	if mabs(view._velocity) < 0.01 then
		view._velocity = 0
		view._updateRuntime = false
		if wasMoving then
			notify(view, { phase = "stopped" })
		end
		if view.autoHideScrollBar ~= false then
			M._hideScrollBar(view)
		end
		return
	end
	if view._moveDirection == "horizontal" then
		view.x = view.x + view._velocity * elapsed
	else
		view.y = view.y + view._velocity * elapsed
	end
	M._moveScrollBar(view)
	if checkLimits(view, true) then
		view._updateRuntime = false
		if view.autoHideScrollBar ~= false then
			M._hideScrollBar(view)
		end
	end
end

--------------------------------------------------------------------------------
-- Scroll bar

function M.createScrollBar(view, options)
	options = options or {}
	local themeOptions = widget.theme and widget.theme.scrollBar or {}
	local sheet = options.sheet
	local topFrame, middleFrame, bottomFrame = options.topFrame, options.middleFrame, options.bottomFrame
	if not sheet and themeOptions.sheet then
		sheet = widget._themeSheet({}, themeOptions)
		topFrame = widget._getFrameIndex(themeOptions, themeOptions.topFrame)
		middleFrame = widget._getFrameIndex(themeOptions, themeOptions.middleFrame)
		bottomFrame = widget._getFrameIndex(themeOptions, themeOptions.bottomFrame)
	end
	if not sheet then
		return nil
	end
	local fw, fh = options.frameWidth or themeOptions.frameWidth or 5, options.frameHeight or themeOptions.frameHeight or 5
	local bar = display.newGroup()
	local ratio = mmin(1, view._height / mmax(view._scrollHeight, 1))
	local length = mmax(view._height * ratio, 2 * fh + 1)
	bar._length = length
	local top = display.newImageRect(bar, sheet, topFrame, fw, fh)
	local middle = display.newImageRect(bar, sheet, middleFrame, fw, mmax(length - 2 * fh, 1))
	local bottom = display.newImageRect(bar, sheet, bottomFrame, fw, fh)
	widget._anchor(top, nil, 0)
	widget._anchor(middle, nil, 0)
	widget._anchor(bottom, nil, 0)
	local at = widget._at
	top.y, middle.y, bottom.y = at(0, 0, fh), at(fh, 0, middle.height), at(length - fh, 0, fh)
	bar.x = view._width - fw - 2
	-- Shown and hidden through its pieces, each fading on its own.
	bar._pieces = { top, middle, bottom }
	bar._shown = true
	local function setAlpha(alpha, time)
		for _, piece in ipairs(bar._pieces) do
			transition.cancel(piece)
			if time then
				transition.to(piece, { alpha = alpha, time = time })
			else
				piece.alpha = alpha
			end
		end
	end
	function bar:show()
		self._shown = true
		setAlpha(1)
	end
	function bar:hide()
		self._shown = false
		setAlpha(0, 200)
	end
	function bar:move()
		local range = view._scrollHeight - view._height
		local fraction = range > 0 and (-view.y / range) or 0
		fraction = mmax(0, mmin(1, fraction))
		self.y = fraction * (view._height - self._length)
	end
	function bar:repositionY()
		self:move()
	end
	if view.autoHideScrollBar ~= false then
		bar._shown = false
		setAlpha(0)
	end
	return bar
end

function M._showScrollBar(view)
	local bar = view._scrollBar
	if bar and view._scrollHeight > view._height then
		bar:show()
	end
end

function M._hideScrollBar(view)
	local bar = view._scrollBar
	if bar and bar._shown then
		bar:hide()
	end
end

function M._moveScrollBar(view)
	local bar = view._scrollBar
	if bar and bar.move then
		bar:move()
	end
end

return M
