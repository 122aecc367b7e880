-- The media library's sounds: event sounds (also collected while they play
-- or just after they end), the one-sound player, and their refusals.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local function writeWav(name, ms)
    local samples = {}
    for i = 1, 44100 * ms / 1000 do
        samples[i] = u16((i % 100 < 50) and 8000 or (65536 - 8000))
    end
    local data = table.concat(samples)
    local f = assert(io.open(system.pathForFile(name, system.DocumentsDirectory), "wb"))
    f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(44100),
            u32(88200), u16(2), u16(16), "data", u32(#data), data)
    f:close()
end
writeWav("beep.wav", 100)
writeWav("tone.wav", 3000)
local docs = system.DocumentsDirectory

print("missing", media.newEventSound("nope.wav"))
print("not a name", media.newEventSound({}))
print("played missing", media.playEventSound("nope.wav", function() print("never") end))

local frame = 0
local heard = {}
local later = {}
local function listener(name)
    return function(e)
        heard[name] = (heard[name] or 0) + 1
        if e.name ~= "completion" then print("unexpected", e.name) end
        -- The others ended in the same frame: their completions wait to be
        -- delivered while their sounds are collected here.
        for k in pairs(later) do later[k] = nil end
        collectgarbage()
    end
end

local kept = media.newEventSound("beep.wav", docs)
print("event sound", type(kept), media.playEventSound(kept, listener("kept")) == kept)
-- Played and dropped at once: collected while it plays.
media.playEventSound("beep.wav", docs, listener("dropped"))
collectgarbage()
-- Collected by the first listener that hears of its sound's end.
for i = 1, 10 do
    later[i] = media.playEventSound("beep.wav", docs, listener("later" .. i))
end

media.playSound("tone.wav", docs, true)
media.setSoundVolume(1.5)
local high = media.getSoundVolume()
media.setSoundVolume(-1)
print("volume", high, media.getSoundVolume())
media.setSoundVolume(0.5)

Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 10 then
        media.stopSound() -- a looping sound stopped: no event
        media.playSound("beep.wav", docs, { completion = function(self, e)
            print("player", e.name, self.tag, "frame", frame)
        end, tag = "table listener" })
    elseif frame == 30 then
        media.playSound("nope.wav", function() print("never") end)
        media.playSound("tone.wav", docs, function() print("never: stopped") end)
        media.pauseSound()
    elseif frame == 31 then
        media.playSound() -- goes on from the pause
        media.stopSound()
    elseif frame == 50 then
        local n = 0
        for _, count in pairs(heard) do n = n + count end
        local once = 0
        for i = 1, 10 do once = once + (heard["later" .. i] == 1 and 1 or 0) end
        print("completions", n, "kept", heard.kept, "dropped", heard.dropped, "later once", once)
        native.requestExit()
    end
end)
