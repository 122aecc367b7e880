// Plugin services: 10,000 analytics calls in one frame and their commit, and
// a 10,000-value nested table converted to a KorvelValue and back.

#include "KorvelValue.h"
#include "Qel_LogSwitch.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_Runtime.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "services/Qel_LocalServices.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <string>

#include <unistd.h>

// Times plugin calls and value conversion from the C++ side. The two analytics benchmarks each
// build a RuntimeFixture, bind the plugin to the Lua global ga and run the same 10,000-event loop;
// they differ in which half is timed, the calls or the commit that drains them. The value
// benchmark needs no runtime and works on a bare Lua state.
extern "C" int luaopen_plugin_gameanalytics(lua_State* L);

namespace
{

struct RuntimeFixture
{
    RuntimeFixture() : platform("/tmp", Home().c_str()), runtime(platform)
    {
        Qel_LogDisable();
        Qel::LuaContext::Initialize(*runtime.GetLuaContext(), platform, &runtime);
        Qel_LogEnable();
    }
    ~RuntimeFixture() { std::system(("rm -rf '" + Home() + "'").c_str()); }

    // The process id keeps two simultaneous runs in separate directories, and because it is fixed
    // for the life of the process, the constructor and destructor arrive at the same path.
    static std::string Home() { return "/tmp/korvel-bench-plugins-" + std::to_string(getpid()); }

    void Run(const std::string& chunk)
    {
        lua_State* L = runtime.VMContext();
        // Nonzero for a syntax error as well as a runtime one; either ends the process, so a
        // broken chunk never yields a timing.
        if (luaL_dostring(L, chunk.c_str()) != 0)
        {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
    }

    // Must stay declared before runtime, whose constructor takes it: members are built in this
    // order and destroyed in reverse.
    Qel::LinuxPlatform platform;
    Qel::Runtime runtime;
};

// 10,000 design events from Lua in one frame (the rows wait for the commit).
void BM_AnalyticsCallsInOneFrame(benchmark::State& state)
{
    RuntimeFixture f;
    lua_State* L = f.runtime.VMContext();
    luaopen_plugin_gameanalytics(L);
    lua_setglobal(L, "ga");
    f.Run("ga.init('1.0', 'key', 'secret')");
    Qel::LocalServices* services = Qel::LocalServices::Get(L);
    services->Commit();
    for (auto _ : state)
    {
        f.Run("for i = 1, 10000 do ga.event('tapped', i) end");
        // Draining the rows off the clock lets every iteration start from the same state instead
        // of on top of the previous 10,000.
        state.PauseTiming();
        services->Commit();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_AnalyticsCallsInOneFrame)->Unit(benchmark::kMillisecond);

// The frame's commit of 10,000 rows.
void BM_AnalyticsCommit(benchmark::State& state)
{
    RuntimeFixture f;
    lua_State* L = f.runtime.VMContext();
    luaopen_plugin_gameanalytics(L);
    lua_setglobal(L, "ga");
    f.Run("ga.init('1.0', 'key', 'secret')");
    Qel::LocalServices* services = Qel::LocalServices::Get(L);
    for (auto _ : state)
    {
        state.PauseTiming();
        f.Run("for i = 1, 10000 do ga.event('tapped', i) end");
        state.ResumeTiming();
        services->Commit();
    }
}
BENCHMARK(BM_AnalyticsCommit)->Unit(benchmark::kMillisecond);

// 100 tables of 100 values (numbers, strings, a nested pair) to a
// KorvelValue and back to Lua.
void BM_ValueRoundTrip(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // Each inner table has 49 strings (odd j), 49 numbers (even j), the pair table and its x: 100
    // values, so 100 tables give the 10,000 items reported.
    luaL_dostring(L, "local t = {} for i = 1, 100 do local r = {} for j = 1, 98 do "
                     "r[j] = (j % 2 == 0) and j or ('v' .. j) end r.pair = {x = i} t['k' .. i] = r "
                     "end return t");
    // An absolute index, still right when the conversions push values above the table.
    const int table = lua_gettop(L);
    for (auto _ : state)
    {
        KorvelValue* value = KorvelLuaCreateDictionary(L, table);
        KorvelLuaPushValue(L, value);
        lua_pop(L, 1);
        KorvelValueRelease(value);
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    lua_close(L);
}
BENCHMARK(BM_ValueRoundTrip)->Unit(benchmark::kMillisecond);

} // namespace
