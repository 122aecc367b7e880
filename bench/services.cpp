// Per-frame cost of the timer and transition modules, and the preference
// store as scripts use it. Frames are run by calling the modules' own
// "enterFrame" listeners with a frame time, as the runtime does.

#include "Qel_LogSwitch.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_Runtime.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace
{

// A runtime with its Lua libraries and start-up support code, no game, and
// a home folder of its own for preferences.
struct RuntimeFixture
{
    RuntimeFixture() : platform("/tmp", Home().c_str()), runtime(platform)
    {
        Qel_LogDisable();
        Qel::LuaContext::Initialize(*runtime.GetLuaContext(), platform, &runtime);
        Qel_LogEnable();
    }
    ~RuntimeFixture() { std::system(("rm -rf '" + Home() + "'").c_str()); }

    static std::string Home() { return "/tmp/korvel-bench-services-" + std::to_string(getpid()); }

    void Run(const std::string& chunk)
    {
        lua_State* L = runtime.VMContext();
        if (luaL_dostring(L, chunk.c_str()) != 0)
        {
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
            std::abort();
        }
    }

    Qel::LinuxPlatform platform;
    Qel::Runtime runtime;
};

// A frame of the timer module with 10,000 pending timers, none of them due.
void BM_TimerFrameNoneDue(benchmark::State& state)
{
    RuntimeFixture fixture;
    fixture.Run("for i = 1, 10000 do timer.performWithDelay(1e9 + i, function() end) end\n"
                "frame = { name = 'enterFrame', time = system.getTimer() }");
    lua_State* L = fixture.runtime.VMContext();
    lua_getglobal(L, "timer");
    lua_getglobal(L, "frame");
    const int timerIndex = lua_gettop(L) - 1;
    for (auto _ : state)
    {
        lua_getfield(L, timerIndex, "enterFrame");
        lua_pushvalue(L, timerIndex);
        lua_pushvalue(L, timerIndex + 1);
        lua_call(L, 2, 0);
    }
    lua_settop(L, 0);
}
BENCHMARK(BM_TimerFrameNoneDue)->Unit(benchmark::kMillisecond);

// A frame in which 1,000 one-shot timers come due.
void BM_TimerFrameThousandDue(benchmark::State& state)
{
    RuntimeFixture fixture;
    fixture.Run("fired = 0\n"
                "function schedule()\n"
                "  for i = 1, 1000 do timer.performWithDelay(i % 7, function() fired = fired + 1 "
                "end) end\n"
                "end\n"
                "frameTime = system.getTimer()\n"
                "function frame() frameTime = frameTime + 1000\n"
                "  timer:enterFrame({ name = 'enterFrame', time = frameTime }) end");
    lua_State* L = fixture.runtime.VMContext();
    for (auto _ : state)
    {
        state.PauseTiming();
        fixture.Run("schedule()");
        lua_getglobal(L, "frame");
        state.ResumeTiming();
        lua_call(L, 0, 0);
    }
    lua_getglobal(L, "fired");
    if (lua_tonumber(L, -1) != 1000.0 * static_cast<double>(state.iterations()))
    {
        state.SkipWithError("not every timer fired");
    }
    lua_settop(L, 0);
}
BENCHMARK(BM_TimerFrameThousandDue)->Unit(benchmark::kMillisecond);

// A frame of 1,000 running tweens of x, y and alpha (on plain tables, so the
// figure is the module's own work).
void BM_TransitionFrameThousandTweens(benchmark::State& state)
{
    RuntimeFixture fixture;
    fixture.Run("for i = 1, 1000 do\n"
                "  transition.to({ x = 0, y = 0, alpha = 1 }, { x = 100, y = 50, alpha = 0.5, "
                "time = 1e9, transition = easing.inOutQuad })\n"
                "end\n"
                "frameTime = system.getTimer()\n"
                "function frame() frameTime = frameTime + 16\n"
                "  transition:enterFrame({ name = 'enterFrame', time = frameTime }) end");
    lua_State* L = fixture.runtime.VMContext();
    for (auto _ : state)
    {
        lua_getglobal(L, "frame");
        lua_call(L, 0, 0);
    }
}
BENCHMARK(BM_TransitionFrameThousandTweens)->Unit(benchmark::kMillisecond);

void BM_GetPreference(benchmark::State& state)
{
    RuntimeFixture fixture;
    fixture.Run("system.setPreferences('app', { volume = 0.75 })\n"
                "function read() return system.getPreference('app', 'volume', 'number') end");
    lua_State* L = fixture.runtime.VMContext();
    for (auto _ : state)
    {
        lua_getglobal(L, "read");
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
}
BENCHMARK(BM_GetPreference)->Unit(benchmark::kMicrosecond);

// One call storing 100 keys: one transaction, synced to the disk.
void BM_SetHundredPreferences(benchmark::State& state)
{
    RuntimeFixture fixture;
    fixture.Run("values = {}\n"
                "for i = 1, 100 do values['key' .. i] = i end\n"
                "function write() values.key1 = values.key1 + 1\n"
                "  return system.setPreferences('app', values) end");
    lua_State* L = fixture.runtime.VMContext();
    for (auto _ : state)
    {
        lua_getglobal(L, "write");
        lua_call(L, 0, 1);
        if (!lua_toboolean(L, -1))
        {
            state.SkipWithError("setPreferences failed");
        }
        lua_pop(L, 1);
    }
}
BENCHMARK(BM_SetHundredPreferences)->Unit(benchmark::kMillisecond);

} // namespace
