-- Cost of one property write from Lua, `o.x = v`, on a display object:
-- nanoseconds per write (processor time, median of five rounds of a million
-- writes, less the same loop without the write) and, with the allocation
-- counter preloaded, heap allocations per write. Run it through
-- bench/property-write/run.sh.
local writes = 1000000
local o = display.newRect(0, 0, 10, 10)
local plain = {}

local function round(target)
    local start = os.clock()
    for i = 1, writes do
        target.x = i
    end
    return os.clock() - start
end

local times = {}
for r = 1, 5 do
    times[r] = (round(o) - round(plain)) * 1e9 / writes
end
table.sort(times)

local allocations = "n/a"
local hasCounter, counter = pcall(require, "benchalloc")
if hasCounter then
    counter.start()
    round(o)
    local ours = counter.stop()
    allocations = string.format("%.4f", ours / writes)
end
print(string.format("property-write ns_per_write=%.1f allocs_per_write=%s lastChange=%s",
    times[3], allocations, o._lastChange))
