-- Calls listeners after a delay, once, n times or until cancelled. Timers are
-- run from the Runtime "enterFrame" event, which the module listens to only
-- while timers are pending. Times are system.getTimer() milliseconds, the
-- same clock as the event's `time`.

local type, error, tostring, next = type, error, tostring, next
local tremove, tinsert = table.remove, table.insert

local Runtime = Runtime

local timer = {
	-- Pending timers sorted by due time, latest first: the last one is due next.
	_runlist = {},
	_pausedTimers = {},
	allowIterationsWithinFrame = false,
	_nextTime = nil,
}

local function now()
	return system.getTimer()
end

-- Repeating timers that fired in the current frame wait here (as
-- {module, timer, dueTime}) until the frame's firing loop is over, so a timer
-- whose period is shorter than a frame fires once per frame.
local reinsertions = {}

-- A timer allowed to catch up within a frame does so only with a period the
-- clock can tell apart (system.getTimer counts whole microseconds), and at
-- most this many times a frame; beyond either it waits for the next frame,
-- as a period of zero does, so every frame ends.
local MIN_CATCH_UP_PERIOD = 0.001
local MAX_FIRINGS_PER_FRAME = 1000
local firedThisFrame = {} -- timer -> firings in the current frame

-- While a frame runs its timers the module keeps its "enterFrame" listener
-- even when the run list is momentarily empty. If a listener raised an error,
-- this stays set and the next frame first finishes the interrupted one.
local processing = false
local firing = nil -- the timer whose listener is running

local function isListener(listener)
	local t = type(listener)
	return t == "function" or (t == "table" and type(listener.timer) == "function")
end

-- NaN compares false with everything; infinities equal their own double.
local function isFinite(n)
	return n == n and n ~= math.huge and n ~= -math.huge
end

local function nonFiniteName(n)
	if n ~= n then
		return "NaN"
	end
	return n > 0 and "infinity" or "-infinity"
end

local function removeFromArray(array, value)
	for i = #array, 1, -1 do
		if array[i] == value then
			tremove(array, i)
			return true
		end
	end
	return false
end

-- Runtime hears the library itself, once, while it has timers to run.
-- Runtime is asked rather than a flag kept: a call with another self
-- (timer._updateNextTime(t), timer.enterFrame(t)) put a flag out of step,
-- and each timer made after added the library again.
local function listen(on)
	local registered = Runtime:hasEventListener("enterFrame", timer)
	if on and not registered then
		Runtime:addEventListener("enterFrame", timer)
	elseif not on and registered then
		Runtime:removeEventListener("enterFrame", timer)
	end
end

function timer:_updateNextTime()
	local list = self._runlist
	local n = #list
	if n > 0 then
		self._nextTime = list[n]._time
	else
		self._nextTime = nil
	end
	local runlist = rawget(timer, "_runlist")
	if type(runlist) == "table" and #runlist > 0 then
		listen(true)
	elseif not processing then
		listen(false)
	end
end

function timer:_insert(entry, time)
	local list = self._runlist
	-- First index whose due time is strictly earlier: equal times keep the
	-- newest nearest the end, so it fires first.
	local lo, hi = 1, #list + 1
	while lo < hi do
		local mid = math.floor((lo + hi) / 2)
		if list[mid]._time < time then
			hi = mid
		else
			lo = mid + 1
		end
	end
	entry._time = time
	tinsert(list, lo, entry)
	entry._removed = nil
	self:_updateNextTime()
end

function timer._remove(entry)
	if removeFromArray(timer._runlist, entry) then
		entry._removed = true
	else
		for i = #reinsertions, 1, -1 do
			if reinsertions[i][2] == entry then
				tremove(reinsertions, i)
				entry._removed = true
				break
			end
		end
	end
	timer:_updateNextTime()
end

