// Particle emitters and outline tracing.

#include "CountingNew.hpp"
#include "Qel_EmitterObject.hpp"
#include "Qel_OutlineDecomposition.hpp"
#include "Qel_TraceBitmapOutline.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{

// 10,000 live particles (gravity mode, lifespan 1 s, rate 10,000/s): one
// frame of 1/60 s emits about 167, retires as many and rebuilds every quad.
void BM_EmitterFrame(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    lua_newtable(L);
    const struct
    {
        const char* key;
        double value;
    } fields[] = {{"maxParticles", double(state.range(0))},
                  {"particleLifespan", 1.0},
                  {"particleLifespanVariance", 0.2},
                  {"duration", -1},
                  {"speed", 100},
                  {"speedVariance", 30},
                  {"angleVariance", 180},
                  {"gravityy", 50},
                  {"radialAcceleration", 5},
                  {"tangentialAcceleration", 5},
                  {"startParticleSize", 8},
                  {"finishParticleSize", 2},
                  {"rotationEnd", 90},
                  {"startColorRed", 1},
                  {"startColorAlpha", 1}};
    for (const auto& f : fields)
    {
        lua_pushnumber(L, f.value);
        lua_setfield(L, -2, f.key);
    }
    Qel::EmitterObject emitter(nullptr);
    emitter.ReadParameters(L, -1, 1);
    lua_close(L);
    if (!emitter.AllocateParticles())
    {
        state.SkipWithError("allocation failed");
        return;
    }
    // Fill up to the steady state.
    for (int i = 0; i < 120; ++i)
    {
        emitter.QueueUpdate();
        emitter.Update(1.f / 60.f);
    }
    const long before = gNewCount.load();
    std::int64_t frames = 0;
    for (auto _ : state)
    {
        emitter.QueueUpdate();
        emitter.Update(1.f / 60.f);
        benchmark::DoNotOptimize(emitter.GetGeometry());
        ++frames;
    }
    // Read before the counters below allocate their own entries.
    const long allocations = gNewCount.load() - before;
    state.counters["particles"] = double(emitter.GetParticleCount());
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
}
BENCHMARK(BM_EmitterFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

// The outline of a disc of radius 450 in a 1024 x 1024 RGBA bitmap, traced
// at coarseness 1 (as graphics.newOutline does once the image is decoded).
void BM_TraceOutline(benchmark::State& state)
{
    const int size = int(state.range(0));
    std::vector<std::uint8_t> pixels(std::size_t(size) * std::size_t(size) * 4, 0);
    const float c = float(size) * 0.5f;
    const float r = float(size) * 0.44f;
    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const float dx = float(x) - c;
            const float dy = float(y) - c;
            if (dx * dx + dy * dy < r * r)
            {
                pixels[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4 + 3] = 255;
            }
        }
    }
    std::size_t points = 0;
    for (auto _ : state)
    {
        const Qel::OutlinePoints outline =
            Qel::TraceBitmapOutline(pixels.data(), 0, 0, size, size, size, 3, 1.f);
        points = outline.size();
        benchmark::DoNotOptimize(outline.data());
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_TraceOutline)->Arg(1024)->Unit(benchmark::kMillisecond);

// The check physics.addBody makes of an outline (crossing edges, winding) on
// a circle of N points.
void BM_ValidateOutline(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Qel::OutlinePoints circle;
    for (int i = 0; i < n; ++i)
    {
        const float a = static_cast<float>(i) * 6.2831853f / static_cast<float>(n);
        circle.push_back({1000.f + 1000.f * std::cos(a), 1000.f + 1000.f * std::sin(a)});
    }
    int result = 0;
    for (auto _ : state)
    {
        result = Qel::ValidateOutlinePolygon(circle);
        benchmark::DoNotOptimize(result);
    }
    state.counters["valid"] = result == 0 ? 1 : 0;
}
BENCHMARK(BM_ValidateOutline)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
