/*
 * Finds or creates the registry table for a given static address and keeps userdata in it by
 * native address. PushRecorded looks for an existing userdata; after a miss, NewBox leaves a fresh
 * one on top of the stack, which is where Record expects it.
 */
#include "Qel_WeakProxyTable.hpp"
#include "Qel_Lua.hpp"

#include "Qel_Lua.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{

void PushTable(lua_State* L, const char* table)
{
    lua_pushlightuserdata(L, const_cast<char*>(table));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
    {
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(table));
    // Copies the table as the value, so that one reference stays on the stack after lua_rawset.
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace

bool WeakProxyTable::PushRecorded(lua_State* L, const char* table, const void* key, const void* box)
{
    PushTable(L, table);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, -2);
    // lua_touserdata returns NULL for a missing entry, so without the first test a null box would
    // match it.
    if (box && lua_touserdata(L, -1) == box)
    {
        lua_remove(L, -2);
        return true;
    }
    lua_pop(L, 2);
    return false;
}

void* WeakProxyTable::NewBox(lua_State* L, std::size_t size, const char* metatableName,
                             const luaL_Reg* methods)
{
    void* box = lua_newuserdata(L, size);
    // True only when the name is new to this registry; the metatable is pushed either way.
    if (luaL_newmetatable(L, metatableName))
    {
        Qel::Lua::Register(L, nullptr, methods);
        Lua::SealMetatable(L, -1);
    }
    lua_setmetatable(L, -2);
    return box;
}

void WeakProxyTable::Record(lua_State* L, const char* table, const void* key)
{
    PushTable(L, table);
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

} // namespace Qel
