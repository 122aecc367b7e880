/*
 * Turns route changes into "networkStatus" events for Lua. Start registers the object with the
 * route monitor, which then reports through RouteChanged and Tick. Both store the connection flags
 * before InvokeCallback dispatches the event, because the query methods work out their answers
 * from those stored flags.
 */
#include "system/Qel_LinuxReachability.hpp"

#include "Qel_Clock.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_Reachability.hpp"
#include "Qel_Runtime.hpp"

namespace Qel
{

LinuxReachability::LinuxReachability(const WeakLuaStateRef& handle, int, const char* address,
                                     RouteMonitor* monitor)
    : PlatformReachability(handle), fRoutes(monitor)
{
    if (!address || !*address)
    {
        return;
    }
    // A missing or empty address, or one that yields no wrapper, leaves the object invalid: Start
    // does nothing and the queries answer false.
    fWrapper.reset(Qel_Reachability::reachabilityForText(address));
    if (fWrapper)
    {
        // Keeps the address as the caller wrote it, for InvokeCallback to put in the event.
        fWrapper->setOriginalKey(address);
    }
}

LinuxReachability::~LinuxReachability()
{
    if (fRoutes)
    {
        // Unregisters so that the monitor is not left with a pointer to a destroyed client.
        fRoutes->RemoveClient(this);
    }
}

void LinuxReachability::Start()
{
    if (fWrapper && fRoutes)
    {
        // Set before AddClient because Tick compares against it; the initial 0 would let the first
        // Tick report at once.
        fFirstReportTime = Clock::Now() + 5000000000ull;
        // The monitor's thread reads the kernel for this address from now on.
        fRoutes->AddClient(this, fWrapper.get());
    }
}

// The answers come from the flags read for the change being reported.
bool LinuxReachability::IsReachable() const
{
    return fWrapper && fWrapper->networkStatusForFlags(fFlags) != Qel_Reachability::kNotReachable;
}

bool LinuxReachability::IsConnectionRequired() const
{
    return fWrapper && (fFlags & Qel_Reachability::kConnectionRequired);
}

bool LinuxReachability::IsConnectionOnDemand() const
{
    using R = Qel_Reachability;
    // Either trigger is enough, but only together with the connection-required flag.
    return fWrapper && (fFlags & R::kConnectionRequired) &&
           (fFlags & (R::kConnectionOnTraffic | R::kConnectionOnDemand));
}

bool LinuxReachability::IsInteractionRequired() const
{
    using R = Qel_Reachability;
    return fWrapper && (fFlags & R::kConnectionRequired) && (fFlags & R::kInterventionRequired);
}

bool LinuxReachability::IsReachableViaCellular() const
{
    return fWrapper &&
           fWrapper->networkStatusForFlags(fFlags) == Qel_Reachability::kReachableViaWWAN;
}

bool LinuxReachability::IsReachableViaWiFi() const
{
    return fWrapper &&
           fWrapper->networkStatusForFlags(fFlags) == Qel_Reachability::kReachableViaWiFi;
}

void LinuxReachability::InvokeCallback()
{
    lua_State* L = GetL();
    Runtime* runtime = L ? LuaContext::GetRuntime(L) : nullptr;
    if (!runtime || !fWrapper)
    {
        return;
    }
    NetworkStatusEvent event(*this, fWrapper->originalKey().c_str());
    runtime->DispatchEvent(event);
}

void LinuxReachability::RouteChanged(std::uint32_t flags)
{
    // Marks the first report as made, so Tick does not add its timed one after a real change.
    fHasInvokedFirstCallback = true;
    fFlags = flags;
    InvokeCallback();
}

void LinuxReachability::Tick()
{
    // Fires once at most: with Start at 2 s on the clock, the first Tick at 7 s or later reports,
    // unless a change came before.
    if (!fHasInvokedFirstCallback && Clock::Now() >= fFirstReportTime)
    {
        // The reading made at the start holds until a change; without one
        // (the kernel did not answer) the address reads as unreachable.
        fHasInvokedFirstCallback = true;
        fFlags = 0;
        fRoutes->LatestFlags(this, fFlags);
        InvokeCallback();
    }
}

} // namespace Qel
