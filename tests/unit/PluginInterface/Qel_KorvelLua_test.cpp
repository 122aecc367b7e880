// The exported plugin interface: property dumps, position-prefixed log lines
// and the custom error handler.

#include "KorvelLua.h"
#include "StdoutCapture.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <string>

namespace
{

// Gives each test a new Lua state with the standard libraries, so globals, metatables and
// references made by one test cannot reach another.
class KorvelLuaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    // Pushes the value of a Lua expression.
    void Push(const char* expression)
    {
        const std::string chunk = std::string("return ") + expression;
        // A failed assertion here leaves only Push and not the calling test, because ASSERT
        // returns from the function it stands in.
        ASSERT_EQ(0, luaL_dostring(L, chunk.c_str())) << lua_tostring(L, -1);
    }

    lua_State* L = nullptr;
};

// ------------------------------------------------------------ property dumps

TEST_F(KorvelLuaTest, PropertyToJSONWritesOnePropertyByValueType)
{
    // Strings that read as numbers are written as numbers, so '12' loses its quotes and ' 0x10 '
    // becomes 16, while booleans and nil become quoted words. Quotes and backslashes are escaped:
    // the Lua literal holds one backslash and the output two. UTF-8 bytes pass through unchanged.
    // A table inside a table is left out, so only s remains of the last row.
    const struct
    {
        const char* value; // Lua expression
        const char* key;
        const char* text;
    } cases[] = {
        {"0.5", "alpha", "\"alpha\": 0.5"},
        {"-3", "x", "\"x\": -3"},
        {"1e20", "big", "\"big\": 1e+20"},
        {"'12'", "numeric", "\"numeric\": 12"},
        {"' 0x10 '", "hex", "\"hex\": 16"},
        {"true", "isVisible", "\"isVisible\": \"true\""},
        {"false", "isHitTestable", "\"isHitTestable\": \"false\""},
        {"nil", "parent", "\"parent\": \"nil\""},
        {"'plain'", "text", "\"text\": \"plain\""},
        {"'a\"b'", "text", "\"text\": \"a\\\"b\""},
        {"'back\\\\slash'", "path", "\"path\": \"back\\\\slash\""},
        {"''", "empty", "\"empty\": \"\""},
        {"'caf\\195\\169'", "name", "\"name\": \"caf\xC3\xA9\""},
        {"{x = 1}", "anchor", "\"anchor\": { \"x\": 1 }"},
        {"{flag = false}", "t", "\"t\": { \"flag\": \"false\" }"},
        {"{inner = {1, 2}, s = 'v'}", "t", "\"t\": { \"s\": \"v\" }"},
    };
    for (const auto& c : cases)
    {
        Push(c.value);
        char buffer[256];
        // Filling the buffer with X makes a missing terminator show up as trailing characters in
        // the string comparison.
        std::memset(buffer, 'X', sizeof(buffer));
        const int n = KorvelLuaPropertyToJSON(L, -1, c.key, buffer, sizeof(buffer), 0);
        EXPECT_STREQ(c.text, buffer) << c.value;
        // The returned count is that of the characters stored, without the terminating zero, so a
        // caller can add it to its position.
        EXPECT_EQ(static_cast<int>(std::strlen(c.text)), n) << c.value;
        lua_pop(L, 1);
        EXPECT_EQ(0, lua_gettop(L)) << c.value;
    }
}

