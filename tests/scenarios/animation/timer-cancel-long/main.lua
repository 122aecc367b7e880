-- A cancelled timer leaves the run list at once, however long its delay:
-- a game that makes and cancels long timers does not keep them all.
local kept = {}
for i = 1, 1000 do
    local t = timer.performWithDelay(1e9, function() print("never") end)
    if i % 2 == 0 then timer.cancel(t) else kept[#kept + 1] = t end
end
print("after cancelling half", #timer._runlist)
timer.cancel(kept[1])
timer.cancel(kept[1])
print("after cancelling one twice", #timer._runlist)
local fired = 0
timer.performWithDelay(10, function() fired = fired + 1 end)
timer.cancelAll()
print("after cancelAll", #timer._runlist)
local short = timer.performWithDelay(10, function() fired = fired + 1 end, 2)
Runtime:addEventListener("enterFrame", function(event)
    if event.frame == 4 then
        print("a timer made after still fires", fired, #timer._runlist)
        native.requestExit()
    end
end)
