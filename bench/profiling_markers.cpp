// What the profiling markers cost while profiling is off: pcall and a
// coroutine resume/yield round trip in a stock state against a state whose
// functions were replaced by the marker-reporting ones (no callback, no
// markers open), plus the same with one marker open and a callback set.
#include "Qel_Profiling.hpp"

#include <benchmark/benchmark.h>

#include <lua.hpp>

namespace
{

void Noop(int, int, void*) {}

lua_CFunction gLibraryPcall = nullptr;

int Trampoline(lua_State* L)
{
    return gLibraryPcall(L);
}

lua_State* NewState(int mode)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (mode == 1 || mode == 2)
    {
        Qel::Profiling::Register(L);
    }
    if (mode == 3)
    {
        lua_getglobal(L, "pcall");
        gLibraryPcall = lua_tocfunction(L, -1);
        lua_pop(L, 1);
        lua_pushcfunction(L, Trampoline);
        lua_setglobal(L, "pcall");
    }
    if (mode == 2)
    {
        lua_setprofilecallback(L, Noop, nullptr);
        lua_profileentry(L, 1);
    }
    return L;
}

void RunLoop(benchmark::State& state, const char* setup)
{
    lua_State* L = NewState(static_cast<int>(state.range(0)));
    luaL_dostring(L, setup);
    lua_getglobal(L, "step");
    int step = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, step);
        lua_call(L, 0, 0);
    }
    state.SetItemsProcessed(state.iterations() * 100);
    lua_close(L);
}

void PcallLoop(benchmark::State& state)
{
    RunLoop(state, "local function f(a) return a end\n"
                   "function step() for i = 1, 100 do pcall(f, i) end end");
}
// 0: stock functions, 1: profiling registered but off, 2: a marker open,
// 3: stock functions behind an empty trampoline
BENCHMARK(PcallLoop)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void PcallErrorLoop(benchmark::State& state)
{
    RunLoop(state, "local function f() error('x') end\n"
                   "function step() for i = 1, 100 do pcall(f) end end");
}
BENCHMARK(PcallErrorLoop)->Arg(0)->Arg(1)->Arg(2);

void CoroutineLoop(benchmark::State& state)
{
    RunLoop(state, "local co = coroutine.wrap(function() while true do coroutine.yield() end end)\n"
                   "local r, y = coroutine.resume, coroutine.yield\n"
                   "local c2 = coroutine.create(function() while true do y() end end)\n"
                   "function step() for i = 1, 50 do co(); r(c2) end end");
}
BENCHMARK(CoroutineLoop)->Arg(0)->Arg(1)->Arg(2);

} // namespace
