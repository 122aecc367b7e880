// korvel: runs a game, in a window or headless, and hosts the command-line
// tools.
#include "../tools/Qel_Tools.hpp"
#include "AppKorvelDelegate.hpp"
#include "Qel_AudioMixer.hpp"
#include "Qel_Clock.hpp"
#include "Qel_CurlPump.hpp"
#include "Qel_ExitRequest.hpp"
#include "Qel_FileUtils.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_RenderThread.hpp"
#include "Qel_Runtime.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "app/Qel_LinuxTimer.hpp"
#include "audio/Qel_LinuxAudioRecorder.hpp"
#include "audio/Qel_SoundLibraryLogs.hpp"
#include "backends/egl/Qel_HeadlessGLView.hpp"
#include "backends/gl/Qel_LinuxGLView.hpp"
#include "backends/sdl/Qel_GameControllerListener.hpp"
#include "backends/sdl/Qel_WindowEvents.hpp"
#include "backends/sdl/Qel_WindowGLView.hpp"
#include "media/Qel_LinuxCamera.hpp"
#include "services/Qel_LocalServices.hpp"
#include "testing/Qel_AudioOutFile.hpp"
#include "testing/Qel_InputScript.hpp"
#include "widgets/Qel_LinuxWebPage.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

const char kUsage[] =
    "usage: korvel [options] GAME\n"
    "       korvel archive create|list|extract ...\n"
    "       korvel compile SRC.lua... -o DIR\n"
    "\n"
    "Runs the game in the folder GAME: its resource.korvel-archive, or with\n"
    "--from-files its config.lua and main.lua.\n"
    "\n"
    "options:\n"
    "  --from-files          run config.lua and main.lua sources, not the archive\n"
    "  --headless            no window: render offscreen (chosen when there is no display)\n"
    "  --frames N            run N frames, then exit (status 1 when a trapped script\n"
    "                        error ended the game)\n"
    "  --size WxH            surface size in pixels (default 320x480; without it a\n"
    "                        window opens at the game's content size)\n"
    "  --fixed-step          virtual clock: every frame advances exactly one frame interval\n"
    "  --no-pacing           run window frames back to back, not at the game's frame rate\n"
    "  --no-render-thread    draw each frame on the main thread instead of replaying it on\n"
    "                        a render thread while the next one runs (--render-thread:\n"
    "                        the default; KORVEL_RENDER_THREAD=0 or 1 sets the default)\n"
    "  --screenshot N:PATH   save frame N as a PNG (repeatable; status 1 when frame N\n"
    "                        never runs)\n"
    "  --input FILE          play a script of timed input events\n"
    "  --home DIR            root every writable directory under DIR\n"
    "  --audio-out FILE.wav  with --fixed-step: write the sound mix as 16-bit stereo WAV\n"
    "  --microphone FILE.wav recordings capture this sound file, one frame interval a\n"
    "                        frame, instead of a microphone\n"
    "  --web-engine NAME     web views and the web popup: webkit (WebKitGTK 4.1, the\n"
    "                        default when it and a display exist), fake (loads nothing;\n"
    "                        each load ends a frame later) or none\n"
    "  --url URL             launch as if opened with URL (launchArgs.url)\n"
    "  --remote-config FILE  the remote configuration values (default:\n"
    "                        remote-config.json in GAME)\n"
    "  --store-products FILE the simulated store's catalogue (default:\n"
    "                        store-products.json in GAME)\n"
    "  --camera auto|fake|none  camera fills and pickers: the first /dev/video* device\n"
    "                        that streams at 640x480 (auto, the default), a 640x480\n"
    "                        picture of four bars (fake), or no camera\n"
    "  --version             print the version of Korvel\n"
    "  --help                show this text\n";

struct Options
{
    std::string game;
    std::string home;
    std::string input;
    std::string storeProducts;
    std::string audioOut;
    std::string microphone;
    std::string url;
    std::string remoteConfig;
    std::string webEngine;
    bool fromFiles = false;
    bool headless = false;
    bool fixedStep = false;
    bool noPacing = false;
    int renderThread = -1; // -1: the default
    long frames = -1;
    int width = 320;
    int height = 480;
    bool sizeGiven = false;
    std::vector<std::pair<long, std::string>> screenshots;
};

