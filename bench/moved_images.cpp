// Main-thread cost of display objects on the null renderer, in a headless
// 800x600 game:
//   BM_MovedImages/N/1  N images of the bunnymark's bunny, each moved by two
//                       property writes a frame (x and y); the counter
//                       ns_per_image is the frame time divided by N.
//   BM_MovedImages/N/0  the same images left still (the frame cost of
//                       unchanged objects).
//   BM_BytesPerObject/K the live heap bytes one display object of kind K
//                       (0 rect, 1 image, 2 text, 3 group) holds after a frame,
//                       Lua's memory for it included.
// Frames also report their heap allocations (allocs_per_frame).

#include "Qel_LogSwitch.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// Every heap allocation of the process goes through the malloc family
// (operator new included): count the calls and the live usable bytes.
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
std::atomic<long> sLiveBytes{0};

void* Counted(void* pointer)
{
    if (pointer)
    {
        sAllocations.fetch_add(1, std::memory_order_relaxed);
        sLiveBytes.fetch_add(static_cast<long>(malloc_usable_size(pointer)),
                             std::memory_order_relaxed);
    }
    return pointer;
}

void Released(void* pointer)
{
    if (pointer)
    {
        sLiveBytes.fetch_sub(static_cast<long>(malloc_usable_size(pointer)),
                             std::memory_order_relaxed);
    }
}
} // namespace

extern "C" void* malloc(std::size_t size)
{
    return Counted(__libc_malloc(size));
}

extern "C" void* calloc(std::size_t count, std::size_t size)
{
    return Counted(__libc_calloc(count, size));
}

extern "C" void* realloc(void* pointer, std::size_t size)
{
    const long before = pointer ? static_cast<long>(malloc_usable_size(pointer)) : 0;
    void* moved = __libc_realloc(pointer, size);
    if (moved || size == 0)
    {
        sLiveBytes.fetch_sub(before, std::memory_order_relaxed);
        Counted(moved);
    }
    return moved;
}

extern "C" void free(void* pointer)
{
    Released(pointer);
    __libc_free(pointer);
}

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
    local maxX, maxY = width - 26, height - 37
    Runtime:addEventListener("enterFrame", function()
        if not MOVE then
            return
        end
        for i = 1, count do
            local x, y = xs[i] + vxs[i], ys[i] + vys[i]
            if x > maxX or x < 0 then
                vxs[i], x = -vxs[i], xs[i]
            end
            if y > maxY or y < 0 then
                vys[i], y = -vys[i], ys[i]
            end
            xs[i], ys[i] = x, y
            local b = bunnies[i]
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

// A headless game running kMain on the null renderer, with the bunny beside it.
struct Game
{
    explicit Game(benchmark::State& state)
    {
        char dir[] = "/tmp/korvel-bench-moved-XXXXXX";
        if (!mkdtemp(dir))
        {
            state.SkipWithError("no temporary folder");
            return;
        }
        fDir = dir;
        std::ofstream(fDir + "/main.lua") << kMain;
        std::ofstream(fDir + "/config.lua")
            << "application = { content = { width = 800, height = 600 } }\n";
        std::error_code error;
        std::filesystem::copy_file(KORVEL_SOURCE_DIR "/bench/bunnymark/korvel/bunny.png",
                                   fDir + "/bunny.png", error);
        if (error)
        {
            state.SkipWithError("no bunny.png");
            return;
        }
        auto* platform = new Qel::LinuxPlatform(fDir.c_str(), (fDir + "/home").c_str());
        platform->UseNullRenderer(800, 600);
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
            std::error_code error;
            std::filesystem::remove_all(fDir, error);
        }
    }

    void Call(const char* function, std::initializer_list<lua_Number> arguments)
    {
        lua_getglobal(L, function);
        for (lua_Number argument : arguments)
        {
            lua_pushnumber(L, argument);
        }
        lua_call(L, static_cast<int>(arguments.size()), 0);
    }

    std::string fDir;
    KorvelView fView;
    lua_State* L = nullptr;
    bool fReady = false;
};

// Arguments: the number of images, and 1 to move them each frame.
void BM_MovedImages(benchmark::State& state)
{
    Game game(state);
    if (!game.fReady)
    {
        return;
    }
    const auto count = state.range(0);
    lua_pushboolean(game.L, state.range(1) != 0);
    lua_setglobal(game.L, "MOVE");
    game.Call("makeImages", {static_cast<lua_Number>(count)});
    for (int i = 0; i < 5; ++i)
    {
        game.fView.DrawView(); // warm up: buffers reach their size
    }
    long allocations = 0;
    long frames = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state)
    {
        const long before = sAllocations.load(std::memory_order_relaxed);
        const auto start = std::chrono::steady_clock::now();
        game.fView.DrawView();
        spent += std::chrono::steady_clock::now() - start;
        allocations += sAllocations.load(std::memory_order_relaxed) - before;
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
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Unit(benchmark::kMillisecond);

// The live heap bytes count objects of the kind hold after a frame.
long LiveBytes(Game& game, int kind, int count)
{
    game.Call("makeObjects", {static_cast<lua_Number>(kind), 0});
    game.Call("collect", {});
    game.fView.DrawView(); // the objects made before are let go
    const long before = sLiveBytes.load(std::memory_order_relaxed);
    game.Call("makeObjects", {static_cast<lua_Number>(kind), static_cast<lua_Number>(count)});
    game.Call("collect", {});
    game.fView.DrawView();
    return sLiveBytes.load(std::memory_order_relaxed) - before;
}

// Argument: the kind (0 rect, 1 image, 2 text, 3 group). The table that
// keeps the objects is measured alone and taken off.
void BM_BytesPerObject(benchmark::State& state)
{
    constexpr int kCount = 2000;
    Game game(state);
    if (!game.fReady)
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
