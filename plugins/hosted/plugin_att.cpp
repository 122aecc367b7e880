// plugin.att: asks whether the user allows tracking; `status` is read on
// every access.
#include "KorvelLibrary.h"
#include "KorvelLua.h"
#include "services/Qel_LocalServices.hpp"
#include "services/Qel_PluginSupport.hpp"
#include "services/Qel_TrackingAuthorization.hpp"

#include <lua.hpp>

#include <cstring>
#include <string>

using Qel::LocalServices;
using Qel::TrackingAuthorization;

namespace
{
namespace PluginAttLocal
{

// Builds a Lua library that requests tracking authorization and answers reads of its status. The
// request keeps a listener given as first argument by reference, and the callback builds an "att"
// event, dispatches it and deletes the reference. Without a listener the request still goes out,
// but its answer is dropped.
int request(lua_State* L)
{
    LocalServices* services = LocalServices::Get(L);
    if (!services)
    {
        return 0;
    }
    KorvelLuaRef ref = KorvelLuaIsListener(L, 1, "att") ? KorvelLuaNewRef(L, 1) : nullptr;
    TrackingAuthorization::Request(*services,
                                   [ref, services](const std::string& status)
                                   {
                                       if (!ref)
                                       {
                                           return;
                                       }
                                       // The event goes to the main state, since L may be a
                                       // coroutine that has ended by the time the answer comes.
                                       lua_State* main = services->MainState();
                                       KorvelLuaNewEvent(main, "att");
                                       lua_pushstring(main, status.c_str());
                                       lua_setfield(main, -2, "status");
                                       KorvelLuaRef r = ref;
                                       KorvelLuaDispatchEvent(main, r, 0);
                                       KorvelLuaDeleteRef(main, r);
                                   });
    return 0;
}

// Called with the key at index 2. Keys other than "status" return no value, which Lua reads as
// nil.
int extension(lua_State* L)
{
    const char* key = lua_tostring(L, 2);
    if (!key || std::strcmp(key, "status") != 0)
    {
        return 0;
    }
    LocalServices* services = LocalServices::Get(L);
    lua_pushstring(L, services ? TrackingAuthorization::Status(*services).c_str() : "unavailable");
    return 1;
}

} // namespace PluginAttLocal
} // namespace

KORVEL_EXPORT int luaopen_plugin_att(lua_State* L)
{
    using namespace PluginAttLocal;
    const luaL_Reg functions[] = {{"request", &request}, {nullptr, nullptr}};
    KorvelLibraryNew(L, "plugin.att", "org.korvel", 1, 1, functions, nullptr);
    Qel::PluginSupport::PushFunction(L, &extension);
    // The extension function is on top of the stack here, so the library table sits at -2.
    KorvelLibrarySetExtension(L, -2);
    return 1;
}
