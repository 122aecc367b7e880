-- Actions run at the start of the frame named (frames are 33.333 ms apart),
-- before that frame's timers fire.
local function now() return system.getTimer() end
local function fired(name)
    return function(event) print("fired", name, event.count, now()) end
end

local single = timer.performWithDelay(500, fired("single"))
local b1 = timer.performWithDelay(300, fired("b1"), "group")
local b2 = timer.performWithDelay(300, fired("b2"), "group")
timer.performWithDelay(300, fired("other tag"), "other")
local gone = timer.performWithDelay(250, fired("gone"), "gone")
local finished = timer.performWithDelay(10, fired("finished"))

-- Pauses itself on its second firing; resumed ten frames later, it keeps
-- its period from where it was due next.
timer.performWithDelay(100, function(event)
    print("fired", "selfpause", event.count, now())
    if event.count == 2 then
        print("selfpause paused, left", timer.pause(event.source))
    end
end, 4, "self")

local actions = {
    [3] = function()
        print("pause group", timer.pause("group"))
        print("pause gone", timer.pause(gone))
        print("pause finished", timer.pause(finished))
        print("resume finished", timer.resume(finished))
    end,
    [6] = function()
        print("pause single, left", timer.pause(single))
        print("pause single again", timer.pause(single))
        print("resume b1, left", timer.resume(b1))
        print("cancel paused tag", timer.cancel("gone"))
    end,
    [9] = function()
        print("resume never paused", timer.resume(b1))
        print("resume single, left", timer.resume(single))
    end,
    [12] = function()
        print("resume self", timer.resume("self"))
    end,
    [15] = function()
        print("resumeAll")
        timer.resumeAll()
    end,
    [19] = function()
        print("pauseAll")
        timer.pauseAll()
    end,
    [21] = function()
        print("resume b2 by tag after pauseAll")
        timer.resume("group")
    end,
}
Runtime:addEventListener("enterFrame", function(event)
    local action = actions[event.frame]
    if action then
        print("-- frame", event.frame, now())
        action()
    end
end)
