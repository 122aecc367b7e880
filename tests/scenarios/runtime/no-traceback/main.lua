-- Without debug.traceback a trapped error is still reported, only without
-- its stack trace.
debug.traceback = nil
Runtime:addEventListener("enterFrame", function(event)
    if event.frame == 1 then
        error("reported all the same")
    end
end)
timer.performWithDelay(1, function() print("still running") end)
