// The engine's Lua host functions on bare states (luaL_newstate, standard
// libraries only): listener dispatch, module loaders, method calls, cached
// functions, copying tables between states and the stack guard.

#include "KorvelLua.h"
#include "Qel_Lua.hpp"
#include "Qel_LuaChunk.hpp"
#include "StdoutCapture.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <unistd.h>

// Runs the Lua host functions on real states and checks what they leave behind. A typical test
// sets up globals with a script, makes the C++ call, then reads the outcome from the stack or as
// text through Eval. Calls expected to raise a Lua error go through ProtectedCall, because an
// error with no protected call around it ends the process. Where log text matters, a StdoutCapture
// must exist before the call that logs. The table-copy tests add a second state as the source, so
// there both stacks have to stay balanced.
extern "C" int luaopen_lfs(lua_State* L);

namespace
{

// The test framework builds a new fixture object for each test, so globals, registry entries and
// loaded modules from one test cannot reach the next.
class LuaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    // The ASSERT returns from this helper only: after a failing chunk the calling test goes on,
    // with the error message still on the stack. Values returned by a chunk would stay there too,
    // so the chunks passed here return nothing.
    void Do(const char* chunk) { ASSERT_EQ(0, luaL_dostring(L, chunk)) << lua_tostring(L, -1); }

