-- Repeating timers with a period of zero or less, allowed to catch up within
-- a frame, still fire once a frame: the frame always ends.
timer.allowIterationsWithinFrame = true
local counts = { zero = {}, negative = {} }
local frame = 0
local report
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 10 then
        report()
    end
end)
timer.performWithDelay(0, function(event)
    local c = counts.zero
    c[frame] = (c[frame] or 0) + 1
end, 0)
timer.performWithDelay(-5, function(event)
    local c = counts.negative
    c[frame] = (c[frame] or 0) + 1
end, 0)
-- Firings per frame, frames 1 to 9 (this listener runs before the timers).
function report()
    for _, name in ipairs({ "zero", "negative" }) do
        local line = {}
        for f = 1, frame - 1 do
            line[#line + 1] = tostring(counts[name][f] or 0)
        end
        print(name, table.concat(line, " "))
    end
end
