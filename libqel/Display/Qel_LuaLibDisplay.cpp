#include "Qel_LuaLibDisplay.hpp"

#include "Qel_Display.hpp"

#include "KorvelLua.h"
#include "Qel_Profiling.hpp"

namespace Qel
{

namespace
{

Display& GetDisplay(lua_State* L)
{
    return *static_cast<Display*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Profiling: the listener machinery times every dispatch through these;
// with no marker open they cost a table lookup and a call.
int InitProfiling(lua_State* L)
{
    lua_setprofilecallback(L, &ProfilingState::OnLuaMarker, &GetDisplay(L).GetProfilingState());
    return 0;
}

int AllocateProfile(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        return 0;
    }
    const int index = GetDisplay(L).GetProfilingState().Create(lua_tostring(L, 1));
    if (index < 0)
    {
        return 0;
    }
    lua_pushinteger(L, index + 1);
    return 1;
}

int BeginProfile(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
    {
        return 0;
    }
    const int id = static_cast<int>(lua_tointeger(L, 1));
    Profiling* profile = GetDisplay(L).GetProfilingState().Begin(id);
    if (!profile)
    {
        return 0;
    }
    lua_profileentry(L, id);
    lua_pushlightuserdata(L, profile);
    return 1;
}

int AddProfileEntry(lua_State* L)
{
    if (!lua_islightuserdata(L, 1))
    {
        return 0;
    }
    Profiling* profile = static_cast<Profiling*>(lua_touserdata(L, 1));
    const int t = lua_type(L, 2);
    if (t != LUA_TFUNCTION && t != LUA_TTABLE)
    {
        KorvelLuaError(L, "Profile entry expected to be function or table listener, got %s",
                       lua_typename(L, t));
        return 0;
    }
    GetDisplay(L).GetProfilingState().AddEntry(
        profile, ProfilingEntry(lua_topointer(L, 2), t == LUA_TTABLE));
    return 0;
}

int EndProfile(lua_State* L)
{
    if (!lua_islightuserdata(L, 1))
    {
        return 0;
    }
    GetDisplay(L).GetProfilingState().End(static_cast<Profiling*>(lua_touserdata(L, 1)));
    lua_profileentry(L, 0);
    return 0;
}

int GetTimings(lua_State* L)
{
    if (lua_type(L, 2) == LUA_TSTRING)
    {
        Profiling* profile = GetDisplay(L).GetProfilingState().GetByName(lua_tostring(L, 2));
        if (profile)
        {
            return Profiling::GetTimings(profile, L);
        }
    }
    lua_pushinteger(L, 0);
    return 1;
}

int GetSums(lua_State* L)
{
    return Profiling::GetSums(L);
}

int CollectOrphans(lua_State* L)
{
    GetDisplay(L).Collect(L);
    return 0;
}

} // namespace

void LuaLibDisplay::Initialize(lua_State* L, Display& display)
{
    static const luaL_Reg kFunctions[] = {
        {"_collectOrphans", &CollectOrphans},
        {"_initProfiling", &InitProfiling},
        {"_allocateProfile", &AllocateProfile},
        {"_beginProfile", &BeginProfile},
        {"_addProfileEntry", &AddProfileEntry},
        {"_endProfile", &EndProfile},
        {"getTimings", &GetTimings},
        {"getSums", &GetSums},
        {nullptr, nullptr},
    };
    lua_newtable(L);
    for (const luaL_Reg* f = kFunctions; f->name; ++f)
    {
        lua_pushlightuserdata(L, &display);
        lua_pushcclosure(L, f->func, 1);
        lua_setfield(L, -2, f->name);
    }
    lua_pushvalue(L, -1);
    lua_setglobal(L, "display");
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "display");
    lua_pop(L, 3);
}

} // namespace Qel
