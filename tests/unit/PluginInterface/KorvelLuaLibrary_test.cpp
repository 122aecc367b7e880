// The base class of native libraries: what OpenWrapper does with a library
// that refuses to start, fails to open, or shares its name with another.
#include "KorvelLibrary.h"
#include "KorvelLua.h"
#include "KorvelLuaLibrary.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

namespace
{

// Counts destructor runs, which is how the tests see that a library was freed, and freed once.
// SetUp resets it because it outlives each test.
int sDeleted = 0;

int Answer(lua_State* L)
{
    lua_pushinteger(L, 42);
    return 1;
}

const luaL_Reg kFunctions[] = {{"answer", Answer}, {nullptr, nullptr}};

class TestLibrary : public Korvel::LuaLibrary
{
public:
    enum Behaviour
    {
        kWorks,
        kRefusesToStart,
        kOpensNothing,
    };
    TestLibrary(const char* name, Behaviour behaviour) : fName(name), fBehaviour(behaviour) {}
    ~TestLibrary() override { ++sDeleted; }
    // Returning false here is what makes OpenWrapper raise its error before a library table
    // exists.
    bool Initialize(lua_State*, void*) override { return fBehaviour != kRefusesToStart; }
    const char* GetName() const override { return fName; }
    const luaL_Reg* GetFunctions() const override { return kFunctions; }
    int Open(lua_State* L) override
    {
        // Returning 0 skips the base class, so OpenWrapper finds no table that could own the
        // library and has to free it itself.
        return fBehaviour == kOpensNothing ? 0 : Korvel::LuaLibrary::Open(L);
    }

private:
    // Holds the caller's pointer without copying the text, so the name must outlive the library;
    // the tests pass a string literal.
    const char* fName;
    Behaviour fBehaviour;
};

// require-style opener: OpenWrapper with a new library of the upvalue's kind.
int OpenTest(lua_State* L)
{
    // The kind travels as an integer in the closure's first upvalue, because the argument slot
    // holds the module name, as it does under require.
    const auto behaviour = TestLibrary::Behaviour(lua_tointeger(L, lua_upvalueindex(1)));
    return Korvel::LuaLibrary::OpenWrapper(new TestLibrary("plugin.test", behaviour), L);
}

class LuaLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sDeleted = 0;
        L = luaL_newstate();
        luaL_openlibs(L);
        KorvelLibraryInitialize(L);
        Korvel::LuaLibrary::InitializeMetatable(L);
    }
    void TearDown() override
    {
        // A test that closes the state itself sets L to null, and this check then prevents a
        // second lua_close.
        if (L)
        {
            lua_close(L);
        }
    }

    // Opens a library of the given kind under the global `name`; returns
    // the status and leaves an error message in `message`.
    int Open(const char* name, TestLibrary::Behaviour behaviour, std::string& message)
    {
        lua_pushinteger(L, behaviour);
        lua_pushcclosure(L, &OpenTest, 1);
        lua_pushstring(L, "plugin.test");
        const int status = lua_pcall(L, 1, 1, 0);
        // On failure lua_pcall leaves just the message in place of the function and its argument.
        // It is copied before the pop, since Lua may free the string afterwards.
        if (status)
        {
            message = lua_tostring(L, -1);
            lua_pop(L, 1);
            return status;
        }
        lua_setglobal(L, name);
        return 0;
    }

    std::string Eval(const char* expression)
    {
        // Wrapping the expression in tostring gives a string for numbers, booleans and nil too, so
        // lua_tostring below does not return null for them.
        const std::string chunk = std::string("return tostring(") + expression + ")";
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

} // namespace

TEST_F(LuaLibraryTest, AnInitializeThatFailsRaisesAnErrorNamingTheModuleAndFreesTheLibrary)
{
    std::string message;
    EXPECT_EQ(LUA_ERRRUN, Open("lib", TestLibrary::kRefusesToStart, message));
    EXPECT_NE(std::string::npos, message.find("plugin.test")) << message;
    EXPECT_EQ(1, sDeleted);
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(LuaLibraryTest, AnOpenThatMakesNoTableFreesTheLibrary)
{
    lua_pushinteger(L, TestLibrary::kOpensNothing);
    lua_pushcclosure(L, &OpenTest, 1);
    // LUA_MULTRET keeps the true number of results. Asking for one result would pad the empty
    // return with nil and hide that nothing was returned.
    ASSERT_EQ(0, lua_pcall(L, 0, LUA_MULTRET, 0));
    EXPECT_EQ(0, lua_gettop(L));
    EXPECT_EQ(1, sDeleted);
}

TEST_F(LuaLibraryTest, TwoOpensUnderOneNameBothStayUsable)
{
    std::string message;
    ASSERT_EQ(0, Open("first", TestLibrary::kWorks, message)) << message;
    ASSERT_EQ(0, Open("second", TestLibrary::kWorks, message)) << message;
    // Both libraries are still held by globals, so a full collection must free neither. If the
    // second open had displaced something the first depends on, the count or the calls below would
    // show it.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(0, sDeleted);
    EXPECT_EQ("42 42", Eval("first.answer() .. ' ' .. second.answer()"));
    EXPECT_EQ("plugin.test plugin.test", Eval("first.name .. ' ' .. second.name"));
    // Closing the state runs the remaining finalizers, so the count can be checked here instead of
    // after TearDown.
    lua_close(L);
    L = nullptr;
    EXPECT_EQ(2, sDeleted); // both freed with the state
}
