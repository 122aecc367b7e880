-- widget.newStepper: a minus and a plus half that step a value between a
-- minimum and a maximum, repeating (faster and faster) while held.

local widget = require("widget")
local display = widget._display
local timer = require("timer")
local type = type

local M = {
	_widgetName = "widget.newStepper",
	_options = {},
}

local kStates = { "default", "noMinus", "noPlus", "minusActive", "plusActive" }

function M.new(options, themeOptions)
	options = options or {}
	themeOptions = themeOptions or {}
	local pick = widget._pick
	local opt = {}
	M._options = opt
	widget._placementOptions(opt, options)
	widget._checkRequirements(options, themeOptions, M._widgetName)
	local w = pick(options, themeOptions, "width", nil)
	local h = pick(options, themeOptions, "height", nil)
	if w == nil then
		widget._fail(M._widgetName, "width expected, got nil")
	elseif h == nil then
		widget._fail(M._widgetName, "height expected, got nil")
	end
	local value = options.initialValue or 0
	local minimum = options.minimumValue or 0
	local maximum = options.maximumValue or math.huge
	local onPress, onHold = options.onPress, options.onHold
	local speed0 = options.timerIncrementSpeed or 1000
	local changeAt = options.changeSpeedAtIncrement or 5
	local sheet = widget._themeSheet(options, themeOptions)

	local stepper = widget._new({ id = options.id or "widget_stepper", baseDir = options.baseDir, widgetType = "stepper" })
	local view = display.newGroup()
	stepper:insert(view)
	stepper._view = view
	local looks = {}
	for i, state in ipairs(kStates) do
		looks[i] = { state, widget._frame(options, themeOptions, state .. "Frame") }
	end
	local sprite = widget._sprite(view, sheet, looks, w, h)
	view._sprite = sprite

	local function show(state)
		widget._setLook(sprite, state)
		view._state = state
	end
	local function restingState()
		if value <= minimum then
			return "noMinus"
		elseif value >= maximum then
			return "noPlus"
		end
		return "default"
	end
	show(restingState())

	local function step(plus, event)
		local phase
		if plus then
			if value >= maximum then
				phase = "maxLimit"
			else
				value = value + 1
				phase = "increment"
			end
		else
			if value <= minimum then
				phase = "minLimit"
			else
				value = value - 1
				phase = "decrement"
			end
		end
		if phase == "increment" or phase == "decrement" then
			show(plus and "plusActive" or "minusActive")
		else
			show(restingState())
		end
		local listener = onPress
		if event.phase == "held" and type(onHold) == "function" then
			listener = onHold
		end
		if type(listener) == "function" then
			listener({ name = event.name, phase = phase, target = stepper, value = value,
				minimumValue = minimum, maximumValue = maximum })
		end
	end

	local function stopHold()
		if view._timer then
			timer.cancel(view._timer)
			view._timer = nil
		end
	end

	local stage = display.getCurrentStage()
	function view:touch(event)
		local phase = event.phase
		if phase == "began" then
			local lx = self:contentToLocal(event.x, event.y)
			local plus = lx >= 0
			stage:setFocus(self, event.id)
			self._isFocus = true
			step(plus, event)
			-- Holding repeats the step; every `changeAt` repeats halve the wait.
			local speed, count = speed0, 0
			local function repeatStep()
				count = count + 1
				step(plus, { name = "touch", phase = "held" })
				if count % changeAt == 0 then
					speed = speed * 0.5
				end
				view._timer = timer.performWithDelay(speed, repeatStep)
			end
			stopHold()
			view._timer = timer.performWithDelay(speed, repeatStep)
		elseif self._isFocus and (phase == "ended" or phase == "cancelled") then
			stage:setFocus(self, nil)
			self._isFocus = false
			stopHold()
			show(restingState())
		end
		return true
	end
	view:addEventListener("touch", view)

	function stepper:getValue()
		return value
	end

	function stepper:setValue(v)
		if type(v) == "number" then
			value = v
			show(restingState())
		end
	end

	function stepper:_finalize()
		stopHold()
	end

	widget._place(stepper, opt)
	return stepper
end

return M
