/*
 * Keeps a script's listener in the registry of its Lua state and calls it with events, and walks
 * Lua tables pair by pair. The dispatch methods have PushListener lay out the function, an
 * optional table and the event, then make the call with the count it returned. A shared counter
 * tells whether the state is still open, so dispatching after the close does nothing.
 */
#include "Qel_LuaResource.hpp"

#include "Qel_Event.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_MRuntimeLink.hpp"
#include "Qel_RefCounter.hpp"

namespace Qel
{

namespace
{
// As a constructor index this means no listener, so a listener cannot be passed by stack position
// -2.
const int kNoRef = -2;
}

LuaResource::LuaResource(const WeakLuaStateRef& handle, int index)
    : fCounter(nullptr), fL(handle.fL), fRef(kNoRef)
{
    RefCounter::RetainWeak(fCounter, handle.fCounter);
    if (RefCounter::IsValid(fCounter) && fL && index != kNoRef)
    {
        lua_pushvalue(fL, index);
        fRef = luaL_ref(fL, LUA_REGISTRYINDEX);
    }
}

LuaResource::~LuaResource()
{
    // Once the state has closed its registry is gone, so only the weak count is given back.
    if (fRef != kNoRef && RefCounter::IsValid(fCounter) && fL)
    {
        luaL_unref(fL, LUA_REGISTRYINDEX, fRef);
    }
    RefCounter::ReleaseWeak(fCounter);
}

lua_State* LuaResource::GetL() const
{
    return RefCounter::IsValid(fCounter) ? fL : nullptr;
}

bool LuaResource::Push(lua_State* L) const
{
    if (fRef == kNoRef || !RefCounter::IsValid(fCounter))
    {
        return false;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, fRef);
    return true;
}

int LuaResource::PushListener(lua_State* L, const char* methodName) const
{
    if (fRef == kNoRef)
    {
        return 0;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, fRef);
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, methodName);
        // Puts the method below the table, which becomes its first argument. The 2 also counts one
        // argument not pushed here, as does the 1 for a plain function.
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

int LuaResource::PushListener(const MEvent& event) const
{
    lua_State* L = GetL();
    if (!L || fRef == kNoRef)
    {
        return 0;
    }
    const char* name = event.Name();
    lua_rawgeti(L, LUA_REGISTRYINDEX, fRef);
    int count = 1;
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, name);
        lua_insert(L, -2);
        count = 2;
    }
    event.Push(L);
    return count;
}

int LuaResource::DispatchEvent(const MEvent& event, int nresults) const
{
    const int n = PushListener(event);
    if (n == 0)
    {
        return 0;
    }
    lua_State* L = GetL();
    MRuntimeLink* runtime = LuaContext::GetRuntimeLink(L);
    if (!runtime)
    {
        return Lua::DoCall(L, n, nresults);
    }
    return runtime->GuardedCall(L, n, nresults);
}

void LuaResource::DispatchEventInRuntime(const MEvent& event) const
{
    const int n = PushListener(event);
    if (n == 0)
    {
        return;
    }
    lua_State* L = GetL();
    MRuntimeLink* runtime = LuaContext::GetRuntimeLink(L);
    if (runtime)
    {
        runtime->Platform().BeginRuntime(runtime->LinkedRuntime());
    }
    Lua::DoCall(L, n, 0);
    if (runtime)
    {
        runtime->Platform().EndRuntime(runtime->LinkedRuntime());
    }
}

LuaTableIterator::LuaTableIterator(lua_State* L, int tableIndex)
    : fL(L), fTableIndex(Lua::Normalize(L, tableIndex)), fTop(lua_gettop(L)), fHasPair(false)
{
    // lua_next starts from a nil key. The table index and the top were taken before this push, so
    // neither counts it.
    lua_pushnil(L);
}

LuaTableIterator::~LuaTableIterator()
{
    lua_settop(fL, fTop);
}

bool LuaTableIterator::Next()
{
    if (fHasPair)
    {
        lua_pop(fL, 1);
    }
    // Needs the previous key on top. At the end lua_next pops that key and pushes nothing, so Next
    // must not be called again.
    fHasPair = lua_next(fL, fTableIndex) != 0;
    return fHasPair;
}

const char* LuaTableIterator::GetKey()
{
    if (!fHasPair)
    {
        return nullptr;
    }
    const int t = lua_type(fL, -2);
    if (t == LUA_TSTRING)
    {
        return lua_tostring(fL, -2);
    }
    if (t == LUA_TNUMBER)
    {
        // Convert a copy: converting the key in place would break lua_next.
        lua_pushvalue(fL, -2);
        fKeyText = lua_tostring(fL, -1);
        lua_pop(fL, 1);
        return fKeyText.c_str();
    }
    return nullptr;
}

const char* LuaTableIterator::GetValue()
{
    return fHasPair ? GetString(-1) : nullptr;
}

void LuaTableIterator::PopValue()
{
    if (fHasPair)
    {
        lua_pop(fL, 1);
        // Clearing the flag keeps Next from popping the key as if it were the value.
        fHasPair = false;
    }
}

const char* LuaTableIterator::GetString(int index)
{
    const int t = lua_type(fL, index);
    return (t == LUA_TSTRING || t == LUA_TNUMBER) ? lua_tostring(fL, index) : nullptr;
}

} // namespace Qel
