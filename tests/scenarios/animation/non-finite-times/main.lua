-- NaN and infinite times: timers refuse them at the caller's line and the
-- other timers keep running; tweens take them as 0.
local function try(...)
    local ok, message = pcall(timer.performWithDelay, ...)
    print(ok, message)
end
try(0 / 0, function() end)
try(1 / 0, function() end)
try(-1 / 0, function() end)
try(10, function() end, 0 / 0)
try(10, function() end, 1 / 0)
print(pcall(function()
    timer.performWithDelay(0 / 0, function() end)
end))

local fired = 0
timer.performWithDelay(20, function()
    fired = fired + 1
end, 3)

local delayed = { x = 0 }
transition.to(delayed, { x = 100, time = 100, delay = 0 / 0 })
local instant = { x = 0 }
transition.to(instant, { x = 100, time = 0 / 0 })
local forever = { x = 0 }
local repeats = 0
transition.to(forever, { x = 10, time = 1 / 0, iterations = 0 / 0, onRepeat = function()
    repeats = repeats + 1
end })

timer.performWithDelay(100, function()
    print("timer fired", fired)
    print("delay NaN", delayed.x > 0 and delayed.x < 100)
    print("time NaN", instant.x)
    print("time inf, iterations NaN repeat", repeats > 1, forever.x)
end)
