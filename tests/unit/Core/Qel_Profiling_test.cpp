/*
 * Exercises profiling at two levels: markers kept by the Lua VM and the profile lists kept by
 * ProfilingState. The fixture drives the first through small Lua scripts, whose begin and finish
 * calls open and close markers while a callback records what the VM reports. The later tests call
 * ProfilingState directly, nesting profiles and then reading finished lists back through
 * GetTimings. Both levels share the numbering of ids, where an id is a profile's index plus one
 * and zero means close.
 */
#include "Qel_Profiling.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

namespace
{

// A Lua state with the profiling VM side open and two functions standing in
// for the display library's: begin(id) and finish(id).
class ProfilingLua : public testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        Qel::Profiling::Register(L);
        lua_setprofilecallback(L, &ProfilingLua::Record, this);
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(L, &ProfilingLua::LuaBegin, 1);
        lua_setglobal(L, "begin");
        lua_pushcfunction(L, &ProfilingLua::LuaFinish);
        lua_setglobal(L, "finish");
        lua_pushcfunction(L, &ProfilingLua::LuaMarkers);
        lua_setglobal(L, "markers");
    }
    void TearDown() override { lua_close(L); }

    // A nonzero flag is written as a plus and zero as a minus, so a marker 7 that ends and reopens
    // reads "-7 +7 ".
    static void Record(int id, int flag, void* self)
    {
        static_cast<ProfilingLua*>(self)->fReports.push_back((flag ? "+" : "-") +
                                                             std::to_string(id));
    }
    static int LuaBegin(lua_State* L)
    {
        // The boolean tells the script whether the marker was accepted; an id that does not fit
        // gives false.
        lua_pushboolean(L, lua_profileentry(L, static_cast<int>(luaL_checkinteger(L, 1))));
        return 1;
    }
    static int LuaFinish(lua_State* L)
    {
        // Id 0 opens nothing: it closes the innermost marker.
        lua_profileentry(L, 0);
        return 0;
    }
    // markers([thread]) -> count, ids...
    static int LuaMarkers(lua_State* L)
    {
        int depth = 0, count = 0;
        lua_getprofiledepth(L, &depth, &count);
        // The count and every id are returned on the Lua stack, so 1000 markers need 1001 slots,
        // far more than a C function is given by default.
        luaL_checkstack(L, count + 1, "too many markers");
        lua_pushinteger(L, count);
        for (int i = 0; i < count; ++i)
        {
            lua_pushinteger(L, lua_getprofileentry(L, i, nullptr));
        }
        return count + 1;
    }

    // Runs a chunk and returns its last result as text, or the message prefixed with "error: "
    // when it fails. Numbers convert to text, but a boolean or nil gives an empty string, so
    // scripts call tostring where they need one. The stack is left empty after a success.
    std::string Run(const char* code)
    {
        if (luaL_dostring(L, code) != 0)
        {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return out;
    }
    std::string Reports() const
    {
        std::string out;
        for (const std::string& r : fReports)
        {
            out += r + " ";
        }
        return out;
    }

    lua_State* L = nullptr;
    std::vector<std::string> fReports;
};

