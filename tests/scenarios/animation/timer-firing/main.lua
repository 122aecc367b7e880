-- Frames are 33.333 ms apart; each firing prints its frame time and count.
local function now() return system.getTimer() end
local function logger(name)
    return function(event)
        print(name, event.name, event.count, event.time, now(), event.source ~= nil)
    end
end

print("delay 0 created")
timer.performWithDelay(0, logger("zero"))
print("delay 0 did not fire inside the call")

-- Fire once, three times, or until cancelled.
timer.performWithDelay(40, logger("once"), 1)
timer.performWithDelay(40, logger("three"), 3)
timer.performWithDelay(100, function(event)
    print("forever", event.count, now())
    if event.count == 4 then
        print("cancel from own listener ->", timer.cancel(event.source))
    end
end, 0)
local negative = timer.performWithDelay(150, logger("negative"), -1)

-- Same due time: the newest fires first.
timer.performWithDelay(20, logger("sameA"))
timer.performWithDelay(20, logger("sameB"))

-- A string in the iterations position is the tag; a table listener gets its
-- `timer` method.
local object = { name = "object" }
function object:timer(event)
    print("table listener", self.name, event.count, event.source._tag)
end
timer.performWithDelay(60, object, "myTag")

-- Neither a function nor a table with `timer`: no timer.
print("invalid listeners", timer.performWithDelay(10, nil), timer.performWithDelay(10, {}), timer.performWithDelay(10, 5))

-- Periods shorter than a frame fire once per frame unless catching up was
-- allowed when the timer was made.
timer.performWithDelay(10, logger("short"), 4)
timer.allowIterationsWithinFrame = true
timer.performWithDelay(10, logger("catchup"), 4)
timer.allowIterationsWithinFrame = false

Runtime:addEventListener("lateUpdate", function(event)
    if event.frame == 9 then
        print("cancel negative ->", timer.cancel(negative))
    end
end)
