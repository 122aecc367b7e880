// plugin.tessarogeneralfuncs: a fresh random identifier on each call.
#include "KorvelLua.h"
#include "services/Qel_PluginSupport.hpp"

#include <lua.hpp>
#include <openssl/rand.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

int getuuid(lua_State* L)
{
    std::uint8_t b[16] = {};
    if (RAND_bytes(b, sizeof(b)) != 1)
    {
        return luaL_error(L, "getuuid: the system has no randomness to give");
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    char text[37];
    std::snprintf(text, sizeof(text),
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    lua_pushstring(L, text);
    return 1;
}

} // namespace

KORVEL_EXPORT int luaopen_plugin_tessarogeneralfuncs(lua_State* L)
{
    const luaL_Reg functions[] = {{"getuuid", &getuuid}, {nullptr, nullptr}};
    Qel::PluginSupport::PushLibrary(L, "plugin_tessarogeneralfuncs.cpp", functions);
    return 1;
}
