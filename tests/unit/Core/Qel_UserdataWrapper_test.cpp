// File-path arguments: a name and an optional directory token, and what a
// light userdata that is no directory token resolves to.
#include "Qel_String.hpp"
#include "Qel_UserdataWrapper.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

TEST(ToFilePath, TokensOutsideTheDirectoryBlockResolveInTheResourceDirectory)
{
    Qel::LinuxPlatform platform("/tmp/korvel-tofilepath-game", "/tmp/korvel-tofilepath-home");
    lua_State* L = luaL_newstate();
    // A token is an address whose byte distance from this base is the directory number, hence the
    // char pointer.
    const char* base = static_cast<const char*>(Qel::Lua::DirectoryTokenBase());
    // Asks the platform directly, so the test does not depend on where a directory really lies.
    auto expected = [&](int directory)
    {
        Qel::String path(platform.GetAllocator());
        platform.PathForFile("a.txt", directory, 0, path);
        return std::string(path.GetString() ? path.GetString() : "");
    };
    struct Case
    {
        const char* what;
        const void* token; // null: a string follows the name instead
        int directory;
        // Stack index of the first argument left unread. A light userdata is consumed even when it
        // names no directory, giving 3; a string after the name is left for the caller, giving 2.
        int next;
    };
    static char elsewhere;
    // Offsets outside the block must fall back to directory 0 and not pass through as directory -1
    // or 12.
    const Case cases[] = {
        {"documents token", base + 1, 1, 3},        {"temporary token", base + 2, 2, 3},
        {"a string after the name", nullptr, 0, 2}, {"one below the block", base - 1, 0, 3},
        {"one past the block", base + 12, 0, 3},    {"unrelated pointer", &elsewhere, 0, 3},
    };
    for (const Case& c : cases)
    {
        // Empties the stack so that the name is at index 1 again in each round.
        lua_settop(L, 0);
        lua_pushstring(L, "a.txt");
        if (c.token)
        {
            lua_pushlightuserdata(L, const_cast<void*>(c.token));
        }
        else
        {
            lua_pushstring(L, "mode");
        }
        lua_pushstring(L, "more");
        Qel::String path(platform.GetAllocator());
        EXPECT_EQ(c.next, Qel::Lua::ToFilePath(L, platform, 1, path)) << c.what;
        EXPECT_EQ(expected(c.directory), path.GetString() ? path.GetString() : "") << c.what;
    }
    lua_close(L);
}
