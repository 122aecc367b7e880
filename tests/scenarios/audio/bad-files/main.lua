-- Files that are not sounds: every loader warns and gives nil, and nothing
-- plays; the game runs on. A header claiming billions of frames loads the
-- few that are there.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local wavHeader = "RIFF" .. u32(36 + 8) .. "WAVE" .. "fmt " .. u32(16) .. u16(1) .. u16(1) ..
                  u32(8000) .. u32(16000) .. u16(2) .. u16(16)
math.randomseed(7)
local noise = {}
for i = 1, 4000 do noise[i] = string.char(math.random(0, 255)) end
local cases = {
    { "empty.wav", "" },
    { "truncated.wav", wavHeader:sub(1, 30) },
    { "random.ogg", table.concat(noise) },
    { "random.mp3", "ID3" .. table.concat(noise) },
    { "billions.wav", wavHeader .. "data" .. u32(4294967040) .. string.rep("\0", 64) },
    { "song.m4a", u32(0x18000000) .. "ftypM4A " .. u32(0) .. "M4A mp42isom" .. table.concat(noise) },
}
for _, case in ipairs(cases) do
    local name, bytes = case[1], case[2]
    local f = assert(io.open(system.pathForFile(name, system.DocumentsDirectory), "wb"))
    f:write(bytes)
    f:close()
    local sound = audio.loadSound(name, system.DocumentsDirectory)
    local stream = audio.loadStream(name, system.DocumentsDirectory)
    local event = media.newEventSound(name, system.DocumentsDirectory)
    media.playSound(name, system.DocumentsDirectory, function() print("never", name) end)
    -- A header claiming more than the file holds plays what is there.
    print(name, sound and audio.getDuration(sound) .. " ms" or "nil",
          stream and audio.getDuration(stream) .. " ms" or "nil", type(event))
end
print("nothing plays", audio.usedChannels)
