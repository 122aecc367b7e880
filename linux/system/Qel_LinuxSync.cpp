/*
 * Implements the Lua calls that write and read a file's backup setting. Both functions use
 * SyncTarget to resolve the file and find the options table, then answer two values, a boolean and
 * an error text or nil. Without usable options they return no values at all.
 */
#include "system/Qel_LinuxSync.hpp"

#include "Qel_LuaLibSystem.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "system/Qel_BackupAttribute.hpp"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace Qel
{

namespace
{

// native.setSync and native.getSync take (file name [, directory token],
// options): answers the resolved path and the options' index.
std::string SyncTarget(const LinuxPlatform& platform, lua_State* L, int& optionsIndex)
{
    // Raises a Lua error, and so does not return, when the first argument is neither a string nor
    // a number.
    const char* filename = luaL_checkstring(L, 1);
    int directory = MPlatform::kDocumentsDir;
    optionsIndex = 2;
    // A directory token moves the options from index 2 to 3; without one the documents folder is
    // used.
    if (lua_islightuserdata(L, 2))
    {
        directory = LuaLibSystem::ToDirectory(L, 2, MPlatform::kDocumentsDir);
        optionsIndex = 3;
    }
    return platform.ResolvePath(filename, directory, 0);
}

int PushSyncResult(lua_State* L, bool ok, const std::string& error)
{
    lua_pushboolean(L, ok);
    if (error.empty())
    {
        lua_pushnil(L);
    }
    else
    {
        lua_pushlstring(L, error.data(), error.size());
    }
    return 2;
}

} // namespace

int SetSyncFromLua(const LinuxPlatform& platform, lua_State* L)
{
    int optionsIndex = 0;
    std::string path = SyncTarget(platform, L, optionsIndex);
    if (!lua_istable(L, optionsIndex))
    {
        return 0;
    }
    lua_getfield(L, optionsIndex, "iCloudBackup");
    // The type is tested because lua_toboolean alone would read a missing field as false and a
    // number as true.
    const bool haveFlag = lua_type(L, -1) == LUA_TBOOLEAN;
    const bool backup = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (!haveFlag)
    {
        return 0;
    }
    std::string error;
    bool ok = SetICloudBackupAttribute(path, backup, error);
    return PushSyncResult(L, ok, error);
}

int GetSyncFromLua(const LinuxPlatform& platform, lua_State* L)
{
    int optionsIndex = 0;
    std::string path = SyncTarget(platform, L, optionsIndex);
    if (!lua_istable(L, optionsIndex))
    {
        return 0;
    }
    lua_getfield(L, optionsIndex, "key");
    // Compared before the pop, after which Lua may free the string.
    const bool asked =
        lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), "iCloudBackup") == 0;
    lua_pop(L, 1);
    if (!asked)
    {
        return 0;
    }
    // A failed read reports false beside the reason.
    bool backup = false;
    std::string error;
    bool ok = GetICloudBackupAttribute(path, backup, error);
    lua_pushboolean(L, ok && backup);
    if (error.empty())
    {
        lua_pushnil(L);
    }
    else
    {
        lua_pushlstring(L, error.data(), error.size());
    }
    return 2;
}

} // namespace Qel
