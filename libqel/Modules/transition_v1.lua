-- The earlier, smaller transition interface, kept for games written against
-- it: tweens with onStart and onComplete, cancel by tween, dissolve and slide.
-- No iterations, tags, loops or pausing.

local type, pairs, ipairs, tonumber = type, pairs, ipairs, tonumber

local Runtime = Runtime
local easing = require("easing")

local transition = {
	_activeTweens = {},
}

local excludedKeys = {
	time = true,
	transition = true,
	delay = true,
	delta = true,
	onStart = true,
	onComplete = true,
}

local listening = false
-- While a frame step runs, new tweens join the array being processed.
local processing = nil

local function now()
	return system.getTimer()
end

local function callListener(listener, name, target)
	local t = type(listener)
	if t == "function" then
		listener(target)
	elseif t == "table" and type(listener[name]) == "function" then
		listener[name](listener, target)
	end
end

local function initialize(tween, params)
	local target = tween._target
	local onStart = tween._onStart
	if onStart then
		tween._onStart = nil
		callListener(onStart, "onStart", target)
	end
	local keysStart, keysFinish = {}, {}
	tween._keysStart, tween._keysFinish = keysStart, keysFinish
	local delta = params.delta
	for key, value in pairs(params) do
		if not excludedKeys[key] then
			-- Only numbers can be interpolated.
			local start, finish = tonumber(target[key]), tonumber(value)
			if start and finish then
				keysStart[key] = start
				keysFinish[key] = delta and start + finish or finish
			end
		end
	end
end

function transition.to(target, params)
	if target == nil or params == nil then
		return nil
	end
	local tween = {
		_target = target,
		_timeStart = now(),
		_duration = params.time or 500,
		_transition = params.transition or easing.linear,
		_onStart = params.onStart,
		_onComplete = params.onComplete,
	}
	if type(params.delay) == "number" then
		tween._delay = params.delay
		local copy = {}
		for k, v in pairs(params) do
			copy[k] = v
		end
		tween._delayParams = copy
	else
		initialize(tween, params)
	end
	local tweens = processing or transition._activeTweens
	tweens[#tweens + 1] = tween
	if not listening then
		listening = true
		Runtime:addEventListener("enterFrame", transition)
	end
	return tween
end

function transition.from(target, params)
	if target == nil or params == nil then
		return nil
	end
	local delta = params.delta
	local toParams = {}
	for key, value in pairs(params) do
		local current = not excludedKeys[key] and target[key]
		if current then
			if delta then
				toParams[key] = -value
				target[key] = current + value
			else
				toParams[key] = current
				target[key] = value
			end
		else
			toParams[key] = value
		end
	end
	return transition.to(target, toParams)
end

function transition.cancel(tween)
	if type(tween) == "table" then
		tween._cancelled = true
	end
end

function transition:enterFrame(event)
	local frameTime = event.time
	local tweens = processing
	if not tweens then
		tweens = self._activeTweens
		self._activeTweens = {}
	end
	-- Kept until the step ends, so a listener's error leaves the tweens in place
	-- for the next frame.
	processing = tweens

	local i = 1
	while i <= #tweens do
		local tween = tweens[i]
		i = i + 1
		if tween._cancelled or tween._done then
			tween._done = true
		else
			local ready = true
			if tween._delay then
				if tween._timeStart + tween._delay <= frameTime then
					tween._timeStart = frameTime
					tween._delay = nil
					local params = tween._delayParams
					tween._delayParams = nil
					initialize(tween, params)
				else
					ready = false
				end
			end
			if ready then
				local target = tween._target
				local duration = tween._duration
				local elapsed = frameTime - tween._timeStart
				if elapsed < 0 then
					elapsed = 0
				end
				local keysStart, keysFinish = tween._keysStart, tween._keysFinish
				if elapsed < duration then
					local ease = tween._transition
					for key, start in pairs(keysStart) do
						target[key] = ease(elapsed, duration, start, keysFinish[key] - start)
					end
				else
					for key, finish in pairs(keysFinish) do
						target[key] = finish
					end
					tween._done = true
					callListener(tween._onComplete, "onComplete", target)
				end
			end
		end
	end

	local kept = {}
	for j = 1, #tweens do
		if not tweens[j]._done then
			kept[#kept + 1] = tweens[j]
		end
	end
	local arrived = self._activeTweens
	for j = 1, #arrived do
		kept[#kept + 1] = arrived[j]
	end
	self._activeTweens = kept
	processing = nil
	if #kept == 0 and listening then
		listening = false
		Runtime:removeEventListener("enterFrame", self)
	end
end

function transition.dissolve(src, dst, time, delay)
	time = time or 500
	transition.to(src, {
		alpha = 0,
		time = time,
		delay = delay,
		onStart = function(target)
			target.alpha = 1
		end,
		onComplete = function(target)
			target.isVisible = false
		end,
	})
	transition.to(dst, {
		alpha = 1,
		time = time,
		delay = delay,
		onStart = function(target)
			target.alpha = 0
			target.isVisible = true
		end,
	})
end

-- The screen in content coordinates. Shifting by its size moves anything on
-- screen off it, whatever the size of the objects involved.
local function screenGeometry()
	local width, height = 0, 0
	if type(display) == "table" then
		width = tonumber(display.contentWidth) or 0
		height = tonumber(display.contentHeight) or 0
	end
	return { xMin = 0, yMin = 0, xMax = width, yMax = height }, width, height
end

local function hide(target)
	target.isVisible = false
end

-- dst enters from the side named by `direction` while src leaves towards the
-- opposite side (or, with mode "over", fades out where it is).
function transition.slide(src, dst, time, direction, mode)
	time = time or 1000
	local bounds, width, height = screenGeometry()
	local key, amount
	if direction == "left" then
		key, amount = "x", bounds.xMax
	elseif direction == "right" then
		key, amount = "x", bounds.xMin - width
	elseif direction == "top" then
		key, amount = "y", bounds.yMax
	elseif direction == "bottom" then
		key, amount = "y", bounds.yMin - height
	else
		return
	end
	if src then
		if mode == "over" then
			transition.to(src, { alpha = 0, time = time, onComplete = hide })
		else
			transition.to(src, { [key] = src[key] + amount, time = time, onComplete = hide })
		end
	end
	if dst then
		local home = dst[key]
		dst[key] = home - amount
		dst.isVisible = true
		transition.to(dst, { [key] = home, time = time })
	end
end

return transition