TEST_F(ProfilingLua, YieldEndsAndResumeReopensWithoutPopping)
{
    EXPECT_EQ("2 7 8", Run(R"(
        co = coroutine.create(function()
            begin(7); begin(8)
            coroutine.yield()
            finish(); finish()
        end)
        coroutine.resume(co)
        local n, a, b = markers(co)
        return n .. " " .. a .. " " .. b
    )"));
    // A yield ends the open markers from the innermost outwards, and the resume below reopens them
    // from the outermost inwards, so the callback sees proper nesting both times. The begin and
    // finish calls themselves report nothing, which is why only the switches appear.
    EXPECT_EQ("-8 -7 ", Reports());
    fReports.clear();
    EXPECT_EQ("0", Run("assert(coroutine.resume(co)); return (markers(co))"));
    EXPECT_EQ("+7 +8 ", Reports());
}

TEST_F(ProfilingLua, WrappedCoroutinesReportToo)
{
    EXPECT_EQ("done", Run(R"(
        local f = coroutine.wrap(function(a)
            begin(3)
            local b = coroutine.yield(a + 1)
            finish()
            return b * 2
        end)
        assert(f(1) == 2)
        assert(f(5) == 10)
        return "done"
    )"));
    // The first call yields 1 + 1 with marker 3 open, giving "-3"; the second resumes with 5,
    // giving "+3", and returns 10. The explicit finish adds no report.
    EXPECT_EQ("-3 +3 ", Reports());
    std::string error = Run(R"(
        local f = coroutine.wrap(function() error("boom") end)
        f()
    )");
    // An error inside a wrapped coroutine must reach the caller with its message intact.
    EXPECT_NE(std::string::npos, error.find("boom")) << error;
    EXPECT_NE(std::string::npos, Run("local f = coroutine.wrap(function() end); f(); f()")
                                     .find("cannot resume dead coroutine"));
}

TEST_F(ProfilingLua, CoroutineEndingWithAnErrorEndsItsMarkers)
{
    EXPECT_EQ("false", Run(R"(
        co = coroutine.create(function() begin(4); begin(5); error("x") end)
        return tostring((coroutine.resume(co)))
    )"));
    EXPECT_EQ("-4 -5 ", Reports());
    EXPECT_EQ("2", Run("return (markers(co))")); // they stay on the dead thread
}

TEST_F(ProfilingLua, ProtectedCallPopsOnlyMarkersOpenedInside)
{
    // Marker 9 was open before the protected call, so the failure unwinds down to that depth and
    // no further: 11 and 10 go, 9 stays.
    EXPECT_EQ("1 9", Run(R"(
        begin(9)
        local ok = pcall(function() begin(10); begin(11); error("fail") end)
        assert(not ok)
        local n, a = markers()
        return n .. " " .. a
    )"));
    EXPECT_EQ("-11 -10 ", Reports());
    fReports.clear();
    // The count is 1 because marker 9 is still open from the previous script; only 12 is removed.
    EXPECT_EQ("1", Run(R"(
        xpcall(function() begin(12); error("fail") end, function(m) return m end)
        return (markers())
    )"));
    EXPECT_EQ("-12 ", Reports());
    fReports.clear();
    // Success leaves markers alone; pcall keeps its results and messages.
    EXPECT_EQ("true 1 2 2", Run(R"(
        local ok, a, b = pcall(function() begin(13); return 1, 2 end)
        return tostring(ok) .. " " .. a .. " " .. b .. " " .. (markers())
    )"));
    EXPECT_EQ("", Reports());
    EXPECT_NE(std::string::npos, Run("pcall()").find("bad argument #1 to 'pcall'"));
}

TEST_F(ProfilingLua, WithoutACallbackTheLibraryBehaviourIsKept)
{
    // With no callback set, markers are still tracked and unwound, but nothing is reported. The
    // checks after this compare results and error texts with those of the plain coroutine
    // functions.
    lua_setprofilecallback(L, nullptr, nullptr);
    // Markers opened inside a failed protected call still go.
    EXPECT_EQ("0", Run("pcall(function() begin(2); error('x') end); return (markers())"));
    EXPECT_EQ("", Reports());
    EXPECT_EQ("3 4 yes", Run(R"(
        local f = coroutine.wrap(function(a) local b = coroutine.yield(a + 1); return b + 1 end)
        local co = coroutine.create(function() coroutine.yield("yes") end)
        local _, y = coroutine.resume(co)
        return f(2) .. " " .. f(3) .. " " .. y
    )"));
    std::string dead = Run("local f = coroutine.wrap(function() end); f(); f()");
    EXPECT_NE(std::string::npos, dead.find("\"]:1: cannot resume dead coroutine")) << dead;
    EXPECT_NE(std::string::npos,
              Run("coroutine.yield()").find("attempt to yield across metamethod/C-call boundary"));
    // coroutine.resume returns the bare message, whereas the wrapped function above raises it with
    // the chunk position in front.
    EXPECT_EQ("false cannot resume dead coroutine", Run(R"(
        local co = coroutine.create(function() end)
        coroutine.resume(co)
        local ok, e = coroutine.resume(co)
        return tostring(ok) .. " " .. e
    )"));
}

TEST_F(ProfilingLua, ThousandNestedMarkersGrowOneWordAtATime)
{
    // One more finish than begin is issued on purpose: closing with no marker open must leave the
    // count at 0 and not go below it.
    EXPECT_EQ("1000 0", Run(R"(
        for i = 1, 1000 do begin(i) end
        local n = markers()
        for i = 1, 1001 do finish() end
        return n .. " " .. (markers())
    )"));
}

TEST_F(ProfilingLua, IdsMustFitTheMarkerWord)
{
    // 65535 is the largest id that fits in sixteen bits. The two larger ones are refused and leave
    // no marker behind, so the count is 1.
    EXPECT_EQ("true false false 1", Run(R"(
        local a = begin(65535)
        local b = begin(65536)
        local c = begin(70000)
        return tostring(a) .. " " .. tostring(b) .. " " .. tostring(c) .. " " .. (markers())
    )"));
    int depth = -1;
    lua_settop(L, 0);
    EXPECT_EQ(65535, lua_getprofileentry(L, 0, &depth));
    // High ids reach the callback as they were pushed, not negative.
    EXPECT_EQ("", Run("pcall(function() begin(40000); error('x') end)"));
    // Read as a signed sixteen-bit value, 40000 would come out as -25536. Marker 65535 was opened
    // outside the protected call, so it is neither ended nor reported here.
    EXPECT_EQ("-40000 ", Reports());
    EXPECT_GE(depth, 0);
    // The failed call removed 40000, so index 1 is past the last marker and gives -1.
    EXPECT_EQ(-1, lua_getprofileentry(L, 1, nullptr));
}

TEST(ProfilingState, BeginEndAndNesting)
{
    Qel::ProfilingState state(nullptr);
    // A new state already holds two profiles, "update" at index 0 and "render" at index 1. Their
    // ids are 1 and 2, so both 0 and 3 are refused below.
    ASSERT_EQ(2, state.GetCount());
    EXPECT_STREQ("update", state.GetByIndex(state.GetUpdateIndex())->GetName());
    EXPECT_EQ(state.GetByIndex(1), state.GetByName("render"));
    EXPECT_EQ(nullptr, state.GetByName(nullptr));
    EXPECT_EQ(nullptr, state.Begin(0));
    EXPECT_EQ(nullptr, state.Begin(3));

    int script = state.Create("script");
    Qel::Profiling* outer = state.Begin(script + 1);
    ASSERT_NE(nullptr, outer);
    {
        Qel::ProfilingScope scope(state, state.GetUpdateIndex());
        // The script profile is still running underneath "update", so it cannot be started again
        // even though it is not the active one.
        EXPECT_EQ(nullptr, state.Begin(script + 1)); // no nesting inside itself
        scope.Add("Display::Update Begin");
        state.AddEntry(outer, Qel::ProfilingEntry("ignored: not active"));
        state.End(outer); // not active: nothing
        EXPECT_EQ(state.GetByIndex(0), state.GetActive());
    }
    EXPECT_EQ(outer, state.GetActive());
    // The nested profile leaves exactly one entry in the outer list, pointing at its name and
    // carrying no time. The entry offered while the outer profile was inactive was dropped.
    ASSERT_EQ(1, outer->GetCurrent().Length());
    EXPECT_STREQ("update", static_cast<const char*>(outer->GetCurrent()[0].fPointer));
    EXPECT_EQ(Qel::ProfilingEntry::kNoTime, outer->GetCurrent()[0].fTime);
    // Ending a profile turns its current list into the previous one, which is the list that
    // readers see.
    EXPECT_EQ(1, state.GetByIndex(0)->GetPrevious().Length());

    // A zero flag ends the profile with that id, just as a direct End call would on the active
    // profile.
    Qel::ProfilingState::OnLuaMarker(script + 1, 0, &state);
    EXPECT_EQ(nullptr, state.GetActive());
    EXPECT_EQ(1, outer->GetPrevious().Length());
    EXPECT_EQ(0, outer->GetCurrent().Length());
}

TEST(ProfilingState, RefusesProfilesBeyondTheLastId)
{
    Qel::ProfilingState state(nullptr);
    int last = -1;
    while (state.GetCount() < Qel::ProfilingState::kMaxProfiles)
    {
        last = state.Create("p");
    }
    // Index 65534 has id 65535, the highest a marker can carry, so the limit on profiles matches
    // the limit on ids.
    EXPECT_EQ(65534, last); // id 65535
    EXPECT_EQ(-1, state.Create("one too many"));
    EXPECT_NE(nullptr, state.Begin(65535));
}

TEST(Profiling, TimingsGroupListenersAndMarkUntimedEntries)
{
    Qel::ProfilingState state(nullptr);
    int a = 0, b = 0;
    {
        Qel::ProfilingScope scope(state, 0);
        scope.Add("first");
        // The address serves only as the listener's identity. The second argument picks the group:
        // false for function listeners, true for table listeners.
        scope.Add(Qel::ProfilingEntry(&a, false));
        scope.Add("between");
        scope.Add(Qel::ProfilingEntry(&b, false));
        scope.Add(Qel::ProfilingEntry(&a, true));
        scope.Add(Qel::ProfilingEntry(nullptr, true));
    }
    // An untimed entry: what a nested profile leaves behind.
    Qel::Profiling* update = state.GetByIndex(0);
    lua_State* L = luaL_newstate();
    lua_newtable(L);
    Qel::Profiling::GetTimings(update, L);
    // The value on top of the stack is the number of table slots written, two per entry: a key at
    // each odd index and its time at the following even one.
    int last = static_cast<int>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    std::vector<std::string> keys;
    for (int i = 1; i <= last; i += 2)
    {
        lua_rawgeti(L, 1, i);
        switch (lua_type(L, -1))
        {
        case LUA_TSTRING:
            keys.push_back(lua_tostring(L, -1));
            break;
        case LUA_TLIGHTUSERDATA:
            keys.push_back(lua_touserdata(L, -1) == &a ? "a" : "b");
            break;
        default:
            keys.push_back("nil");
        }
        lua_pop(L, 1);
    }
    // A group marker is inserted only when the listener kind changes. The plain entry "between"
    // does not reset the group, so b gets no second "@functionListeners", while the switch to
    // table listeners does add a marker. Six entries therefore give eight keys.
    EXPECT_EQ((std::vector<std::string>{"first", "@functionListeners", "a", "between", "b",
                                        "@tableListeners", "a", "nil"}),
              keys);
    lua_rawgeti(L, 1, 2);
    EXPECT_EQ(0, lua_tonumber(L, -1)); // times count from the first entry
    lua_rawgeti(L, 1, 4);
    EXPECT_TRUE(lua_isboolean(L, -1)); // group markers carry false
    lua_settop(L, 0);

    // Nothing finished yet, or not a table: 0.
    lua_newtable(L);
    // The "render" profile has never run, so its previous list is empty; one result is still
    // pushed, and it is 0.
    EXPECT_EQ(1, Qel::Profiling::GetTimings(state.GetByIndex(1), L));
    EXPECT_EQ(0, lua_tointeger(L, -1));
    lua_settop(L, 0);
    lua_pushnil(L);
    Qel::Profiling::GetTimings(update, L);
    EXPECT_EQ(0, lua_tointeger(L, -1));
    lua_settop(L, 0);
    lua_newtable(L);
    Qel::Profiling::GetSums(L);
    EXPECT_EQ(0, lua_tointeger(L, -1));
    lua_close(L);
}

TEST(Profiling, TimingsOfAListOpenedByAnUntimedMarker)
{
    Qel::ProfilingState state(nullptr);
    int script = state.Create("script");
    Qel::Profiling* outer = state.Begin(script + 1);
    {
        Qel::ProfilingScope nested(state, 1);
    }
    // The nested scope has closed, so the outer profile is active again and accepts this entry.
    state.AddEntry(outer, Qel::ProfilingEntry("after"));
    state.End(outer);
    lua_State* L = luaL_newstate();
    lua_newtable(L);
    Qel::Profiling::GetTimings(outer, L);
    // Two entries fill four slots. The first is the nested profile's untimed one, so its time slot
    // holds a boolean, and "after" becomes the entry that times are counted from.
    EXPECT_EQ(4, lua_tointeger(L, -1));
    lua_rawgeti(L, 1, 2);
    EXPECT_TRUE(lua_isboolean(L, -1));
    lua_rawgeti(L, 1, 4);
    EXPECT_EQ(0, lua_tonumber(L, -1)); // not a wrapped-around tick count
    lua_close(L);
}

} // namespace
