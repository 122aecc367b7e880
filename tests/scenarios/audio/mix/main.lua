-- Measures the mix play/ wrote through --audio-out: RMS per frame interval
-- (735 samples at 44.1 kHz and 60 frames a second).
local f = assert(io.open("mix.wav", "rb"))
local bytes = f:read("*a")
f:close()
local function u16(at) local a, b = bytes:byte(at, at + 1) return a + b * 256 end
local function u32(at) return u16(at) + u16(at + 2) * 65536 end
print("format", bytes:sub(1, 4), bytes:sub(9, 12), "channels", u16(23), "rate", u32(25),
      "bits", u16(35))
-- The data chunk.
local at = 13
local dataAt, dataSize
while at + 8 <= #bytes do
    local id, size = bytes:sub(at, at + 3), u32(at + 4)
    if id == "data" then dataAt, dataSize = at + 8, size break end
    at = at + 8 + size + size % 2
end
local frames = dataSize / 4
local interval = 735
print("whole frame intervals", frames % interval == 0, frames / interval >= 60)

-- RMS of the left channel over frame interval k (0-based).
local function rms(k)
    local sum = 0
    for i = 0, interval - 1 do
        local p = dataAt + (k * interval + i) * 4
        local v = u16(p)
        if v >= 32768 then v = v - 65536 end
        sum = sum + v * v
    end
    return math.sqrt(sum / interval)
end
local function mean(a, b)
    local s = 0
    for k = a, b do s = s + rms(k) end
    return s / (b - a + 1)
end
local full = mean(3, 8)
local half = mean(13, 18)
local silent = mean(22, 28)
local both = mean(33, 38)
print("the tone sounds", full > 1000)
print("half of full", string.format("%.2f", half / full), math.abs(half / full - 0.5) < 0.025)
print("silent at volume 0", silent == 0)
print("channel 2 at 0.5 adds half", string.format("%.2f", both / full),
      math.abs(both / full - 1.5) < 0.075)
-- The fade-out starts in frame 40 (interval 39) and lasts 200 ms, 12 frames.
local firstSilent
for k = 39, frames / interval - 1 do
    if rms(k) == 0 then firstSilent = k break end
end
print("fading", rms(45) > 0 and rms(45) < full, "silent 200 ms after it began",
      firstSilent == 39 + 12)