function timer.performWithDelay(delay, listener, iterations, tag)
	if not isListener(listener) then
		return nil
	end
	local due = tonumber(delay)
	if not due then
		error("timer.performWithDelay(): invalid delay (number expected, got " .. type(delay) .. ")", 2)
	end
	if not isFinite(due) then
		error("timer.performWithDelay(): invalid delay (finite number expected, got " .. nonFiniteName(due) .. ")", 2)
	end
	if type(iterations) == "string" then
		tag = iterations
		iterations = nil
	end
	if type(iterations) == "number" and not isFinite(iterations) then
		error(
			"timer.performWithDelay(): invalid iterations (finite number expected, got "
				.. nonFiniteName(iterations)
				.. ")",
			2
		)
	end
	local entry = {
		_listener = listener,
		_count = 1,
		_tag = tag or "",
		_inFrameIterations = timer.allowIterationsWithinFrame,
	}
	if type(iterations) == "number" then
		local remaining = iterations - 1
		if remaining ~= 0 then
			entry._delay = due
			entry._iterations = remaining
		end
	end
	timer:_insert(entry, now() + due)
	return entry
end

local function checkReference(functionName, value)
	local t = type(value)
	if t ~= "table" and t ~= "string" then
		error("timer." .. functionName .. "(): invalid timerId or tag (table or string expected, got " .. t .. ")", 3)
	end
	return t
end

