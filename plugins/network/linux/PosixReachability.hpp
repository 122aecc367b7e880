#pragma once

// The network library's reachability monitors: one per host given to
// network.setStatusListener, reporting "networkStatus" events to its listener.

#include "Qel_RouteMonitor.hpp"

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>

typedef struct KorvelLuaRefRecord* KorvelLuaRef;

namespace Qel
{
class Qel_Reachability;
}

namespace Korvel
{

class PlatformReachability
{
public:
    static const char kReachabilityListenerEvent[];

    PlatformReachability(lua_State* L, int type, const char* address);
    virtual ~PlatformReachability();

    virtual bool IsValid() const { return false; }
    virtual bool IsReachable() const { return false; }
    virtual bool IsConnectionRequired() const { return false; }
    virtual bool IsConnectionOnDemand() const { return false; }
    virtual bool IsInteractionRequired() const { return false; }
    virtual bool IsReachableViaCellular() const { return false; }
    virtual bool IsReachableViaWiFi() const { return false; }
    // Sends a "networkStatus" event to the listener, when there is one.
    virtual void InvokeCallback();

    // Releases the previous listener and keeps the new one (may be null).
    void SetListener(lua_State* L, KorvelLuaRef reference);
    const std::string& Address() const { return fAddress; }

protected:
    lua_State* fL;
    KorvelLuaRef fListener = nullptr;
    std::string fAddress;
};

class PosixReachability : public PlatformReachability,
                          public Qel::RouteMonitor::Client,
                          public std::enable_shared_from_this<PosixReachability>
{
public:
    // `monitor` (may be null) tells of route changes; the first report comes
    // at the first change or five seconds of runtime clock after `now`.
    PosixReachability(lua_State* L, int type, const char* address, Qel::RouteMonitor* monitor);
    ~PosixReachability() override;
    // Starts watching; call once the object is owned by a shared_ptr.
    void Start();

    bool IsValid() const override { return fMonitor != nullptr; }
    bool IsReachable() const override;
    bool IsConnectionRequired() const override;
    bool IsConnectionOnDemand() const override;
    bool IsInteractionRequired() const override;
    bool IsReachableViaCellular() const override;
    bool IsReachableViaWiFi() const override;

    // RouteMonitor::Client
    void RouteChanged(std::uint32_t flags) override;
    void Tick() override;

    static const std::uint64_t kFirstReportDelayTicks;

private:
    void invokeChangeCallback(std::uint32_t flags);
    // The flags read for the change being reported.
    std::uint32_t Flags() const;

    std::unique_ptr<Qel::Qel_Reachability> fMonitor;
    Qel::RouteMonitor* fRoutes;
    std::uint64_t fFirstReportTime = 0;
    bool fHasInvokedFirstCallback = false;
    std::uint32_t fSnapshot = 0;
};

} // namespace Korvel
