/*
 * Brackets the showing of a modal screen: BeginSession suspends the runtime and EndSession resumes
 * it, both only while kDoNotSuspend is clear. DidDismiss ends the session and then calls the Lua
 * listener with a "completion" table. The runtime pointer and the listener reference carry the
 * state between these calls.
 */
#include "Qel_PlatformModalInteraction.hpp"

#include "Qel_MRuntimeLink.hpp"

#include <lua.hpp>

namespace Qel
{

PlatformModalInteraction::PlatformModalInteraction(const WeakLuaStateRef& handle)
    : PlatformNotifier(handle, false), fRuntime(nullptr), fProperties(0)
{
}

void PlatformModalInteraction::SetProperty(std::uint32_t mask, bool flag)
{
    if (flag)
    {
        fProperties |= mask;
    }
    else
    {
        fProperties &= ~mask;
    }
}

void PlatformModalInteraction::BeginSession(MRuntimeLink& runtime)
{
    if (ShouldSuspend())
    {
        runtime.SuspendForModal();
    }
    fRuntime = &runtime;
    fInSession = true;
}

void PlatformModalInteraction::EndSession()
{
    fInSession = false;
    if (ShouldSuspend() && fRuntime)
    {
        fRuntime->ResumeAfterModal();
        // Cleared so that a second EndSession does not resume the runtime again.
        fRuntime = nullptr;
    }
    CleanupNotifier();
}

void PlatformModalInteraction::DidDismiss(PushFieldsCallback callback, void* data)
{
    // The session ends before the listener hears of it, so that a listener
    // opening the next interaction on this object keeps its own listener.
    lua_State* L = GetLuaState();
    // Taken before EndSession, whose CleanupNotifier would otherwise release the reference.
    const int ref = TakeListener();
    EndSession();
    if (!L || ref == kNoListener)
    {
        return;
    }
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    // The copy on the stack keeps the listener alive once its reference is gone.
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    int nargs = 0;
    if (lua_isfunction(L, -1))
    {
        nargs = 1;
    }
    else if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "completion");
        // Moves the method below the table, so the table becomes self and the event the second
        // argument.
        lua_insert(L, -2);
        nargs = 2;
    }
    if (nargs > 0)
    {
        lua_newtable(L);
        lua_pushstring(L, "completion");
        lua_setfield(L, -2, "name");
        if (callback)
        {
            callback(L, data);
        }
        LuaContext::DoCall(L, nargs, 0);
    }
    lua_settop(L, top);
}

} // namespace Qel
