-- A listener that raises must not cost other timers or tweens their state.
-- The runtime's error report carries engine line numbers, so this case checks
-- itself and ends with status 1 on a difference.
local log = {}
local function record(...)
    local parts = {}
    for i = 1, select("#", ...) do parts[i] = tostring((select(i, ...))) end
    log[#log + 1] = table.concat(parts, " ")
end
local function now() return system.getTimer() end

Runtime:addEventListener("unhandledError", function(event)
    record("handled", event.errorMessage)
    return true
end)

-- Frames are 33.333 ms apart. Both timers are due together; in their second
-- round the raiser fires after the steady one has been taken off the run list
-- for re-scheduling. (The raise also ends that frame's "enterFrame" dispatch,
-- so tweens skip that frame.)
timer.performWithDelay(100, function(event) record("steady", event.count, now()) end, 3)
timer.performWithDelay(100, function(event)
    record("raiser", event.count, now())
    if event.count == 2 then error("timer failed", 0) end
end, 3)

-- A tween whose onComplete raises, and others that must carry on.
transition.to({ x = 0 }, { x = 1, time = 100, onComplete = function()
    record("tween onComplete raises", now())
    error("tween failed", 0)
end })
local long = { x = 0 }
transition.to(long, { x = 100, time = 300, onComplete = function(t) record("long complete", now(), t.x) end })
transition.to({ x = 0 }, { x = 1, time = 200, iterations = 2,
    onRepeat = function() record("repeat", now()) end,
    onComplete = function() record("repeated complete", now()) end })

local expected = {
    "raiser 1 100",
    "steady 1 100",
    "tween onComplete raises 100",
    "handled tween failed",
    "steady 2 200",
    "raiser 2 200",
    "handled timer failed",
    "repeat 233.333",
    "raiser 3 300",
    "steady 3 300",
    "long complete 300 100",
    "repeated complete 400",
}

Runtime:addEventListener("lateUpdate", function(event)
    if event.frame ~= 19 then return end
    local same = #log == #expected
    for i = 1, math.max(#log, #expected) do
        local mark = log[i] == expected[i] and "  " or "! "
        if mark ~= "  " then same = false end
        print(mark .. tostring(log[i]) .. (log[i] == expected[i] and "" or ("   (expected " .. tostring(expected[i]) .. ")")))
    end
    if not same then
        print("listener-errors: output differs")
        os.exit(1)
    end
    print("listener-errors: as expected")
end)
