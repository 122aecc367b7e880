-- Suspending the application pauses what plays; resuming plays it again.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local data = string.rep("\0\0", 40000) -- five seconds at 8 kHz
local f = assert(io.open(system.pathForFile("quiet.wav", system.DocumentsDirectory), "wb"))
f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(8000),
        u32(16000), u16(2), u16(16), "data", u32(#data), data)
f:close()

local quiet = audio.loadSound("quiet.wav", system.DocumentsDirectory)
audio.play(quiet, { channel = 1, onComplete = function(e) print("ended", e.completed) end })
audio.play(quiet, { channel = 2 })
audio.pause(2) -- paused by the game: stays paused after the resumption

Runtime:addEventListener("system", function(e)
    print(e.type, audio.isChannelPlaying(1), audio.isChannelPaused(2))
end)
local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 6 then
        print("after resume", audio.isChannelPlaying(1), audio.isChannelPaused(2))
        audio.stop(1)
    end
end)
