// plugin.advertisingId: the advertising identifier and whether tracking is
// allowed, from the local tracking-authorization record.
#include "KorvelLua.h"
#include "Qel_Lua.hpp"
#include "services/Qel_LocalServices.hpp"
#include "services/Qel_TrackingAuthorization.hpp"

#include <lua.hpp>

using Qel::LocalServices;
using Qel::TrackingAuthorization;

namespace Korvel
{

class PluginLibrary
{
public:
    static int Open(lua_State* L);
    static int Finalizer(lua_State* L);
    static int getAdvertisingId(lua_State* L);
    static int isTrackingEnabled(lua_State* L);
};

int PluginLibrary::Finalizer(lua_State* L)
{
    unsigned char** slot = static_cast<unsigned char**>(lua_touserdata(L, 1));
    if (slot)
    {
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

int PluginLibrary::getAdvertisingId(lua_State* L)
{
    LocalServices* services = LocalServices::Get(L);
    lua_pushstring(L, services ? TrackingAuthorization::AdvertisingId(*services).c_str()
                               : "00000000-0000-0000-0000-000000000000");
    return 1;
}

int PluginLibrary::isTrackingEnabled(lua_State* L)
{
    LocalServices* services = LocalServices::Get(L);
    lua_pushboolean(L, services && TrackingAuthorization::Status(*services) == "authorized");
    return 1;
}

int PluginLibrary::Open(lua_State* L)
{
    lua_newtable(L);
    const int table = lua_gettop(L);
    unsigned char** slot = static_cast<unsigned char**>(lua_newuserdata(L, sizeof(void*)));
    *slot = new unsigned char(0);
    if (luaL_newmetatable(L, "plugin_advertisingId.cpp"))
    {
        Qel::Lua::PushFunction(L, &Finalizer);
        lua_setfield(L, -2, "__gc");
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable"); // scripts never reach __gc
    }
    lua_setmetatable(L, -2);
    const luaL_Reg functions[] = {{"getAdvertisingId", &getAdvertisingId},
                                  {"isTrackingEnabled", &isTrackingEnabled},
                                  {nullptr, nullptr}};
    for (const luaL_Reg* f = functions; f->name; ++f)
    {
        lua_pushvalue(L, table + 1);
        Qel::Lua::PushFunction(L, f->func, 1);
        lua_setfield(L, table, f->name);
    }
    lua_settop(L, table);
    return 1;
}

} // namespace Korvel

KORVEL_EXPORT int luaopen_plugin_advertisingId(lua_State* L)
{
    return Korvel::PluginLibrary::Open(L);
}
