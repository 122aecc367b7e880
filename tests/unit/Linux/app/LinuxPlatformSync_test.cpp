/*
 * Runs small Lua chunks against the platform's functions for reading and setting a file's backup
 * flag. Two plain C functions forward the Lua calls to the platform under test, and a helper turns
 * whatever a chunk returns into one string to compare. The test creates real files in a temporary
 * home, and it is skipped where the flag cannot be stored.
 */
#include "Qel_LuaLibSystem.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

// A lua_CFunction carries no object pointer, so the wrappers find the platform here. It points to
// a local of the test and has to be set before a chunk calls them.
const Qel::LinuxPlatform* sPlatform = nullptr;

int SetSync(lua_State* L)
{
    return sPlatform->SetSync(L);
}

int GetSync(lua_State* L)
{
    return sPlatform->GetSync(L);
}

// Runs a chunk that sees setSync, getSync and the tokens DOCS and CACHES, and
// answers what it returns joined by spaces (or the error text).
std::string RunChunk(lua_State* L, const char* chunk)
{
    // Both a syntax error and a runtime error leave their message on top of the stack. The ||
    // keeps lua_pcall from running when loading failed.
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
    {
        std::string error = lua_tostring(L, -1);
        lua_settop(L, 0);
        return "error: " + error;
    }
    std::string out;
    for (int i = 1; i <= lua_gettop(L); ++i)
    {
        // Goes through Lua's own tostring because lua_tostring returns null for nil and booleans.
        // The pop restores the stack, so the loop's bound stays the number of results.
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        out += (i > 1 ? " " : "") + std::string(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    return out;
}

} // namespace

TEST(LinuxPlatformSync, BackupFlagThroughTheScriptFunctions)
{
    const char* binary = std::getenv("KORVEL_BINARY_DIR");
    std::string pattern = std::string(binary ? binary : ".") + "/sync-XXXXXX";
    // mkdtemp writes the final name into the string's own buffer, hence the copy taken afterwards.
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    const std::string home = pattern;
    Qel::LinuxPlatform platform(nullptr, home.c_str());
    sPlatform = &platform;
    std::ofstream(platform.ResolvePath("save.txt", Qel::MPlatform::kDocumentsDir, 0)) << "x";
    std::ofstream(platform.ResolvePath("c.txt", Qel::MPlatform::kCachesDir, 0)) << "x";

    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "setSync", &SetSync);
    lua_register(L, "getSync", &GetSync);
    // A directory token is an address, the base plus the directory's number, and light userdata
    // compares by address. The cast is needed because Lua takes a non-const pointer.
    lua_pushlightuserdata(L, const_cast<unsigned char*>(Qel::LuaLibSystem::DirectoryTokenBase() +
                                                        Qel::MPlatform::kCachesDir));
    lua_setglobal(L, "CACHES");

    // A file without the attribute is backed up.
    EXPECT_EQ("true nil", RunChunk(L, "return getSync('save.txt', {key='iCloudBackup'})"));
    std::string set = RunChunk(L, "return setSync('save.txt', {iCloudBackup=false})");
    if (set != "true nil")
    {
        lua_close(L);
        GTEST_SKIP() << "no user attributes here: " << set;
    }
    EXPECT_EQ("false nil", RunChunk(L, "return getSync('save.txt', {key='iCloudBackup'})"));
    // The token picks the folder; the caches file still has no attribute.
    EXPECT_EQ("true nil", RunChunk(L, "return getSync('c.txt', CACHES, {key='iCloudBackup'})"));
    EXPECT_EQ("true nil", RunChunk(L, "return setSync('c.txt', CACHES, {iCloudBackup=false})"));
    EXPECT_EQ("false nil", RunChunk(L, "return getSync('c.txt', CACHES, {key='iCloudBackup'})"));

    struct Case
    {
        const char* chunk;
        const char* expected;
    };
    // select('#', ...) counts results, which tells no result at all from a returned nil.
    const Case cases[] = {
        // Resolves to nothing.
        {"return setSync('../../x', {iCloudBackup=true})", "false nil"},
        // Options that ask for nothing give no results.
        {"return select('#', setSync('save.txt', {iCloudBackup='yes'}))", "0"},
        {"return select('#', setSync('save.txt'))", "0"},
        {"return select('#', getSync('save.txt', {key='other'}))", "0"},
        {"return getSync('missing.txt', {key='iCloudBackup'})",
         "false errno 2: No such file or directory"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, RunChunk(L, c.chunk)) << c.chunk;
    }
    // A nil name raises a Lua error instead of returning false. RunChunk adds a prefix to the
    // message, so the test searches within it.
    EXPECT_NE(std::string::npos, RunChunk(L, "return setSync(nil, {})").find("bad argument #1"));
    lua_close(L);
    std::string command = "rm -rf '" + home + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
}
