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
    static void PushDirectory(lua_State* L, int directory);
    // The directory of a token at the index; the resource directory (or the
    // given default) for anything else.
    static int ToDirectory(lua_State* L, int index);
    static int ToDirectory(lua_State* L, int index, int defaultDirectory);
    static int ToDirectoryOr(lua_State* L, int index, int defaultDirectory);
    // Resolves a {filename=, baseDir=, type=} table; on success leaves the
    // path pushed and answers true. `isImage` tells a type of "image".
    static bool PathForTable(lua_State* L, int index, bool& isImage);
    // Reads a file name at `index` and a directory token after it, if any;
    // advances `index` past what it read. Null when there is no name.
    static const char* ToFilenameAndDirectory(lua_State* L, int& index, int& directory);
    // The physics contact events scripts listen for: bits 2, 4, 8 and 16 for
    // "collision", "preCollision", "postCollision" and "particleCollision".
    static unsigned int GetContactEventMask(lua_State* L);
};

// Scripts may write to the documents, temporary, caches and application
// support directories.
bool IsWritableDirectory(int directory);

} // namespace Qel
