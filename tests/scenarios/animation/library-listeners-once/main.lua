-- The timer and transition libraries stand once in Runtime's "enterFrame"
-- list, and hideErrorAlerts adds one listener, however they are called: a
-- call of the timer's own functions with another table as self put its
-- flag out of step, after which every timer made added the library again.
local function count(field, name, listener)
    local array = Runtime[field][name] or {}
    local n = 0
    for i = 1, #array do
        if array[i] == listener then n = n + 1 end
    end
    return n
end
local fired = 0
for _ = 1, 5 do
    pcall(timer._updateNextTime, { _runlist = {} })
    pcall(timer.enterFrame, { _runlist = {} }, { time = 0 })
    timer.performWithDelay(10, function() fired = fired + 1 end)
end
print("timer listens", count("_tableListeners", "enterFrame", timer))
local r = display.newRect(0, 0, 10, 10)
for _ = 1, 5 do
    transition._hasEventListener = false
    transition.to(r, { time = 10, x = 5 })
end
print("transition listens", count("_tableListeners", "enterFrame", transition))
local before = #(Runtime._functionListeners.unhandledError or {})
for _ = 1, 5 do Runtime:hideErrorAlerts() end
print("hideErrorAlerts adds", #(Runtime._functionListeners.unhandledError or {}) - before)
Runtime:addEventListener("enterFrame", function(event)
    if event.frame == 4 then
        print("timers fired", fired, "then left Runtime", count("_tableListeners", "enterFrame", timer),
            count("_tableListeners", "enterFrame", transition))
        native.requestExit()
    end
end)
