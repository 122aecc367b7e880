/*
 * Delivers network request events to a Lua listener held through a reference. An event is dropped
 * if its request is cancelled or if one of the same phase went out too recently; otherwise the
 * dispatch runs inside a protected call, so a Lua error ends in the log. The callback owns its
 * reference until it is invalidated or destroyed, and both need a Lua state that still exists.
 */
#include "PosixNetworkRequest.hpp"

#include "KorvelLua.h"
#include "Qel_ExitRequest.hpp"
#include "Qel_Log.hpp"

#include <ctime>

namespace Korvel
{

namespace
{

double MonotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

} // namespace

LuaCallback::LuaCallback(lua_State* L, KorvelLuaRef reference)
    : fLuaState(L ? (KorvelLuaGetKorvelThread(L) ? KorvelLuaGetKorvelThread(L) : L) : nullptr),
      fLuaReference(reference)
{
}

LuaCallback::~LuaCallback()
{
    if (fLuaState && fLuaReference)
    {
        KorvelLuaDeleteRef(fLuaState, fLuaReference);
    }
}

void LuaCallback::invalidate()
{
    // Still allowed while the state closes: the registry outlives finalizers.
    if (fLuaState && fLuaReference)
    {
        KorvelLuaDeleteRef(fLuaState, fLuaReference);
    }
    // Cleared so that the destructor and later calls find nothing to release or dispatch to.
    fLuaReference = nullptr;
    fLuaState = nullptr;
}

namespace
{

struct DispatchArgs
{
    const NetworkRequestState* state;
    KorvelLuaRef reference;
};

int DispatchThunk(lua_State* L)
{
    const DispatchArgs* args = static_cast<const DispatchArgs*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    KorvelLuaNewEvent(L, "networkRequest");
    args->state->pushToLuaState(L);
    KorvelLuaDispatchEvent(L, args->reference, 0);
    return 0;
}

} // namespace

bool LuaCallback::callWithNetworkRequestState(const NetworkRequestState& state)
{
    if (state.fRequestCanceller && state.fRequestCanceller->fIsCancelled)
    {
        return false;
    }
    const double now = MonotonicSeconds();
    if (state.fPhase == fLastNotificationPhase &&
        now < fLastNotificationTime + static_cast<double>(fMinNotificationIntervalMs / 1000))
    {
        return false;
    }
    // Only events that pass both checks restart the interval; dropped ones leave it running.
    fLastNotificationPhase = state.fPhase;
    fLastNotificationTime = now;
    lua_State* L = fLuaState;
    if (L && fLuaReference)
    {
        // The thunk may point into this stack frame, because lua_pcall returns before the frame
        // goes away.
        DispatchArgs args{&state, fLuaReference};
        const int top = lua_gettop(L);
        lua_pushcfunction(L, &DispatchThunk);
        lua_pushlightuserdata(L, &args);
        if (lua_pcall(L, 1, 0, 0) != 0 && !Qel::ExitRequest::IsUnwinding())
        {
            Qel_LogPrintf("ERROR: network: %s", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        }
        lua_settop(L, top);
    }
    return true;
}

} // namespace Korvel
