// Cost of delivering one event to many Lua listeners: through a whole runtime
// (Runtime::DispatchEvent, as the host delivers input), through the native
// Runtime:dispatchEvent entry plugins use, and to one listener reference.

#include "Qel_Event.hpp"
#include "Qel_LogSwitch.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibBase.hpp"
#include "Qel_Runtime.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <string>

namespace
{

class BenchEvent : public Qel::MEvent
{
public:
    const char* Name() const override { return "benchEvent"; }
};

// Adds n function listeners for "benchEvent" to Runtime; each counts calls.
void AddListeners(lua_State* L, int n)
{
    const std::string chunk = "calls = 0\n"
                              "for i = 1, " +
                              std::to_string(n) +
                              " do\n"
                              "  Runtime:addEventListener('benchEvent', function(e) calls = calls "
                              "+ 1 end)\n"
                              "end";
    if (luaL_dostring(L, chunk.c_str()) != 0)
    {
        std::abort();
    }
}

double Calls(lua_State* L)
{
    lua_getglobal(L, "calls");
    const double calls = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return calls;
}

// A runtime with its Lua libraries and start-up support code, no game.
struct RuntimeFixture
{
    RuntimeFixture() : platform("/tmp"), runtime(platform)
    {
        // The start-up code prints the platform banner once per runtime.
        Qel_LogDisable();
        Qel::LuaContext::Initialize(*runtime.GetLuaContext(), platform, &runtime);
        Qel_LogEnable();
    }
    Qel::LinuxPlatform platform;
    Qel::Runtime runtime;
};

void BM_RuntimeDispatchEvent(benchmark::State& state)
{
    const int listeners = static_cast<int>(state.range(0));
    RuntimeFixture fixture;
    lua_State* L = fixture.runtime.VMContext();
    AddListeners(L, listeners);
    const BenchEvent event;
    for (auto _ : state)
    {
        fixture.runtime.DispatchEvent(event);
    }
    if (Calls(L) != static_cast<double>(state.iterations()) * listeners)
    {
        state.SkipWithError("listeners were not all called");
    }
    state.SetItemsProcessed(state.iterations() * listeners);
}
BENCHMARK(BM_RuntimeDispatchEvent)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// The native entry on a state holding only the standard libraries and the
// engine's start-up module.
lua_State* NewBareState()
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, &Qel::LuaLibBase::Open);
    lua_pushstring(L, "korvelbaselib");
    lua_call(L, 1, 0);
    if (Qel::LuaContext::LoadModule(L, "init") != 0 || lua_pcall(L, 0, 0, 0) != 0)
    {
        std::abort();
    }
    return L;
}

void BM_NativeDispatchRuntimeEvent(benchmark::State& state)
{
    const int listeners = static_cast<int>(state.range(0));
    lua_State* L = NewBareState();
    AddListeners(L, listeners);
    for (auto _ : state)
    {
        Qel::Lua::NewEvent(L, "benchEvent");
        Qel::Lua::DispatchRuntimeEvent(L, 1);
        lua_pop(L, 1);
    }
    if (Calls(L) != static_cast<double>(state.iterations()) * listeners)
    {
        state.SkipWithError("listeners were not all called");
    }
    state.SetItemsProcessed(state.iterations() * listeners);
    lua_close(L);
}
BENCHMARK(BM_NativeDispatchRuntimeEvent)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

// One listener reference called directly, as a plugin calls its callback.
void BM_NativeDispatchEventToRef(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, "calls = 0; function listener(e) calls = calls + 1 end") != 0)
    {
        std::abort();
    }
    lua_getglobal(L, "listener");
    Qel::Lua::Ref* ref = Qel::Lua::NewRef(L, -1);
    lua_pop(L, 1);
    for (auto _ : state)
    {
        Qel::Lua::NewEvent(L, "benchEvent");
        Qel::Lua::DispatchEvent(L, ref, 0);
    }
    if (Calls(L) != static_cast<double>(state.iterations()))
    {
        state.SkipWithError("the listener was not called");
    }
    state.SetItemsProcessed(state.iterations());
    Qel::Lua::DeleteRef(L, ref);
    lua_close(L);
}
BENCHMARK(BM_NativeDispatchEventToRef);

} // namespace
