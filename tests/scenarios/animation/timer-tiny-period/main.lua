-- Repeating timers allowed to catch up within a frame: a period too short
-- for the clock fires once a frame, like a period of zero; a short one the
-- clock can tell apart catches up, at most 1000 times a frame; an ordinary
-- one catches up as far as it is due. Every frame ends.
timer.allowIterationsWithinFrame = true
local periods = { 1e-9, 1e-6, 0.01, 5 }
local counts = {}
local frame = 0
local report
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 5 then
        report()
    end
end)
for i, period in ipairs(periods) do
    counts[i] = {}
    timer.performWithDelay(period, function()
        local c = counts[i]
        c[frame] = (c[frame] or 0) + 1
    end, 0)
end
-- Firings per frame, frames 1 to 4 (this listener runs before the timers).
function report()
    for i, period in ipairs(periods) do
        local line = {}
        for f = 1, frame - 1 do
            line[#line + 1] = tostring(counts[i][f] or 0)
        end
        print(period, table.concat(line, " "))
    end
end