bool ParseLong(const char* text, long& out)
{
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text;
}

// 0: run; 1: bad usage (message printed); 2: --help printed.
int Parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto value = [&](const char* name) -> const char*
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "korvel: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h")
        {
            std::fputs(kUsage, stdout);
            return 2;
        }
        else if (a == "--version")
        {
            std::puts("korvel " KORVEL_VERSION_STRING);
            return 2;
        }
        else if (a == "--from-files")
        {
            o.fromFiles = true;
        }
        else if (a == "--headless")
        {
            o.headless = true;
        }
        else if (a == "--fixed-step")
        {
            o.fixedStep = true;
        }
        else if (a == "--no-pacing")
        {
            o.noPacing = true;
        }
        else if (a == "--no-render-thread" || a == "--render-thread")
        {
            o.renderThread = a == "--render-thread" ? 1 : 0;
        }
        else if (a == "--frames")
        {
            const char* v = value("--frames");
            if (!v || !ParseLong(v, o.frames) || o.frames < 0)
            {
                std::fprintf(stderr, "korvel: --frames takes a whole number\n");
                return 1;
            }
        }
        else if (a == "--size")
        {
            const char* v = value("--size");
            if (!v || std::sscanf(v, "%dx%d", &o.width, &o.height) != 2 || o.width <= 0 ||
                o.height <= 0)
            {
                std::fprintf(stderr, "korvel: --size takes WIDTHxHEIGHT, e.g. 320x480\n");
                return 1;
            }
            o.sizeGiven = true;
        }
        else if (a == "--screenshot")
        {
            const char* v = value("--screenshot");
            const char* colon = v ? std::strchr(v, ':') : nullptr;
            long frame = 0;
            if (!colon || !ParseLong(std::string(v, colon).c_str(), frame) || frame < 1 ||
                !colon[1])
            {
                std::fprintf(stderr, "korvel: --screenshot takes N:PATH\n");
                return 1;
            }
            o.screenshots.emplace_back(frame, colon + 1);
        }
        else if (a == "--input")
        {
            const char* v = value("--input");
            if (!v)
            {
                return 1;
            }
            o.input = v;
        }
        else if (a == "--store-products")
        {
            const char* v = value("--store-products");
            if (!v)
            {
                return 1;
            }
            o.storeProducts = v;
        }
        else if (a == "--audio-out")
        {
            const char* v = value("--audio-out");
            if (!v)
            {
                return 1;
            }
            o.audioOut = v;
        }
        else if (a == "--microphone")
        {
            const char* v = value("--microphone");
            if (!v)
            {
                return 1;
            }
            o.microphone = v;
        }
        else if (a == "--url" || a == "--remote-config")
        {
            const char* v = value(a.c_str());
            if (!v)
            {
                return 1;
            }
            (a == "--url" ? o.url : o.remoteConfig) = v;
        }
        else if (a == "--web-engine")
        {
            const char* v = value("--web-engine");
            Qel::WebEngine::Kind kind;
            if (!v || !Qel::WebEngine::KindForName(v, kind))
            {
                if (v)
                {
                    std::fprintf(stderr, "korvel: --web-engine takes webkit, fake or none\n");
                }
                return 1;
            }
            o.webEngine = v;
        }
        else if (a == "--home")
        {
            const char* v = value("--home");
            if (!v)
            {
                return 1;
            }
            o.home = v;
        }
        else if (a == "--camera")
        {
            const char* v = value("--camera");
            if (!v)
            {
                return 1;
            }
            if (!Qel::LinuxCamera::SetModeFromName(v))
            {
                std::fprintf(stderr, "korvel: --camera takes auto, fake or none, not %s\n", v);
                return 1;
            }
        }
        else if (!a.empty() && a[0] == '-')
        {
            std::fprintf(stderr, "korvel: unknown option %s\n%s", a.c_str(), kUsage);
            return 1;
        }
        else if (o.game.empty())
        {
            o.game = a;
        }
        else
        {
            std::fprintf(stderr, "korvel: more than one game given\n");
            return 1;
        }
    }
    if (o.game.empty())
    {
        std::fprintf(stderr, "%s", kUsage);
        return 1;
    }
    if (!o.audioOut.empty() && !o.fixedStep)
    {
        std::fprintf(stderr, "korvel: --audio-out needs --fixed-step\n");
        return 1;
    }
    return 0;
}

