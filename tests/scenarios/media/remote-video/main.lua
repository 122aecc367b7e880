-- media.RemoteSource: a clip over HTTP from 127.0.0.1 plays as the file
-- does; a remote source never reads local files; a missing remote clip ends
-- the full-screen player on a later frame.
local base = "http://127.0.0.1:" .. io.open("port"):read("*a")

local function fmt(x)
    return x ~= x and "nan" or string.format("%.3f", x)
end

local remote = native.newVideo(80, 60, 160, 120)
remote:addEventListener("video", function(e)
    print("remote", e.phase, "totalTime", fmt(remote.totalTime))
    if e.phase == "ready" then
        remote:play()
    end
end)
remote:load(base .. "/clip.mkv", media.RemoteSource)

local refused = native.newVideo(80, 180, 40, 40)
refused:addEventListener("video", function(e)
    print("file URL as a remote source", e.phase)
end)
refused:load("file://" .. system.pathForFile("main.lua"), media.RemoteSource)

media.playVideo(base .. "/no-such.mkv", media.RemoteSource, false, function(e)
    print("missing remote clip", e.name)
end)
