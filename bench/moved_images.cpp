// Main-thread cost of display objects on the null renderer, in a headless
// 800x600 game:
//   BM_MovedImages/N/1  N images of the bunnymark's bunny, each moved by two
//                       property writes a frame (x and y); the counter
//                       ns_per_image is the frame time divided by N.
//   BM_MovedImages/N/0  the same images left still (the frame cost of
//                       unchanged objects).
//   BM_MovedImages/N/2  the same images left still while the same loop
//                       writes x and y of N plain Lua tables instead: the
//                       game's own cost, which BM_MovedImages/N/1 less this
//                       leaves the engine's share of.
//   BM_MovedImages/N/3  only the first image moved, the rest left still:
//                       the frame is drawn, so this is the cost of an
//                       unchanged object in a drawn frame.
//   BM_BytesPerObject/K the live heap bytes one display object of kind K
//                       (0 rect, 1 image, 2 text, 3 group) holds after a frame,
//                       Lua's memory for it included.
// Frames also report their heap allocations (allocs_per_frame).

#include "BenchGame.hpp"
#include "CountingMalloc.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <chrono>

#include <cstdio>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define RUNNING_ON_VALGRIND 0
#endif

namespace
{

const char kMain[] = R"(
local width, height = 800, 600
function makeImages(count)
    math.randomseed(1)
    local bunnies, xs, ys, vxs, vys = {}, {}, {}, {}, {}
    for i = 1, count do
        local b = display.newImage("bunny.png")
        b.anchorX, b.anchorY = 0, 0
        bunnies[i] = b
        xs[i], ys[i] = math.random() * (width - 26), math.random() * (height - 37)
        vxs[i], vys[i] = math.random() * 10 - 5, math.random() * 10 - 5
        b.x, b.y = xs[i], ys[i]
    end
    -- MOVE 2: the loop writes plain tables, the images stay still.
    local targets = bunnies
    if MOVE == 2 then
        targets = {}
        for i = 1, count do
            targets[i] = {x = xs[i], y = ys[i]}
        end
    end
    local maxX, maxY = width - 26, height - 37
    Runtime:addEventListener("enterFrame", function()
        if MOVE == 0 then
            return
        end
        for i = 1, MOVE == 3 and 1 or count do
            local x, y = xs[i] + vxs[i], ys[i] + vys[i]
            if x > maxX or x < 0 then
                vxs[i], x = -vxs[i], xs[i]
            end
            if y > maxY or y < 0 then
                vys[i], y = -vys[i], ys[i]
            end
            xs[i], ys[i] = x, y
            local b = targets[i]
            b.x = x
            b.y = y
        end
    end)
end
local makers = {
    [-1] = function(i) return true end,
    [0] = function(i) return display.newRect(i % 800, i % 600, 10, 10) end,
    [1] = function(i) return display.newImage("bunny.png", i % 800, i % 600) end,
    [2] = function(i) return display.newText("Bunny", i % 800, i % 600, native.systemFont, 16) end,
    [3] = function(i) return display.newGroup() end,
}
-- Removes the objects made before and makes count objects of the kind
-- (-1: none, only the table that keeps them) into a table sized beforehand.
kept = {}
function makeObjects(kind, count)
    for i = 1, #kept do
        if type(kept[i]) == "table" then
            kept[i]:removeSelf()
        end
    end
    kept = {}
    for i = 1, count do
        kept[i] = false
    end
    local make = makers[kind]
    for i = 1, count do
        kept[i] = make(i)
    end
end
function collect()
    collectgarbage()
    collectgarbage()
end
)";

// A headless 800x600 game running kMain on the null renderer, with the
// bunny beside it.
BenchGame::Options GameOptions()
{
    BenchGame::Options options;
    options.main = kMain;
    options.width = 800;
    options.height = 600;
    options.files = {KORVEL_SOURCE_DIR "/bench/bunnymark/korvel/bunny.png"};
    return options;
}

// One timed frame. Under callgrind started with --collect-atstart=no only
// these frames are counted; the number of them (over every run the
// benchmark library makes) is printed at exit, and of images per frame in
// the benchmark's name.
long sMeasuredFrames = 0;

void MeasuredFrame(BenchGame& game)
{
    CALLGRIND_TOGGLE_COLLECT;
    game.Frame();
    CALLGRIND_TOGGLE_COLLECT;
    if (sMeasuredFrames++ == 0 && RUNNING_ON_VALGRIND)
    {
        std::atexit([] { std::fprintf(stderr, "measured frames: %ld\n", sMeasuredFrames); });
    }
}

// Arguments: the number of images, and what each frame moves: 0 nothing, 1
// the images, 2 as many plain tables, 3 the first image only.
void BM_MovedImages(benchmark::State& state)
{
    BenchGame game(state, GameOptions());
    if (!game.Ready())
    {
        return;
    }
    const auto count = state.range(0);
    lua_pushnumber(game.L, static_cast<lua_Number>(state.range(1)));
    lua_setglobal(game.L, "MOVE");
    game.Call("makeImages", {static_cast<lua_Number>(count)});
    for (int i = 0; i < 5; ++i)
    {
        game.Frame(); // warm up: buffers reach their size
    }
    long allocations = 0;
    long frames = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state)
    {
        const long before = BenchMalloc::Count();
        const auto start = std::chrono::steady_clock::now();
        MeasuredFrame(game);
        spent += std::chrono::steady_clock::now() - start;
        allocations += BenchMalloc::Count() - before;
        ++frames;
    }
    if (frames)
    {
        const double ns = static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(spent).count());
        state.counters["ns_per_image"] = ns / static_cast<double>(frames * count);
        state.counters["allocs_per_frame"] =
            static_cast<double>(allocations) / static_cast<double>(frames);
    }
}
BENCHMARK(BM_MovedImages)
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({10000, 0})
    ->Args({10000, 3})
    ->Unit(benchmark::kMillisecond);

// The live heap bytes count objects of the kind hold after a frame.
long LiveBytes(BenchGame& game, int kind, int count)
{
    game.Call("makeObjects", {static_cast<lua_Number>(kind), 0});
    game.Call("collect");
    game.Frame(); // the objects made before are let go
    const long before = BenchMalloc::LiveBytes();
    game.Call("makeObjects", {static_cast<lua_Number>(kind), static_cast<lua_Number>(count)});
    game.Call("collect");
    game.Frame();
    return BenchMalloc::LiveBytes() - before;
}

// Argument: the kind (0 rect, 1 image, 2 text, 3 group). The table that
// keeps the objects is measured alone and taken off.
void BM_BytesPerObject(benchmark::State& state)
{
    constexpr int kCount = 2000;
    BenchGame game(state, GameOptions());
    if (!game.Ready())
    {
        return;
    }
    const int kind = static_cast<int>(state.range(0));
    double bytes = 0;
    for (auto _ : state)
    {
        LiveBytes(game, kind, 1); // what objects share (the bunny's texture, fonts) is made
        const long table = LiveBytes(game, -1, kCount);
        const long objects = LiveBytes(game, kind, kCount);
        bytes = static_cast<double>(objects - table) / kCount;
    }
    state.counters["bytes_per_object"] = bytes;
}
BENCHMARK(BM_BytesPerObject)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
