-- Measures the mix play/ wrote through --audio-out (44.1 kHz, 30 frames a
-- second: 1470 samples a frame interval) and shows, interval by interval,
-- whose sound is heard: "V" the clip's tone, "G" the game's, "-" silence.
-- The sound after frame f is interval f - 1: the clip plays from frame 5
-- (interval 4), pauses at 20, plays at 25, is muted from 30 to 35, moves to
-- 1.5 s at 40 (0.508 s left: 15 intervals and a bit); the game's sound from
-- 60 is held while media.playVideo plays from 70, and goes on after.
local f = assert(io.open("play.txt", "rb"))
for line in f:lines() do
    if not line:find("Platform: ") then print("play:", line) end
end
f:close()
f = assert(io.open("mix.wav", "rb"))
local bytes = f:read("*a")
f:close()
local function u16(at) local a, b = bytes:byte(at, at + 1) return a + b * 256 end
local function u32(at) return u16(at) + u16(at + 2) * 65536 end
local at = 13
local dataAt, dataSize
while at + 8 <= #bytes do
    local id, size = bytes:sub(at, at + 3), u32(at + 4)
    if id == "data" then dataAt, dataSize = at + 8, size break end
    at = at + 8 + size + size % 2
end
local interval = 1470
local count = math.floor(dataSize / 4 / interval)
local function rms(k)
    local sum = 0
    for i = 0, interval - 1 do
        local v = u16(dataAt + (k * interval + i) * 4)
        if v >= 32768 then v = v - 65536 end
        sum = sum + v * v
    end
    return math.sqrt(sum / interval)
end
-- The clip's tone has an RMS of about 2040, the game's about 6700; "~" is
-- an interval a change falls inside (the mixer ramps gains over a few
-- milliseconds).
local function class(r)
    if r == 0 then return "-" end
    if r > 1700 and r < 2600 then return "V" end
    if r > 5000 and r < 9000 then return "G" end
    if r < 1700 then return "~" end
    return string.format("?%.0f", r)
end
local runs, first, last = {}, 0, class(rms(0))
for k = 1, count do
    local c = k < count and class(rms(k)) or nil
    if c ~= last then
        runs[#runs + 1] = string.format("%d-%d %s", first, k - 1, last)
        first, last = k, c
    end
end
print("intervals", count)
for _, r in ipairs(runs) do print(r) end
