-- A 440 Hz tone under volume changes, frame by frame at 60 frames a second;
-- the mix goes to --audio-out for the scenario to measure.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local samples = {}
for i = 0, 44099 do
    local v = math.floor(10000 * math.sin(2 * math.pi * 440 * i / 44100) + 0.5)
    samples[#samples + 1] = u16(v % 65536)
end
local data = table.concat(samples)
local f = assert(io.open(system.pathForFile("tone.wav", system.DocumentsDirectory), "wb"))
f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(44100),
        u32(88200), u16(2), u16(16), "data", u32(#data), data)
f:close()
local tone = audio.loadSound("tone.wav", system.DocumentsDirectory)

local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 1 then
        audio.play(tone, { channel = 1, loops = -1 })        -- frames 1-9: full
    elseif frame == 10 then
        audio.setVolume(0.5)                                 -- 10-19: half
    elseif frame == 20 then
        audio.setVolume(0)                                   -- 20-29: silent
    elseif frame == 30 then
        audio.setVolume(1)
        audio.stop()
        audio.play(tone, { channel = 1, loops = -1 })        -- 30-39: 1 + 0.5
        audio.play(tone, { channel = 2, loops = -1 })
        audio.setVolume(0.5, { channel = 2 })
    elseif frame == 40 then
        audio.stop(2)
        audio.fadeOut({ channel = 1, time = 200 })           -- 40-: fading out
    end
end)
