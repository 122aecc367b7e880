/*
 * Holds one Lua listener by registry reference and delivers events to it, at once through
 * CallListener or later through a task queued on the runtime's scheduler. Access to the state goes
 * through GetLuaState, which gives null once the weak counter is no longer valid. The reference is
 * kNoListener whenever no listener is held.
 */
#include "Qel_PlatformNotifier.hpp"

#include "Qel_Event.hpp"
#include "Qel_LuaResourceTask.hpp"
#include "Qel_MRuntimeLink.hpp"
#include "Qel_RefCounter.hpp"
#include "Qel_Scheduler.hpp"

#include <lua.hpp>

namespace Qel
{

PlatformNotifier::PlatformNotifier(const WeakLuaStateRef& handle, bool isPersistent)
    : fHandle{nullptr, handle.fL, 0}, fListenerRef(kNoListener), fIsPersistent(isPersistent),
      fAlive(std::make_shared<bool>(true))
{
    RefCounter::RetainWeak(fHandle.fCounter, handle.fCounter);
}

PlatformNotifier::~PlatformNotifier()
{
    *fAlive = false;
    // Must come before ReleaseWeak, because the cleanup asks the counter whether the state is
    // still open.
    CleanupNotifier();
    RefCounter::ReleaseWeak(fHandle.fCounter);
}

lua_State* PlatformNotifier::GetLuaState() const
{
    return RefCounter::IsValid(fHandle.fCounter) ? fHandle.fL : nullptr;
}

void PlatformNotifier::CleanupNotifier()
{
    if (fListenerRef != kNoListener)
    {
        // Once the state is closed its registry is gone too, so the number is merely forgotten.
        if (lua_State* L = GetLuaState())
        {
            luaL_unref(L, LUA_REGISTRYINDEX, fListenerRef);
        }
        fListenerRef = kNoListener;
    }
}

void PlatformNotifier::SetListener(lua_State* L, int index)
{
    CleanupNotifier();
    if (L && GetLuaState() && (lua_isfunction(L, index) || lua_istable(L, index)))
    {
        // luaL_ref pops the value it stores, so a copy is pushed and the caller's stack keeps its
        // height.
        lua_pushvalue(L, index);
        fListenerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

void PlatformNotifier::SetListener(int index)
{
    SetListener(GetLuaState(), index);
}

void PlatformNotifier::CallListener(const char* methodName, const MEvent& event)
{
    lua_State* L = GetLuaState();
    if (!L || !HasListener())
    {
        return;
    }
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, fListenerRef);
    int nargs = 1;
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, methodName ? methodName : event.Name());
        lua_insert(L, -2);
        nargs = 2;
    }
    else if (!lua_isfunction(L, -1))
    {
        lua_settop(L, top);
        return;
    }
    // The listener is already on the stack, so it outlives its reference. Releasing first also
    // lets it set a new listener during the call without losing that one afterwards.
    if (!fIsPersistent)
    {
        CleanupNotifier();
    }
    event.Push(L);
    // A failing listener is reported by the Lua context; nothing else to do.
    LuaContext::DoCall(L, nargs, 0);
    lua_settop(L, top);
}

void PlatformNotifier::ScheduleDispatch(MEvent* event)
{
    if (!event)
    {
        return;
    }
    if (HasListener())
    {
        ScheduleDispatch(event, kNoListener);
        return;
    }
    delete event;
}

void PlatformNotifier::ScheduleDispatch(MEvent* event, int listenerRef)
{
    if (!event)
    {
        return;
    }
    lua_State* L = GetLuaState();
    MRuntimeLink* runtime = L ? LuaContext::GetRuntimeLink(L) : nullptr;
    // Without an open state or a runtime no task can take the event over, so it is freed here.
    if (!runtime)
    {
        delete event;
        return;
    }
    runtime->GetScheduler().Append(new LuaResourceTask(*this, event, listenerRef));
}

} // namespace Qel
