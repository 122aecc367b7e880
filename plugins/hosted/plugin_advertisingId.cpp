// plugin.advertisingId: the advertising identifier and whether tracking is
// allowed, from the local tracking-authorization record.
#include "KorvelLua.h"
#include "services/Qel_LocalServices.hpp"
#include "services/Qel_PluginSupport.hpp"
#include "services/Qel_TrackingAuthorization.hpp"

#include <lua.hpp>

using Qel::LocalServices;
using Qel::TrackingAuthorization;

namespace Korvel
{

// Offers Lua two queries on the tracking-authorization record: the identifier as a string, and
// whether tracking is allowed as a boolean. Open builds the library table from both functions.
// Both look up LocalServices for the calling state at every call and keep nothing between calls.
class PluginLibrary
{
public:
    static int Open(lua_State* L);
    static int getAdvertisingId(lua_State* L);
    static int isTrackingEnabled(lua_State* L);
};

int PluginLibrary::getAdvertisingId(lua_State* L)
{
    // Without services the all-zero identifier is pushed, so Lua receives a string either way.
    LocalServices* services = LocalServices::Get(L);
    lua_pushstring(L, services ? TrackingAuthorization::AdvertisingId(*services).c_str()
                               : "00000000-0000-0000-0000-000000000000");
    return 1;
}

int PluginLibrary::isTrackingEnabled(lua_State* L)
{
    LocalServices* services = LocalServices::Get(L);
    // Just the exact status "authorized" gives true; another status, or no services, gives false.
    lua_pushboolean(L, services && TrackingAuthorization::Status(*services) == "authorized");
    return 1;
}

int PluginLibrary::Open(lua_State* L)
{
    const luaL_Reg functions[] = {{"getAdvertisingId", &getAdvertisingId},
                                  {"isTrackingEnabled", &isTrackingEnabled},
                                  {nullptr, nullptr}};
    // Inside the boundary, as every library function.
    Qel::PluginSupport::PushLibrary(L, "plugin_advertisingId.cpp", functions);
    return 1;
}

} // namespace Korvel

KORVEL_EXPORT int luaopen_plugin_advertisingId(lua_State* L)
{
    return Korvel::PluginLibrary::Open(L);
}
