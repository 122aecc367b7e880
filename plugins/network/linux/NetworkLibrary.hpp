#pragma once

// The native half of the `network` library: requests in flight, reachability
// monitors and the functions request_native, cancel, getConnectionStatus and
// setStatusListener.

#include "PosixNetworkRequest.hpp"
#include "PosixReachability.hpp"

#include <lua.hpp>

#include <map>
#include <memory>
#include <string>

namespace Korvel
{

class NetworkLibrary
{
public:
    static const char kName[];
    static const char kMetatableName[];

    static int Open(lua_State* L);

    NetworkLibrary(lua_State* L, Qel::CurlPump* pump, Qel::RouteMonitor* routes);
    ~NetworkLibrary();

    // Ends every request without an event, as on "applicationExit".
    void onExiting();
    void onStarted() {}
    void onSuspended() {}
    void onResumed() {}

    ConnectionManager& GetConnectionManager() { return fConnectionManager; }

private:
    static int Finalizer(lua_State* L);
    static int request(lua_State* L);
    static int cancel(lua_State* L);
    static int getConnectionStatus(lua_State* L);
    static int setStatusListener(lua_State* L);
    static int ValueForKey(lua_State* L);
    static NetworkLibrary* ToLibrary(lua_State* L);
    static int ProcessSystemEvent(lua_State* L);
    void AddSystemEventListener(lua_State* L);
    void RemoveSystemEventListener(lua_State* L);
    void ClearReachability(lua_State* L);

    int fSystemListenerRef = -1;
    std::map<std::string, std::shared_ptr<PosixReachability>> fReachabilityMap;
    ConnectionManager fConnectionManager;
    lua_State* fL;
    Qel::CurlPump* fPump;
    Qel::RouteMonitor* fRoutes;
};

// Logs "ERROR: network: <where>invalid parameter: <message>".
void LogInvalidParameter(lua_State* L, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

} // namespace Korvel
