#pragma once

#include <lua.hpp>

namespace Korvel
{

// Finds native plugins for `require`: the opener "luaopen_<name with dots
// as underscores>" among the symbols already in the process, then in
// "Korvel_<name>.so" in the install's plugin folder and the plugins directory.
class LinuxLoader
{
public:
    static int SymbolLoader(lua_State* L);
    static int PluginFileLoader(lua_State* L);
    // Stores the plugin context and appends both loaders to package.loaders.
    static void Register(lua_State* L, void* context);
};

} // namespace Korvel