    // Evaluates an expression and returns it as text ("nil" and "true" too).
    std::string Eval(const char* expression)
    {
        // The expression becomes tostring's argument list, and tostring looks at its first
        // argument only. An expression with several results therefore gives its first: "select(2,
        // pcall(f, 'throw'))" yields just the message.
        std::string chunk = std::string("return tostring(") + expression + ")";
        if (luaL_dostring(L, chunk.c_str()) != 0)
        {
            std::string message = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        // The text is copied before the pop, since Lua may collect a string that is no longer on
        // the stack. The copy ends at the first zero byte, so strings holding one have to be
        // checked by length instead.
        std::string value = lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }

    // Calls f unprotected inside lua_pcall; returns the status and leaves the
    // error message in `message`.
    int ProtectedCall(lua_CFunction f, void* upvalue, std::string& message)
    {
        // The pointer travels as the closure's first upvalue, not as an argument, so f starts with
        // an empty stack and can measure its height from 0. A null pointer arrives as null.
        lua_pushlightuserdata(L, upvalue);
        lua_pushcclosure(L, f, 1);
        // With no results asked for, success leaves nothing and failure leaves exactly the
        // message, which is popped below. The stack is thus as high after the call as before it in
        // both cases.
        const int status = lua_pcall(L, 0, 0, 0);
        message = status ? lua_tostring(L, -1) : "";
        if (status)
        {
            lua_pop(L, 1);
        }
        return status;
    }

    lua_State* L = nullptr;
};

// ------------------------------------------------------------ listener dispatch

// Dispatches the global `event` to the reference in its upvalue and records
// the stack height afterwards in the global `height`.
int DispatchGlobalEvent(lua_State* L)
{
    auto* ref = static_cast<const Qel::Lua::Ref*>(lua_touserdata(L, lua_upvalueindex(1)));
    lua_getglobal(L, "event");
    Qel::Lua::DispatchEvent(L, ref, 0);
    // The height is taken before the integer is pushed and so does not count it: 0 when the
    // dispatch consumed the event, 1 when it left the event in place.
    lua_pushinteger(L, lua_gettop(L));
    lua_setglobal(L, "height");
    return 0;
}

TEST_F(LuaTest, DispatchEventRefusesMalformedEventsAndListeners)
{
    // Each row has one thing wrong: the first two pair a good listener with a bad event, the
    // others a bad listener with a good event. The name 5 matters because lua_isstring accepts
    // numbers, so a loose check would let it through.
    const struct
    {
        const char* setup;
        const char* message;
    } cases[] = {
        {"listener = function() end; event = {name = 5}",
         "[Lua::DispatchEvent()] ERROR: Attempt to dispatch malformed event. The event must "
         "have a 'name' string property.\n"},
        {"listener = function() end; event = {}", "Attempt to dispatch malformed event"},
        {"listener = {}; event = {name = 'tap'}",
         "[Lua::DispatchEvent()] ERROR: Table listener's property 'tap' is not a function.\n"},
        {"listener = {tap = 'text'}; event = {name = 'tap'}",
         "Table listener's property 'tap' is not a function."},
        {"listener = 12; event = {name = 'tap'}",
         "[Lua::DispatchEvent()] ERROR: Listener must be a function or a table, not a "
         "'number'.\n"},
    };
    for (const auto& c : cases)
    {
        Do(c.setup);
        lua_getglobal(L, "listener");
        // NewRef reads the value at the index and leaves it on the stack, hence the pop; without
        // it the height check at the end of the loop would find 1.
        Qel::Lua::Ref* ref = Qel::Lua::NewRef(L, -1);
        lua_pop(L, 1);
        std::string message;
        EXPECT_EQ(LUA_ERRRUN, ProtectedCall(&DispatchGlobalEvent, ref, message)) << c.setup;
        EXPECT_NE(std::string::npos, message.find(c.message)) << c.setup << "\n" << message;
        // The raised error must leave nothing behind, and the reference is still the caller's to
        // delete.
        EXPECT_EQ(0, lua_gettop(L));
        Qel::Lua::DeleteRef(L, ref);
    }
}

TEST_F(LuaTest, DispatchEventCallsFunctionAndTableListenersAndBalancesTheStack)
{
    // The tap method records whether it received the listener table itself as self, so a call with
    // a wrong first argument shows up as 'other tap'.
    Do("calls = {}\n"
       "fn = function(e) calls[#calls + 1] = 'fn ' .. e.name end\n"
       "obj = {}\n"
       "function obj:tap(e) calls[#calls + 1] = (self == obj and 'self ' or 'other ') .. e.name "
       "end\n"
       "bad = function() error('listener failed') end\n"
       "event = {name = 'tap'}");
    StdoutCapture capture;
    for (const char* name : {"fn", "obj", "bad"})
    {
        lua_getglobal(L, name);
        Qel::Lua::Ref* ref = Qel::Lua::NewRef(L, -1);
        lua_pop(L, 1);
        std::string message;
        // Status 0 is expected for 'bad' as well: a listener's own error is logged and stays
        // inside the dispatch, whereas a malformed event or listener is raised to the caller.
        EXPECT_EQ(0, ProtectedCall(&DispatchGlobalEvent, ref, message)) << name << message;
        EXPECT_EQ("0", Eval("height")) << name;
        Qel::Lua::DeleteRef(L, ref);
    }
    // A null reference does nothing, not even read the event.
    std::string message;
    EXPECT_EQ(0, ProtectedCall(&DispatchGlobalEvent, nullptr, message));
    // The event pushed before the dispatch is still there, so with a null reference the caller
    // keeps it.
    EXPECT_EQ("1", Eval("height"));

    EXPECT_EQ("fn tap,self tap", Eval("table.concat(calls, ',')"));
    const std::string log = capture.Take();
    // Position 0 means nothing was logged before this report, so the two working listeners ran
    // silently. The lines within one report are separated by a carriage return, which keeps the
    // report on a single log line.
    EXPECT_EQ(0u, log.find("korvel: ERROR: Runtime error\r")) << log;
    EXPECT_NE(std::string::npos, log.find("listener failed")) << log;
}

// Counts entries and exits of the runtime scope, and whether a listener ran
// inside it.
class CountingSection : public Qel::MCriticalSection
{
public:
    // The methods are const, so the counters are mutable. The depth returns to 0 only if every
    // Begin was matched by an End, while fBegins keeps the total.
    void Begin() const override { ++fDepth, ++fBegins; }
    void End() const override { --fDepth; }
    mutable int fDepth = 0;
    mutable int fBegins = 0;
};

// Lets the plain C function below reach the section without an upvalue. It points at a local of
// one test and is cleared before that local goes away.
CountingSection* sSection = nullptr;

int SectionDepth(lua_State* L)
{
    // Without a section the answer is -1, which cannot be mistaken for a depth of 0 outside the
    // section.
    lua_pushinteger(L, sSection ? sSection->fDepth : -1);
    return 1;
}

TEST_F(LuaTest, ListenersRunInsideTheCriticalSectionWhichIsLeftEvenOnErrors)
{
    CountingSection section;
    sSection = &section;
    // The host functions find the section through this registry entry, a bare pointer that Lua
    // neither owns nor frees. The section has to outlive every dispatch made on the state.
    lua_pushlightuserdata(L, &section);
    lua_setfield(L, LUA_REGISTRYINDEX, Qel::Lua::kCriticalSectionKey);
    lua_register(L, "sectionDepth", &SectionDepth);
    // Runtime.dispatchEvent forwards to the global function named by the event, so the same two
    // listeners serve both ways of dispatching. Each records the depth before it can fail.
    Do("depths = {}\n"
       "ok = function() depths[#depths + 1] = sectionDepth() end\n"
       "bad = function() depths[#depths + 1] = sectionDepth(); error('x') end\n"
       "Runtime = {dispatchEvent = function(self, e) return _G[e.name]() end}\n"
       "event = {name = 'ok'}");

    StdoutCapture capture;
    // Here only the listener changes; the event stays the one named 'ok'.
    for (const char* name : {"ok", "bad"})
    {
        lua_getglobal(L, name);
        Qel::Lua::Ref* ref = Qel::Lua::NewRef(L, -1);
        lua_pop(L, 1);
        std::string message;
        EXPECT_EQ(0, ProtectedCall(&DispatchGlobalEvent, ref, message)) << message;
        Qel::Lua::DeleteRef(L, ref);
    }
    // NewEvent leaves the new event on top of the stack, where DispatchRuntimeEvent takes it from.
    for (const char* name : {"ok", "bad"})
    {
        Qel::Lua::NewEvent(L, name);
        Qel::Lua::DispatchRuntimeEvent(L, 0);
    }
    capture.Take();
    // Two listeners through two dispatch routes give four entries. A 1 in each means the listener
    // ran inside the section, entered once and not nested.
    EXPECT_EQ("1,1,1,1", Eval("table.concat(depths, ',')"));
    EXPECT_EQ(0, section.fDepth);
    EXPECT_EQ(4, section.fBegins);
    sSection = nullptr;
}

TEST_F(LuaTest, DispatchRuntimeEventAlwaysLeavesTheResultsAskedFor)
{
    Do("Runtime = {}\n"
       "function Runtime:dispatchEvent(e)\n"
       "  if e.name == 'fail' then error('listener failed') end\n"
       "  return e.name .. '!', 'second'\n"
       "end");
    StdoutCapture capture;
    // A failing listener is answered with as many nils as results were asked for, so a caller can
    // read its slots without checking for failure first. With {"fail", 2} the stack ends as below,
    // nil, nil.
    const struct
    {
        const char* name;
        int nresults;
        const char* results; // the values left on the stack, joined with ','
    } cases[] = {
        {"ok", 1, "ok!"},   {"ok", 2, "ok!,second"}, {"ok", 0, ""},
        {"fail", 1, "nil"}, {"fail", 2, "nil,nil"},  {"fail", 0, ""},
    };
    for (const auto& c : cases)
    {
        // A marker under the event shows whether the dispatch removes more than its own values.
        lua_pushstring(L, "below");
        Qel::Lua::NewEvent(L, c.name);
        Qel::Lua::DispatchRuntimeEvent(L, c.nresults);
        ASSERT_EQ(1 + c.nresults, lua_gettop(L)) << c.name << " " << c.nresults;
        std::string results;
        // Slot 1 holds the marker, so results start at slot 2. For {"ok", 2} the slots 2 and 3
        // join to "ok!,second"; for 0 results the loop does not run and the text stays empty.
        for (int i = 2; i <= lua_gettop(L); ++i)
        {
            results += (i > 2 ? "," : "");
            results += lua_isnil(L, i) ? "nil" : lua_tostring(L, i);
        }
        EXPECT_EQ(c.results, results) << c.name << " " << c.nresults;
        EXPECT_STREQ("below", lua_tostring(L, 1));
        lua_settop(L, 0);
    }

    // Without a Runtime table the call is logged and still answers.
    Do("Runtime = nil");
    Qel::Lua::NewEvent(L, "ok");
    Qel::Lua::DispatchRuntimeEvent(L, 1);
    // The event is consumed on this path too, leaving only the nil that stands for the missing
    // result.
    ASSERT_EQ(1, lua_gettop(L));
    EXPECT_TRUE(lua_isnil(L, 1));
    lua_settop(L, 0);
    const std::string log = capture.Take();
    EXPECT_NE(std::string::npos, log.find("listener failed")) << log;
    EXPECT_NE(std::string::npos,
              log.find("korvel: [Lua::DispatchRuntimeEvent()] ERROR: 'Runtime' is not valid.\n"))
        << log;
}

int DispatchMalformedRuntimeEvent(lua_State* L)
{
    // The event is built by hand because its name has to be a boolean, while NewEvent takes the
    // name as text.
    lua_newtable(L);
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, "name");
    Qel::Lua::DispatchRuntimeEvent(L, 1);
    return 0;
}

