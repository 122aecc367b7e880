-- Animates number-valued properties of display objects (or of any table) over
-- time. Tweens are advanced by the Runtime "enterFrame" event, which the
-- library listens to only while tweens exist. A property change is a plain
-- assignment to the target, so display objects apply it through their own
-- property handlers.

local type, pairs, error, tostring = type, pairs, error, tostring

local Runtime = Runtime
local easing = require("easing")
local KorvelLibrary = require("KorvelLibrary")

local lib = KorvelLibrary:new({
	name = "transition",
	publisherId = "org.korvel",
	version = 2,
})

lib._transitionTable = {}
lib._enterFrameTweens = lib._transitionTable
lib._sequenceTable = {}
lib._prevSuspendTime = nil
lib._hasEventListener = false
lib.debugEnabled = false
lib.ignoreEmptyReference = false

lib._reservedProperties = {
	time = true,
	delay = true,
	delta = true,
	iterations = true,
	tag = true,
	transition = true,
	onComplete = true,
	onPause = true,
	onResume = true,
	onCancel = true,
	onRepeat = true,
	onStart = true,
}

lib._numberKeys = {
	x = true,
	y = true,
	xScale = true,
	yScale = true,
	rotation = true,
	width = true,
	height = true,
	alpha = true,
	xReference = true,
	yReference = true,
	maskX = true,
	maskY = true,
	maskScaleX = true,
	maskScaleY = true,
	maskRotation = true,
	delta = true,
}

local listenerNames = { "onStart", "onComplete", "onPause", "onResume", "onCancel", "onRepeat" }

-- True while a frame step runs: tweens added meanwhile join the array being
-- processed. Left set when a listener's error cut a frame short, so the next
-- frame can put the interrupted array back first.
local processing = false
-- The tween whose step (its easing, or a write to its target) is running. A
-- step that raised would raise again every frame and hold back every tween
-- after it, which then piled up for good: the next frame drops that tween.
local stepping = nil

local function now()
	return system.getTimer()
end

local function argumentError(message, level)
	if lib.debugEnabled then
		error("Transition 2.0: " .. message, level or 3)
	end
end

local function callListener(listener, name, target)
	if listener then
		Runtime.callListener(listener, name, target)
	end
end

-- Runtime is asked whether it hears the library: a flag alone could be put
-- out of step (a script writing _hasEventListener), and each transition
-- after would add the library again.
local function listen(on)
	local registered = Runtime:hasEventListener("enterFrame", lib)
	lib._hasEventListener = on
	if on and not registered then
		Runtime:addEventListener("enterFrame", lib)
	elseif not on and registered then
		Runtime:removeEventListener("enterFrame", lib)
	end
end

-- Records where each animated key starts and ends. Only number values are
-- animated: anything else could not be interpolated and would fail on every
-- frame.
local function initialize(tween, params)
	local target = tween._target
	local onStart = tween._onStart
	if onStart then
		tween._onStart = nil
		callListener(onStart, "onStart", target)
	end
	local keysStart, keysFinish = {}, {}
	tween._keysStart, tween._keysFinish = keysStart, keysFinish
	local reserved, numberKeys = lib._reservedProperties, lib._numberKeys
	local delta = params.delta
	for key, value in pairs(params) do
		if not reserved[key] then
			local current = target[key]
			if current then
				local start, finish = tonumber(current), tonumber(value)
				if start and finish then
					if delta then
						finish = start + finish
					end
					if numberKeys[key] and finish ~= finish then
						tween._cancelled = true
						local message = "ERROR: Invalid number argument provided. Attempt to set property "
							.. tostring(key) .. " to NaN."
						print(message)
						error(message, 3)
					end
					keysStart[key] = start
					keysFinish[key] = finish
				end
			end
		end
	end
end

