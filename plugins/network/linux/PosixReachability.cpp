/*
 * Watches one host and sends a Lua listener an event about how it can be reached. Start registers
 * the object with the route monitor, whose reports arrive through RouteChanged, or through Tick
 * when the first report falls due. Both lead to invokeChangeCallback, which stores the flags and
 * then runs InvokeCallback. The status getters read those stored flags, so the fields of one event
 * agree with each other.
 */
#include "PosixReachability.hpp"

#include "KorvelLua.h"
#include "Qel_Clock.hpp"
#include "Qel_Log.hpp"
#include "Qel_Reachability.hpp"

namespace Korvel
{

const char PlatformReachability::kReachabilityListenerEvent[] = "networkStatus";
const std::uint64_t PosixReachability::kFirstReportDelayTicks = 5000000000ull; // 5 s in ns

PlatformReachability::PlatformReachability(lua_State* L, int, const char* address)
    : fL(L), fAddress(address ? address : "")
{
}

PlatformReachability::~PlatformReachability() = default;

void PlatformReachability::SetListener(lua_State* L, KorvelLuaRef reference)
{
    // The old reference is released before it is overwritten, as nothing else here remembers it. A
    // null new reference leaves the object without a listener, and InvokeCallback then returns
    // early.
    if (fListener)
    {
        KorvelLuaDeleteRef(L, fListener);
    }
    fListener = reference;
}

namespace
{

// Runs inside InvokeCallback's lua_pcall, so a Lua error raised while the event is built or
// dispatched ends there instead of unwinding through the C++ callers.
int DispatchStatus(lua_State* L)
{
    PlatformReachability* r = static_cast<PlatformReachability*>(lua_touserdata(L, 1));
    KorvelLuaRef listener = static_cast<KorvelLuaRef>(lua_touserdata(L, 2));
    // Both pointers were read out first. They are light userdata, which Lua does not collect, so
    // clearing the stack leaves them usable.
    lua_settop(L, 0);
    KorvelLuaNewEvent(L, PlatformReachability::kReachabilityListenerEvent);
    lua_pushstring(L, r->Address().c_str());
    lua_setfield(L, -2, "address");
    const struct
    {
        const char* key;
        bool value;
    } fields[] = {
        {"isReachable", r->IsReachable()},
        {"isConnectionRequired", r->IsConnectionRequired()},
        {"isConnectionOnDemand", r->IsConnectionOnDemand()},
        {"isInteractionRequired", r->IsInteractionRequired()},
        {"isReachableViaCellular", r->IsReachableViaCellular()},
        {"isReachableViaWiFi", r->IsReachableViaWiFi()},
    };
    for (const auto& f : fields)
    {
        lua_pushboolean(L, f.value);
        lua_setfield(L, -2, f.key);
    }
    KorvelLuaDispatchEvent(L, listener, 0);
    return 0;
}

} // namespace

void PlatformReachability::InvokeCallback()
{
    if (!fListener || !fL)
    {
        return;
    }
    lua_State* L = fL;
    const int top = lua_gettop(L);
    lua_pushcfunction(L, &DispatchStatus);
    lua_pushlightuserdata(L, this);
    lua_pushlightuserdata(L, fListener);
    if (lua_pcall(L, 2, 0, 0) != 0)
    {
        // The error value need not be a string: for a table, say, lua_tostring gives null and "?"
        // is logged.
        Qel_LogPrintf("ERROR: network: %s", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    }
    // A failed call leaves its error value on the stack; restoring the saved top removes it.
    lua_settop(L, top);
}

PosixReachability::PosixReachability(lua_State* L, int type, const char* address,
                                     Qel::RouteMonitor* monitor)
    : PlatformReachability(L, type, address), fRoutes(monitor)
{
    // With no address fMonitor stays null, so IsValid is false, the getters answer false and Start
    // registers nothing.
    if (!address || !*address)
    {
        return;
    }
    fMonitor.reset(Qel::Qel_Reachability::reachabilityForText(address));
    if (fMonitor)
    {
        fMonitor->setOriginalKey(address);
    }
}

void PosixReachability::Start()
{
    if (!fMonitor)
    {
        return;
    }
    // Set before registration, because a deadline still at 0 would make the first Tick report at
    // once. Started at clock 2000000000, the report falls due at 7000000000.
    fFirstReportTime = Qel::Clock::Now() + kFirstReportDelayTicks;
    if (fRoutes)
    {
        // The monitor's thread reads the kernel for this host from now on.
        fRoutes->AddClient(this, fMonitor.get());
    }
}

PosixReachability::~PosixReachability()
{
    // The route monitor was handed plain pointers to this object and to fMonitor, so it must let
    // go of them before the members are destroyed.
    if (fRoutes)
    {
        fRoutes->RemoveClient(this);
    }
}

std::uint32_t PosixReachability::Flags() const
{
    // The answers of the change being reported, read by the route
    // monitor's thread: the kernel is never asked from here.
    return fSnapshot;
}

bool PosixReachability::IsReachable() const
{
    return fMonitor &&
           fMonitor->networkStatusForFlags(Flags()) != Qel::Qel_Reachability::kNotReachable;
}

bool PosixReachability::IsConnectionRequired() const
{
    return fMonitor && (Flags() & Qel::Qel_Reachability::kConnectionRequired);
}

bool PosixReachability::IsConnectionOnDemand() const
{
    using R = Qel::Qel_Reachability;
    const std::uint32_t f = fMonitor ? Flags() : 0;
    // Needs both parts: an on-demand or on-traffic flag without kConnectionRequired gives false.
    return (f & R::kConnectionRequired) && (f & (R::kConnectionOnTraffic | R::kConnectionOnDemand));
}

bool PosixReachability::IsInteractionRequired() const
{
    using R = Qel::Qel_Reachability;
    const std::uint32_t f = fMonitor ? Flags() : 0;
    return (f & R::kConnectionRequired) && (f & R::kInterventionRequired);
}

bool PosixReachability::IsReachableViaCellular() const
{
    return fMonitor &&
           fMonitor->networkStatusForFlags(Flags()) == Qel::Qel_Reachability::kReachableViaWWAN;
}

bool PosixReachability::IsReachableViaWiFi() const
{
    return fMonitor &&
           fMonitor->networkStatusForFlags(Flags()) == Qel::Qel_Reachability::kReachableViaWiFi;
}

void PosixReachability::invokeChangeCallback(std::uint32_t flags)
{
    // A listener may drop its own host: stay alive until it returns.
    std::shared_ptr<PosixReachability> self = shared_from_this();
    // Set by either path, so a route change before the deadline also cancels the timed report. It
    // precedes the listener call, so a Tick made from within that call does not report again.
    fHasInvokedFirstCallback = true;
    fSnapshot = flags;
    InvokeCallback();
}

void PosixReachability::RouteChanged(std::uint32_t flags)
{
    invokeChangeCallback(flags);
}

void PosixReachability::Tick()
{
    if (!fHasInvokedFirstCallback && Qel::Clock::Now() >= fFirstReportTime)
    {
        // The reading made when the host was added still holds: any change
        // since would have been reported instead. Without one (the kernel
        // did not answer), the host reads as unreachable.
        std::uint32_t flags = 0;
        if (fRoutes)
        {
            fRoutes->LatestFlags(this, flags);
        }
        invokeChangeCallback(flags);
    }
}

} // namespace Korvel