TEST_F(LuaTest, DispatchRuntimeEventRefusesAMalformedEvent)
{
    // The listener would set 'called', so finding it nil afterwards shows that the event is
    // checked before anything is run.
    Do("Runtime = {dispatchEvent = function() called = true end}");
    std::string message;
    EXPECT_EQ(LUA_ERRRUN, ProtectedCall(&DispatchMalformedRuntimeEvent, nullptr, message));
    EXPECT_NE(std::string::npos,
              message.find("[Lua::DispatchRuntimeEvent()] ERROR: Attempt to dispatch malformed "
                           "event. The event must have a 'name' string property.\n"))
        << message;
    EXPECT_EQ("nil", Eval("called"));
}

TEST_F(LuaTest, NewEventWithoutANameLogsAndPushesNothing)
{
    StdoutCapture capture;
    Qel::Lua::NewEvent(L, nullptr);
    EXPECT_EQ(0, lua_gettop(L));
    const std::string log = capture.Take();
    // The state's address is printed between the two parts checked here and differs from run to
    // run, so the line cannot be compared as a whole.
    EXPECT_EQ(0u, log.find("korvel: ERROR: Lua::NewEvent: missing parameter (L: ")) << log;
    EXPECT_NE(std::string::npos, log.find(", eventName: (null))\n")) << log;
}

// ------------------------------------------------------------ the boundary

// Returns its two upvalues, or throws when its argument is "throw".
int TwoUpvalues(lua_State* L)
{
    // The lua_isstring check comes first because lua_tostring gives null for a missing argument,
    // and a std::string must not be built from null.
    if (lua_isstring(L, 1) && std::string(lua_tostring(L, 1)) == "throw")
    {
        throw std::runtime_error("thrown in C++");
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, lua_upvalueindex(2));
    return 2;
}

TEST_F(LuaTest, PushFunctionKeepsUpvaluesAndTurnsExceptionsIntoLuaErrors)
{
    lua_pushstring(L, "one");
    lua_pushnil(L);
    // Both values are taken off the stack into the function, nil included, so one value remains
    // where there were two.
    Qel::Lua::PushFunction(L, &TwoUpvalues, 2);
    ASSERT_EQ(1, lua_gettop(L));
    // ToFunction gives back the function that was handed to PushFunction, which lets callers
    // compare functions by address even when exceptions are handled around them.
    EXPECT_EQ(&TwoUpvalues, Qel::Lua::ToFunction(L, -1));
    lua_setglobal(L, "f");
    // The inner parentheses in (f()) cut the call to its first result, and select(2, f()) picks
    // the second. tostring is needed because table.concat refuses nil.
    EXPECT_EQ("one nil", Eval("table.concat({tostring((f())), tostring(select(2, f()))}, ' ')"));
    EXPECT_EQ("thrown in C++", Eval("select(2, pcall(f, 'throw'))"));
    // Plain C functions answer as themselves; Lua functions have none.
    lua_pushcfunction(L, &luaopen_lfs);
    EXPECT_EQ(&luaopen_lfs, Qel::Lua::ToFunction(L, -1));
    luaL_dostring(L, "return function() end");
    EXPECT_EQ(nullptr, Qel::Lua::ToFunction(L, -1));
    lua_settop(L, 0);
    Qel::Lua::PushFunction(L, &TwoUpvalues);
    lua_setglobal(L, "g");
    // With no upvalues given, the function must read nil from its first slot rather than something
    // that belongs to the boundary.
    EXPECT_EQ("nil", Eval("(g())"));
}

