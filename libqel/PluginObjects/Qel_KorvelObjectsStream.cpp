#include "Qel_KorvelObjectsStream.hpp"
#include "Qel_Lua.hpp"

#include "KorvelLua.h"

#include <lua.hpp>

#include <algorithm>
#include <cstddef>
#include <unordered_set>
#include <vector>

namespace Qel
{

namespace KorvelObjectsStream
{

const char kMetatableName[] = "KorvelObjectsStream";

namespace
{

// Per id: the record's size and its payload's length (the record minus its head).
struct RecordSize
{
    std::size_t size;
    std::size_t payload;
};

template <typename Record> constexpr RecordSize SizeOf()
{
    return RecordSize{sizeof(Record), sizeof(Record) - sizeof(KorvelObjectMethodRecord)};
}

constexpr RecordSize kVoid = SizeOf<KorvelObjectVoidHooks>();
constexpr RecordSize kBool = SizeOf<KorvelObjectBoolHooks>();
constexpr RecordSize kLookup = SizeOf<KorvelObjectLookupHooks>();
constexpr RecordSize kMessage = SizeOf<KorvelObjectMessageHook>();
constexpr RecordSize kCallback = SizeOf<KorvelObjectCallback>();

// Index id - 1.
constexpr RecordSize kSizes[kMaxMethod] = {
    kVoid,     // 1 draw
    kBool,     // 2 can cull
    kBool,     // 3 can hit test
    kMessage,  // 4 message
    kLookup,   // 5 set value
    kLookup,   // 6 get value
    kCallback, // 7 finalize
    kVoid,     // 8 did insert
    kVoid,     // 9 did move offscreen
    kVoid,     // 10 did update transform
    kVoid,     // 11 get self bounds
    kVoid,     // 12 get self bounds for anchor
    kBool,     // 13 hit test
    kCallback, // 14 create
    kVoid,     // 15 prepare
    kVoid,     // 16 did remove
    kVoid,     // 17 rotate
    kVoid,     // 18 scale
    kVoid,     // 19 translate
    kBool,     // 20 update transform
    kVoid,     // 21 will move onscreen
    kVoid,     // 22 did insert child
    kVoid,     // 23 did remove child
};

static_assert(kVoid.payload <= kSlotSize && kBool.payload <= kSlotSize &&
                  kLookup.payload <= kSlotSize && kMessage.payload <= kSlotSize &&
                  kCallback.payload <= kSlotSize,
              "every payload fits a slot");

// Records (skipped ones included) a list may hold.
constexpr std::size_t kMaxRecords = 1024;

} // namespace

bool PushFromList(lua_State* L, const KorvelObjectMethodRecord* list)
{
    if (!list)
    {
        KorvelLog("ERROR: NULL method list\n");
        return false;
    }
    // The list is the plugin's memory: a `next` that leads back to an
    // earlier record, or a list longer than any plugin needs, is refused
    // rather than walked until memory runs out.
    std::vector<const KorvelObjectMethodRecord*> records;
    std::unordered_set<const KorvelObjectMethodRecord*> visited;
    for (const KorvelObjectMethodRecord* r = list; r; r = r->next)
    {
        if (!visited.insert(r).second)
        {
            KorvelLog("ERROR: The method list loops back to a record it already holds\n");
            return false;
        }
        if (visited.size() > kMaxRecords)
        {
            KorvelLog("ERROR: The method list holds more than %u records\n", unsigned(kMaxRecords));
            return false;
        }
        if (r->method != 0)
        {
            records.push_back(r);
        }
    }
    if (records.empty())
    {
        KorvelLog("ERROR: No method conversions supplied\n");
        return false;
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const KorvelObjectMethodRecord* a, const KorvelObjectMethodRecord* b)
                     { return a->method < b->method; });
    if (records.back()->method > kMaxMethod)
    {
        KorvelLog("ERROR: Invalid methods supplied\n");
        return false;
    }
    for (std::size_t i = 1; i < records.size(); ++i)
    {
        if (records[i]->method == records[i - 1]->method)
        {
            KorvelLog("ERROR: Method `%u` was supplied more than once\n",
                      unsigned(records[i]->method));
            return false;
        }
    }

    const std::size_t n = records.size();
    auto* block = static_cast<std::uint8_t*>(lua_newuserdata(L, (kSlotSize + 1) * n + 1));
    std::memset(block, 0, (kSlotSize + 1) * n + 1);
    if (luaL_newmetatable(L, kMetatableName))
    {
        Lua::SealMetatable(L, -1);
    }
    lua_setmetatable(L, -2);
    block[0] = std::uint8_t(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const unsigned id = records[i]->method;
        const RecordSize& size = kSizes[id - 1];
        block[1 + i] = std::uint8_t(id);
        std::memcpy(block + 1 + n + kSlotSize * i,
                    reinterpret_cast<const char*>(records[i]) + size.size - size.payload,
                    size.payload);
    }
    return true;
}

bool PushFromSource(lua_State* L, const KorvelObjectsStreamSource* source)
{
    if (!source)
    {
        return false;
    }
    if (!source->useReference)
    {
        return PushFromList(L, source->list);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, source->reference);
    if (!lua_getmetatable(L, -1))
    {
        KorvelLog("ERROR: Invalid method stream\n");
        lua_pop(L, 1);
        return false;
    }
    luaL_getmetatable(L, kMetatableName);
    const bool isStream = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return isStream;
}

} // namespace KorvelObjectsStream

} // namespace Qel

using namespace Qel;

KORVEL_EXPORT int KorvelObjectsBuildMethodStream(lua_State* L, const KorvelObjectMethodRecord* list)
{
    if (!L || !KorvelObjectsStream::PushFromList(L, list))
    {
        return -1;
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}
