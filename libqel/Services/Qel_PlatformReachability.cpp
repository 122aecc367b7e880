/*
 * Holds a Lua state weakly and delivers network status events to Lua. The reachability object
 * hands out its state only while the shared counter is valid, and an event reaches scripts through
 * the global network table's _dispatchStatus function, not through a listener called from here.
 */
#include "Qel_PlatformReachability.hpp"

#include "Qel_Lua.hpp"
#include "Qel_RefCounter.hpp"

namespace Qel
{

PlatformReachability::PlatformReachability(const WeakLuaStateRef& handle)
    : fHandle{nullptr, handle.fL, 0}
{
    // The handle's counter starts null and is filled here; the destructor's ReleaseWeak balances
    // this call.
    RefCounter::RetainWeak(fHandle.fCounter, handle.fCounter);
}

PlatformReachability::~PlatformReachability()
{
    RefCounter::ReleaseWeak(fHandle.fCounter);
}

lua_State* PlatformReachability::GetL() const
{
    // The stored pointer may outlive its state, so callers must handle a null result.
    return RefCounter::IsValid(fHandle.fCounter) ? fHandle.fL : nullptr;
}

int NetworkStatusEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    lua_pushstring(L, fAddress.c_str());
    lua_setfield(L, -2, "address");
    const struct
    {
        const char* key;
        bool value;
    } fields[] = {
        {"isReachable", fReachability.IsReachable()},
        {"isConnectionRequired", fReachability.IsConnectionRequired()},
        {"isConnectionOnDemand", fReachability.IsConnectionOnDemand()},
        {"isInteractionRequired", fReachability.IsInteractionRequired()},
        {"isReachableViaCellular", fReachability.IsReachableViaCellular()},
        {"isReachableViaWiFi", fReachability.IsReachableViaWiFi()},
    };
    for (const auto& f : fields)
    {
        lua_pushboolean(L, f.value);
        lua_setfield(L, -2, f.key);
    }
    return 1;
}

void NetworkStatusEvent::Dispatch(lua_State* L, Runtime&) const
{
    const int top = lua_gettop(L);
    lua_getglobal(L, "network");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "_dispatchStatus");
        if (lua_isfunction(L, -1))
        {
            lua_pushstring(L, fAddress.c_str());
            Push(L);
            // The two arguments are the address and the event table, which also holds that
            // address.
            Lua::DoCall(L, 2, 0);
        }
    }
    // Restores the caller's stack height on each path, including when network or its function is
    // absent and the event is dropped.
    lua_settop(L, top);
}

} // namespace Qel
