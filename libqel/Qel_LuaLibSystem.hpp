#pragma once

#include <lua.hpp>

namespace Qel
{

// The `system` Lua library.
class LuaLibSystem
{
public:
    // Directory codes, also the offsets of the directory tokens.
    enum Directory
    {
        kResourceDir = 0,
        kDocumentsDir = 1,
        kTmpDir = 2,
        kSystemResourceDir = 3,
        kCachesDir = 7,
        kSystemCachesDir = 8,
        kPluginsDir = 9,
        kVirtualTexturesDir = 10,
        kApplicationSupportDir = 11,
        kNumDirs = 12
    };

    static int Open(lua_State* L);

    // The static block whose byte addresses are the directory tokens.
    static const unsigned char* DirectoryTokenBase();
    static int ToDirectory(lua_State* L, int index, int defaultDirectory);
};

} // namespace Qel