// Frames are pipelined unless asked otherwise.
constexpr bool kRenderThreadByDefault = true;

bool UseRenderThread(const Options& options)
{
    if (options.renderThread >= 0)
    {
        return options.renderThread == 1;
    }
    const char* value = std::getenv("KORVEL_RENDER_THREAD");
    if (value && (std::strcmp(value, "0") == 0 || std::strcmp(value, "1") == 0))
    {
        return value[0] == '1';
    }
    return kRenderThreadByDefault;
}

// The render thread, holding the context while it runs; the context comes
// back to the main thread when it stops.
class RenderThreadOwner
{
public:
    explicit RenderThreadOwner(Qel::LinuxGLView& view) : fView(view) {}
    ~RenderThreadOwner() { Stop(); }

    void Start()
    {
        fView.ReleaseCurrent();
        fThread.reset(new Qel::RenderThread());
        if (fThread->Start([](void* v) { return static_cast<Qel::LinuxGLView*>(v)->MakeCurrent(); },
                           [](void* v) { static_cast<Qel::LinuxGLView*>(v)->ReleaseCurrent(); },
                           &fView))
        {
            Qel::RenderThread::SetActive(fThread.get());
            // A script's os.exit ends the process mid-frame: the queued
            // frame finishes before the libraries behind it go away.
            static bool sAtExit = std::atexit([] { Qel::RenderThread::WaitIdle(); }) == 0;
            (void)sAtExit;
            return;
        }
        std::fprintf(stderr, "korvel: the render thread could not take the context; drawing "
                             "on the main thread\n");
        fThread.reset();
        fView.MakeCurrent();
    }

    void Stop()
    {
        if (fThread)
        {
            Qel::RenderThread::SetActive(nullptr);
            fThread.reset();
            fView.MakeCurrent();
        }
    }

private:
    Qel::LinuxGLView& fView;
    std::unique_ptr<Qel::RenderThread> fThread;
};

// The GL driver allocates and frees several megabytes every frame. By default
// the C library gives the top of the heap back after each free and maps big
// blocks afresh, so every frame pays for the same pages again in page
// faults. Keep freed memory for reuse instead (the resident size stays at
// the frame's high-water mark).
void KeepHeap()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
}

