#pragma once

#include "KorvelRuntime.h"
#include "Qel_Runtime.hpp"
#include "app/KorvelAppDelegate.hpp"
#include "app/Qel_HostEventQueue.hpp"
#include "input/Qel_ControllerInput.hpp"
#include "input/Qel_SensorInput.hpp"
#include "input/Qel_TouchInput.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace Qel
{
class LinuxPlatform;
class MEvent;
class OverlayCanvas;
class MRuntimeDelegate;
class Runtime;
} // namespace Qel

// The engine view of the Linux host: owns the platform, the runtime and the
// runtime delegate, loads the application, runs one engine frame per draw,
// suspends, resumes and tears the runtime down, and hands input events to
// the runtime. The window or headless surface around it belongs to the host.
class KorvelView : private Qel::Runtime::MSuspendHost
{
public:
    struct Parameters
    {
        int contentWidth = 0; // both positive: override config.lua's content size
        int contentHeight = 0;
        std::string orientation; // "portrait", "landscapeRight", ...
        // The host was given no size: the window takes config.lua's content
        // size in the launch orientation (reduced to fit the screen).
        bool sizeWindowToContent = false;
    };

    KorvelView();
    ~KorvelView();

    KorvelView(const KorvelView&) = delete;
    KorvelView& operator=(const KorvelView&) = delete;

    // Takes ownership of both; null makes the defaults.
    void InitializeRuntime(Qel::LinuxPlatform* platform, Qel::MRuntimeDelegate* delegate);

    // Loads the application in `path` and, unless the run loop is begun by
    // hand, starts it. 0 on success, otherwise the loading result.
    int Run(const char* path, const Parameters& params);
    int BeginRunLoop();

    // One frame while the runtime runs; nothing before its run loop began
    // (after a failed load, for one) or while it is suspended. True when the
    // frame ran.
    bool DrawView();
    // The overlay pass, after the frame and before it is saved or shown.
    // True when the surface holds a new picture to present: the frame drew
    // the scene, or the overlay or a redraw request needed one (then the
    // scene is rendered again first). False when nothing changed since the
    // last picture: the host then presents nothing.
    bool DrawOverlay();
    // The window needs its picture again (exposed, shown, restored): the
    // next frame draws and presents, even while the runtime is suspended.
    void RequestRedraw();
    // The window took a new size (the window system's resize, or the content
    // size given to it before the first frame). A GL drawable can follow its
    // window's size one presented frame late (Mesa's software rasteriser
    // reads the size again only after a swap), so a scene that stops
    // changing is drawn on the next two frames, the second one at the size
    // the window has.
    void RequestResizeRedraw();

    // Once config.lua ran, before the display is made: with
    // `sizeWindowToContent` the window takes the content size (in points,
    // width and height as config.lua gives them for portrait) in the launch
    // orientation, reduced to fit the screen with its proportions kept.
    void SizeWindowToContent(int contentWidth, int contentHeight);

    // Nested: the runtime is suspended from the first Suspend until the
    // matching last Resume, whoever calls them.
    void Suspend();
    void Resume();
    // The window being minimised or hidden (false) or back (true) suspends
    // or resumes once, however often the window reports it.
    void SetWindowVisible(bool visible);
    void Terminate();
    void DispatchEvent(const Qel::MEvent& event);

    // The touch path shared by the window and the input player.
    Qel::TouchInput& GetTouchInput() { return fTouchInput; }
    // Game controllers, from the window's SDL listener or the input player.
    Qel::ControllerInput& GetControllerInput() { return fControllerInput; }
    // Motion, location, heading and orientation from the host's stand-ins.
    Qel::SensorInput& GetSensorInput() { return fSensorInput; }
    // The frame step's sensor polling; the host calls it before each frame.
    void PollSensors();
    // Input delivered later (delayed taps, a controller's menu release).
    Qel::HostEventQueue& GetEventQueue() { return fEventQueue; }
    // Runs the queued input that is due; the host calls it at the start of
    // every frame.
    void ServicePendingInput();

    Qel::Runtime* GetRuntime() const { return fRuntime; }
    // True once the application loaded and its run loop began.
    bool IsLoaded() const { return fLoaded; }
    // The context native plugins receive; lives as long as the view.
    KorvelRuntimeContext* GetPluginContext() { return &fPluginContext; }
    // The native window plugins see (an SDL_Window*); null when headless.
    void SetWindow(void* window) { fPluginContext.window = window; }
    Qel::LinuxPlatform* GetPlatform() const { return fPlatform; }

    // The game's engine delegate (borrowed), given before Run; Run builds the
    // forwarding application delegate around it and the plug-in delegates
    // build.settings names.
    void SetEnterpriseDelegate(KorvelDelegate* delegate) { fEnterpriseDelegate = delegate; }
    KorvelAppDelegate* GetAppDelegate() const { return fAppDelegate.get(); }
    // The URL the application was launched with (`--url`): launchArgs.url
    // and the launch options' "url". Set before Run.
    void SetLaunchURL(const std::string& url) { fLaunchURL = url; }
    // The launch options dictionary (null before Run).
    const KorvelValue* GetLaunchOptions() const { return fLaunchOptions; }
    const std::string& GetLaunchURL() const { return fLaunchURL; }
    // Another application asked this one to open a URL: the application
    // delegates hear it first, then Lua gets the "applicationOpen" event.
    void OpenURL(const char* url);
    bool fBeginRunLoopManually = false;

private:
    bool DrawOverlayFrame(bool redraw);
    void SuspendRuntime() override { Suspend(); }
    void ResumeRuntime() override { Resume(); }

    Qel::LinuxPlatform* fPlatform;
    Qel::Runtime* fRuntime;
    Qel::MRuntimeDelegate* fRuntimeDelegate;
    KorvelRuntimeContext fPluginContext;
    std::string fResourcePath;
    Parameters fParams;
    int fLoadOrientation;
    int fSuspendCount;
    bool fBeganRunLoop;
    bool fLoaded; // the application loaded and its run loop began
    bool fWindowHidden = false;
    int fRedrawFrames = 0;          // frames still to draw and present for the window's sake
    std::uint32_t fShownFrames = 0; // the scene's drawn count at the last picture
    Qel::HostEventQueue fEventQueue;
    Qel::TouchInput fTouchInput;
    Qel::ControllerInput fControllerInput;
    Qel::SensorInput fSensorInput;
    KorvelDelegate* fEnterpriseDelegate = nullptr;
    std::unique_ptr<KorvelAppDelegate> fAppDelegate;
    KorvelValue* fLaunchOptions = nullptr;
    std::string fLaunchURL;
    std::unique_ptr<Qel::OverlayCanvas> fOverlayCanvas;
};
