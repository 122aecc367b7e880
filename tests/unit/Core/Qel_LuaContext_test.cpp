// The Lua context: the way back from a state to its owners, the weak handle
// that outlives the state, the parser switch and the compiled-file check.

#include "Qel_LinuxPlatform.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_RefCounter.hpp"
#include "StdoutCapture.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

TEST(LuaContext, EveryStateOfTheVmLeadsBackToItsOwners)
{
    Qel::LinuxPlatform platform("/tmp");
    Qel::LuaContext* context = Qel::LuaContext::New(platform.GetAllocator(), platform, nullptr);
    ASSERT_NE(nullptr, context);
    lua_State* L = context->L();
    lua_State* thread = lua_newthread(L);
    for (lua_State* S : {L, thread})
    {
        EXPECT_EQ(context, Qel::LuaContext::GetContext(S));
        EXPECT_EQ(&platform, Qel::LuaContext::GetPlatform(S));
        EXPECT_EQ(platform.GetAllocator(), Qel::LuaContext::GetAllocator(S));
        EXPECT_EQ(nullptr, Qel::LuaContext::GetRuntime(S));
        EXPECT_FALSE(Qel::LuaContext::HasRuntime(S));
    }
    lua_pop(L, 1);

    // A holder of the weak handle learns that the state is gone.
    Qel::RefCounter* held = nullptr;
    Qel::RefCounter::RetainWeak(held, context->GetWeakRef().fCounter);
    EXPECT_TRUE(Qel::RefCounter::IsValid(held));
    Qel::LuaContext::Delete(context);
    EXPECT_FALSE(Qel::RefCounter::IsValid(held));
    Qel::RefCounter::ReleaseWeak(held);
    Qel::LuaContext::Delete(nullptr);

    // A bare state has none of it.
    lua_State* bare = luaL_newstate();
    EXPECT_EQ(nullptr, Qel::LuaContext::GetContext(bare));
    EXPECT_FALSE(Qel::LuaContext::HasRuntime(bare));
    lua_close(bare);
}

TEST(LuaContext, ParserFunctionsCanBeSwitchedOff)
{
    Qel::LinuxPlatform platform("/tmp");
    Qel::LuaContext* context = Qel::LuaContext::New(platform.GetAllocator(), platform, nullptr);
    ASSERT_NE(nullptr, context);
    lua_State* L = context->L();
    luaL_openlibs(L);
    Qel::LuaContext::DisableParserFunctions(*context);
    StdoutCapture capture;
    ASSERT_EQ(0, luaL_dostring(L, "counts = {select('#', dofile('x.lua')), select('#', "
                                  "load(print)), select('#', loadfile('x.lua'))}\n"
                                  "counts = table.concat(counts, ' ')"));
    EXPECT_EQ("korvel: Error: dofile() is not available because the parser is not loaded\n"
              "korvel: Error: load() is not available because the parser is not loaded\n"
              "korvel: Error: loadfile() is not available because the parser is not loaded\n",
              capture.Take());
    lua_getglobal(L, "counts");
    EXPECT_STREQ("0 0 0", lua_tostring(L, -1));
    lua_pop(L, 1);
    // Source text still loads from the engine's own side.
    EXPECT_EQ(0, luaL_dostring(L, "x = 1"));
    Qel::LuaContext::Delete(context);
}

TEST(LuaContext, CompiledFilesAreRecognisedByTheirFirstByte)
{
    char dir[] = "/tmp/korvel-bytecode-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    const struct
    {
        const char* bytes;
        size_t size;
        bool compiled;
    } cases[] = {
        {"\x1bLua\x51", 5, true},
        {"#!/usr/bin/korvel\n\x1bLua\x51", 23, true},
        {"#!/usr/bin/korvel\nprint(1)", 26, false},
        {"print(1)", 8, false},
        {"", 0, false},
        {"#!/usr/bin/korvel", 17, false},
        {"\n\x1bLua", 5, false},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string path = std::string(dir) + "/" + std::to_string(n++);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(c.bytes, 1, c.size, f);
        std::fclose(f);
        EXPECT_EQ(c.compiled, Qel::LuaContext::IsBytecodeFile(path.c_str())) << path;
        unlink(path.c_str());
    }
    EXPECT_FALSE(Qel::LuaContext::IsBytecodeFile(nullptr));
    EXPECT_FALSE(Qel::LuaContext::IsBytecodeFile("/nonexistent/korvel/file.lu"));
    rmdir(dir);
}

} // namespace

namespace
{

int LoadFailingChunk(lua_State* L)
{
    return luaL_loadstring(L, "local x = 1\nerror('chunk failed')");
}

int LoadBrokenChunk(lua_State* L)
{
    return luaL_loadstring(L, "this is not Lua");
}

int PushTwoArgs(lua_State* L)
{
    lua_pushinteger(L, 1);
    lua_pushinteger(L, 2);
    return 2;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    {
        ++n;
    }
    return n;
}

} // namespace

TEST(LuaContext, DoChunkReportsAFailingChunkOnceAndHandsBackALoaderFailure)
{
    Qel::LinuxPlatform platform("/tmp");
    Qel::LuaContext* context = Qel::LuaContext::New(platform.GetAllocator(), platform, nullptr);
    ASSERT_NE(nullptr, context);
    lua_State* L = context->L();
    luaL_openlibs(L);
    std::unique_ptr<StdoutCapture> capture(new StdoutCapture);
    EXPECT_EQ(LUA_ERRRUN, Qel::LuaContext::DoChunk(*context, &LoadFailingChunk, &PushTwoArgs));
    EXPECT_EQ(0, lua_gettop(L));
    const std::string log = capture->Take();
    EXPECT_EQ(1, Count(log, "chunk failed")) << log;
    EXPECT_EQ(1, Count(log, "ERROR: Runtime error")) << log;

    // A loader's failure is not reported here: its message and the pushed
    // arguments stay for the caller.
    capture.reset(new StdoutCapture);
    EXPECT_EQ(LUA_ERRSYNTAX, Qel::LuaContext::DoChunk(*context, &LoadBrokenChunk, &PushTwoArgs));
    EXPECT_EQ(3, lua_gettop(L));
    EXPECT_EQ("", capture->Take());
    Qel::LuaContext::Delete(context);
}
