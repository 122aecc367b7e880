// Property-name look-ups: the static perfect hash every property table uses,
// beside the obvious alternatives, over a display-object sized key list.
#include "Qel_StringHash.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// Times one look-up per iteration against StringHash, a std::unordered_map and a linear strcmp
// scan, then the building of the hash itself. All three look-ups cycle through the same 40
// queries, 35 taken from this list and 5 absent from it, so their times can be compared directly.
// A name's position here is the value the map and the scan produce, with -1 for a miss. Four keys
// end in '#', which the queries and the map leave off.
const char* const kKeys[] = {"alpha",
                             "height",
                             "isVisible",
                             "isHitTestable",
                             "parent",
                             "rotation",
                             "contentBounds",
                             "contentHeight",
                             "contentWidth",
                             "width",
                             "x",
                             "xScale",
                             "y",
                             "yScale",
                             "maskX",
                             "maskY",
                             "maskScaleX",
                             "maskScaleY",
                             "maskRotation",
                             "isHitTestMasked",
                             "_properties",
                             "anchorX",
                             "anchorY",
                             "blendMode",
                             "xOrigin#",
                             "yOrigin#",
                             "xReference#",
                             "yReference#",
                             "stageBounds",
                             "stageWidth",
                             "stageHeight",
                             "name",
                             "_lastChange",
                             "_defined",
                             "anchorChildren"};
// 35 for this list; taken from the array so that the loops and the table's arguments follow its
// length.
constexpr int kCount = sizeof(kKeys) / sizeof(kKeys[0]);

// What scripts ask for: mostly hits, some misses (custom fields on a proxy).
std::vector<std::string> Queries()
{
    std::vector<std::string> q;
    for (const char* k : kKeys)
    {
        std::string key = k;
        // Scripts ask for the bare name, so "xOrigin#" is queried as "xOrigin". back() needs a
        // non-empty string, so the list must hold no empty key.
        if (key.back() == '#')
        {
            key.pop_back();
        }
        q.push_back(key);
    }
    // These five must stay out of kKeys, or the share of misses drops below one in eight.
    for (const char* miss : {"myScore", "vx", "isEnemy", "onTouch", "speed"})
    {
        q.push_back(miss);
    }
    return q;
}

// Built on the first call and then shared by the hash and linear benchmarks.
const Qel::StringHash& Table()
{
    static const Qel::StringHash sTable(nullptr, kKeys, kCount, kCount, 0, 1, __FILE__, __LINE__);
    return sTable;
}

void StringHashLookup(benchmark::State& state)
{
    std::vector<std::string> queries = Queries();
    // Taken before the loop, so neither building the table nor the static's initialization check
    // is timed here.
    const Qel::StringHash& table = Table();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(table.Lookup(queries[i].c_str()));
        // Wraps from 39 to 0 with a compare, which avoids a division in the timed loop.
        i = i + 1 == queries.size() ? 0 : i + 1;
    }
}
BENCHMARK(StringHashLookup);

void UnorderedMapLookup(benchmark::State& state)
{
    std::vector<std::string> queries = Queries();
    std::unordered_map<std::string, int> map;
    for (int k = 0; k < kCount; ++k)
    {
        std::string key = kKeys[k];
        if (key.back() == '#')
        {
            key.pop_back();
        }
        // Maps the stripped name to its list position, for example "xOrigin" to 24.
        map[key] = k;
    }
    size_t i = 0;
    for (auto _ : state)
    {
        // A Lua key arrives as a C string: the map needs a std::string.
        auto it = map.find(std::string(queries[i].c_str()));
        // The end() test comes first because a miss has no element to read.
        benchmark::DoNotOptimize(it == map.end() ? -1 : it->second);
        i = i + 1 == queries.size() ? 0 : i + 1;
    }
}
BENCHMARK(UnorderedMapLookup);

// The cost depends on where the key sits: "alpha" can match at the first entry, "anchorChildren"
// only at the 35th, and a miss walks the whole list.
void LinearSearchLookup(benchmark::State& state)
{
    std::vector<std::string> queries = Queries();
    size_t i = 0;
    for (auto _ : state)
    {
        const char* key = queries[i].c_str();
        int found = -1;
        for (int k = 0; k < kCount; ++k)
        {
            // strcmp needs a real string, so an entry with a null trimmed key is passed over as no
            // match.
            if (Table().GetTrimmedKey(k) && std::strcmp(Table().GetTrimmedKey(k), key) == 0)
            {
                found = k;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
        i = i + 1 == queries.size() ? 0 : i + 1;
    }
}
BENCHMARK(LinearSearchLookup);

// Uses the same arguments as Table(). The table is local to the loop body, so its destruction is
// timed along with its construction.
void StringHashBuild(benchmark::State& state)
{
    for (auto _ : state)
    {
        Qel::StringHash table(nullptr, kKeys, kCount, kCount, 0, 1, __FILE__, __LINE__);
        benchmark::DoNotOptimize(table.GetSlotCount());
    }
}
BENCHMARK(StringHashBuild);

} // namespace