// Each network transfer holds a socket and a download its file as well:
// the soft limit on open files (1,024 on many systems) is raised to the
// hard one, as far as 1,048,576.
void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
    {
        return;
    }
    const rlim_t want = std::min<rlim_t>(limit.rlim_max, rlim_t(1) << 20);
    if (limit.rlim_cur < want)
    {
        limit.rlim_cur = want;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Runs frames: input, the engine frame, screenshots, presenting.
class Host : public Qel::MCallback
{
public:
    Host(const Options& options, KorvelView& view, Qel::LinuxGLView* glView,
         Qel::InputScript& input, const Qel::LinuxPlatform& platform)
        : fOptions(options), fView(view), fGLView(glView), fInput(input), fPlatform(platform)
    {
    }

    void operator()() override { RunFrame(); }

    bool IsDone() const
    {
        return fDone || fPlatform.IsExitRequested() || Qel::ExitRequest::IsRequested();
    }
    bool Failed() const { return fFailed; }

    // After the last frame: a screenshot of a frame that never ran (beyond
    // --frames, or the game ended first) is a failure, not silence.
    void ReportMissedScreenshots()
    {
        if (fShotsTaken == fOptions.screenshots.size())
        {
            return;
        }
        for (const auto& shot : fOptions.screenshots)
        {
            if (shot.first >= fFrame)
            {
                std::fprintf(stderr,
                             "korvel: frame %ld never ran (the game ended after frame %ld); "
                             "%s was not saved\n",
                             shot.first, fFrame - 1, shot.second.c_str());
                fFailed = true;
            }
        }
    }
    void Quit() { fDone = true; }

    void RunFrame()
    {
        if (IsDone())
        {
            return;
        }
        if (fOptions.frames >= 0 && fFrame > fOptions.frames)
        {
            fDone = true;
            return;
        }
        fView.ServicePendingInput();
        if (!fInput.Apply(fFrame, fView))
        {
            fDone = true;
            return;
        }
        fView.PollSensors();
        if (fGLView)
        {
            fGLView->MakeCurrent();
        }
        PumpNetwork();
        const bool shotDue = std::any_of(fOptions.screenshots.begin(), fOptions.screenshots.end(),
                                         [this](const auto& shot) { return shot.first == fFrame; });
        if (shotDue && fGLView && !fGLView->IsHeadless())
        {
            // A window's back buffer holds nothing after a swap: a frame that
            // is saved is drawn, changed or not.
            fView.RequestRedraw();
        }
        fView.DrawView();
        // What the recordings captured during the frame goes to their files.
        Qel::LinuxAudioRecorder::DrainAll(fView.GetRuntime()->GetFPS());
        if (fView.GetRuntime()->DidMainFailToLoad() && !Qel::ExitRequest::IsRequested())
        {
            std::fprintf(stderr, "korvel: the game's main chunk could not be run\n");
            fFailed = true;
            fDone = true;
            return;
        }
        // A frame in which nothing changed drew nothing: the last picture
        // stands (and is what a screenshot of it saves).
        const bool drawn = fView.DrawOverlay();
        for (const auto& shot : fOptions.screenshots)
        {
            if (shot.first != fFrame)
            {
                continue;
            }
            ++fShotsTaken;
            if (!fGLView || !fGLView->SaveFrame(shot.second.c_str()))
            {
                std::fprintf(stderr, "korvel: could not save frame %ld to %s\n", fFrame,
                             shot.second.c_str());
                fFailed = true;
            }
        }
        if (fGLView && drawn)
        {
            fGLView->Present();
        }
        if (fOptions.fixedStep)
        {
            Qel::Clock::AdvanceFrame(fView.GetRuntime()->GetFPS());
            // The frame's sound, before the next frame's scheduler run
            // delivers what ended in it.
            Qel::AudioMixer::RenderFrame(fView.GetRuntime()->GetFPS());
        }
        ++fFrame;
        if (fOptions.frames >= 0 && fFrame > fOptions.frames)
        {
            fDone = true;
        }
    }

    // Delivers what the network transfers and the route monitor have to say,
    // before the frame that may react to it.
    void PumpNetwork()
    {
        Qel::CurlPump& pump = fPlatform.GetCurlPump();
        // Once the game is asked to end, no listener hears from the network
        // again (a key listener may have asked it, before this pump).
        if (IsDone() || pump.IsIdle() || !fView.GetRuntime())
        {
            return;
        }
        Qel::RuntimeGuard guard(*fView.GetRuntime());
        pump.Pump();
    }

    // Waits for network activity, at most `milliseconds`; returns at once
    // when no transfer is in flight.
    void WaitForNetwork(double milliseconds)
    {
        Qel::CurlPump& pump = fPlatform.GetCurlPump();
        if (pump.HasTransfers() && milliseconds >= 1)
        {
            pump.Wait(static_cast<int>(milliseconds));
        }
    }

private:
    const Options& fOptions;
    KorvelView& fView;
    Qel::LinuxGLView* fGLView;
    Qel::InputScript& fInput;
    const Qel::LinuxPlatform& fPlatform;
    long fFrame = 1;
    std::size_t fShotsTaken = 0;
    bool fDone = false;
    bool fFailed = false;
};

} // namespace

