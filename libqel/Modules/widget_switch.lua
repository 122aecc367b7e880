-- widget.newSwitch: an on/off switch with a draggable handle, a radio button
-- or a checkbox. `isOn` holds the state.

local widget = require("widget")
local display = widget._display
local transition = require("transition")
local type, ipairs, mabs, mmax, mmin = type, ipairs, math.abs, math.max, math.min

local M = {
	_widgetName = "widget.newSwitch",
	_options = {},
}

function M.new(options, themeOptions)
	options = options or {}
	themeOptions = themeOptions or {}
	local pick = widget._pick
	local opt = {}
	M._options = opt
	widget._placementOptions(opt, options)
	local style = options.style or "onOff"
	widget._checkRequirements(options, themeOptions, M._widgetName)
	local sheet = widget._themeSheet(options, themeOptions)
	local frame = function(key)
		return widget._frame(options, themeOptions, key)
	end
	local isOn = options.initialSwitchState and true or false
	local onPress, onRelease, onEvent = options.onPress, options.onRelease, options.onEvent
	local offDirection = pick(options, themeOptions, "offDirection", "right")
	local tweenTime = widget.isHolo() and 2 or 200

	local switch = widget._new({ id = options.id or "widget_switch", baseDir = options.baseDir, widgetType = "switch" })
	local view = display.newGroup()
	switch:insert(view)
	switch._view = view
	switch.isOn = isOn
	view._style = style

	local function call(listener, event)
		if type(listener) == "function" then
			event.target = switch
			listener(event)
		end
	end

	local setVisual -- (on, animated, onComplete)

	if style == "onOff" then
		local bw = pick(options, themeOptions, "backgroundWidth", nil)
		local bh = pick(options, themeOptions, "backgroundHeight", nil)
		local ow = pick(options, themeOptions, "overlayWidth", nil)
		local oh = pick(options, themeOptions, "overlayHeight", nil)
		if not bw then
			widget._fail(M._widgetName, "backgroundWidth expected, got nil")
		elseif not bh then
			widget._fail(M._widgetName, "backgroundHeight expected, got nil")
		elseif not ow then
			widget._fail(M._widgetName, "overlayWidth expected, got nil")
		elseif not oh then
			widget._fail(M._widgetName, "overlayHeight expected, got nil")
		end
		local hw = pick(options, themeOptions, "handleWidth", oh)
		local hh = pick(options, themeOptions, "handleHeight", oh)
		-- The track slides inside a clip the size of the overlay, rounded by
		-- the mask the theme (or the caller's maskFile) names.
		local clip = display.newContainer(view, ow, oh)
		local maskFile = options.maskFile or themeOptions.mask
		local mask = maskFile and graphics.newMask and graphics.newMask(maskFile, options.baseDir or system.ResourceDirectory)
		if mask then
			clip:setMask(mask)
		end
		local track = widget._image(clip, sheet, frame("backgroundFrame"), bw, bh)
		local overlay = widget._image(view, sheet, frame("overlayFrame"), ow, oh)
		local handle = widget._sprite(view, sheet,
			{ { "default", frame("handleDefaultFrame") }, { "over", frame("handleOverFrame") } }, hw, hh)
		local travel = (bw - ow) * 0.5
		-- Off puts the handle at the left end either way; the direction is
		-- kept on the view for callers that look at it.
		view._offDirection = offDirection
		local sign = 1
		-- Positions of the track and the handle for a state.
		local function trackX(on)
			return (on and travel or -travel) * sign
		end
		local function handleX(on)
			return (on and (ow - hw) * 0.5 or -(ow - hw) * 0.5) * sign
		end
		view._track, view._handle, view._overlay = track, handle, overlay
		local tweens = {}
		setVisual = function(on, animated, onComplete)
			for _, t in ipairs(tweens) do
				transition.cancel(t)
			end
			tweens = {}
			if animated then
				tweens[1] = transition.to(track, { x = trackX(on), time = tweenTime })
				tweens[2] = transition.to(handle, { x = handleX(on), time = tweenTime, onComplete = onComplete })
			else
				track.x, handle.x = trackX(on), handleX(on)
				if onComplete then
					onComplete()
				end
			end
		end
		view._cancelTweens = function()
			for _, t in ipairs(tweens) do
				transition.cancel(t)
			end
		end
		setVisual(isOn, false)

		local stage = display.getCurrentStage()
		function view:touch(event)
			local phase = event.phase
			if phase == "began" then
				stage:setFocus(self, event.id)
				self._isFocus = true
				self._startX = event.x
				self._handleStart = handle.x
				widget._setLook(handle, "over")
				call(onPress, event)
			elseif not self._isFocus then
				return false
			elseif phase == "moved" then
				local lo, hi = -(ow - hw) * 0.5, (ow - hw) * 0.5
				handle.x = mmax(lo, mmin(hi, self._handleStart + event.x - self._startX))
				local fraction = (handle.x - lo) / mmax(hi - lo, 1)
				track.x = -travel + fraction * 2 * travel
			elseif phase == "ended" or phase == "cancelled" then
				stage:setFocus(self, nil)
				self._isFocus = false
				widget._setLook(handle, "default")
				local on
				if mabs(event.x - self._startX) < 5 then
					on = not switch.isOn
				else
					on = (handle.x * sign) > 0
				end
				switch.isOn = on
				setVisual(on, true)
				call(onRelease, event)
			end
			call(onEvent, event)
			return true
		end
	else
		local w = pick(options, themeOptions, "width", 20)
		local h = pick(options, themeOptions, "height", 20)
		local image = widget._sprite(view, sheet, { { "off", frame("frameOff") }, { "on", frame("frameOn") } }, w, h)
		view._image = image
		setVisual = function(on, _, onComplete)
			widget._setLook(image, on and "on" or "off")
			if onComplete then
				onComplete()
			end
		end
		setVisual(isOn)
		function view:touch(event)
			if event.phase == "began" then
				if style == "radio" then
					if not switch.isOn then
						switch:setState({ isOn = true })
					end
				else
					switch:setState({ isOn = not switch.isOn })
				end
				call(onPress, event)
			elseif event.phase == "ended" then
				call(onRelease, event)
			end
			call(onEvent, event)
			return true
		end
	end
	view:addEventListener("touch", view)

	function switch:setState(params)
		if type(params) ~= "table" or type(params.isOn) ~= "boolean" then
			error("ERROR: " .. M._widgetName .. ": setState - isOn (true/false) expected, got nil", 2)
		end
		self.isOn = params.isOn
		setVisual(params.isOn, params.isAnimated, params.onComplete)
		-- A radio switch turned on turns off its siblings in the same group.
		if style == "radio" and params.isOn then
			local parent = self.parent
			for i = 1, parent and parent.numChildren or 0 do
				local other = parent[i]
				if other ~= self and other._isWidget and other._widgetType == "switch"
					and other._view and other._view._style == "radio" and other.isOn then
					other:setState({ isOn = false })
				end
			end
		end
	end

	function switch:_finalize()
		if view._cancelTweens then
			view._cancelTweens()
		end
	end

	widget._place(switch, opt)
	return switch
end

return M
