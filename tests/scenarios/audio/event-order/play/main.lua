-- Event sounds of one length started together end in the same frame: their
-- completions come in the order they started, run after run. Loaded in an
-- order that differs from the order they play, so neither the load order nor
-- where the sounds sit in memory can stand in for it.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local function wav(name, hz)
    local samples = {}
    for i = 0, 4409 do
        samples[#samples + 1] = u16(math.floor(3000 * math.sin(2 * math.pi * hz * i / 44100)) % 65536)
    end
    local data = table.concat(samples)
    local f = assert(io.open(system.pathForFile(name, system.DocumentsDirectory), "wb"))
    f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(44100),
            u32(88200), u16(2), u16(16), "data", u32(#data), data)
    f:close()
end
local docs = system.DocumentsDirectory
local sounds = {}
for i = 1, 8 do
    wav("s" .. i .. ".wav", 200 + 50 * i)
end
for _, i in ipairs({5, 2, 8, 1, 7, 3, 6, 4}) do
    sounds[i] = media.newEventSound("s" .. i .. ".wav", docs)
end
local order = {}
local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 2 then
        for _, i in ipairs({3, 1, 4, 8, 2, 6, 5, 7}) do
            media.playEventSound(sounds[i], function() order[#order + 1] = i end)
        end
    elseif frame == 30 then
        print("completed", table.concat(order, " "))
    end
end)
