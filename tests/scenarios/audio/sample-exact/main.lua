-- Measures play/'s mix sample by sample (44.1 kHz, 735 samples a frame):
-- where each sound starts, that loops follow each other without a gap, that
-- a duration ends on its sample and that a fade-in rises from its first.
local f = assert(io.open("mix.wav", "rb"))
local bytes = f:read("*a")
f:close()
local function u16(at) local a, b = bytes:byte(at, at + 1) return a + b * 256 end
local function u32(at) return u16(at) + u16(at + 2) * 65536 end
local rate = u32(25)
local at, dataAt, dataSize = 13
while at + 8 <= #bytes do
    local id, size = bytes:sub(at, at + 3), u32(at + 4)
    if id == "data" then dataAt, dataSize = at + 8, size break end
    at = at + 8 + size + size % 2
end
local frames = dataSize / 4
print("rate", rate, "whole run", frames == 170 * 735)
-- Left channel of sample i (0-based).
local function sample(i)
    local v = u16(dataAt + i * 4)
    return v >= 32768 and v - 65536 or v
end
local function firstSound(from)
    for i = from, frames - 1 do if sample(i) ~= 0 then return i end end
end
-- The last sounding sample before `to`, and the longest run of zeros in
-- [a, b].
local function lastSound(from, to)
    for i = to, from, -1 do if sample(i) ~= 0 then return i end end
end
local function longestZeros(a, b)
    local run, longest = 0, 0
    for i = a, b do
        if sample(i) == 0 then run = run + 1 if run > longest then longest = run end else run = 0 end
    end
    return longest
end

-- Frame k's sound starts at sample (k - 1) x 735: frame 1 is time 0.
local start = firstSound(0)
print("nothing before the first sound", start >= 29 * 735 - 1)
-- Frame 30 reads 483.3 ms on the game's clock; 0.5 s is one frame later.
print("tone starts at frame 30's first sample", start == 29 * 735,
      math.abs(start - math.floor(0.5 * rate + 0.5)) <= 735)
local stop = lastSound(start, start + 6000)
print("tone lasts 110 ms", stop - start + 1 == 4851)

local loops = firstSound(59 * 735)
print("loops start on their frame", loops == 59 * 735)
local loopsEnd = lastSound(loops, loops + 3 * 4851 + 2000)
print("loops = 2 sound 330 ms", loopsEnd - loops + 1 == 3 * 4851)
print("no zero run over 1 ms", longestZeros(loops, loopsEnd) <= rate / 1000)

local timed = firstSound(89 * 735)
local timedEnd = lastSound(timed, timed + 3 * 4851)
print("duration = 110 stops on its sample", timed == 89 * 735, timedEnd - timed + 1 == 4851)

-- The fade: a steady level, so each sample is its gain.
local fade = firstSound(119 * 735)
print("fade starts on its frame", fade == 119 * 735)
local rising, last = true, 0
local span = math.floor(0.2 * rate)
for i = fade, fade + span - 1 do
    local v = sample(i)
    if v < last then rising = false end
    last = v
end
local full = sample(fade + span + 100)
print("fade rises from its first sample", sample(fade) > 0, rising)
print("full level after 200 ms", full > 0, math.abs(sample(fade + span) - full) <= 1,
      sample(fade + span / 2) < full * 0.6 and sample(fade + span / 2) > full * 0.4)

-- When play/ saw its sounds start and the loops complete: the completion
-- comes with the frame after the one whose sound holds the last sample.
for line in io.lines("play.txt") do
    local what = line:match("^korvel: (%a[%a ]*)\t")
    if what then print("play", (line:gsub("^korvel: ", ""))) end
end
