-- --no-pacing: every frame of --frames runs, in a window (see setup) and
-- headless alike, and the game ends normally after the last one.
local frames = 0
Runtime:addEventListener("enterFrame", function(event)
    frames = frames + 1
    print("frame", event.frame)
end)
Runtime:addEventListener("system", function(event)
    if event.type == "applicationExit" then
        print("frames run", frames)
    end
end)