TEST_F(KorvelLuaTest, PropertyToJSONWritesNothingForFunctionsUserdataAndLaterTables)
{
    // A table is written only at position 0, so {x = 1} at position 10 yields nothing, just as a
    // table nested in another does.
    const struct
    {
        const char* value;
        int position;
    } cases[] = {
        {"print", 0},    {"io.stdout", 0}, {"coroutine.create(function() end)", 0},
        {"{x = 1}", 10}, {"{}", 0},        {"{f = print, {}}", 0},
    };
    for (const auto& c : cases)
    {
        Push(c.value);
        char buffer[64] = "untouched";
        EXPECT_EQ(0, KorvelLuaPropertyToJSON(L, -1, "k", buffer, sizeof(buffer), c.position))
            << c.value;
        // A table starts writing before it is known whether any pair will follow. When none does,
        // the text is taken back and the buffer ends up as an empty string, unlike for the types
        // that are refused at once.
        if (c.position == 0 && lua_istable(L, -1))
        {
            EXPECT_EQ('\0', buffer[0]) << c.value; // a table that writes no pair
        }
        else
        {
            EXPECT_STREQ("untouched", buffer) << c.value;
        }
        lua_pop(L, 1);
    }
}

TEST_F(KorvelLuaTest, PropertyToJSONSeparatesOnlyThePairsThatWrite)
{
    // Pairs that write nothing (functions, nested tables) sit between the
    // ones that do, whatever order the table is walked in.
    Push("{a = 1, f1 = print, b = 'two', f2 = print, sub = {1}, c = true, f3 = print}");
    char buffer[256];
    const int n = KorvelLuaPropertyToJSON(L, -1, "obj", buffer, sizeof(buffer), 0);
    const std::string text = buffer;
    EXPECT_EQ(static_cast<int>(text.size()), n);
    ASSERT_EQ(0u, text.find("\"obj\": { ")) << text;
    ASSERT_EQ(text.size() - 2, text.rfind(" }")) << text;
    // The opening "obj": { with its trailing space is 9 characters and the closing part is 2, so
    // dropping 11 in all leaves just the pairs and their separators.
    std::string pairs = text.substr(9, text.size() - 11);
    for (const char* pair : {"\"a\": 1", "\"b\": \"two\"", "\"c\": \"true\""})
    {
        const size_t at = pairs.find(pair);
        ASSERT_NE(std::string::npos, at) << text;
        // Each pair is cut out wherever it stands, because the order in which Lua walks a table is
        // not fixed. Three pairs need two separators, so exactly two must be left over.
        pairs.erase(at, std::strlen(pair));
    }
    EXPECT_EQ(", , ", pairs) << text;
    lua_pop(L, 1);
}

TEST_F(KorvelLuaTest, PropertyToJSONNeverWritesPastTheBufferAndCountsWhatItStored)
{
    // The size is that of the whole buffer, position and terminator included. With 8 bytes, the 7
    // characters of "alpha" in quotes and the zero fit; with 12 bytes from position 4 the same 8
    // remain. The cut comes between whole pieces: 16 bytes hold the 15 characters up to the colon
    // after "x", and 20 hold the full 19 characters.
    const struct
    {
        const char* value;
        int size;
        int position;
        const char* stored; // the text at buffer + position
    } cases[] = {
        {"0.5", 8, 0, "\"alpha\""},
        {"'long text'", 12, 4, "\"alpha\""},
        {"true", 1, 0, ""},
        {"{x = 1}", 16, 0, "\"alpha\": { \"x\":"},
        {"{x = 1}", 20, 0, "\"alpha\": { \"x\": 1 }"},
    };
    for (const auto& c : cases)
    {
        Push(c.value);
        char buffer[64];
        std::memset(buffer, 'X', sizeof(buffer));
        const int n = KorvelLuaPropertyToJSON(L, -1, "alpha", buffer, c.size, c.position);
        EXPECT_STREQ(c.stored, buffer + c.position) << c.value << " in " << c.size;
        EXPECT_EQ(static_cast<int>(std::strlen(c.stored)), n) << c.value << " in " << c.size;
        // Bytes from the stated size onward must still hold the fill, which proves that the limit
        // is respected and not just the real size of the array.
        for (int i = c.size; i < static_cast<int>(sizeof(buffer)); ++i)
        {
            ASSERT_EQ('X', buffer[i]) << c.value << ": byte " << i << " written";
        }
        lua_pop(L, 1);
    }
    // No room at all: nothing is written.
    Push("1");
    char buffer[4] = "abc";
    EXPECT_EQ(0, KorvelLuaPropertyToJSON(L, -1, "k", buffer, 0, 0));
    // Position 4 in a buffer of 4 leaves no room even for a terminator, so the old text has to
    // stay.
    EXPECT_EQ(0, KorvelLuaPropertyToJSON(L, -1, "k", buffer, 4, 4));
    EXPECT_STREQ("abc", buffer);
    lua_pop(L, 1);
}

