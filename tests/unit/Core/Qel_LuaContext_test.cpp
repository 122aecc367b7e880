// The Lua context: the way back from a state to its owners, the weak handle
// that outlives the state, the parser switch, the compiled-file check and
// large bodies pushed as strings in place.

#include "Qel_LuaContext.hpp"
#include "Qel_RefCounter.hpp"
#include "StdoutCapture.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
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

namespace
{

// A body as a downloaded one is kept: mapped, after room for the string's
// header, with its ending NUL.
struct MappedBytes
{
    explicit MappedBytes(std::size_t size, char fill) : fSize(size)
    {
        fLength = Qel::LuaContext::kStringHeader + size + 1;
        fMapping = static_cast<char*>(
            mmap(nullptr, fLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        std::memset(Bytes(), fill, size);
    }
    char* Bytes() { return fMapping + Qel::LuaContext::kStringHeader; }
    // Pushes the bytes; a mapping Lua did not take is unmapped here.
    bool Push(lua_State* L)
    {
        bool adopted = false;
        Qel::LuaContext::PushStringInPlace(L, fMapping, fLength, fSize, adopted);
        if (!adopted)
        {
            munmap(fMapping, fLength);
        }
        return adopted;
    }
    char* fMapping;
    std::size_t fLength;
    std::size_t fSize;
};

Qel::LuaBlockPool& Pool(lua_State* L)
{
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<Qel::LuaAllocatorData*>(ud)->fPool;
}

// A context opened as the engine opens one (core libraries, no runtime),
// deleted with the object.
class OpenedContext
{
public:
    OpenedContext() : fPlatform("/tmp")
    {
        fContext = Qel::LuaContext::New(fPlatform.GetAllocator(), fPlatform, nullptr);
        if (fContext)
        {
            Qel::LuaContext::Initialize(*fContext, fPlatform, nullptr);
        }
    }
    ~OpenedContext()
    {
        if (fContext)
        {
            Qel::LuaContext::Delete(fContext);
        }
    }
    OpenedContext(const OpenedContext&) = delete;
    OpenedContext& operator=(const OpenedContext&) = delete;
    lua_State* L() const { return fContext ? fContext->L() : nullptr; }

private:
    Qel::LinuxPlatform fPlatform;
    Qel::LuaContext* fContext = nullptr;
};

bool IsFilled(const char* s, std::size_t size, char fill)
{
    for (std::size_t i = 0; i < size; ++i)
    {
        if (s[i] != fill)
        {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(LuaContext, ALargeMappedBodyBecomesItsStringWithoutACopy)
{
    const OpenedContext context;
    lua_State* L = context.L();
    ASSERT_NE(nullptr, L);
    const std::size_t size = Qel::LuaBlockPool::kHugeBlock;

    MappedBytes body(size, 'a');
    const char* bytes = body.Bytes();
    ASSERT_TRUE(body.Push(L));
    std::size_t length = 0;
    EXPECT_EQ(lua_tolstring(L, -1, &length), bytes);
    EXPECT_EQ(length, size);
    EXPECT_TRUE(IsFilled(bytes, size, 'a'));
    EXPECT_EQ(bytes[size], '\0');
    EXPECT_EQ(Pool(L).AdoptedCount(), 1u);
    lua_setglobal(L, "body");

    // The same bytes again are the string Lua already has; a small body is
    // copied.
    MappedBytes same(size, 'a');
    EXPECT_FALSE(same.Push(L));
    EXPECT_EQ(lua_tostring(L, -1), bytes);
    MappedBytes small(1000, 'b');
    EXPECT_FALSE(small.Push(L));
    EXPECT_EQ(lua_objlen(L, -1), 1000u);
    lua_pop(L, 2);

    // Collected, the string's mapping goes with it.
    lua_pushnil(L);
    lua_setglobal(L, "body");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(Pool(L).AdoptedCount(), 0u);
}

TEST(LuaContext, AFinalizerCannotTakeTheBlockOfAStringBeingPushed)
{
    // Every allocation runs a whole collection cycle, finalizers included,
    // and a finalizer makes a string of the pushed body's length.
    const OpenedContext context;
    lua_State* L = context.L();
    ASSERT_NE(nullptr, L);
    const std::size_t size = Qel::LuaBlockPool::kHugeBlock;
    lua_pushinteger(L, static_cast<lua_Integer>(size));
    lua_setglobal(L, "size");
    ASSERT_EQ(0, luaL_dostring(L, "collectgarbage('setpause', 0)\n"
                                  "collectgarbage('setstepmul', 0)\n"
                                  "collectgarbage()\n"
                                  "keep = newproxy(true)\n"
                                  "getmetatable(keep).__gc = function()\n"
                                  "    other = string.rep('z', size)\n"
                                  "end"));
    // Unreachable from here on, with no allocation before the push.
    lua_pushnil(L);
    lua_setglobal(L, "keep");
    MappedBytes body(size, 'a');
    ASSERT_TRUE(body.Push(L));
    EXPECT_TRUE(IsFilled(lua_tostring(L, -1), size, 'a'));
    lua_setglobal(L, "body");
    // The collector runs again after the push: the finalizer has its string.
    ASSERT_EQ(0, luaL_dostring(L, "local t = {}"));
    lua_getglobal(L, "other");
    EXPECT_EQ(lua_objlen(L, -1), size);
    lua_getglobal(L, "body");
    EXPECT_TRUE(IsFilled(lua_tostring(L, -1), size, 'a'));
    lua_pop(L, 2);
}

TEST(LuaContext, PushingABodyLeavesTheCollectorAsTheScriptLeftIt)
{
    // Whether the collector runs after the push shows in whether a dropped
    // finalizer's object is finalized while the script allocates.
    const char* probe = "finalized = false\n"
                        "local p = newproxy(true)\n"
                        "getmetatable(p).__gc = function() finalized = true end\n"
                        "p = nil\n"
                        "for i = 1, 200000 do local t = {i} if finalized then break end end\n";
    for (const char* before : {"collectgarbage('stop')", "collectgarbage('restart')",
                               "collectgarbage('stop') collectgarbage('step')"})
    {
        const OpenedContext context;
        lua_State* L = context.L();
        ASSERT_NE(nullptr, L);
        ASSERT_EQ(0, luaL_dostring(L, before));
        MappedBytes body(Qel::LuaBlockPool::kHugeBlock, 'a');
        ASSERT_TRUE(body.Push(L));
        lua_pop(L, 1);
        ASSERT_EQ(0, luaL_dostring(L, probe)) << lua_tostring(L, -1);
        lua_getglobal(L, "finalized");
        EXPECT_EQ(lua_toboolean(L, -1), std::string(before) != "collectgarbage('stop')") << before;
        lua_pop(L, 1);
    }
}
