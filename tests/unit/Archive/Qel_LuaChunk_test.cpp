/*
 * Checks that compiled Lua chunks can be dumped with a fixed portable header, loaded back and run,
 * and that damaged or foreign chunks are refused. Compile turns source into portable bytes, and
 * the tests pass these, whole or altered, to LoadChunkBuffer. That call leaves one value on the
 * stack, a function or a message, which the tests call, read or pop. The last test bypasses Lua
 * and feeds hand-written bytes straight to ConvertChunk.
 */
#include "Qel_LuaChunk.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <string>

namespace
{

// The destructor also runs when a failed ASSERT returns early from a test, so the state is closed
// on that path too.
struct LuaState
{
    LuaState() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~LuaState() { lua_close(L); }
    lua_State* L;
};

// Leaves the stack as it found it: the function stays on top through the dump and is popped
// afterwards. It uses EXPECT because gtest's ASSERT macros can return only from void functions.
std::string Compile(lua_State* L, const char* source, const char* name)
{
    EXPECT_EQ(0, luaL_loadbuffer(L, source, std::strlen(source), name)) << lua_tostring(L, -1);
    std::string out, error;
    EXPECT_TRUE(Qel::DumpChunk(L, out, &error)) << error;
    lua_pop(L, 1);
    return out;
}

// Covers several constant types, a nested function with upvalues, a string longer than 255 bytes
// and varargs. It returns 5 + 6 + 300 = 311 followed by the caller's arguments.
const char* kProgram = "local t = {1, 'two', true, false, 2.5}\n"
                       "local function add(a, b) return function(c) return a + b + c end end\n"
                       "local s = string.rep('x', 300)\n"
                       "return #t + add(1, 2)(3) + #s, ...\n";

} // namespace

TEST(LuaChunk, DumpWritesThePortableHeaderAndRoundTrips)
{
    LuaState lua;
    std::string chunk = Compile(lua.L, kProgram, "@main.lua");
    ASSERT_GE(chunk.size(), 12u);
    // The header contains zero bytes, so it is compared by length; a string comparison would stop
    // at the first of them.
    EXPECT_EQ(0, std::memcmp(chunk.data(), "\x1B\x4C\x75\x61\x51\x00\x01\x04\x04\x04\x08\x00", 12));

    ASSERT_EQ(0, Qel::LoadChunkBuffer(lua.L, chunk.data(), chunk.size(), "main.lu"))
        << lua_tostring(lua.L, -1);
    lua_pushstring(lua.L, "arg");
    ASSERT_EQ(0, lua_pcall(lua.L, 1, 2, 0));
    EXPECT_EQ(5 + 6 + 300, lua_tointeger(lua.L, -2));
    EXPECT_STREQ("arg", lua_tostring(lua.L, -1));
}

TEST(LuaChunk, ErrorsNameTheSourceFileAndLine)
{
    LuaState lua;
    std::string chunk = Compile(lua.L, "local x = 1\n\nerror('boom')\n", "@main.lua");
    ASSERT_EQ(0, Qel::LoadChunkBuffer(lua.L, chunk.data(), chunk.size(), "main.lu"));
    ASSERT_NE(0, lua_pcall(lua.L, 0, 0, 0));
    EXPECT_STREQ("main.lua:3: boom", lua_tostring(lua.L, -1));
}

TEST(LuaChunk, SourceTextStillLoads)
{
    LuaState lua;
    const char* src = "return 42";
    ASSERT_EQ(0, Qel::LoadChunkBuffer(lua.L, src, std::strlen(src), "x.lu"));
    ASSERT_EQ(0, lua_pcall(lua.L, 0, 1, 0));
    EXPECT_EQ(42, lua_tointeger(lua.L, -1));
}