// ------------------------------------------------------------ log lines

int WarnFromLua(lua_State* L)
{
    KorvelLuaWarning(L, "%d", 4096);
    KorvelLuaError(L, "%s failed", "load");
    KorvelLuaLog(L, "plain %s", "line");
    // The prefix is plain text, so its percent sign is printed as it stands, while %d%% goes
    // through formatting and becomes 5%.
    KorvelLuaLogPrefix(L, "100% ", "%d%%", 5);
    return 0;
}

TEST_F(KorvelLuaTest, LogLinesCarryTheScriptPositionLiterally)
{
    lua_register(L, "warn", &WarnFromLua);
    const char chunk[] = "\n\nwarn()";
    // The @ marks the chunk name as a file name, and Lua drops it from positions. The name holds
    // %d, %s and %n, which would read missing arguments if the position were ever used as part of
    // a format string.
    ASSERT_EQ(0, luaL_loadbuffer(L, chunk, sizeof(chunk) - 1, "@game%d%s%n.lua"));
    StdoutCapture capture;
    ASSERT_EQ(0, lua_pcall(L, 0, 0, 0));
    EXPECT_EQ("korvel: WARNING: game%d%s%n.lua:3: 4096\n"
              "korvel: ERROR: game%d%s%n.lua:3: load failed\n"
              "korvel: game%d%s%n.lua:3: plain line\n"
              "korvel: 100% game%d%s%n.lua:3: 5%\n",
              capture.Take());
}

TEST_F(KorvelLuaTest, LogLinesWithoutAStateOrAScriptCallerHaveNoPosition)
{
    StdoutCapture capture;
    KorvelLuaError(nullptr, "code %d", 7);
    // The line break inside a message comes out as a carriage return, so one call produces a
    // single line ending in one newline.
    KorvelLuaWarning(nullptr, "multi\nline");
    // The state is valid here, but no function is running in it, so there is no source position to
    // look up and the prefix is followed directly by the message.
    KorvelLuaWarning(L, "from native code"); // no Lua function at level 1
    EXPECT_EQ("korvel: ERROR: code 7\n"
              "korvel: WARNING: multi\rline\n"
              "korvel: WARNING: from native code\n",
              capture.Take());
}

// ------------------------------------------------------------ error handler

int Handler(lua_State*)
{
    // Only the address of this function is compared; the test does not run it.
    return 1;
}

TEST(KorvelLuaErrorHandler, IsNullUntilSetAndNullRestoresTheEngines)
{
    EXPECT_EQ(nullptr, KorvelLuaGetErrorHandler());
    KorvelLuaSetErrorHandler(&Handler);
    EXPECT_EQ(&Handler, KorvelLuaGetErrorHandler());
    // The handler is set without a Lua state, so it is shared by the whole process; clearing it
    // keeps it from reaching other tests.
    KorvelLuaSetErrorHandler(nullptr);
    EXPECT_EQ(nullptr, KorvelLuaGetErrorHandler());
}

// ------------------------------------------------------------ the family at work

int Opener(lua_State* L)
{
    // The value left here becomes the module, in the way require treats what a loader returns.
    lua_pushstring(L, "opened");
    return 1;
}

