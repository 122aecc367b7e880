// Plugin display objects against stock ones, in a headless 320x480 game:
// frames of 10,000 moving rectangles (plugin rectangles carry only a
// property-read record), with heap allocations per steady frame; and the Lua
// memory two rounds of making and removing 10,000 plugin objects leave.

#include "BenchGame.hpp"
#include "CountingMalloc.hpp"
#include "KorvelObjects.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

namespace
{

KorvelObjectLookupHooks sReadRecord = {
    {nullptr, kKorvelObjectMethodGetValue}, nullptr, nullptr, 0, 0, 0};

// pluginRect(x, y, w, h): a rectangle with only a property-read record.
int PluginRect(lua_State* L)
{
    KorvelObjectsStreamSource source{};
    source.list = &sReadRecord.head;
    return KorvelObjectsPushRect(L, nullptr, &source);
}

// pluginBuild() -> reference; pluginRectFrom(ref, x, y, w, h); pluginRelease(ref)
int PluginBuild(lua_State* L)
{
    lua_pushinteger(L, KorvelObjectsBuildMethodStream(L, &sReadRecord.head));
    return 1;
}

int PluginRectFrom(lua_State* L)
{
    KorvelObjectsStreamSource source{};
    source.reference = static_cast<int>(luaL_checkinteger(L, 1));
    source.useReference = 1;
    lua_remove(L, 1);
    return KorvelObjectsPushRect(L, nullptr, &source);
}

int PluginRelease(lua_State* L)
{
    luaL_unref(L, LUA_REGISTRYINDEX, static_cast<int>(luaL_checkinteger(L, 1)));
    return 0;
}

const char kMain[] = R"(
local make = PLUGIN and pluginRect or display.newRect
if SCENE then
    local rects = {}
    for i = 0, 9999 do
        rects[#rects + 1] = make((i % 100) * 3.2, math.floor(i / 100) * 4.8, 2, 2)
    end
    local dx = 1
    Runtime:addEventListener("enterFrame", function()
        dx = -dx
        for i = 1, #rects do
            local r = rects[i]
            r.x = r.x + dx
        end
    end)
end
-- One round: 10,000 plugin objects, half from lists, half from a stream
-- built and released at once, all removed; returns the Lua memory in KB
-- after a full collection (removed objects are let go by the frame).
function round()
    local made = {}
    for i = 1, 5000 do
        made[#made + 1] = pluginRect(i % 320, i % 480, 2, 2)
        local ref = pluginBuild()
        made[#made + 1] = pluginRectFrom(ref, i % 320, i % 480, 2, 2)
        pluginRelease(ref)
    end
    for i = 1, #made do
        made[i]:removeSelf()
    end
end
function memory()
    collectgarbage()
    collectgarbage()
    return collectgarbage("count")
end
)";

// A headless 320x480 game running kMain with the given globals set, drawn
// by GLES2 on Mesa or by the null renderer.
BenchGame::Options GameOptions(bool plugin, bool scene, bool gl)
{
    BenchGame::Options options;
    options.main = kMain;
    options.gl = gl;
    options.beforeMain = [plugin, scene](lua_State* L)
    {
        lua_register(L, "pluginRect", &PluginRect);
        lua_register(L, "pluginBuild", &PluginBuild);
        lua_register(L, "pluginRectFrom", &PluginRectFrom);
        lua_register(L, "pluginRelease", &PluginRelease);
        lua_pushboolean(L, plugin);
        lua_setglobal(L, "PLUGIN");
        lua_pushboolean(L, scene);
        lua_setglobal(L, "SCENE");
    };
    return options;
}

// One frame: the enterFrame handler moves every rectangle, then the scene
// is prepared and drawn.
void Frames(benchmark::State& state, bool plugin)
{
    BenchGame game(state, GameOptions(plugin, true, state.range(0) != 0));
    if (!game.Ready())
    {
        return;
    }
    for (int i = 0; i < 5; ++i)
    {
        game.Frame(); // warm up: buffers reach their size
    }
    long allocations = 0;
    long frames = 0;
    for (auto _ : state)
    {
        const long before = BenchMalloc::Count();
        game.Frame();
        allocations += BenchMalloc::Count() - before;
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        frames ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
}

void BM_StockRects(benchmark::State& state)
{
    Frames(state, false);
}
// Argument: 1 GLES2, 0 the null renderer.
BENCHMARK(BM_StockRects)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_PluginRects(benchmark::State& state)
{
    Frames(state, true);
}
BENCHMARK(BM_PluginRects)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Two rounds of 10,000 plugin objects made and removed: the Lua memory after
// each round's full collection (the second must be no higher).
void BM_PluginObjectRounds(benchmark::State& state)
{
    BenchGame game(state, GameOptions(true, false, false));
    if (!game.Ready())
    {
        return;
    }
    double first = 0.0;
    double second = 0.0;
    for (auto _ : state)
    {
        game.Call("round");
        game.Frame(); // the removed objects are finalized and let go
        first = game.Call("memory");
        game.Call("round");
        game.Frame();
        second = game.Call("memory");
    }
    state.counters["lua_kb_after_round_1"] = first;
    state.counters["lua_kb_after_round_2"] = second;
    if (second > first)
    {
        state.SkipWithError("the second round left more Lua memory than the first");
    }
}
BENCHMARK(BM_PluginObjectRounds)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
