-- al.GetError reports the script's own OpenAL errors, also while the kit
-- plays sounds and streams and makes OpenAL calls of its own in between.
print("doppler before any audio call", al.Get(al.DOPPLER_FACTOR))
al.Source(0, al.GAIN, 0.5) -- no source 0: AL_INVALID_NAME
print("error", al.GetError(), al.GetError())

local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local data = string.rep(u16(3000) .. u16(65536 - 3000), 44100)
local f = assert(io.open(system.pathForFile("hum.wav", system.DocumentsDirectory), "wb"))
f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(44100),
        u32(88200), u16(2), u16(16), "data", u32(#data), data)
f:close()
local sound = audio.loadSound("hum.wav", system.DocumentsDirectory)
local stream = audio.loadStream("hum.wav", system.DocumentsDirectory, { bufferSize = 4096 })
audio.play(sound, { channel = 1, loops = -1 })
audio.play(stream, { channel = 2, loops = -1 })

audio.setVolume(0.3, { channel = 1 })
print("source gain is the channel volume",
      math.abs(al.GetSource(audio.getSourceFromChannel(1), al.GAIN) - 0.3) < 1e-6)

local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    al.Source(0, al.GAIN, 0.5)
    -- The kit's own calls between the error and the question.
    audio.play(sound, { channel = 3 })
    audio.stop(3)
    audio.seek(100, { channel = 2 })
    audio.setVolume(0.8, { channel = 1 })
    print("frame", frame, al.GetError(), al.GetError(), audio.isChannelPlaying(2))
    -- A refused kit call leaves no error for the script.
    audio.setVolume(-1, { channel = 1 })
    audio.play(sound, { channel = 1 })
    if al.GetError() ~= 0 then print("the kit's error reached the script") end
end)
