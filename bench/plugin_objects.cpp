// Plugin display objects against stock ones, in a headless 320x480 game:
// frames of 10,000 moving rectangles (plugin rectangles carry only a
// property-read record), with heap allocations per steady frame; and the Lua
// memory two rounds of making and removing 10,000 plugin objects leave.

#include "KorvelObjects.h"
#include "Qel_LogSwitch.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

// Every heap allocation of the process goes through malloc (operator new
// included), so counting the malloc family counts them all.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void __libc_free(void*);
}

namespace
{
std::atomic<long> sAllocations{0};
}

extern "C" void* malloc(std::size_t size)
{
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, std::size_t size)
{
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}

extern "C" void free(void* pointer)
{
    __libc_free(pointer);
}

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

// A headless game running kMain with the given globals set, drawn by GLES2
// on Mesa or by the null renderer (whose frames allocate nothing of the
// driver's, so that the count is the engine's own).
struct Game
{
    Game(benchmark::State& state, bool plugin, bool scene, bool gl = true)
    {
        char dir[] = "/tmp/korvel-bench-objects-XXXXXX";
        if (!mkdtemp(dir))
        {
            state.SkipWithError("no temporary folder");
            return;
        }
        fDir = dir;
        std::ofstream(fDir + "/main.lua") << kMain;
        std::ofstream(fDir + "/config.lua")
            << "application = { content = { width = 320, height = 480 } }\n";
        auto* platform = new Qel::LinuxPlatform(fDir.c_str(), (fDir + "/home").c_str());
        if (gl)
        {
            fGL = Qel::HeadlessGLView::Create(320, 480);
            if (!fGL || !fGL->MakeCurrent())
            {
                delete platform;
                state.SkipWithError("no GL context");
                return;
            }
            platform->SetGLView(fGL.get());
        }
        else
        {
            platform->UseNullRenderer(320, 480);
        }
        Qel_LogDisable();
        fView.InitializeRuntime(platform, nullptr);
        Qel::Runtime* runtime = fView.GetRuntime();
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
        if (fView.Run(fDir.c_str(), KorvelView::Parameters()) != 0)
        {
            Qel_LogEnable();
            state.SkipWithError("the game did not load");
            return;
        }
        L = runtime->VMContext();
        lua_register(L, "pluginRect", &PluginRect);
        lua_register(L, "pluginBuild", &PluginBuild);
        lua_register(L, "pluginRectFrom", &PluginRectFrom);
        lua_register(L, "pluginRelease", &PluginRelease);
        lua_pushboolean(L, plugin);
        lua_setglobal(L, "PLUGIN");
        lua_pushboolean(L, scene);
        lua_setglobal(L, "SCENE");
        fView.DrawView(); // runs main.lua
        Qel_LogEnable();
        fReady = true;
    }

    ~Game()
    {
        if (fReady)
        {
            fView.Terminate();
        }
        if (!fDir.empty())
        {
            std::system(("rm -rf '" + fDir + "'").c_str());
        }
    }

    double Call(const char* function)
    {
        lua_getglobal(L, function);
        lua_call(L, 0, 1);
        const double result = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return result;
    }

    std::string fDir;
    std::unique_ptr<Qel::HeadlessGLView> fGL;
    KorvelView fView;
    lua_State* L = nullptr;
    bool fReady = false;
};

// One frame: the enterFrame handler moves every rectangle, then the scene
// is prepared and drawn.
void Frames(benchmark::State& state, bool plugin)
{
    Game game(state, plugin, true, state.range(0) != 0);
    if (!game.fReady)
    {
        return;
    }
    for (int i = 0; i < 5; ++i)
    {
        game.fView.DrawView(); // warm up: buffers reach their size
    }
    long allocations = 0;
    long frames = 0;
    for (auto _ : state)
    {
        const long before = sAllocations.load(std::memory_order_relaxed);
        game.fView.DrawView();
        allocations += sAllocations.load(std::memory_order_relaxed) - before;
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
    Game game(state, true, false, false);
    if (!game.fReady)
    {
        return;
    }
    double first = 0.0;
    double second = 0.0;
    for (auto _ : state)
    {
        game.Call("round");
        game.fView.DrawView(); // the removed objects are finalized and let go
        first = game.Call("memory");
        game.Call("round");
        game.fView.DrawView();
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
