/*
 * Checks how compiled Lua chunks are dumped in a portable form and loaded again, and that other
 * forms are refused. The helpers compile source to portable bytes, or to the VM's own form with
 * its 8-byte size_t, and the tests feed both, along with damaged copies, to the loaders. The last
 * test installs the replacement loaders in a state and goes through the script functions, so
 * refusals are seen as a script would see them.
 */
#include "Qel_LuaChunk.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <string>

#include <unistd.h>

namespace
{

// Owns one Lua state with the standard libraries. The destructor closes it even when a failed
// ASSERT leaves the test early.
struct LuaState
{
    LuaState() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~LuaState() { lua_close(L); }
    lua_State* L;
};

// Loading leaves the compiled function on the stack for the dump to read, and the pop then
// restores the stack. In the name, a leading "@" marks a file and a leading "=" a literal text.
std::string Compile(lua_State* L, const char* source, const char* name)
{
    EXPECT_EQ(0, luaL_loadbuffer(L, source, std::strlen(source), name)) << lua_tostring(L, -1);
    std::string out, error;
    EXPECT_TRUE(Qel::DumpChunk(L, out, &error)) << error;
    lua_pop(L, 1);
    return out;
}

// Covers several constant types, nested functions with upvalues, a string built at run time and
// varargs. The first result is 5 items + 6 from the closures + 300 characters = 311, and the
// argument follows as the second.
const char* kProgram = "local t = {1, 'two', true, false, 2.5}\n"
                       "local function add(a, b) return function(c) return a + b + c end end\n"
                       "local s = string.rep('x', 300)\n"
                       "return #t + add(1, 2)(3) + #s, ...\n";

} // namespace

TEST(LuaChunk, DumpWritesThePortableHeaderAndRoundTrips)
{
    LuaState lua;
    std::string chunk = Compile(lua.L, kProgram, "@main.lua");
    // Stop here if the chunk is short, since the comparison below reads 12 bytes.
    ASSERT_GE(chunk.size(), 12u);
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

    std::string native;
    {
        lua_State* L = lua.L;
        luaL_loadstring(L, "ran = true");
        std::string* out = &native;
        // Lua hands the dump to the callback in pieces, and returning 0 tells it to go on. The
        // lambda captures nothing because it must convert to a C function pointer, so the string
        // travels through the user data argument.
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
    // The refusal cases depend on the VM's form differing from the portable one, which has 4 at
    // this offset.
    ASSERT_EQ(8, native[8]); // our VM's own form: 8-byte size_t

    std::string bigSize = good;
    // First string is the source name; claim it is far longer than the chunk.
    bigSize[12] = '\xFF';
    bigSize[13] = '\xFF';
    std::string otherVersion = good;
    otherVersion[4] = 0x52;
    std::string bigEndian = good;
    bigEndian[6] = 0;

    // A wrong header and a chunk that ends too soon give different messages. The signature byte
    // alone is already enough to be treated as a compiled chunk, so it fails as cut short and not
    // as bad source text.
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
        lua_pop(lua.L, 1);
    }
    // Every prefix of a good chunk is refused, never loaded.
    for (size_t n = 1; n < good.size(); ++n)
    {
        ASSERT_NE(0, Qel::LoadChunkBuffer(lua.L, good.data(), n, "m.lu")) << n;
        // A failed load leaves its message on the stack; drop it so that the loop does not fill
        // the stack.
        lua_pop(lua.L, 1);
    }
    lua_getglobal(lua.L, "ran");
    EXPECT_TRUE(lua_isnil(lua.L, -1));
}

TEST(LuaChunk, DeepNestingIsRefused)
{
    // A hand-made chain of 300 nested empty prototypes.
    std::string chunk("\x1B\x4C\x75\x61\x51\x00\x01\x04\x04\x04\x08\x00", 12);
    // Appends the number in the host's byte order, which has to be little-endian to match the
    // header above.
    auto u32 = [&](uint32_t v) { chunk.append((const char*)&v, 4); };
    // Each level adds 28 bytes and announces one more inside it, and the last one is never
    // supplied. The expected message shows that the depth limit is hit before the reader runs out
    // of bytes.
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
    EXPECT_STREQ("code too deep", why);
}

namespace
{

// A chunk in this VM's own form (8-byte size_t), as a 64-bit luac writes it.
std::string NativeChunk(lua_State* L, const char* source)
{
    EXPECT_EQ(0, luaL_loadstring(L, source));
    std::string out;
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* ud) -> int
        {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &out);
    lua_pop(L, 1);
    return out;
}

