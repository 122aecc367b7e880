-- The demo: counts frames and reports the life of the application.
print("Korvel demo starting")

local frames = 0
Runtime:addEventListener("enterFrame", function(event)
    frames = frames + 1
    if frames % 30 == 0 then
        print(string.format("frame %d at %.0f ms", event.frame, event.time))
    end
end)

Runtime:addEventListener("system", function(event)
    print("system event: " .. event.type)
end)
