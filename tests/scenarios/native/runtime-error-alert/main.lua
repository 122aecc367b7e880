-- An unhandled error shows the runtime-error alert: the game stops behind
-- it, and its button ends the game as failed.
display.newRect(160, 240, 320, 480):setFillColor(0.3, 0.3, 0.3)
Runtime:addEventListener("enterFrame", function(event)
    print("enterFrame", event.frame)
    if event.frame == 2 then
        error("?:0: boom", 0)
    end
end)
