// The library functions plugins publish Lua libraries and providers with.
#include "KorvelLibrary.h"
#include "KorvelLua.h"
#include "StdoutCapture.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <stdexcept>
#include <string>

namespace
{

class KorvelLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        // Makes the KorvelLibrary module available to require, which the factory and the
        // expressions in these tests depend on.
        KorvelLibraryInitialize(L);
    }
    void TearDown() override { lua_close(L); }

    std::string Eval(const char* expression)
    {
        const std::string chunk = std::string("return tostring(") + expression + ")";
        // A failed chunk leaves its message on the stack. Both paths pop what they read, so that
        // the stack checks in the tests see only what the library functions left there.
        if (luaL_dostring(L, chunk.c_str()) != 0)
        {
            std::string message = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        std::string value = lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }

    lua_State* L = nullptr;
};

int Twice(lua_State* L)
{
    // The context pointer arrives as the first upvalue. A null one adds 0, so twice(3) gives 6
    // without a context and 2 * 3 + 1 = 7 with a context of 1.
    const int* context = static_cast<const int*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_pushinteger(L, 2 * luaL_checkinteger(L, 1) + (context ? *context : 0));
    return 1;
}

// A plugin function written in C++ that throws.
int Throws(lua_State* L)
{
    throw std::runtime_error("out of range");
}

const luaL_Reg kFunctions[] = {{"twice", Twice}, {"throws", Throws}, {nullptr, nullptr}};

// Returns two values on purpose, the library first, so that the test can tell whether the extra
// one is dropped.
int MakeLibrary(lua_State* L)
{
    luaL_dostring(L, "return require('KorvelLibrary'):new({name = 'made', publisherId = 'p', "
                     "version = 3})");
    lua_pushstring(L, "second result");
    return 2;
}

// Stands for a factory whose result is a table but not a KorvelLibrary instance.
int MakePlainTable(lua_State* L)
{
    lua_newtable(L);
    return 1;
}

} // namespace

TEST_F(KorvelLibraryTest, NewMakesALibraryWithItsFunctionsAndContext)
{
    int context = 1;
    // A return of 1 means the new library is on top of the stack; lua_setglobal then takes it off,
    // which is why the stack is empty at the end.
    ASSERT_EQ(1, KorvelLibraryNew(L, "plugin.sample", "org.sample", 2, 5, kFunctions, &context));
    lua_setglobal(L, "lib");
    EXPECT_EQ("plugin.sample org.sample 2 5",
              Eval("lib.name .. ' ' .. lib.publisherId .. ' ' .. lib.version .. ' ' .. "
                   "lib.revision"));
    EXPECT_EQ("7", Eval("lib.twice(3)"));
    // Its functions run inside the boundary: an exception is a Lua error.
    EXPECT_EQ("out of range", Eval("select(2, pcall(lib.throws))"));
    EXPECT_EQ("true", Eval("lib:instanceOf(require('KorvelLibrary'))"));
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(KorvelLibraryTest, NewWithoutPublisherLogsAndStillCreatesTheLibrary)
{
    // The capture must exist before the call, since the error goes to standard output; the missing
    // publisher is reported but does not stop the creation.
    StdoutCapture capture;
    ASSERT_EQ(1, KorvelLibraryNew(L, "bare", nullptr, 1, 0, nullptr, nullptr));
    const std::string log = capture.Take();
    EXPECT_NE(std::string::npos,
              log.find("ERROR: KorvelLibraryNew must have a 'publisherId' parameter."))
        << log;
    lua_setglobal(L, "lib");
    EXPECT_EQ("bare", Eval("lib.name"));
}

TEST_F(KorvelLibraryTest, FactoryKeepsExactlyTheLibraryItMade)
{
    ASSERT_EQ(1, KorvelLibraryNewWithFactory(L, MakeLibrary, kFunctions, nullptr));
    // MakeLibrary returned two values, and only the library may remain.
    EXPECT_EQ(1, lua_gettop(L));
    lua_setglobal(L, "lib");
    EXPECT_EQ("made 3 6", Eval("lib.name .. ' ' .. lib.version .. ' ' .. lib.twice(3)"));

    // A factory that makes something else than a library is refused and
    // leaves the stack as it was.
    EXPECT_EQ(0, KorvelLibraryNewWithFactory(L, MakePlainTable, kFunctions, nullptr));
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(KorvelLibraryTest, ProvidersAndCalls)
{
    // The base module KorvelProvider.sample has to be defined first: ProviderNew derives from it,
    // and for the undefined name further down it reports an error and returns 0.
    KorvelLibraryProviderDefine(L, "sample");
    ASSERT_EQ(1, KorvelLibraryProviderNew(L, "sample", "local", "org.sample"));
    lua_setglobal(L, "provider");
    EXPECT_EQ("true", Eval("provider:instanceOf(require('KorvelProvider.sample'))"));
    EXPECT_EQ("KorvelProvider.sample", Eval("provider.class.name"));

    StdoutCapture capture;
    EXPECT_EQ(0, KorvelLibraryProviderNew(L, "unknown", "x", "y"));
    EXPECT_NE(std::string::npos, capture.Take().find("The base provider module does not exist"));
    EXPECT_EQ(0, lua_gettop(L));

    // An entry in package.loaded lets require find calc without a file, and luaL_dostring leaves
    // nothing on the stack because the chunk returns no value.
    luaL_dostring(L, "package.loaded.calc = {add = function(a, b) return a + b end, "
                     "base = 10, scaled = function(self, x) return self.base * x end}");
    // The signature lists the argument types before the > and the result type after it. The
    // variadic arguments must match it: int for d here, and a double for f below.
    ASSERT_EQ(1, KorvelLibraryCallFunction(L, "calc", "add", "dd>d", 2, 3));
    EXPECT_EQ(5, lua_tointeger(L, -1));
    lua_pop(L, 1);
    // A method call passes the library itself as the first argument, so self.base is 10 and the
    // result is 10 * 1.5 = 15.
    ASSERT_EQ(1, KorvelLibraryCallMethod(L, "calc", "scaled", "f>f", 1.5));
    EXPECT_EQ(15.0, lua_tonumber(L, -1));
    lua_pop(L, 1);
    // Neither a missing function nor a missing library may leave anything behind; the stack check
    // after the block covers both.
    EXPECT_EQ(0, KorvelLibraryCallFunction(L, "calc", "missing", "d>d", 1));
    {
        StdoutCapture quiet; // the failed require is reported
        EXPECT_EQ(0, KorvelLibraryCallFunction(L, "nosuchlibrary", "add", "dd>d", 1, 2));
    }
    EXPECT_EQ(0, lua_gettop(L));

    KorvelLibraryPushProperty(L, "calc", "base");
    EXPECT_EQ(10, lua_tointeger(L, -1));
    // A null name still pushes a value, nil, so the caller can pop once for each call; hence the
    // two values popped at the end.
    KorvelLibraryPushProperty(L, "calc", nullptr);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 2);
}

TEST(KorvelLibraryConstants, VersionAndEventKeys)
{
    EXPECT_STREQ("2026.3731", KorvelVersionBuildString());
    EXPECT_STREQ("KorvelLibrary", KorvelLibraryClassName());
    // The value passed in comes back unchanged.
    EXPECT_EQ(42, KorvelVerify(42));
    EXPECT_STREQ("isError", KorvelEventIsErrorKey());
    EXPECT_STREQ("adsRequest", KorvelEventAdsRequestName());
    EXPECT_STREQ("popup", KorvelEventPopupName());
}
