/*
 * Connects a byte source to Lua: Push wraps it in a userdata captured by a reader closure, each
 * call of which returns the next chunk as a string. The closure's upvalue keeps the userdata
 * alive, so Finalize cannot delete the source while the reader is reachable.
 */
#include "Qel_PlatformData.hpp"

#include "KorvelLua.h"

#include <lua.hpp>

namespace Qel
{

namespace
{

int Finalize(lua_State* L)
{
    // Clear the box first so nothing can reach the deleted object.
    void** box = static_cast<void**>(lua_touserdata(L, 1));
    if (box && *box)
    {
        PlatformData* data = static_cast<PlatformData*>(*box);
        *box = nullptr;
        delete data;
    }
    return 0;
}

int ReadChunk(lua_State* L)
{
    void** box = static_cast<void**>(lua_touserdata(L, lua_upvalueindex(1)));
    PlatformData* data = box ? static_cast<PlatformData*>(*box) : nullptr;
    if (!data)
    {
        return 0;
    }
    size_t length = 0;
    const unsigned char* bytes = data->Read(PlatformData::kChunkSize, length);
    if (!bytes || length == 0)
    {
        // No results tells the script that the data has ended.
        return 0;
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes), length);
    return 1;
}

} // namespace

void PlatformData::Initialize(lua_State* L)
{
    KorvelLuaInitializeGCMetatable(L, TypeName(), &Finalize);
}

int PlatformData::Push(PlatformData* data, lua_State* L)
{
    KorvelLuaPushUserdata(L, data, TypeName());
    lua_pushcclosure(L, &ReadChunk, 1);
    return 1;
}

} // namespace Qel
