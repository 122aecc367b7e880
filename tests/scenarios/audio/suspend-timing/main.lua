-- A suspension from frame 5 to frame 15 holds the sounds that were playing:
-- a 250 ms sound started in frame 1 would end in frame 16; it ends ten
-- frames later, in frame 26. Run for 25 frames here, 26 in suspend-ends.
-- The game's own clock stands still while it is suspended, so in its own
-- frames the sound still ends after 15. A sound the game paused stays
-- paused.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local data = string.rep(u16(3000) .. u16(65536 - 3000), 44100 * 250 / 2000)
local f = assert(io.open(system.pathForFile("beep.wav", system.DocumentsDirectory), "wb"))
f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(44100),
        u32(88200), u16(2), u16(16), "data", u32(#data), data)
f:close()
local beep = audio.loadSound("beep.wav", system.DocumentsDirectory)

local frames = 0 -- the game's frames: none while suspended
audio.play(beep, { channel = 1, onComplete = function(e)
    print("ended after", frames, "game frames", e.completed)
end })
audio.play(beep, { channel = 2, onComplete = function(e) print("never", e.completed) end })
audio.pause(2)

Runtime:addEventListener("system", function(e)
    print(e.type, audio.isChannelPlaying(1), audio.isChannelPaused(2))
end)
Runtime:addEventListener("enterFrame", function() frames = frames + 1 end)
