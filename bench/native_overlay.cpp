// The overlay pass over 20 native text fields, one of them focused and
// holding typed text: the time of a steady frame's pass and the heap
// allocations it makes (C++ allocations of the process, counted by the
// replaced operator new), and a frame in which the focused field changes (a composition appears or
// goes, so the field is repainted and its texture uploaded).

#include "CountingNew.hpp"
#include "Display/Qel_Display.hpp"
#include "Qel_LogSwitch.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <unistd.h>

namespace
{

const char kMain[] = R"(
fields = {}
for i = 1, 20 do
    local f = native.newTextField(160, 12 + (i - 1) * 23, 300, 22)
    f.text = "Field " .. i
    fields[i] = f
end
native.setKeyboardFocus(fields[10])
)";

// Runs `body` with a loaded game of 20 fields, the tenth focused.
template <typename Body> void WithFields(benchmark::State& state, Body body)
{
    char dir[] = "/tmp/korvel-bench-overlay-XXXXXX";
    if (!mkdtemp(dir))
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string game = dir;
    std::ofstream(game + "/main.lua") << kMain;
    std::ofstream(game + "/config.lua")
        << "application = { content = { width = 320, height = 480 } }\n";
    auto gl = Qel::HeadlessGLView::Create(320, 480);
    if (!gl || !gl->MakeCurrent())
    {
        state.SkipWithError("no GL context");
        return;
    }
    auto* platform = new Qel::LinuxPlatform(game.c_str(), (game + "/home").c_str());
    platform->SetGLView(gl.get());
    {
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
        Qel_LogEnable();
        Qel::OverlayLayer& overlay = platform->GetOverlay();
        for (int i = 0; i < 3; ++i)
        {
            view.DrawView();
            view.DrawOverlay();
        }
        overlay.TakeText("typed text");
        view.DrawView();
        view.DrawOverlay();
        body(view, overlay, *gl);
        view.Terminate();
    }
    std::system(("rm -rf '" + game + "'").c_str());
}

void BM_OverlaySteadyFrame(benchmark::State& state)
{
    WithFields(state,
               [&](KorvelView& view, Qel::OverlayLayer&, Qel::LinuxGLView& gl)
               {
                   const long before = gNewCount.load();
                   Qel::Display& display = view.GetRuntime()->GetDisplay();
                   for (auto _ : state)
                   {
                       // A frame that is drawn (an unchanged one draws
                       // nothing at all): the empty scene, then the overlay.
                       display.Invalidate();
                       view.DrawOverlay();
                       // Each frame is finished, as presenting it would.
                       gl.Present();
                   }
                   state.counters["allocations/frame"] =
                       double(gNewCount.load() - before) / double(state.iterations());
               });
}
BENCHMARK(BM_OverlaySteadyFrame)->Unit(benchmark::kMicrosecond);

void BM_OverlayEditedFrame(benchmark::State& state)
{
    WithFields(state,
               [&](KorvelView& view, Qel::OverlayLayer& overlay, Qel::LinuxGLView& gl)
               {
                   int n = 0;
                   for (auto _ : state)
                   {
                       // A composition shown and gone: the field repaints.
                       overlay.TakeComposition((++n & 1) ? "x" : "");
                       view.DrawOverlay();
                       gl.Present();
                   }
               });
}
BENCHMARK(BM_OverlayEditedFrame)->Unit(benchmark::kMicrosecond);

} // namespace