// ------------------------------------------------------------ module loaders

int UpvalueLoader(lua_State* L)
{
    // Answers a table of its first upvalue, its second upvalue and the module name, so one require
    // shows everything the loader was given. An upvalue that was not supplied leaves its slot nil.
    lua_newtable(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_rawseti(L, -2, 1);
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_rawseti(L, -2, 2);
    lua_pushvalue(L, 1); // the name `require` passes
    lua_rawseti(L, -2, 3);
    return 1;
}

TEST_F(LuaTest, RegisterModuleLoadersSharesTheUpvaluesAmongAllLoaders)
{
    lua_pushstring(L, "below");
    lua_pushstring(L, "first");
    lua_pushinteger(L, 42);
    const Qel::Lua::ModuleLoader list[] = {
        {"alpha", &UpvalueLoader}, {"beta", &UpvalueLoader}, {nullptr, nullptr}};
    // The two values on top are taken off once, although both loaders receive them; the null entry
    // ends the list. Only the marker below them remains.
    Qel::Lua::RegisterModuleLoaders(L, list, 2);
    ASSERT_EQ(1, lua_gettop(L));
    EXPECT_STREQ("below", lua_tostring(L, 1));
    lua_settop(L, 0);

    Qel::Lua::RegisterModuleLoader(L, "gamma", &UpvalueLoader, 0);
    EXPECT_EQ(0, lua_gettop(L));

    for (const char* name : {"alpha", "beta"})
    {
        const std::string expression = std::string("table.concat(require('") + name + "'), ' ')";
        EXPECT_EQ(std::string("first 42 ") + name, Eval(expression.c_str()));
    }
    EXPECT_EQ("gamma", Eval("require('gamma')[3]"));
}

// Answers the upvalue its first argument names, or throws for "throw".
int NthUpvalue(lua_State* L)
{
    // The type is compared exactly because lua_isstring would also accept the numbers this
    // function is normally called with. Any string throws, whatever its text.
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        throw std::runtime_error("loader threw");
    }
    lua_pushvalue(L, lua_upvalueindex(static_cast<int>(lua_tointeger(L, 1))));
    return 1;
}

TEST_F(LuaTest, ModuleLoadersAndFunctionsTakeAnyUpvalueCountInsideTheBoundary)
{
    // More upvalues than the boundary's padded slots, and the most a closure holds.
    for (int count : {6, Qel::Lua::kMaxFunctionUpvalues})
    {
        // A C caller is promised only 20 free stack slots, fewer than the larger count needs. The
        // 8 extra leave room for what the calls push themselves.
        ASSERT_TRUE(lua_checkstack(L, count + 8));
        for (int i = 1; i <= count; ++i)
        {
            // Upvalue i holds i * 10, so the last one reads as the count followed by a zero. For 6
            // upvalues the values run from 10 to 60, and the expression below gives "10 60".
            lua_pushinteger(L, i * 10);
        }
        Qel::Lua::RegisterModuleLoader(L, "many", &NthUpvalue, count);
        ASSERT_EQ(0, lua_gettop(L));
        // The loader is taken straight from package.preload because require would pass it the
        // module name, a string, and so make it throw.
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "preload");
        lua_getfield(L, -1, "many");
        EXPECT_EQ(&NthUpvalue, Qel::Lua::ToFunction(L, -1));
        lua_setglobal(L, "loader");
        lua_settop(L, 0);
        const std::string n = std::to_string(count);
        EXPECT_EQ("10 " + n + "0", Eval(("loader(1) .. ' ' .. loader(" + n + ")").c_str()));
        // One index past the last upvalue must read nil and not reveal a slot of the boundary. At
        // the maximum there is no further index to ask for.
        if (count < Qel::Lua::kMaxFunctionUpvalues)
        {
            EXPECT_EQ("nil", Eval(("loader(" + n + " + 1)").c_str()));
        }
        EXPECT_EQ("loader threw", Eval("select(2, pcall(loader, 'x'))"));
    }
    // Counts a closure cannot hold, or more values than the stack has, are refused.
    for (int count : {-1, Qel::Lua::kMaxFunctionUpvalues + 1, 3})
    {
        std::string message;
        // The count itself is carried in the pointer's bits, cast through intptr_t both ways, and
        // the pointer is never dereferenced.
        const int status = ProtectedCall(
            [](lua_State* S)
            {
                const auto n = reinterpret_cast<intptr_t>(lua_touserdata(S, lua_upvalueindex(1)));
                lua_settop(S, 2);
                Qel::Lua::RegisterModuleLoader(S, "refused", &NthUpvalue, static_cast<int>(n));
                return 0;
            },
            reinterpret_cast<void*>(static_cast<intptr_t>(count)), message);
        EXPECT_EQ(LUA_ERRRUN, status) << count;
        EXPECT_NE(std::string::npos, message.find("upvalue count out of range")) << message;
    }
    // A refused call must fail before it registers anything.
    EXPECT_EQ("nil", Eval("package.preload.refused"));
}