local function addTween(tween)
	if processing then
		local tweens = lib._enterFrameTweens
		tweens[#tweens + 1] = tween
	else
		local tweens = lib._transitionTable
		tweens[#tweens + 1] = tween
	end
	listen(true)
end

local function copyTable(t)
	local copy = {}
	for k, v in pairs(t) do
		copy[k] = v
	end
	return copy
end

-- A NaN or infinite time, delay or iteration count counts as 0: the tween
-- starts at once, ends in its first frame, or repeats for ever.
local function finiteOrZero(n)
	if type(n) == "number" and (n ~= n or n == math.huge or n == -math.huge) then
		return 0
	end
	return n
end

function lib.to(target, params)
	if target == nil then
		argumentError(" you have to pass a display object to a transition.to call.")
		return nil
	end
	if params == nil then
		argumentError(" you have to pass a params table to a transition.to call.")
		return nil
	end
	local verify = Runtime.verifyListener
	local tween = {
		_target = target,
		_timeStart = now(),
		_duration = finiteOrZero(params.time or 500),
		iterations = finiteOrZero(params.iterations or 1),
		tag = params.tag or "",
		_transition = params.transition or easing.linear,
		_instantiatedByTransLib = true,
	}
	for _, name in ipairs(listenerNames) do
		tween["_" .. name] = verify(params[name], name)
	end
	if params.generatedBy == "composer" then
		tween._generatedByComposer = true
	end
	local delay = params.delay
	if type(delay) == "number" then
		delay = finiteOrZero(delay)
	end
	if type(delay) == "number" and delay ~= 0 then
		tween._delay = delay
		tween._delayParams = copyTable(params)
	else
		initialize(tween, params)
	end
	addTween(tween)
	return tween
end

function lib.from(target, params)
	if target == nil then
		argumentError(" you have to pass a display object to a transition.from call.")
		return nil
	end
	if params == nil then
		argumentError(" you have to pass a params table to a transition.from call.")
		return nil
	end
	local reserved = lib._reservedProperties
	local delta = params.delta
	local toParams = {}
	for key, value in pairs(params) do
		local current = not reserved[key] and target[key]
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
	local tween = lib.to(target, toParams)
	return tween
end

function lib.loop(target, params)
	local tween = lib.to(target, params)
	if tween then
		tween._isLoop = true
	end
	return tween
end

--------------------------------------------------------------------------------
-- Frame step

local function setKeys(target, keys)
	for key, value in pairs(keys) do
		target[key] = value
	end
end

-- Puts back the array of a frame step that a listener's error interrupted,
-- without the tweens that step had already finished.
local function recoverInterruptedFrame()
	if stepping then
		stepping._removeMark = true
		stepping = nil
	end
	local kept = {}
	local interrupted = lib._enterFrameTweens
	for i = 1, #interrupted do
		local tween = interrupted[i]
		if not tween._removeMark then
			kept[#kept + 1] = tween
		end
	end
	local arrived = lib._transitionTable
	for i = 1, #arrived do
		kept[#kept + 1] = arrived[i]
	end
	lib._transitionTable = kept
	lib._enterFrameTweens = kept
	processing = false
end

function lib:enterFrame(event)
	if processing then
		recoverInterruptedFrame()
	end
	local frameTime = event.time
	local tweens = lib._transitionTable
	lib._enterFrameTweens = tweens
	lib._transitionTable = {}
	processing = true

	local continuousLoop = easing.continuousLoop
	local i = 1
	while i <= #tweens do
		local tween = tweens[i]
		i = i + 1
		if tween._paused and not tween._lastPausedTime then
			tween._lastPausedTime = now()
		end
		if tween._resume and tween._lastPausedTime and not tween._transitionHasCompleted then
			tween._timeStart = tween._timeStart + (now() - tween._lastPausedTime)
			tween._lastPausedTime = nil
			tween._resume = false
			tween._paused = false
		end
		if tween._cancelled then
			tween._removeMark = true
		elseif not tween._paused then
			local ready = true
			local delay = tween._delay
			if delay then
				if tween._timeStart + delay <= frameTime then
					tween._timeStart = frameTime
					tween._delay = nil
					local params = tween._delayParams
					if params then
						tween._delayParams = nil
						tween._keysStart, tween._keysFinish = {}, {}
						initialize(tween, params)
					end
				else
					ready = false
				end
			end
			if ready and not tween._cancelled then
				local target = tween._target
				local duration = tween._duration
				local elapsed = frameTime - tween._timeStart
				if elapsed < 0 then
					elapsed = 0
				end
				local keysStart, keysFinish = tween._keysStart, tween._keysFinish
				stepping = tween
				if elapsed < duration then
					if tween._isLoop then
						elapsed = elapsed * 2
						if elapsed > duration then
							elapsed = 2 * duration - elapsed
						end
					end
					local ease = tween._transition
					for key, start in pairs(keysStart) do
						target[key] = ease(elapsed, duration, start, keysFinish[key] - start)
					end
					stepping = nil
				else
					local lastIteration = tween.iterations == 1
					if tween._isLoop or tween._transition == continuousLoop then
						if lastIteration then
							setKeys(target, keysStart)
						end
					else
						setKeys(target, keysFinish)
					end
					stepping = nil
					if lastIteration then
						tween._transitionHasCompleted = true
						tween._removeMark = true
						callListener(tween._onComplete, "onComplete", target)
					else
						if tween.iterations > 0 then
							tween.iterations = tween.iterations - 1
						end
						tween._timeStart = tween._timeStart + duration
						callListener(tween._onRepeat, "onRepeat", target)
					end
				end
			elseif tween._cancelled then
				tween._removeMark = true
			end
		end
	end

	local kept = {}
	for j = 1, #tweens do
		local tween = tweens[j]
		if not tween._removeMark then
			kept[#kept + 1] = tween
		end
	end
	local arrived = lib._transitionTable
	for j = 1, #arrived do
		kept[#kept + 1] = arrived[j]
	end
	lib._transitionTable = kept
	lib._enterFrameTweens = kept
	processing = false
	if #kept == 0 then
		listen(false)
	end
end

--------------------------------------------------------------------------------
-- Pause, resume and cancel

local function setState(tween, action)
	if action == "pause" then
		tween._paused = true
		tween._resume = false
	elseif action == "resume" then
		tween._resume = true
		tween._paused = false
	else
		tween._cancelled = true
	end
end

local function fireStateListeners(tween)
	if tween._cancelled then
		if not tween._cancelTriggered then
			tween._cancelTriggered = true
			callListener(tween._onCancel, "onCancel", tween._target)
		end
		return
	end
	if tween._paused and not tween._pauseTriggered then
		tween._pauseTriggered = true
		tween._resumeTriggered = false
		callListener(tween._onPause, "onPause", tween._target)
	elseif tween._resume and not tween._resumeTriggered then
		tween._resumeTriggered = true
		tween._pauseTriggered = false
		callListener(tween._onResume, "onResume", tween._target)
	end
end

local function control(action, reference, all)
	local kind = type(reference)
	local isTween = kind == "table" and reference._instantiatedByTransLib == true
	local selectAll = false
	if reference == nil then
		if lib.ignoreEmptyReference then
			selectAll = all and true or false
		else
			selectAll = true
		end
	elseif kind ~= "table" and kind ~= "string" then
		selectAll = all and true or false
	end
	if isTween and not reference._generatedByComposer then
		setState(reference, action)
	end

	-- Listeners may add or remove tweens: walk a snapshot.
	local source = processing and lib._enterFrameTweens or lib._transitionTable
	local tweens = {}
	for i = 1, #source do
		tweens[i] = source[i]
	end
	for i = 1, #tweens do
		local tween = tweens[i]
		if not tween._generatedByComposer then
			local selected
			if selectAll then
				selected = true
			elseif isTween then
				selected = false
			elseif kind == "table" then
				selected = tween._target == reference
			elseif kind == "string" then
				selected = tween.tag == reference
			end
			if selected then
				setState(tween, action)
			end
			fireStateListeners(tween)
		end
	end
end

function lib.pause(reference, all)
	control("pause", reference, all)
end

function lib.resume(reference, all)
	control("resume", reference, all)
end

function lib.cancel(reference, all)
	control("cancel", reference, all)
end

function lib.pauseAll()
	control("pause", nil, true)
end

function lib.resumeAll()
	control("resume", nil, true)
end

function lib.cancelAll()
	control("cancel", nil, true)
end

--------------------------------------------------------------------------------
-- Sequences

function lib.newSequence(target, params)
	if target == nil then
		argumentError(" you have to pass a target object to a transition.createSequence call.")
		return nil
	end
	if params == nil then
		argumentError(" you have to pass a params table to a transition.createSequence call.")
		return nil
	end
	if params.name == nil then
		argumentError(" you have to pass a name in the params table to a transition.createSequence call.")
		return nil
	end
	local transitions = params.transitions
	if type(transitions) ~= "table" then
		argumentError(" you have to pass a table of transitions in the params table to a transition.createSequence call.")
		return nil
	end
	local own = {}
	for i = 1, #transitions do
		local t = transitions[i]
		own[i] = { delay = t.delay or 0, time = t.time or 500, withPrevious = t.mode == "withPrevious" }
	end
	for i = 1, #transitions do
		local delay = own[i].delay
		for j = 1, i - 1 do
			if not own[j].withPrevious then
				delay = delay + own[j].delay + own[j].time
			end
		end
		if own[i].withPrevious and i > 1 then
			delay = delay - own[i - 1].delay - own[i - 1].time
		end
		transitions[i].delay = delay
	end
	lib._sequenceTable[params.name] = { transitions = transitions, object = target }
end

function lib.runSequence(name)
	if name == nil then
		argumentError(" you have to pass a sequence name to a transition.runSequence call.")
		return nil
	end
	local sequence = lib._sequenceTable[name]
	if sequence == nil then
		argumentError(" the sequence name passed to the transition.runSequence call does not exist.")
		return nil
	end
	local transitions = sequence.transitions
	for i = 1, #transitions do
		local t = transitions[i]
		t.mode = nil
		lib.to(sequence.object, t)
	end
end

--------------------------------------------------------------------------------
-- Convenience functions

local function copyListeners(params, into)
	for _, name in ipairs(listenerNames) do
		into[name] = params[name]
	end
	into.tag = params.tag
	return into
end

local function common(params)
	return copyListeners(params, {
		time = params.time or 500,
		delay = params.delay or 0,
		transition = params.transition or easing.linear,
	})
end

function lib.blink(target, params)
	if target == nil then
		argumentError(" you have to pass a target object to a transition.blink call.")
		return nil
	end
	params = params or {}
	return lib.to(target, copyListeners(params, {
		alpha = 0,
		time = (params.time or 500) * 0.5,
		transition = easing.continuousLoop,
		iterations = -1,
		delay = params.delay or 0,
	}))
end

function lib.moveTo(target, params)
	if target == nil then
		argumentError(" you have to pass a target object to a transition.moveTo call.")
		return nil
	end
	params = params or {}
	local p = common(params)
	p.x, p.y, p.xScale, p.yScale, p.alpha = params.x, params.y, params.xScale, params.yScale, params.alpha
	return lib.to(target, p)
end

function lib.moveBy(target, params)
	if target == nil then
		argumentError(" you have to pass a target object to a transition.moveBy call.")
		return nil
	end
	params = params or {}
	local p = common(params)
	p.x = (target.x or 0) + (params.x or 0)
	p.y = (target.y or 0) + (params.y or 0)
	p.xScale, p.yScale, p.alpha = params.xScale, params.yScale, params.alpha
	return lib.to(target, p)
end

function lib.scaleTo(target, params)
	if target == nil then
		argumentError(" you have to pass a target object to a transition.scaleTo call.")
		return nil
	end
	params = params or {}
	local p = common(params)
	p.xScale, p.yScale, p.x, p.y, p.alpha = params.xScale, params.yScale, params.x, params.y, params.alpha
	return lib.to(target, p)
end

function lib.scaleBy(target, params)
	if target == nil then
		argumentError(" you have to pass a target object to a transition.scaleBy call.")
		return nil
	end
	params = params or {}
	local p = common(params)
	p.xScale = (target.xScale or 1) + (params.xScale or 0)
	p.yScale = (target.yScale or 1) + (params.yScale or 0)
	p.x, p.y, p.alpha = params.x, params.y, params.alpha
	return lib.to(target, p)
end

local function fade(name, alpha, target, params)
	if target == nil then
		argumentError(" you have to pass a target object to a transition." .. name .. " call.", 4)
		return nil
	end
	params = params or {}
	local p = common(params)
	p.alpha = alpha
	p.x, p.y = params.x, params.y
	return lib.to(target, p)
end

-- Not tail calls: an argument error names the caller's line.
function lib.fadeIn(target, params)
	local tween = fade("fadeIn", 1, target, params)
	return tween
end

function lib.fadeOut(target, params)
	local tween = fade("fadeOut", 0, target, params)
	return tween
end

function lib.dissolve(src, dst, time, delay)
	time = time or 500
	lib.to(src, {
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
	lib.to(dst, {
		alpha = 1,
		time = time,
		delay = delay,
		onStart = function(target)
			target.alpha = 0
			target.isVisible = true
		end,
	})
end

--------------------------------------------------------------------------------
-- Time spent suspended does not count towards running tweens.

Runtime:addEventListener("system", function(event)
	if event.type == "applicationSuspend" then
		lib._prevSuspendTime = now()
	elseif event.type == "applicationResume" and lib._prevSuspendTime then
		local suspended = now() - lib._prevSuspendTime
		lib._prevSuspendTime = nil
		local tweens = processing and lib._enterFrameTweens or lib._transitionTable
		for i = 1, #tweens do
			local tween = tweens[i]
			if not tween._transitionHasCompleted then
				tween._timeStart = tween._timeStart + suspended
			end
		end
	end
end)

return lib
