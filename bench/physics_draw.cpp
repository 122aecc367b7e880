// The physics debug draw: frames of a headless 320x480 game with 1,000
// bodies drawn plainly and in the "hybrid" draw mode (the scene, then every
// body's shape over it), the two modes taking turns frame by frame.

#include "BenchGame.hpp"
#include "Display/Qel_Display.hpp"
#include "Qel_Renderer.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

namespace
{

// 1,000 bodies: 800 boxes and 200 balls in a grid, every tenth body static,
// one pivot joint for every 50 bodies. SETTLE: the dynamic ones fall into a
// tank and pile up (the world busy, as while a game plays); otherwise
// they rest apart without gravity and soon sleep (the step costs little).
const char kMain[] = R"(
local physics = require("physics")
physics.start()
if SETTLE then
  physics.addBody(display.newRect(160, 476, 320, 8), "static")
  physics.addBody(display.newRect(2, 240, 4, 480), "static")
  physics.addBody(display.newRect(318, 240, 4, 480), "static")
else
  physics.setGravity(0, 0)
end
local bodies = {}
for i = 0, 999 do
  local x, y = 8 + (i % 25) * 12.5, 12 + math.floor(i / 25) * 11.5
  local o
  if i % 5 == 4 then
    o = display.newCircle(x, y, 4)
    physics.addBody(o, i % 10 == 9 and "static" or "dynamic", {radius = 4})
  else
    o = display.newRect(x, y, 8, 8)
    o.rotation = (i * 7) % 90
    physics.addBody(o, i % 10 == 0 and "static" or "dynamic")
  end
  o:setFillColor(0.2 + (i % 7) * 0.1, 0.5, 0.8)
  bodies[#bodies + 1] = o
end
for i = 1, 999, 50 do
  physics.newJoint("pivot", bodies[i], bodies[i + 1], bodies[i].x, bodies[i].y)
end
-- One body nudged every frame: no frame is skipped as unchanged.
local nudge = 1
Runtime:addEventListener("enterFrame", function()
  bodies[1].x = bodies[1].x + nudge
  nudge = -nudge
end)
function setMode(mode)
  physics.setDrawMode(mode)
end
)";

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double ProcessSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Game
{
    Game(benchmark::State& state, bool gl, bool settle)
        : fMain(std::string(settle ? "SETTLE = true\n" : "") + kMain),
          fGame(state, MakeOptions(fMain.c_str(), gl)), fReady(fGame.Ready()), L(fGame.L)
    {
    }

    static BenchGame::Options MakeOptions(const char* main, bool gl)
    {
        BenchGame::Options options;
        options.main = main;
        options.gl = gl;
        return options;
    }

    void SetMode(const char* mode)
    {
        lua_getglobal(L, "setMode");
        lua_pushstring(L, mode);
        lua_call(L, 1, 0);
    }

    // One frame in the mode: its main-thread and process CPU seconds, and
    // the renderer's draw calls.
    void Frame(const char* mode, double& thread, double& process, unsigned& drawCalls)
    {
        SetMode(mode);
        const double t0 = ThreadSeconds(), p0 = ProcessSeconds();
        fGame.Frame();
        thread += ThreadSeconds() - t0;
        process += ProcessSeconds() - p0;
        Qel::Renderer* renderer = fGame.View().GetRuntime()->GetDisplay().GetRenderer();
        drawCalls = renderer ? renderer->GetFrameStatistics().fDrawCallCount : 0;
    }

    std::string fMain;
    BenchGame fGame;
    bool fReady;
    lua_State* L;
};

// Arguments: 1 GLES2 on Mesa, 0 the null renderer; 1 the settling scene,
// 0 the resting one. Each iteration draws one plain and one hybrid frame,
// their order swapping every iteration; both step the same world.
void BM_HybridAgainstPlain(benchmark::State& state)
{
    Game game(state, state.range(0) != 0, state.range(1) != 0);
    if (!game.fReady)
    {
        return;
    }
    if (Qel::Renderer* renderer = game.fGame.View().GetRuntime()->GetDisplay().GetRenderer())
    {
        renderer->SetStatisticsEnabled(true);
    }
    double plainThread = 0.0, plainProcess = 0.0, hybridThread = 0.0, hybridProcess = 0.0;
    unsigned plainDraws = 0, hybridDraws = 0;
    for (int i = 0; i < 10; ++i) // buffers reach their size
    {
        game.Frame("hybrid", hybridThread, hybridProcess, hybridDraws);
        game.Frame("normal", plainThread, plainProcess, plainDraws);
    }
    plainThread = plainProcess = hybridThread = hybridProcess = 0.0;
    long frames = 0;
    for (auto _ : state)
    {
        if (frames % 2 == 0)
        {
            game.Frame("normal", plainThread, plainProcess, plainDraws);
            game.Frame("hybrid", hybridThread, hybridProcess, hybridDraws);
        }
        else
        {
            game.Frame("hybrid", hybridThread, hybridProcess, hybridDraws);
            game.Frame("normal", plainThread, plainProcess, plainDraws);
        }
        ++frames;
    }
    const double n = static_cast<double>(std::max(frames, 1L));
    state.counters["plain_ms"] = 1e3 * plainThread / n;
    state.counters["hybrid_ms"] = 1e3 * hybridThread / n;
    state.counters["ratio"] = plainThread > 0.0 ? hybridThread / plainThread : 0.0;
    state.counters["plain_process_ms"] = 1e3 * plainProcess / n;
    state.counters["hybrid_process_ms"] = 1e3 * hybridProcess / n;
    state.counters["plain_draws"] = plainDraws;
    state.counters["hybrid_draws"] = hybridDraws;
}
BENCHMARK(BM_HybridAgainstPlain)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

} // namespace