// A package.loaders searcher that answers every module with the text
// "searcher" (and its light-userdata upvalue, when it has one).
int Searcher(lua_State* L)
{
    // The searcher's upvalue is handed on to the loader it returns. require calls that loader and
    // keeps its first result, the text; the second is seen only by calling the loader directly.
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(
        L,
        [](lua_State* S) -> int
        {
            lua_pushstring(S, "searcher");
            lua_pushvalue(S, lua_upvalueindex(1));
            return 2;
        },
        1);
    return 1;
}

TEST_F(LuaTest, InsertPackageLoaderFirstOrLast)
{
    Do("package.preload.mod = function() return 'preload' end\n"
       "count = #package.loaders");
    const int count = std::stoi(Eval("count"));

    // Both 0 and -1 have to place the searcher behind the standard ones: the list grows by two,
    // yet 'mod' still comes from package.preload.
    for (int index : {0, -1})
    {
        Qel::Lua::InsertPackageLoader(L, &Searcher, index, nullptr);
        EXPECT_EQ(0, lua_gettop(L));
    }
    EXPECT_EQ(std::to_string(count + 2), Eval("#package.loaders"));
    EXPECT_EQ("preload", Eval("require('mod')"));
    // Appended, the searcher is asked only after every standard one failed.
    EXPECT_EQ("searcher", Eval("require('unknown.module')"));

    int marker = 0;
    // Index 1 puts the searcher in front of the preload searcher, so from here on it answers for
    // 'mod' too.
    Qel::Lua::InsertPackageLoader(L, &Searcher, 1, &marker);
    EXPECT_EQ(0, lua_gettop(L));
    // require returns a module already in package.loaded without searching, so the earlier
    // 'preload' result has to be cleared first.
    Do("package.loaded.mod = nil");
    EXPECT_EQ("searcher", Eval("require('mod')"));
    // Calls the first searcher and then its loader by hand, because require would drop the second
    // result that carries the marker.
    Do("package.loaded.mod = nil; _, userdata = package.loaders[1]('mod')()");
    lua_getglobal(L, "userdata");
    EXPECT_EQ(&marker, lua_touserdata(L, -1));
    lua_pop(L, 1);
}

// ------------------------------------------------------------ object methods

int CallMethod(lua_State* L, const char* signature, const char* method, ...)
{
    // CallObjectMethod takes a va_list, so this wrapper collects the arguments. va_start needs the
    // last named parameter, which is why method comes after the signature here.
    va_list arguments;
    va_start(arguments, method);
    const int n = Qel::Lua::CallObjectMethod(L, signature, arguments, method);
    va_end(arguments);
    return n;
}

TEST_F(LuaTest, CallObjectMethodPushesArgumentsBySignature)
{
    // The argument count is kept in n because the length operator is unreliable once an argument
    // is nil.
    Do("obj = {}\n"
       "function obj:check(...)\n"
       "  args = {n = select('#', ...), self = (self == obj), ...}\n"
       "  return true\n"
       "end\n"
       "function describe()\n"
       "  local parts = {tostring(args.self), args.n}\n"
       "  for i = 1, args.n do parts[#parts + 1] = type(args[i]) .. ':' .. tostring(args[i]) end\n"
       "  return table.concat(parts, ' ')\n"
       "end");

    lua_getglobal(L, "obj");
    // Letters before '>' describe the arguments and letters after it the results. "ds>b" passes 42
    // and "x" and keeps one boolean, and the return value is the number of results kept.
    ASSERT_EQ(1, CallMethod(L, "ds>b", "check", 42, "x"));
    ASSERT_EQ(1, lua_gettop(L)); // the result replaced the object
    EXPECT_TRUE(lua_isboolean(L, 1) && lua_toboolean(L, 1));
    lua_settop(L, 0);
    EXPECT_EQ("true 2 number:42 string:x", Eval("describe()"));

    // Unknown characters push nothing; "p"/"t" copy a stack value.
    lua_pushstring(L, "at one");
    lua_getglobal(L, "obj");
    // Read letter by letter: b takes 0 and pushes false, f takes 2.5, '?' takes no argument at
    // all, p takes 1 as a stack index and copies "at one", and l takes the null pointer. That
    // makes four arguments. With no '>' the method's own result is dropped.
    ASSERT_EQ(0, CallMethod(L, "bf?pl", "check", 0, 2.5, 1, nullptr));
    EXPECT_EQ(1, lua_gettop(L));
    lua_settop(L, 0);
    EXPECT_EQ("true 4 boolean:false number:2.5 string:at one userdata:userdata: (nil)",
              Eval("describe()"));

    // A plain function is called as is.
    Do("function plain(a, b) return a + b, a * b end");
    lua_getglobal(L, "plain");
    // With a null method name the value on top is itself the function, and no object is passed: 3
    // and 4 give the sum 7 and the product 12.
    ASSERT_EQ(2, CallMethod(L, "dd>dd", nullptr, 3, 4));
    EXPECT_EQ(7, lua_tointeger(L, 1));
    EXPECT_EQ(12, lua_tointeger(L, 2));
    lua_settop(L, 0);
}