TEST_F(KorvelLuaTest, APluginsRoundTrip)
{
    // What a typical plugin does: a metatable, a userdata, a listener
    // reference, an event dispatched to it, a module loader.
    static const luaL_Reg methods[] = {{"__tostring",
                                        [](lua_State* S) -> int
                                        {
                                            lua_pushstring(S, "Thing");
                                            return 1;
                                        }},
                                       {nullptr, nullptr}};
    KorvelLuaInitializeMetatable(L, "plugin.Thing", methods);
    int object = 0;
    // The userdata wraps the pointer, so reading it back gives the address of object itself and
    // not that of the Lua block holding it. The metatable must be registered under its name first
    // for the checked read to accept it.
    KorvelLuaPushUserdata(L, &object, "plugin.Thing");
    EXPECT_EQ(&object, KorvelLuaToUserdata(L, -1));
    EXPECT_EQ(&object, KorvelLuaCheckUserdata(L, -1, "plugin.Thing"));
    lua_setglobal(L, "thing");

    int context = 0;
    KorvelLuaInitializeContext(L, &context, nullptr);
    EXPECT_EQ(&context, KorvelLuaGetContext(L));
    // A second call replaces the context, and the result of GetContext is the same plain pointer
    // whether or not a metatable name was given.
    KorvelLuaInitializeContext(L, &object, "plugin.Thing");
    EXPECT_EQ(&object, KorvelLuaGetContext(L));

    ASSERT_EQ(0, luaL_dostring(L, "received = {}\n"
                                  "function listener(e) received[#received + 1] = e.name .. ' ' "
                                  ".. tostring(e.thing) end"));
    lua_getglobal(L, "listener");
    // Taking a reference leaves the function on the stack, so it can be compared and tested below
    // and then popped. The reference keeps the listener alive until it is deleted.
    KorvelLuaRef ref = KorvelLuaNewRef(L, -1);
    EXPECT_TRUE(KorvelLuaEqualRef(L, ref, -1));
    // A function is accepted as a listener whatever the event name.
    EXPECT_TRUE(KorvelLuaIsListener(L, -1, "anything"));
    lua_pop(L, 1);
    EXPECT_FALSE(KorvelLuaEqualRef(L, nullptr, -1));

    KorvelLuaNewEvent(L, "pluginEvent");
    lua_getglobal(L, "thing");
    lua_setfield(L, -2, "thing");
    // Dispatching passes the event table on top of the stack to the listener and removes it. With
    // 0 results wanted, the stack must be empty afterwards.
    KorvelLuaDispatchEvent(L, ref, 0);
    EXPECT_EQ(0, lua_gettop(L));
    KorvelLuaDeleteRef(L, ref);

    KorvelLuaRegisterModuleLoader(L, "plugin.module", &Opener, 0);
    // Pushing the module runs the registered loader and leaves its result on top.
    EXPECT_TRUE(KorvelLuaPushModule(L, "plugin.module"));
    EXPECT_STREQ("opened", lua_tostring(L, -1));
    lua_pop(L, 1);
    EXPECT_FALSE(KorvelLuaPushModule(L, nullptr));

    ASSERT_EQ(0, luaL_dostring(L, "return received[1]"));
    // The text joins the event name with tostring(e.thing), so it also proves that the userdata
    // reached the listener with its metatable and __tostring intact.
    EXPECT_STREQ("pluginEvent Thing", lua_tostring(L, -1));
    lua_pop(L, 1);

    // Growing the stack to three slots fills it with nils, giving fixed positions to count from:
    // -1 becomes 3 and -3 becomes 1.
    lua_settop(L, 3);
    EXPECT_EQ(3, KorvelLuaNormalize(L, -1));
    EXPECT_EQ(1, KorvelLuaNormalize(L, -3));
    EXPECT_EQ(2, KorvelLuaNormalize(L, 2));
    // Pseudo-indices are negative too but do not count from the top, so they have to come back
    // unchanged.
    EXPECT_EQ(LUA_REGISTRYINDEX, KorvelLuaNormalize(L, LUA_REGISTRYINDEX));
    EXPECT_EQ(LUA_GLOBALSINDEX, KorvelLuaNormalize(L, LUA_GLOBALSINDEX));
}

} // namespace
