// The built-in provider libraries `ads` and `analytics`: found by `require`
// through their exported openers, with their Lua code compiled in.
#include "KorvelLibrary.h"
#include "KorvelLua.h"
#include "Qel_LuaContext.hpp"

namespace
{

// Runs an embedded module with its name as argument, leaving the stack below
// untouched, and pushes its value.
int OpenEmbedded(lua_State* L, const char* name)
{
    if (Qel::LuaContext::LoadModule(L, name) != 0)
    {
        return lua_error(L);
    }
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    return 1;
}

int OpenProviderLibrary(lua_State* L)
{
    return OpenEmbedded(L, "KorvelProviderLibrary");
}

int OpenAdsProvider(lua_State* L)
{
    return OpenEmbedded(L, "KorvelProvider.ads");
}

int OpenAds(lua_State* L)
{
    return OpenEmbedded(L, "ads");
}

int OpenAnalyticsProvider(lua_State* L)
{
    return OpenEmbedded(L, "KorvelProvider.analytics");
}

int OpenAnalytics(lua_State* L)
{
    return OpenEmbedded(L, "analytics");
}

} // namespace

KORVEL_EXPORT int luaopen_ads(lua_State* L)
{
    KorvelLuaRegisterModuleLoader(L, "KorvelProviderLibrary", &OpenProviderLibrary, 0);
    KorvelLuaRegisterModuleLoader(L, "KorvelProvider.ads", &OpenAdsProvider, 0);
    return KorvelLibraryNewWithFactory(L, &OpenAds, nullptr, nullptr);
}

KORVEL_EXPORT int luaopen_analytics(lua_State* L)
{
    KorvelLuaRegisterModuleLoader(L, "KorvelProviderLibrary", &OpenProviderLibrary, 0);
    KorvelLuaRegisterModuleLoader(L, "KorvelProvider.analytics", &OpenAnalyticsProvider, 0);
    return KorvelLibraryNewWithFactory(L, &OpenAnalytics, nullptr, nullptr);
}