TEST_F(LuaTest, CallObjectMethodFailuresReturnNoResults)
{
    Do("obj = {fail = function() error('method failed') end}");
    StdoutCapture capture;

    lua_getglobal(L, "obj");
    EXPECT_EQ(0, CallMethod(L, ">b", "missing"));
    EXPECT_EQ(1, lua_gettop(L)); // the object stays
    // Uses the object the call before left on the stack. This time the method was found and run,
    // so the object is gone although the call failed.
    EXPECT_EQ(0, CallMethod(L, "d>b", "fail", 1));
    EXPECT_EQ(0, lua_gettop(L));

    lua_pushinteger(L, 5);
    // Neither call can start on a number, so it stays for both; with a method name a table is
    // demanded, without one a function.
    EXPECT_EQ(0, CallMethod(L, ">b", "check"));
    EXPECT_EQ(0, CallMethod(L, ">b", nullptr));
    EXPECT_EQ(1, lua_gettop(L));
    lua_settop(L, 0);
    EXPECT_EQ(0, CallMethod(nullptr, ">b", nullptr));
    EXPECT_EQ(0, CallMethod(L, nullptr, nullptr));

    const std::string log = capture.Take();
    EXPECT_NE(std::string::npos,
              log.find("korvel: Could not call object method (missing): No method with that name "
                       "exists in table at top of stack.\n"))
        << log;
    EXPECT_NE(std::string::npos, log.find("method failed")) << log;
    // The two messages are matched as one piece of text, so nothing may be logged between them.
    EXPECT_NE(std::string::npos,
              log.find("korvel: Could not call object method (check): Table expected at top of "
                       "stack.\nkorvel: Function expected at top of stack.\n"))
        << log;
}

// This function and the next exist for their distinct addresses, which are what the cache has to
// tell apart.
int Native(lua_State*)
{
    return 0;
}

int OtherNative(lua_State*)
{
    return 0;
}

TEST_F(LuaTest, PushCachedFunctionYieldsOneValuePerFunction)
{
    Qel::Lua::PushCachedFunction(L, &Native);
    Qel::Lua::PushCachedFunction(L, &Native);
    Qel::Lua::PushCachedFunction(L, &OtherNative);
    ASSERT_EQ(3, lua_gettop(L));
    EXPECT_TRUE(lua_iscfunction(L, 1));
    // Pushing the same C function twice in the ordinary way makes two closures in this Lua, and
    // they compare unequal. Equality here shows that the second push reused the first value.
    EXPECT_TRUE(lua_rawequal(L, 1, 2));
    EXPECT_FALSE(lua_rawequal(L, 1, 3));
    lua_settop(L, 0);
    // Still the same value after a full collection.
    lua_gc(L, LUA_GCCOLLECT, 0);
    Qel::Lua::PushCachedFunction(L, &Native);
    lua_setglobal(L, "a");
    Qel::Lua::PushCachedFunction(L, &Native);
    lua_setglobal(L, "b");
    EXPECT_EQ("true", Eval("rawequal(a, b)"));
}

// ------------------------------------------------------------ copying tables

class CopyTableTest : public LuaTest
{
protected:
    // The base SetUp has to be called explicitly because this one overrides it; without it the
    // destination state would be missing.
    void SetUp() override
    {
        LuaTest::SetUp();
        source = luaL_newstate();
        luaL_openlibs(source);
    }
    void TearDown() override
    {
        lua_close(source);
        LuaTest::TearDown();
    }

    // Copies the source's global `t` into the destination's global `copy`
    // inside a protected call on the destination; returns its status.
    int Copy(std::string& message)
    {
        lua_getglobal(source, "t");
        // An error raised in the destination unwinds only the destination's stack. The source is
        // not part of that protected call, so the copy must restore the source's stack itself, on
        // failure as well, and this height is what proves it.
        const int sourceTop = lua_gettop(source);
        const int status = ProtectedCall(
            [](lua_State* D) -> int
            {
                lua_State* S = static_cast<lua_State*>(lua_touserdata(D, lua_upvalueindex(1)));
                // The index -1 refers to the source's stack, where t was just pushed. The copy
                // arrives on the destination's stack and becomes global only once it is complete.
                Qel::Lua::CopyTable(D, S, -1);
                lua_setglobal(D, "copy");
                return 0;
            },
            source, message);
        EXPECT_EQ(sourceTop, lua_gettop(source));
        lua_pop(source, 1);
        return status;
    }

    lua_State* source = nullptr;
};

TEST_F(CopyTableTest, CopiesPlainValuesAndNestedTablesAndSkipsTheRest)
{
    ASSERT_EQ(0, luaL_dostring(source, "local shared = {v = 'shared'}\n"
                                       "t = {n = 1.5, flag = true, 'one', 'two',\n"
                                       "     ['with\\0nul'] = 'a\\0b',\n"
                                       "     inner = {deeper = {leaf = 'deep'}, [3] = false},\n"
                                       "     x = shared, y = shared,\n"
                                       "     f = print, [print] = 'function key',\n"
                                       "     co = coroutine.create(function() end)}"))
        << lua_tostring(source, -1);
    std::string message;
    ASSERT_EQ(0, Copy(message)) << message;
    EXPECT_EQ(0, lua_gettop(L));
    EXPECT_EQ("1.5 true one two deep false shared shared",
              Eval("table.concat({copy.n, tostring(copy.flag), copy[1], copy[2], "
                   "copy.inner.deeper.leaf, tostring(copy.inner[3]), copy.x.v, copy.y.v}, ' ')"));
    // The value is checked by its length, since Eval's text would stop at the zero byte. The key
    // holds a zero byte too, so both must be copied by length.
    EXPECT_EQ("3", Eval("#copy['with\\0nul']"));
    // The function, the function key and the coroutine are left out.
    Do("keys = 0; for k in pairs(copy) do keys = keys + 1 end");
    // The keys left are n, flag, 1, 2, the one with the zero byte, inner, x and y.
    EXPECT_EQ("8", Eval("keys"));
    // Nothing of the copy is shared with the source: writing to it leaves
    // the source alone.
    Do("copy.inner.deeper.leaf = 'changed'");
    ASSERT_EQ(0, luaL_dostring(source, "return t.inner.deeper.leaf"));
    EXPECT_STREQ("deep", lua_tostring(source, -1));
    lua_pop(source, 1);
}

