-- After the activity indicator is switched off (once, however often it was
-- switched on) the surface shows the scene again and touches arrive.
local rect = display.newRect(160, 240, 320, 480)
rect:addEventListener("touch", function(event)
    print("rect touch", event.phase)
    return true
end)
Runtime:addEventListener("touch", function(event)
    print("Runtime touch", event.phase)
end)
native.setActivityIndicator(true)
native.setActivityIndicator(true)
local step = 0
Runtime:addEventListener("enterFrame", function()
    step = step + 1
    print("frame", step)
    if step == 4 then
        native.setActivityIndicator(false)
    end
end)
