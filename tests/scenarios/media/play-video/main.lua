-- media.playVideo on the fixed clock: one "completion" when the clip ends,
-- when the player is closed ("video close" in input.txt) and, on a later
-- frame, for a clip that cannot be opened; a new clip replaces one still up
-- without a "completion" for it.
display.newRect(80, 120, 160, 240):setFillColor(0, 0.6, 0)
local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
end)
local function now()
    return string.format("frame %d, %.3f s", frame, system.getTimer() / 1000)
end

print("RemoteSource", type(media.RemoteSource))
Runtime:addEventListener("touch", function(e)
    print(now(), "the scene heard a touch", e.phase)
end)

local steps
local step = 0
local function nextStep()
    step = step + 1
    if steps[step] then
        steps[step]()
    end
end

local function listener(label)
    return function(e)
        print(now(), label, e.name, "fields", e.phase, e.completed)
        nextStep()
    end
end

steps = {
    function()
        -- Missing: the end comes on a later frame, never during the call.
        local during = true
        media.playVideo("no-such.mkv", system.DocumentsDirectory, false, function(e)
            print(now(), "missing file", e.name, "during the call", during)
            nextStep()
        end)
        during = false
    end,
    function()
        -- A resource that does not exist: the message, then the end.
        media.playVideo("no-such.mkv", false, listener("missing resource"))
    end,
    function()
        print(now(), "playing to the end")
        media.playVideo("clip.mkv", false, listener("clip ended"))
    end,
    function()
        -- Closed by the input script (frame 100) with the controls shown;
        -- a table listener.
        print(now(), "playing, to be closed")
        media.playVideo("clip.mkv", system.ResourceDirectory, true,
            { completion = function(self, e)
                print(now(), "closed", e.name)
                nextStep()
            end })
    end,
    function()
        -- Replaced while up: only the second clip's listener hears the end.
        media.playVideo("clip.mkv", false, listener("replaced (never heard)"))
        media.playVideo("corrupt.mkv", false, listener("damaged clip"))
    end,
    function()
        -- Closed by a touch on its Done button; the scene hears no touch.
        print(now(), "playing, to be closed by Done")
        media.playVideo("clip.mkv", true, listener("Done pressed"))
    end,
    function()
        print(now(), "done")
    end,
}
nextStep()