// A table met again, shared or containing itself, is copied once: the copy
// keeps the shape, cycles included.
TEST_F(CopyTableTest, TablesMetAgainAreTheSameCopy)
{
    // The checks use identity, not equal contents: a second copy of a table met again would fail
    // them. The third case makes a table its own key, so keys have to go through the same lookup
    // as values.
    struct Case
    {
        const char* setup;
        const char* check; // evaluated in the destination, must be "true"
    } cases[] = {
        {"t = {}; t.self = t", "copy.self == copy"},
        {"t = {a = {}}; t.a.b = {up = t}", "copy.a.b.up == copy"},
        {"t = {}; t[t] = 1", "copy[copy] == 1"},
        // 60 levels, each holding the level below twice: 2^60 paths, 61 tables.
        {"local n = {leaf = 'x'}; for i = 1, 60 do n = {a = n, b = n} end; t = n",
         "(function() local n = copy for i = 1, 60 do if n.a ~= n.b then return false end "
         "n = n.a end return n.leaf == 'x' end)()"},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(0, luaL_dostring(source, c.setup));
        std::string message;
        ASSERT_EQ(0, Copy(message)) << c.setup << message;
        EXPECT_EQ("true", Eval((std::string("tostring(") + c.check + ")").c_str())) << c.setup;
        // The source state lives on through the loop, so the table is dropped and collected before
        // the next case.
        ASSERT_EQ(0, luaL_dostring(source, "t = nil; collectgarbage()"));
    }
}

TEST_F(CopyTableTest, RefusesDeepNestingAndHugeContentsWithALuaError)
{
    // The second case holds one string of 1 MiB in 80 slots. The source needs little memory for
    // it, but every slot counts towards the size of the copy, 80 MiB in all.
    const struct
    {
        const char* setup;
        const char* message;
    } refused[] = {
        {"t = {}; local n = t; for i = 1, 500 do n.next = {}; n = n.next end",
         "cannot copy a table that nests more than"},
        {"local big = string.rep('x', 1024 * 1024); t = {}; for i = 1, 80 do t[i] = big end",
         "cannot copy a table holding more than"},
    };
    for (const auto& c : refused)
    {
        ASSERT_EQ(0, luaL_dostring(source, c.setup));
        std::string message;
        // The refusal is an ordinary Lua error in the destination. It leaves CopyTable before the
        // global is set, so no partial copy becomes visible.
        EXPECT_EQ(LUA_ERRRUN, Copy(message)) << c.setup;
        EXPECT_NE(std::string::npos, message.find(c.message)) << c.setup << message;
        // Both states carry on.
        EXPECT_EQ("nil", Eval("copy"));
        EXPECT_EQ("3", Eval("1 + 2"));
        ASSERT_EQ(0, luaL_dostring(source, "t = nil; collectgarbage()"));
        EXPECT_EQ(0, lua_gettop(source));
    }
}

// ------------------------------------------------------------ protected calls

TEST_F(LuaTest, DoCallReportsARuntimeErrorOnceAndRestoresTheStack)
{
    StdoutCapture capture;
    lua_pushstring(L, "below");
    // The error sits on the chunk's second line, which together with the chunk name gives the
    // "test:2:" expected in the log.
    const char chunk[] = "local a = ...\nerror('boom ' .. a)";
    // The size leaves out the terminating zero byte, and the '=' makes Lua use the rest of the
    // name as it stands.
    ASSERT_EQ(0, luaL_loadbuffer(L, chunk, sizeof(chunk) - 1, "=test"));
    lua_pushstring(L, "arg");
    EXPECT_EQ(LUA_ERRRUN, Qel::Lua::DoCall(L, 1, 0));
    ASSERT_EQ(1, lua_gettop(L));
    EXPECT_STREQ("below", lua_tostring(L, 1));

    // A file that cannot be opened is reported through the same log and also leaves nothing on the
    // stack.
    EXPECT_NE(0, Qel::Lua::DoFile(L, "/nonexistent/korvel/file.lua", 0, true));
    EXPECT_EQ(1, lua_gettop(L));

    const std::string log = capture.Take();
    EXPECT_EQ(0u, log.find("korvel: ERROR: Runtime error\rtest:2: boom arg\r"
                           "stack traceback:\r"))
        << log;
    EXPECT_NE(std::string::npos, log.find("\nkorvel: ERROR: Generic error\rcannot open "
                                          "/nonexistent/korvel/file.lua"))
        << log;
    // Two calls, two lines.
    EXPECT_EQ(2, std::count(log.begin(), log.end(), '\n')) << log;
}