int main(int argc, char** argv)
{
    KeepHeap();
    RaiseOpenFileLimit();
    if (argc >= 2 && std::strcmp(argv[1], "archive") == 0)
    {
        return Qel::ArchiveToolMain(argc - 2, argv + 2);
    }
    if (argc >= 2 && std::strcmp(argv[1], "compile") == 0)
    {
        return Qel::CompileToolMain(argc - 2, argv + 2);
    }

    Options options;
    switch (Parse(argc, argv, options))
    {
    case 1:
        return 2;
    case 2:
        return 0;
    default:
        break;
    }

    if (!options.headless && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    {
        options.headless = true;
    }
    Qel::QuietSoundLibraryLogs();
    Qel::Clock::SetVirtual(options.fixedStep);
    Qel::AudioMixer::UseVirtualClock(options.fixedStep);
    Qel::LinuxAudioRecorder::SetMicrophoneFile(options.microphone);
    std::unique_ptr<Qel::AudioOutFile> audioOut;
    if (!options.audioOut.empty())
    {
        audioOut.reset(new Qel::AudioOutFile(options.audioOut));
        Qel::AudioMixer::SetRenderSink(&Qel::AudioOutFile::Sink, audioOut.get());
    }

    // SIGINT and SIGTERM end the game cleanly, interrupting a running script;
    // a second one ends the process.
    Qel::LuaContext::StopOnSignals();

    // The GL context comes first: the runtime's display renders into it.
    std::unique_ptr<Qel::LinuxGLView> glView;
    if (!options.headless)
    {
        glView = Qel::WindowGLView::Create("Korvel", options.width, options.height);
        if (!glView)
        {
            std::fprintf(stderr, "korvel: no window could be opened; running headless\n");
            options.headless = true;
        }
    }
    if (options.headless)
    {
        // Headless runs make no sound: OpenAL mixes into nothing, in time.
        setenv("ALSOFT_DRIVERS", "null", 0);
        glView = Qel::HeadlessGLView::Create(options.width, options.height);
    }
    if (!glView || !glView->MakeCurrent())
    {
        std::fprintf(stderr, "korvel: no OpenGL ES 2.0 context could be made\n");
        return 1;
    }
    // Declared after the context and before the runtime: the runtime goes
    // first, then the thread, then the context.
    RenderThreadOwner renderThread(*glView);
    if (UseRenderThread(options))
    {
        renderThread.Start();
    }

    Qel::LinuxPlatform* platform = new Qel::LinuxPlatform(options.game.c_str());
    if (!options.storeProducts.empty())
    {
        platform->SetStoreProductsPath(options.storeProducts.c_str());
    }
    if (!options.home.empty())
    {
        platform->SetHomeDirectory(options.home.c_str());
    }
    platform->SetGLView(glView.get());
    {
        // Without a choice, the engine is picked when a game first asks.
        Qel::WebEngine::Kind engine = Qel::WebEngine::kAuto;
        Qel::WebEngine::KindForName(options.webEngine.c_str(), engine);
        platform->SetWebEngine(engine);
    }

    AppKorvelDelegate engineDelegate; // outlives the view
    KorvelView view;
    view.SetWindow(glView->GetNativeWindow());
    view.InitializeRuntime(platform, nullptr);
    Qel::Runtime* runtime = view.GetRuntime();
    if (!runtime || !runtime->IsValid())
    {
        std::fprintf(stderr, "korvel: the runtime could not be created\n");
        return 1;
    }
    runtime->SetProperty(Qel::Runtime::kLoadFromFiles, options.fromFiles);
    // The host runs every frame itself, the first one included, so input
    // scripts and screenshots can name any frame.
    runtime->SetProperty(Qel::Runtime::kNoInitialFrame, true);

    Qel::InputScript input;
    if (!options.input.empty())
    {
        std::string error;
        if (!input.Load(options.input.c_str(), error))
        {
            std::fprintf(stderr, "korvel: %s\n", error.c_str());
            return 2;
        }
        // The script is the machine's orientation, motion and location hardware.
        platform->GetLinuxDevice().SetHasSensorSources(true);
    }

    // The game's own engine delegate, and the local stand-ins of the outside
    // services its plugins use.
    view.SetEnterpriseDelegate(&engineDelegate);
    view.SetLaunchURL(options.url);
    Qel::LocalServices::SetRemoteConfigPath(options.remoteConfig);

    // A run killed mid-write (a download, a saved image) left its temporary
    // file; every file of that kind older than this start is such a one.
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    platform->RemoveStaleTemporaries(static_cast<std::int64_t>(now.tv_sec) * 1000000000 +
                                     now.tv_nsec);

    KorvelView::Parameters params;
    params.sizeWindowToContent = !options.sizeGiven;
    const int result = view.Run(options.game.c_str(), params);
    if (const int stopSignal = Qel::LuaContext::StopSignal())
    {
        // Stopped while config.lua or main.lua ran.
        if (view.GetRuntime())
        {
            Qel::LuaContext::DisarmInterrupt(view.GetRuntime()->VMContext());
        }
        view.Terminate();
        return 128 + stopSignal;
    }
    if (result != 0 && !Qel::ExitRequest::IsRequested())
    {
        // A source folder run without --from-files is the usual cause.
        const bool sources =
            !options.fromFiles && Qel_FileExists((options.game + "/main.lua").c_str());
        std::fprintf(stderr, "korvel: could not load the game in %s%s\n", options.game.c_str(),
                     sources ? " (add --from-files to run config.lua and main.lua)" : "");
        return 1;
    }

    Host host(options, view, glView.get(), input, *platform);
    if (options.headless)
    {
        // Headless frames run as fast as they can; the clock decides time.
        // With transfers in flight each frame waits for them up to one frame
        // interval, so the network keeps real time even on the virtual clock.
        const double interval = Qel::PlatformTimer::IntervalForFrameRate(runtime->GetFPS());
        while (!Qel::LuaContext::StopSignal() && !host.IsDone())
        {
            host.RunFrame();
            host.WaitForNetwork(interval);
        }
    }
    else if (options.noPacing)
    {
        // Window frames back to back, presenting without waiting for the
        // display's refresh.
        static_cast<Qel::WindowGLView*>(glView.get())->SetSwapInterval(0);
        while (!Qel::LuaContext::StopSignal() && !host.IsDone() && Qel::PumpWindowEvents(view))
        {
            host.RunFrame();
        }
    }
    else
    {
        // The window paces frames at the configured rate.
        Qel::PrepareWindowInput();
        Qel::GameControllerListener controllers(view.GetControllerInput());
        controllers.Start();
        Qel::LinuxTimer pacer(host);
        pacer.SetInterval(Qel::PlatformTimer::IntervalForFrameRate(runtime->GetFPS()));
        pacer.Start();
        while (!Qel::LuaContext::StopSignal() && !host.IsDone())
        {
            if (!Qel::PumpWindowEvents(view, &controllers))
            {
                break;
            }
            if (platform->GetCurlPump().HasTransfers())
            {
                // Transfers make progress while the frame waits for its tick.
                host.WaitForNetwork(pacer.MillisecondsUntilNextTick());
                host.PumpNetwork();
                pacer.Poll();
            }
            else
            {
                pacer.WaitForNextTick();
            }
        }
    }
    host.ReportMissedScreenshots();
    // A game stopped by a signal exits with the conventional status (130 for
    // SIGINT, 143 for SIGTERM) unless it had already ended on its own.
    const int stopSignal = host.IsDone() ? 0 : Qel::LuaContext::StopSignal();
    // The game ended through the runtime-error alert, or the run ended with
    // that alert still waiting for an answer: a failure either way.
    bool failed = host.Failed() || platform->GetExitStatus() != 0 ||
                  platform->GetOverlay().IsRuntimeErrorShown();
    // A script's os.exit: the scripts have unwound; the end below runs Lua
    // again ("applicationExit", finalizers) and commits what they wrote.
    Qel::ExitRequest::EndUnwinding();
    // The game has ended: its exit listeners run as on a normal end.
    if (stopSignal && view.GetRuntime())
    {
        Qel::LuaContext::DisarmInterrupt(view.GetRuntime()->VMContext());
    }
    view.Terminate();
    if (audioOut)
    {
        Qel::AudioMixer::FinishRender();
        Qel::AudioMixer::SetRenderSink(nullptr, nullptr);
        failed = !audioOut->Close() || failed;
    }
    if (stopSignal)
    {
        return 128 + stopSignal;
    }
    if (Qel::ExitRequest::IsRequested())
    {
        return Qel::ExitRequest::Status();
    }
    return failed ? 1 : 0;
}
