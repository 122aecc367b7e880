// One finger's gesture through the touch path the window and the input
// player share: "began", "moved", "ended" and the "tap" that follows, hit
// tested against 1,000 rectangles of which 10 listen for touches and taps.

#include "Display/Qel_HitEvent.hpp"
#include "Qel_LogSwitch.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"
#include "input/Qel_TouchInput.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// Loads a small Lua game into a headless view and times a three-event gesture sent to its touch
// input. The game tiles 320x200 with 40 columns and 25 rows of 8-pixel squares, and its listeners
// count in Lua globals. After the loop the tap count is compared with the number of iterations, so
// a gesture that misses its target fails the run.
const char kMain[] = R"(
touches, taps = 0, 0
for i = 0, 999 do
    local r = display.newRect((i % 40) * 8 + 4, math.floor(i / 40) * 8 + 4, 8, 8)
    if i % 100 == 0 then
        r:addEventListener("touch", function() touches = touches + 1 return true end)
        r:addEventListener("tap", function() taps = taps + 1 return true end)
    end
end
)";

void BM_TouchGesture(benchmark::State& state)
{
    char dir[] = "/tmp/korvel-bench-input-XXXXXX";
    // mkdtemp rewrites the X characters in place, so dir has to be a writable array.
    if (!mkdtemp(dir))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string game = dir;
    std::ofstream(game + "/main.lua") << kMain;
    std::ofstream(game + "/config.lua")
        << "application = { content = { width = 320, height = 480 } }\n";
    // Same size as the content area in config.lua, so content units and pixels match one to one.
    auto gl = Qel::HeadlessGLView::Create(320, 480);
    if (!gl || !gl->MakeCurrent())
    {
        state.SkipWithError("no GL context");
        return;
    }
    auto* platform = new Qel::LinuxPlatform(game.c_str(), (game + "/home").c_str());
    platform->SetGLView(gl.get());
    {
        // The inner block destroys the view while the GL view it draws with still exists, and
        // before the game folder is removed.
        KorvelView view;
        Qel_LogDisable();
        view.InitializeRuntime(platform, nullptr);
        Qel::Runtime* runtime = view.GetRuntime();
        runtime->SetProperty(Qel::Runtime::kLoadFromFiles, true);
        runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);
        if (view.Run(game.c_str(), KorvelView::Parameters()) != 0)
        {
            Qel_LogEnable();
            state.SkipWithError("the game did not load");
            return;
        }
        view.DrawView();
        Qel_LogEnable();
        Qel::TouchInput& touches = view.GetTouchInput();
        // Over the rectangle at index 500 (a listening one), in pixels.
        const float x = 164.f, y = 100.f;
        for (auto _ : state)
        {
            touches.Dispatch(Qel::TouchEvent::kBegan, {1, x, y, -1.f});
            // Index 500 is column 20, row 12, centred at (164, 100). The square reaches from 160
            // to 168 and from 96 to 104, so this one-pixel move stays inside it.
            touches.Dispatch(Qel::TouchEvent::kMoved, {1, x + 1.f, y + 1.f, -1.f});
            touches.Dispatch(Qel::TouchEvent::kEnded, {1, x + 1.f, y + 1.f, -1.f});
        }
        lua_State* L = runtime->VMContext();
        lua_getglobal(L, "taps");
        const double taps = lua_tonumber(L, -1);
        lua_pop(L, 1);
        // Each gesture must yield exactly one tap; whole counts of this size compare exactly as
        // doubles.
        if (taps != static_cast<double>(state.iterations()))
        {
            state.SkipWithError("a gesture did not tap a listening rectangle");
        }
        view.Terminate();
    }
    std::system(("rm -rf '" + game + "'").c_str());
}
BENCHMARK(BM_TouchGesture)->Unit(benchmark::kMicrosecond);

} // namespace
