#pragma once

#include "Qel_PlatformReachability.hpp"
#include "Qel_RouteMonitor.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Qel
{

class Qel_Reachability;

// The platform's reachability monitor (MPlatform::CreateReachability): raises
// "networkStatus" at every route change, and once five seconds of runtime
// clock after it was made when no change came first.
class LinuxReachability : public PlatformReachability, public RouteMonitor::Client
{
public:
    LinuxReachability(const WeakLuaStateRef& handle, int type, const char* address,
                      RouteMonitor* monitor);
    ~LinuxReachability() override;
    void Start();

    bool IsValid() const override { return fWrapper != nullptr; }
    bool IsReachable() const override;
    bool IsConnectionRequired() const override;
    bool IsConnectionOnDemand() const override;
    bool IsInteractionRequired() const override;
    bool IsReachableViaCellular() const override;
    bool IsReachableViaWiFi() const override;

    void InvokeCallback();

    // RouteMonitor::Client
    void RouteChanged(std::uint32_t flags) override;
    void Tick() override;

private:
    std::unique_ptr<Qel_Reachability> fWrapper;
    RouteMonitor* fRoutes;
    std::uint64_t fFirstReportTime = 0;
    bool fHasInvokedFirstCallback = false;
    std::uint32_t fFlags = 0; // read by the route monitor's thread
};

} // namespace Qel