-- Timers with the tag, from the given arrays (reinsertion entries hold the
-- timer as their second element).
local function withTag(tag, runlist, paused, pending)
	local selection = {}
	if runlist then
		for i = 1, #runlist do
			if runlist[i]._tag == tag then
				selection[#selection + 1] = runlist[i]
			end
		end
	end
	if paused then
		for i = 1, #paused do
			if paused[i]._tag == tag then
				selection[#selection + 1] = paused[i]
			end
		end
	end
	if pending then
		for i = 1, #pending do
			if pending[i][2]._tag == tag then
				selection[#selection + 1] = pending[i][2]
			end
		end
	end
	return selection
end

local function cancelEntry(entry)
	entry._cancelled = true
	entry._expired = true
	-- A cancelled timer can never be resumed; it need not wait in the paused list,
	-- nor in the run list until its time comes (a long delay would keep it there,
	-- and every timer made and cancelled after it, for good).
	if entry._pauseTime then
		removeFromArray(timer._pausedTimers, entry)
	end
	if not entry._removed then
		timer._remove(entry)
	end
end

function timer.cancel(whatToCancel)
	if checkReference("cancel", whatToCancel) == "string" then
		local selection = withTag(whatToCancel, timer._runlist, timer._pausedTimers, reinsertions)
		for i = #selection, 1, -1 do
			cancelEntry(selection[i])
		end
		return
	end
	local entry = whatToCancel
	local remaining = (entry._time or 0) - (entry._pauseTime or now())
	cancelEntry(entry)
	return remaining, (entry._iterations or 0) + 1
end

local function pauseEntry(entry, fromAll)
	if entry._expired then
		if not fromAll then
			print("WARNING: timer.pause( timerId ) cannot pause a timerId that is already expired.")
		end
		return 0
	end
	if entry._pauseTime then
		if not fromAll then
			print("WARNING: timer.pause( timerId ) ignored because timerId is already paused.")
		end
		return 0
	end
	local t = now()
	entry._pauseTime = t
	local pausedTimers = timer._pausedTimers
	pausedTimers[#pausedTimers + 1] = entry
	timer._remove(entry)
	return (entry._time or t) - t
end

function timer.pause(whatToPause, fromAll)
	if checkReference("pause", whatToPause) == "string" then
		local selection = withTag(whatToPause, timer._runlist, nil, reinsertions)
		for i = #selection, 1, -1 do
			local entry = selection[i]
			if not entry._expired and not entry._pauseTime then
				pauseEntry(entry, true)
			end
		end
		return
	end
	return pauseEntry(whatToPause, fromAll)
end

local function resumeEntry(entry, fromAll)
	if entry._expired then
		if not fromAll then
			print("WARNING: timer.resume( timerId ) cannot resume a timerId that is already expired.")
		end
		removeFromArray(timer._pausedTimers, entry)
		return 0
	end
	if not entry._pauseTime then
		if not fromAll then
			print("WARNING: timer.resume( timerId ) ignored because timerId was not paused.")
		end
		return 0
	end
	local remaining = entry._time - entry._pauseTime
	entry._pauseTime = nil
	removeFromArray(timer._pausedTimers, entry)
	-- The timer whose listener is running is rescheduled when its listener
	-- returns; anywhere else it is placed by its new due time.
	if entry ~= firing then
		if not entry._removed then
			timer._remove(entry)
		end
		timer:_insert(entry, now() + remaining)
	end
	return remaining
end

function timer.resume(whatToResume, fromAll)
	if checkReference("resume", whatToResume) == "string" then
		local selection = withTag(whatToResume, nil, timer._pausedTimers, nil)
		for i = #selection, 1, -1 do
			local entry = selection[i]
			if not entry._expired and entry._pauseTime then
				resumeEntry(entry, true)
			end
		end
		return
	end
	return resumeEntry(whatToResume, fromAll)
end

function timer.pauseAll()
	local list = timer._runlist
	for i = #list, 1, -1 do
		local entry = list[i]
		if entry then
			pauseEntry(entry, true)
		end
	end
	for i = #reinsertions, 1, -1 do
		local pending = reinsertions[i]
		if pending then
			pauseEntry(pending[2], true)
		end
	end
end

function timer.resumeAll()
	local paused = timer._pausedTimers
	for i = #paused, 1, -1 do
		local entry = paused[i]
		if entry then
			resumeEntry(entry, true)
		end
	end
end

function timer.cancelAll()
	local list = timer._runlist
	for i = #list, 1, -1 do
		cancelEntry(list[i])
	end
	local paused = timer._pausedTimers
	for i = #paused, 1, -1 do
		if paused[i] then
			cancelEntry(paused[i])
		end
	end
	for i = #reinsertions, 1, -1 do
		cancelEntry(reinsertions[i][2])
	end
end

-- After a timer's listener returned: expire it, or schedule its next firing
-- one period after the time it was due, so late frames do not make it drift.
local function reschedule(self, entry)
	local iterations = entry._iterations
	if iterations == nil then
		entry._expired = true
		return
	end
	if iterations == 0 then
		entry._iterations = nil
		entry._delay = nil
		entry._expired = true
		return
	end
	if iterations > 0 then
		entry._iterations = iterations - 1
	end
	local due = entry._time + entry._delay
	if entry._cancelled then
		return
	end
	if entry._pauseTime then
		-- Paused from its own listener: resume counts from the next due time.
		entry._time = due
		return
	end
	-- A period of zero or less would be due again at once, for ever: such a
	-- timer waits for the next frame even when it may catch up within one,
	-- and so does one too short for the clock or that caught up enough.
	if
		entry._inFrameIterations
		and entry._delay >= MIN_CATCH_UP_PERIOD
		and (firedThisFrame[entry] or 0) < MAX_FIRINGS_PER_FRAME
	then
		self:_insert(entry, due)
	else
		reinsertions[#reinsertions + 1] = { self, entry, due }
	end
end

local function insertPending()
	local pending = reinsertions
	reinsertions = {}
	for i = 1, #pending do
		local p = pending[i]
		p[1]:_insert(p[2], p[3])
	end
end

function timer:enterFrame(event)
	if processing then
		-- The previous frame was cut short by an error in a listener.
		local entry = firing
		firing = nil
		if entry then
			reschedule(self, entry)
		end
		insertPending()
		processing = false
	end
	reinsertions = {}
	if next(firedThisFrame) ~= nil then
		firedThisFrame = {}
	end

	local list = self._runlist
	if #list == 0 then
		self:_updateNextTime()
		return
	end

	processing = true
	local frameTime = event.time
	local timerEvent = { name = "timer", time = frameTime }
	while self._nextTime ~= nil and self._nextTime <= frameTime do
		local entry = list[#list]
		self._remove(entry)
		if not (entry._expired or entry._cancelled or entry._pauseTime) then
			timerEvent.source = entry
			timerEvent.count = entry._count
			entry._count = entry._count + 1
			firedThisFrame[entry] = (firedThisFrame[entry] or 0) + 1
			firing = entry
			local listener = entry._listener
			if type(listener) == "function" then
				listener(timerEvent)
			else
				listener:timer(timerEvent)
			end
			firing = nil
			reschedule(self, entry)
		end
	end
	insertPending()
	processing = false
	self:_updateNextTime()
end

return timer
