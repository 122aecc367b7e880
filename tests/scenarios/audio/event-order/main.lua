-- Six runs of play/: the same completion order and the same mix, byte for
-- byte.
local function read(name)
    local f = assert(io.open(name, "rb"))
    local s = f:read("*a")
    f:close()
    return s
end
local firstMix, firstOrder = read("mix-1.wav"), read("play-1.txt"):match("completed\t([^\n]*)")
print("order", firstOrder)
print("a mix with sound", #firstMix > 44 + 4 * 735 * 30, firstMix:find("[^%z]", 45) ~= nil)
local same, sameOrder = 0, 0
for run = 2, 6 do
    if read("mix-" .. run .. ".wav") == firstMix then same = same + 1 end
    if read("play-" .. run .. ".txt"):match("completed\t([^\n]*)") == firstOrder then
        sameOrder = sameOrder + 1
    end
end
print("runs with the same order", sameOrder, "the same bytes", same)