std::string WriteTemp(const std::string& bytes)
{
    // The Xs are replaced in place, so the path is valid only after the call. The caller has to
    // delete the file.
    char path[] = "/tmp/korvel-chunk-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ssize_t(bytes.size()), write(fd, bytes.data(), bytes.size()));
    close(fd);
    return path;
}

std::string RunLua(lua_State* L, const char* code)
{
    if (luaL_dostring(L, code) != 0)
    {
        std::string message = lua_tostring(L, -1);
        lua_pop(L, 1);
        return "error: " + message;
    }
    // lua_isstring also accepts numbers, so a script returning 4 comes back as "4". Clearing the
    // whole stack afterwards means that callers must not keep values on it.
    std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, 0);
    return result;
}

} // namespace

TEST(LuaChunk, EveryLoaderFromOutsideTakesThePortableFormAndRefusesTheRest)
{
    LuaState lua;
    // Install the loaders before any script runs, as the cases below call them through the usual
    // global names.
    Qel::InstallChunkLoaders(lua.L);
    const std::string native = NativeChunk(lua.L, "return 'ran'");
    const std::string portable = Compile(lua.L, "return 'ran'", "=portable");
    const std::string nativePath = WriteTemp(native);
    // The line in front checks that file loading skips a leading "#" line before it looks for the
    // signature.
    const std::string portablePath = WriteTemp("#!/usr/bin/env korvel\n" + portable);
    // Pushed with a length because chunks contain zero bytes, where lua_pushstring would stop.
    lua_pushlstring(lua.L, native.data(), native.size());
    lua_setglobal(lua.L, "native");
    lua_pushlstring(lua.L, portable.data(), portable.size());
    lua_setglobal(lua.L, "portable");
    lua_pushstring(lua.L, nativePath.c_str());
    lua_setglobal(lua.L, "nativePath");
    lua_pushstring(lua.L, portablePath.c_str());
    lua_setglobal(lua.L, "portablePath");

    struct Case
    {
        const char* code;
        const char* expected;
    };
    // The functions given to load hand over the chunk once and then nil, which ends the input. A
    // refused load returns nil and a message, and select(2, ...) picks the message. Lua counts
    // bytes from 1, so byte(9) is the same size field as offset 8 in C++, and its 4 shows that
    // string.dump writes the portable form too.
    const Case cases[] = {
        {"return loadstring(portable)()", "ran"},
        {"return select(2, loadstring(native, '=s'))", "s: bad header in precompiled chunk"},
        {"local p = portable; return load(function() local b = p; p = nil; return b end)()", "ran"},
        {"local p = native; return select(2, load(function() local b = p; p = nil; return b end))",
         "(load): bad header in precompiled chunk"},
        {"return loadfile(portablePath)()", "ran"},
        {"return dofile(portablePath)", "ran"},
        {"return (select(2, loadfile(nativePath)))", nullptr}, // the message names the file
        {"return loadstring(string.dump(function() return 'again' end))()", "again"},
        {"return string.dump(function() end):byte(9)", "4"},
    };
    for (const Case& c : cases)
    {
        const std::string got = RunLua(lua.L, c.code);
        if (c.expected)
        {
            EXPECT_EQ(c.expected, got) << c.code;
        }
        else
        {
            EXPECT_NE(std::string::npos, got.find(": bad header in precompiled chunk")) << got;
        }
    }
    // dofile raises its error instead of returning it, so the message arrives through the error
    // branch of RunLua.
    EXPECT_NE(std::string::npos,
              RunLua(lua.L, "dofile(nativePath)").find("bad header in precompiled chunk"));

    // require's package.path searcher: a module file in the 8-byte form.
    const std::string dir = nativePath.substr(0, nativePath.rfind('/'));
    // The bare file name serves as the module name, with "?" standing for it in the search path.
    // It must not contain a dot, which require would turn into a directory separator.
    const std::string module = nativePath.substr(dir.size() + 1);
    lua_pushstring(lua.L, (dir + "/?").c_str());
    lua_setglobal(lua.L, "searchPath");
    lua_pushstring(lua.L, module.c_str());
    lua_setglobal(lua.L, "moduleName");
    const std::string required =
        RunLua(lua.L, "package.path = searchPath; return select(2, pcall(require, moduleName))");
    EXPECT_NE(std::string::npos, required.find("error loading module")) << required;
    EXPECT_NE(std::string::npos, required.find("bad header in precompiled chunk")) << required;
    // A module that is not found must still list the files tried, as scripts expect from the
    // standard searcher.
    EXPECT_NE(
        std::string::npos,
        RunLua(lua.L, "return select(2, pcall(require, 'no.such.module'))").find("no file '"));
    unlink(nativePath.c_str());
    unlink(portablePath.c_str());
}
