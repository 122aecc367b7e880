#pragma once

#include "Qel_Event.hpp"
#include "Qel_LuaContext.hpp"

#include <string>

namespace Qel
{

// The engine's reachability monitor of one address, made by
// MPlatform::CreateReachability. The base answers false to every question.
class PlatformReachability
{
public:
    explicit PlatformReachability(const WeakLuaStateRef& handle);
    virtual ~PlatformReachability();
    PlatformReachability(const PlatformReachability&) = delete;
    PlatformReachability& operator=(const PlatformReachability&) = delete;

    virtual bool IsValid() const { return false; }
    virtual bool IsReachable() const { return false; }
    virtual bool IsConnectionRequired() const { return false; }
    virtual bool IsConnectionOnDemand() const { return false; }
    virtual bool IsInteractionRequired() const { return false; }
    virtual bool IsReachableViaCellular() const { return false; }
    virtual bool IsReachableViaWiFi() const { return false; }

protected:
    // The Lua state, or null once it has closed.
    lua_State* GetL() const;
    WeakLuaStateRef fHandle;
};

// "networkStatus" for the engine's monitors: handed to the `network` global's
// `_dispatchStatus` function, when it has one.
class NetworkStatusEvent : public MEvent
{
public:
    NetworkStatusEvent(const PlatformReachability& reachability, const char* address)
        : fReachability(reachability), fAddress(address ? address : "")
    {
    }
    const char* Name() const override { return "networkStatus"; }
    int Push(lua_State* L) const override;
    void Dispatch(lua_State* L, Runtime& runtime) const override;

private:
    const PlatformReachability& fReachability;
    std::string fAddress;
};

} // namespace Qel