TEST_F(LuaTest, DoFileRefusesAChunkOfAnotherFormAndRunsThePortableOne)
{
    // A function dumped by this VM has an 8-byte size_t, as a 64-bit luac's.
    ASSERT_EQ(0, luaL_loadstring(L, "ran = true"));
    std::string native;
    // lua_dump hands over the chunk in pieces, so they are appended; returning 0 tells it to go
    // on. The function stays on the stack for DumpChunk below.
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t size, void* ud) -> int
        {
            static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
            return 0;
        },
        &native);
    std::string portable;
    ASSERT_TRUE(Qel::DumpChunk(L, portable, nullptr));
    lua_pop(L, 1);
    char path[] = "/tmp/korvel-dofile-XXXXXX";
    // mkstemp creates the file and writes the final name into path. The descriptor is closed
    // because the file is opened again by name.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);

    StdoutCapture capture;
    std::FILE* file = std::fopen(path, "wb");
    std::fwrite(native.data(), 1, native.size(), file);
    std::fclose(file);
    // The header is checked while loading, so nothing of the chunk runs and 'ran' stays nil.
    EXPECT_EQ(LUA_ERRSYNTAX, KorvelLuaDoFile(L, path, 0, 1));
    EXPECT_EQ("nil", Eval("ran"));
    EXPECT_NE(std::string::npos, capture.Take().find("bad header in precompiled chunk"));

    // Opening for writing empties the file, so no bytes of the refused chunk remain behind the
    // portable one.
    file = std::fopen(path, "wb");
    std::fwrite(portable.data(), 1, portable.size(), file);
    std::fclose(file);
    EXPECT_EQ(0, KorvelLuaDoFile(L, path, 0, 1));
    EXPECT_EQ("true", Eval("ran"));
    EXPECT_EQ(0, lua_gettop(L));
    unlink(path);
}

int CustomHandler(lua_State* L)
{
    // Setting the global pops the formatted text, which leaves the original message on top as the
    // handler's return value.
    lua_pushfstring(L, "handled: %s", lua_tostring(L, -1));
    lua_setglobal(L, "handled");
    return 1;
}

TEST_F(LuaTest, DoCallUsesTheCustomErrorHandlerWhenOneIsSet)
{
    Qel::Lua::SetErrorHandler(&CustomHandler);
    StdoutCapture capture;
    // Level 0 keeps Lua from putting a position in front of the message, so the handler sees
    // exactly "custom".
    ASSERT_EQ(0, luaL_loadstring(L, "error('custom', 0)"));
    const int status = Qel::Lua::DoCall(L, 0, 0);
    // The handler is set without naming a state, so it is taken back right after the call to keep
    // it away from later tests.
    Qel::Lua::SetErrorHandler(nullptr);
    EXPECT_EQ(LUA_ERRRUN, status);
    EXPECT_EQ(0, lua_gettop(L));
    EXPECT_EQ("handled: custom", Eval("handled"));
    // The custom handler takes the place of the usual report; nothing is logged besides.
    EXPECT_EQ("", capture.Take());
}

// Errors raised inside a library compiled as plain C (Debian's LuaFileSystem)
// must unwind through its frames to the protected call.
TEST_F(LuaTest, ErrorsRaisedInsideLuaFileSystemReachTheProtectedCall)
{
    lua_pushcfunction(L, &luaopen_lfs);
    // Opening the library sets the global lfs that the chunks below use, so its result is not
    // needed.
    lua_call(L, 0, 0);
    const struct
    {
        const char* chunk;
        const char* message;
    } cases[] = {
        {"lfs.attributes()", "bad argument #1 to 'attributes'"},
        {"lfs.attributes('.', 'no such attribute')", "invalid attribute name"},
        {"lfs.dir('/nonexistent/korvel')", "cannot open /nonexistent/korvel"},
        {"lfs.mkdir({})", "bad argument #1 to 'mkdir'"},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(0, luaL_loadstring(L, c.chunk));
        EXPECT_EQ(LUA_ERRRUN, lua_pcall(L, 0, 0, 0)) << c.chunk;
        const char* message = lua_tostring(L, -1);
        ASSERT_NE(nullptr, message);
        // Lua may put the chunk's position in front of the message, so only the part after it is
        // looked for.
        EXPECT_NE(std::string::npos, std::string(message).find(c.message)) << message;
        lua_pop(L, 1);
        EXPECT_EQ(0, lua_gettop(L));
    }
    // The same through the engine's protected call, and the state still works.
    StdoutCapture capture;
    ASSERT_EQ(0, luaL_loadstring(L, "return lfs.attributes(nil)"));
    // One result was asked for, yet a failed DoCall leaves none, not even a nil; callers must
    // check the status before reading the stack.
    EXPECT_EQ(LUA_ERRRUN, Qel::Lua::DoCall(L, 0, 1));
    EXPECT_EQ(0, lua_gettop(L));
    EXPECT_NE(std::string::npos, capture.Take().find("bad argument #1 to 'attributes'"));
    EXPECT_EQ("directory", Eval("lfs.attributes('.', 'mode')"));
}

// ------------------------------------------------------------ stack guard

TEST_F(LuaTest, StackGuardLogsAnUnbalancedStackOnly)
{
    StdoutCapture capture;
    // A value below the guards makes the starting height 1, so the expected top in the message is
    // a real height and not just 0.
    lua_pushnil(L);
    {
        // The guard notes the height when it is created and compares it when its block ends, so
        // the braces decide what is measured. The two nils pushed here raise the top from 1 to 3.
        Qel::LuaStackGuard guard(L, "DidLoadMain()");
        lua_pushnil(L);
        lua_pushnil(L);
    }
    {
        Qel::LuaStackGuard guard(L, "balanced");
        lua_pushnil(L);
        lua_pop(L, 1);
    }
    {
        // The third argument is how many values the block is meant to leave, so one extra nil
        // counts as balanced.
        Qel::LuaStackGuard guard(L, "pushes one", 1);
        lua_pushnil(L);
    }
    // The whole output is compared, which also shows that the other two guards logged nothing.
    EXPECT_EQ("korvel: ERROR: DidLoadMain() Unbalanced Lua stack: expectedTop(1) != newTop(3)\n",
              capture.Take());
}

} // namespace