TEST(LuaChunk, RefusesOtherHeadersAndDamagedChunksWithoutRunningThem)
{
    LuaState lua;
    // Anything that runs would set this global.
    std::string good = Compile(lua.L, "ran = true; local s = 'a string constant'", "@m.lua");

    // Dumped by Lua itself without conversion, to obtain a chunk in the host's own layout.
    std::string native;
    {
        lua_State* L = lua.L;
        luaL_loadstring(L, "ran = true");
        std::string* out = &native;
        // lua_dump may call the writer several times, so each piece is appended. The lambda
        // captures nothing, since it must convert to a plain C function pointer, and the target
        // string travels through the last argument.
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* ud)
            {
                static_cast<std::string*>(ud)->append((const char*)p, n);
                return 0;
            },
            out);
        lua_pop(L, 1);
    }
    // The case below is meaningful only where the host's header differs from the portable one, so
    // the test stops here on other hosts.
    ASSERT_EQ(8, native[8]); // our VM's own form: 8-byte size_t

    std::string bigSize = good;
    // First string is the source name; claim it is far longer than the chunk.
    bigSize[12] = '\xFF';
    bigSize[13] = '\xFF';
    std::string otherVersion = good;
    otherVersion[4] = 0x52;
    std::string bigEndian = good;
    bigEndian[6] = 0;

    struct Case
    {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"native 64-bit header", native, "m.lu: bad header in precompiled chunk"},
        {"other version", otherVersion, "m.lu: bad header in precompiled chunk"},
        {"big-endian", bigEndian, "m.lu: bad header in precompiled chunk"},
        {"header only", good.substr(0, 12), "m.lu: unexpected end in precompiled chunk"},
        {"cut short", good.substr(0, good.size() - 3), "m.lu: unexpected end in precompiled chunk"},
        {"size past the end", bigSize, "m.lu: unexpected end in precompiled chunk"},
        {"signature byte only", std::string("\x1B", 1),
         "m.lu: unexpected end in precompiled chunk"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LUA_ERRSYNTAX,
                  Qel::LoadChunkBuffer(lua.L, c.bytes.data(), c.bytes.size(), "m.lu"))
            << c.what;
        EXPECT_STREQ(c.message, lua_tostring(lua.L, -1)) << c.what;
        // Pops the message so that the next case starts from the same stack height.
        lua_pop(lua.L, 1);
    }
    // Every prefix of a good chunk is refused, never loaded.
    for (size_t n = 1; n < good.size(); ++n)
    {
        ASSERT_NE(0, Qel::LoadChunkBuffer(lua.L, good.data(), n, "m.lu")) << n;
        lua_pop(lua.L, 1);
    }
    // One state serves all the loads above, so this single check at the end covers them together.
    lua_getglobal(lua.L, "ran");
    EXPECT_TRUE(lua_isnil(lua.L, -1));
}

TEST(LuaChunk, DeepNestingIsRefused)
{
    // A hand-made chain of 300 nested empty prototypes.
    std::string chunk("\x1B\x4C\x75\x61\x51\x00\x01\x04\x04\x04\x08\x00", 12);
    auto u32 = [&](uint32_t v) { chunk.append((const char*)&v, 4); };
    // Each level ends by announcing one nested prototype, and the next pass writes it. The fields
    // that would follow a nested prototype are left out, so the reader has to give up on depth
    // before it runs out of bytes.
    for (int i = 0; i < 300; ++i)
    {
        u32(0);                                  // no source
        u32(0), u32(0), chunk.append(4, '\x02'); // lines, ups, params, vararg, stack
        u32(0);                                  // code
        u32(0);                                  // constants
        u32(1);                                  // one nested prototype
    }
    std::string out;
    const char* why = nullptr;
    EXPECT_FALSE(
        Qel::ConvertChunk((const unsigned char*)chunk.data(), chunk.size(), 4, 8, out, &why));
    // The reason tells the depth limit apart from a plain end of data, which would also make the
    // conversion fail.
    EXPECT_STREQ("code too deep", why);
}
