-- Native video objects on the fixed clock with clip.mkv (64x32, 1 s red
-- then 1 s blue, 2.008 s long): keys before loading, "ready" after each
-- load, "ended" at the clip's length, play() inside "ended" starting again
-- from 0, a damaged clip "failed", and the pictures by fill mode.
display.newRect(80, 120, 160, 240):setFillColor(0, 0.6, 0)

local function fmt(x)
    if x ~= x then
        return "nan"
    end
    return string.format("%.3f", x)
end
local function now()
    return string.format("%.3f", system.getTimer() / 1000)
end

local v = native.newVideo(80, 60, 160, 120)
print("before load: totalTime", fmt(v.totalTime), "currentTime", fmt(v.currentTime), "isPaused",
      v.isPaused)
for _, mode in ipairs({ "whatever", "zoomEven", 3, "zoomStretch", "letterbox" }) do
    v.fillMode = mode
    print("fillMode", mode, "reads", v.fillMode)
end
v.isMuted = 1
v.isToggleEnabled = "yes"
print("isMuted", v.isMuted, "isToggleEnabled", v.isToggleEnabled)
v.isPaused = false
v.load = 1
print("written isPaused", v.isPaused, "load", type(v.load))
v:play()
v:seek(1)
print("play and seek with nothing loaded: isPaused", v.isPaused)

local ends, readies = 0, 0
v:addEventListener("video", function(e)
    print(now(), e.name, e.phase, "currentTime", fmt(v.currentTime), "totalTime", fmt(v.totalTime),
          "isPaused", v.isPaused, e.target == v)
    if e.phase == "ready" then
        readies = readies + 1
        if readies == 1 then
            v:play()
            print("playing: isPaused", v.isPaused)
        end
    elseif e.phase == "ended" then
        ends = ends + 1
        if ends == 1 then
            v:play() -- from the start again
            print("played inside ended: currentTime", fmt(v.currentTime), "isPaused", v.isPaused)
        elseif ends == 2 then
            timer.performWithDelay(100, function()
                v:play() -- later: nothing plays until a seek
                print(now(), "play at the end: isPaused", v.isPaused, "currentTime", fmt(v.currentTime))
                v:seek()
                print(now(), "seek(): currentTime", fmt(v.currentTime))
                v:load("clip.mkv") -- a second load: "ready" again
            end)
        end
    end
end)
v:load("clip.mkv")
print("just loaded: totalTime", fmt(v.totalTime))

-- Loaded, never played: the first picture, filling its square.
local still = native.newVideo(80, 180, 80, 80)
still.fillMode = "zoomEven"
still:addEventListener("video", function(e)
    print(now(), "still", e.phase, "isPaused", still.isPaused)
end)
still:load("clip.mkv")

local broken = native.newVideo(140, 200, 20, 20)
broken:addEventListener("video", function(e)
    print(now(), "broken", e.phase, "totalTime", fmt(broken.totalTime))
end)
broken:load("corrupt.mkv")

local missing = native.newVideo(140, 230, 10, 10)
missing:addEventListener("video", function(e)
    print(now(), "missing", e.phase)
    missing:removeSelf()
end)
missing:load("no-such.mkv", system.DocumentsDirectory)
