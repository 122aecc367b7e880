-- A clip's sound in the mix at 30 frames a second: a native video played,
-- paused, muted and moved, then media.playVideo over a game sound. clip.mkv
-- holds a 440 Hz tone for its whole length (2.008 s).
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local samples = {}
for i = 0, 44099 do
    local v = math.floor(16000 * math.sin(2 * math.pi * 300 * i / 44100) + 0.5)
    samples[#samples + 1] = u16(v % 65536)
end
local data = table.concat(samples)
local f = assert(io.open(system.pathForFile("game.wav", system.DocumentsDirectory), "wb"))
f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(44100),
        u32(88200), u16(2), u16(16), "data", u32(#data), data)
f:close()
local game = audio.loadSound("game.wav", system.DocumentsDirectory)

local frame = 0
local v = native.newVideo(80, 60, 64, 32)
v:addEventListener("video", function(e) print("frame", frame, "video", e.phase) end)
v:load("clip.mkv")
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 5 then
        v:play()
    elseif frame == 20 then
        v:pause()
    elseif frame == 25 then
        v:play()
    elseif frame == 30 then
        v.isMuted = true
    elseif frame == 35 then
        v.isMuted = false
    elseif frame == 40 then
        print("frame", frame, "currentTime", string.format("%.3f", v.currentTime))
        v:seek(1.5)
    elseif frame == 60 then
        audio.play(game, { channel = 1, loops = -1 })
    elseif frame == 70 then
        media.playVideo("clip.mkv", false, function(e)
            print("frame", frame, e.name, "channel 1 paused", audio.isChannelPaused(1),
                  "channel 2 paused", audio.isChannelPaused(2))
            audio.stop(2)
        end)
        print("frame", frame, "playVideo: channel 1 paused", audio.isChannelPaused(1))
    elseif frame == 80 then
        -- Started while the clip plays: it waits for the end.
        print("frame", frame, "audio.play on channel 2", audio.play(game, { channel = 2 }),
              "paused", audio.isChannelPaused(2))
    elseif frame == 140 then
        print("frame", frame, "channel 1 playing", audio.isChannelPlaying(1))
    end
end)
