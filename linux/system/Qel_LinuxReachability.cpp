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
    fWrapper.reset(Qel_Reachability::reachabilityForText(address));
    if (fWrapper)
    {
        fWrapper->setOriginalKey(address);
    }
}

LinuxReachability::~LinuxReachability()
{
    if (fRoutes)
    {
        fRoutes->RemoveClient(this);
    }
}

void LinuxReachability::Start()
{
    if (fWrapper && fRoutes)
    {
        fFirstReportTime = Clock::Now() + 5000000000ull;
        fRoutes->AddClient(this);
    }
}

bool LinuxReachability::IsReachable() const
{
    return fWrapper && fWrapper->isReachable();
}

bool LinuxReachability::IsConnectionRequired() const
{
    return fWrapper && fWrapper->isConnectionRequired();
}

bool LinuxReachability::IsConnectionOnDemand() const
{
    return fWrapper && fWrapper->isConnectionOnDemand();
}

bool LinuxReachability::IsInteractionRequired() const
{
    return fWrapper && fWrapper->isInterventionRequired();
}

bool LinuxReachability::IsReachableViaCellular() const
{
    return fWrapper && fWrapper->isReachableViaWWAN();
}

bool LinuxReachability::IsReachableViaWiFi() const
{
    return fWrapper && fWrapper->isReachableViaWiFi();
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

void LinuxReachability::RouteChanged()
{
    fHasInvokedFirstCallback = true;
    InvokeCallback();
}

void LinuxReachability::Tick()
{
    if (!fHasInvokedFirstCallback && Clock::Now() >= fFirstReportTime)
    {
        fHasInvokedFirstCallback = true;
        InvokeCallback();
    }
}

} // namespace Qel
