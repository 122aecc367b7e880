-- Sounds started on set frames; the scenario measures where they fall in the
-- mix written through --audio-out. Nothing sounds before frame 30: the first
-- audio call is made there, so the file's time 0 must still be frame 1.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local function wav(name, count, sample)
    local samples = {}
    for i = 0, count - 1 do samples[#samples + 1] = u16(sample(i) % 65536) end
    local data = table.concat(samples)
    local path = system.pathForFile(name, system.DocumentsDirectory)
    local f = assert(io.open(path, "wb"))
    f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(44100),
            u32(88200), u16(2), u16(16), "data", u32(#data), data)
    f:close()
end
-- 110 ms of 441 Hz (4851 samples), its first and last samples at full
-- swing; a steady level for the fade.
wav("tone.wav", 4851, function(i) return math.floor(10000 * math.cos(2 * math.pi * 441 * i / 44100) + 0.5) end)
wav("level.wav", 4410, function() return 10000 end)

local tone, level
local frame = 0
local function log(what) print(what, frame, string.format("%.1f", system.getTimer())) end
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 30 then
        tone = audio.loadSound("tone.wav", system.DocumentsDirectory)
        level = audio.loadSound("level.wav", system.DocumentsDirectory)
        log("start")
        audio.play(tone, { channel = 1 })
    elseif frame == 60 then
        log("loops")
        audio.play(tone, { channel = 2, loops = 2, onComplete = function() log("loops done") end })
    elseif frame == 90 then
        log("duration")
        audio.play(tone, { channel = 3, loops = -1, duration = 110 })
    elseif frame == 120 then
        log("fade")
        audio.play(level, { channel = 4, loops = -1, fadein = 200 })
    elseif frame == 150 then
        audio.stop(4)
    end
end)
