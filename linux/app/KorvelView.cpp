#include "app/KorvelView.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_Scene.hpp"
#include "Qel_Clock.hpp"
#include "Qel_CurlPump.hpp"
#include "Qel_DeviceOrientation.hpp"
#include "Qel_Event.hpp"
#include "Qel_RenderThread.hpp"
#include "Qel_Runtime.hpp"
#include "app/Qel_KorvelViewRuntimeDelegate.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "backends/gl/Qel_LinuxGLView.hpp"
#include "backends/gl/Qel_OverlayCanvas.hpp"
#include "media/Qel_LinuxCamera.hpp"
#include "system/Qel_BuildSettings.hpp"
#include "system/Qel_LinuxInfoPlist.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

std::string AppIdForPath(const std::string& path)
{
    std::string name = path;
    while (name.size() > 1 && name.back() == '/')
    {
        name.pop_back();
    }
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
    {
        name = name.substr(slash + 1);
    }
    return "org.korvel.game." + (name.empty() ? std::string("game") : name);
}

KorvelView* ViewOf(KorvelRuntimeContext* context)
{
    return static_cast<KorvelView*>(context->engine);
}

void ContextSuspend(KorvelRuntimeContext* context)
{
    ViewOf(context)->Suspend();
}

void ContextResume(KorvelRuntimeContext* context)
{
    ViewOf(context)->Resume();
}

void ContextContentToWindowPoint(KorvelRuntimeContext* context, float x, float y, float* outX,
                                 float* outY)
{
    // Content units map onto the window through the display's scale and the
    // origin of the letterbox; before the game loaded the two coincide.
    KorvelView* view = context ? ViewOf(context) : nullptr;
    if (view && view->IsLoaded())
    {
        view->GetRuntime()->GetDisplay().ContentToScreen(x, y);
    }
    if (outX)
    {
        *outX = x;
    }
    if (outY)
    {
        *outY = y;
    }
}

} // namespace

KorvelView::KorvelView()
    : fPlatform(nullptr), fRuntime(nullptr), fRuntimeDelegate(nullptr), fLoadOrientation(1),
      fSuspendCount(0), fBeganRunLoop(false), fLoaded(false), fTouchInput(*this),
      fControllerInput(*this), fSensorInput(*this)
{
    fPluginContext.size = sizeof(KorvelRuntimeContext);
    fPluginContext.L = nullptr;
    fPluginContext.suspend = &ContextSuspend;
    fPluginContext.resume = &ContextResume;
    fPluginContext.contentToWindowPoint = &ContextContentToWindowPoint;
    fPluginContext.window = nullptr;
    fPluginContext.engine = this;
}

KorvelView::~KorvelView()
{
    Terminate();
}

void KorvelView::InitializeRuntime(Qel::LinuxPlatform* platform, Qel::MRuntimeDelegate* delegate)
{
    if (fRuntime || !platform)
    {
        return;
    }
    fPlatform = platform;
    fPlatform->GetLinuxDevice().SetSensorInput(&fSensorInput);
    fPlatform->SetTouchInput(&fTouchInput);
    fRuntime = new Qel::Runtime(*fPlatform);
    fPluginContext.L = fRuntime->VMContext();
    fRuntimeDelegate = delegate ? delegate
                                : new Qel::KorvelViewRuntimeDelegate(
                                      this, AppIdForPath(fPlatform->GetResourceDirectory()));
    fRuntime->SetDelegate(fRuntimeDelegate);
    fRuntime->SetSuspendHost(this);
    fPlatform->GetOverlay().SetRuntime(fRuntime);
    fRuntime->SetProperty(Qel::Runtime::kKeepParserFunctions | 0x1000, false);
    // Both surfaces keep the last picture until something is drawn again (the
    // headless framebuffer, the window's front buffer between swaps), so a
    // frame in which nothing changed is neither drawn nor presented.
    fRuntime->GetDisplay().SetSkipsUnchangedFrames(true);
}

int KorvelView::Run(const char* path, const Parameters& params)
{
    if (!fRuntime)
    {
        return Qel::Runtime::kNotLoaded;
    }
    if (fRuntime->IsProperty(Qel::Runtime::kMainStarted))
    {
        return Qel::Runtime::kNotLoaded;
    }
    fResourcePath = path ? path : "";
    fParams = params;
    if (params.orientation.empty())
    {
        // The game's build.settings decides, as a bundle's Info.plist would.
        Qel::BuildSettings settings;
        settings.Load(fPlatform->BundleInfo());
        bool fixed = false;
        fLoadOrientation = settings.LaunchOrientation(fixed);
        if (fixed)
        {
            fRuntime->SetProperty(Qel::Runtime::kFixedContentOrientation, true);
        }
    }
    else
    {
        fLoadOrientation = Qel::DeviceOrientation::TypeForString(params.orientation.c_str());
    }
    fPlatform->GetLinuxDevice().SetOrientation(fLoadOrientation);

    // The application delegates: the engine delegate, then the plug-in
    // delegates build.settings names; they hear the launch first.
    // (A game without build.settings has no keys to read: the bundle reader,
    // which would warn about that, is left for whoever needs it.)
    std::vector<std::string> names, schemes, orientations;
    if (access((fResourcePath + "/build.settings").c_str(), F_OK) == 0)
    {
        const Qel::LinuxInfoPlist& info = fPlatform->BundleInfo();
        const Qel::LinuxInfoPlist::Value* list = info.Find("KorvelDelegates");
        if (list && list->kind == Qel::LinuxInfoPlist::Value::kStringArray)
        {
            names = list->texts;
        }
        list = info.Find("KorvelViewSupportedInterfaceOrientations");
        if (list && list->kind == Qel::LinuxInfoPlist::Value::kStringArray)
        {
            orientations = list->texts;
        }
        schemes = info.URLSchemes();
    }
    fAppDelegate.reset(new KorvelAppDelegate(fEnterpriseDelegate, names, schemes, orientations));
    fAppDelegate->SetRuntime(fRuntime);
    KorvelValueRelease(fLaunchOptions);
    fLaunchOptions = KorvelValueCreateDictionary();
    if (!fLaunchURL.empty())
    {
        KorvelValue* key = KorvelValueCreateString("url", 3);
        KorvelValue* value = KorvelValueCreateString(fLaunchURL.data(), fLaunchURL.size());
        KorvelValueDictionarySet(fLaunchOptions, key, value);
        KorvelValueRelease(key);
        KorvelValueRelease(value);
    }
    fAppDelegate->WillFinishLaunching(fLaunchOptions);
    fAppDelegate->DidFinishLaunching(fLaunchOptions);
    if (fBeginRunLoopManually)
    {
        return 0;
    }
    return BeginRunLoop();
}

int KorvelView::BeginRunLoop()
{
    if (fBeganRunLoop || !fRuntime)
    {
        return Qel::Runtime::kNotLoaded;
    }
    fBeganRunLoop = true;

    Qel::Runtime::LoadParameters load;
    load.flags = Qel::Runtime::kLaunchShellFirst;
    load.orientation = fLoadOrientation;
    if (fParams.contentWidth > 0 && fParams.contentHeight > 0)
    {
        load.contentWidth = fParams.contentWidth;
        load.contentHeight = fParams.contentHeight;
    }
    if (!fRuntime->IsValid())
    {
        return Qel::Runtime::kNotLoaded;
    }
    const int result = fRuntime->LoadApplication(load);
    if (result != Qel::Runtime::kLoaded)
    {
        return result;
    }
    fLoaded = true;
    fRuntime->BeginRunLoop();
    return 0;
}

void KorvelView::SizeWindowToContent(int contentWidth, int contentHeight)
{
    Qel::LinuxGLView* glView = fPlatform ? fPlatform->GetGLView() : nullptr;
    if (!fParams.sizeWindowToContent || !glView || glView->IsHeadless() || contentWidth <= 0 ||
        contentHeight <= 0)
    {
        return;
    }
    double w = contentWidth;
    double h = contentHeight;
    if (fLoadOrientation == Qel::DeviceOrientation::kSidewaysLeft ||
        fLoadOrientation == Qel::DeviceOrientation::kSidewaysRight)
    {
        std::swap(w, h);
    }
    int screenW = 0, screenH = 0;
    glView->ScreenPixelSize(screenW, screenH);
    if (screenW > 0 && screenH > 0 && (w > screenW || h > screenH))
    {
        const double fit = std::min(screenW / w, screenH / h);
        w *= fit;
        h *= fit;
    }
    if (glView->SetPointSize(std::max(1, static_cast<int>(w)), std::max(1, static_cast<int>(h))))
    {
        // No size-change event follows when the window system agrees with
        // the size asked for, yet the first frame may be drawn at the old one.
        RequestResizeRedraw();
    }
}

bool KorvelView::DrawView()
{
    // Only a running runtime draws: one that never started (a failed load,
    // or a half-built runtime) has no scene to run, even when a suspension
    // and resumption since marked it running; a suspended one waits.
    if (fRuntime && fLoaded && fRuntime->GetRunState() == 0)
    {
        (*fRuntime)();
        fEventQueue.FrameRan();
        return true;
    }
    return false;
}

bool KorvelView::DrawOverlay()
{
    const bool redraw = fRedrawFrames > 0;
    if (redraw)
    {
        --fRedrawFrames;
    }
    if (!fRuntime || !fLoaded || !fPlatform)
    {
        return false;
    }
    const bool drawn = DrawOverlayFrame(redraw);
    if (fRedrawFrames > 0)
    {
        // The next frame draws too.
        fRuntime->GetDisplay().Invalidate();
    }
    return drawn;
}

bool KorvelView::DrawOverlayFrame(bool redraw)
{
    Qel::Display& display = fRuntime->GetDisplay();
    bool drawn = display.GetScene().GetDrawnCount() != fShownFrames;
    Qel::OverlayLayer& overlay = fPlatform->GetOverlay();
    Qel::LinuxGLView* glView = fPlatform->GetGLView();
    const bool overlaid = overlay.HasContent();
    if ((overlaid || redraw) && !drawn && !display.GetScene().IsValid() && glView &&
        glView->MakeCurrent())
    {
        // No frame ran (suspended behind the runtime-error alert, say), or it
        // drew nothing, yet the overlay or the window needs a new picture:
        // the scene goes under it first, so it never lands on a stale one.
        Qel::RuntimeGuard guard(*fRuntime);
        display.ForceRender();
        glView->MakeCurrent();
        drawn = true;
    }
    fShownFrames = display.GetScene().GetDrawnCount();
    // Over an undrawn frame the overlay is already in the picture.
    if (!drawn || !overlaid || !glView || !glView->MakeCurrent())
    {
        return drawn;
    }
    // Over the frame, on the thread that drew it (this one waits).
    auto draw = [&]
    {
        if (!fOverlayCanvas)
        {
            fOverlayCanvas.reset(new Qel::OverlayCanvas());
        }
        if (fOverlayCanvas->Begin(glView->PixelWidth(), glView->PixelHeight()))
        {
            // The runtime's own clock turns the spinner: exact under --fixed-step.
            const double seconds = fRuntime->GetElapsedMS() / 1000.0;
            overlay.Draw(*fOverlayCanvas, glView->PixelWidth(), glView->PixelHeight(), seconds);
            fOverlayCanvas->End();
        }
    };
    Qel::RenderThread::Run(draw);
    return true;
}

void KorvelView::RequestRedraw()
{
    fRedrawFrames = std::max(fRedrawFrames, 1);
    if (fRuntime)
    {
        fRuntime->GetDisplay().Invalidate();
    }
}

void KorvelView::RequestResizeRedraw()
{
    RequestRedraw();
    fRedrawFrames = 2;
}

void KorvelView::Suspend()
{
    if (fRuntime && fSuspendCount++ == 0)
    {
        // Input held back for later (a delayed tap, a pad's "menu" release)
        // would reach the game while it is stopped, behind the runtime-error
        // alert for one: it is dropped.
        fEventQueue.Clear();
        fRuntime->Suspend(true);
    }
}

void KorvelView::Resume()
{
    if (!fRuntime || fSuspendCount <= 0)
    {
        return;
    }
    if (--fSuspendCount == 0)
    {
        fRuntime->Resume(true);
        fRuntime->GetDisplay().Invalidate();
    }
}

void KorvelView::SetWindowVisible(bool visible)
{
    if (visible == !fWindowHidden)
    {
        return;
    }
    fWindowHidden = !visible;
    visible ? Resume() : Suspend();
}

void KorvelView::Terminate()
{
    if (fPlatform)
    {
        fPlatform->GetOverlay().SetRuntime(nullptr);
        // The game is ending: every transfer stops at once, before the exit
        // listeners and finalizers end their owners one by one.
        fPlatform->GetCurlPump().DropAll();
    }
    // Its GL objects go where the context is.
    auto release = [this] { fOverlayCanvas.reset(); };
    Qel::RenderThread::Run(release);
    fEventQueue.Clear();
    fTouchInput.Reset();
    fSensorInput.Reset();
    fBeganRunLoop = false;
    fLoaded = false;
    delete fRuntime;
    fRuntime = nullptr;
    fPluginContext.L = nullptr;
    delete fRuntimeDelegate;
    fRuntimeDelegate = nullptr;
    fAppDelegate.reset();
    KorvelValueRelease(fLaunchOptions);
    fLaunchOptions = nullptr;
    delete fPlatform;
    fPlatform = nullptr;
}

void KorvelView::PollSensors()
{
    if (fRuntime)
    {
        fSensorInput.PollMotion();
    }
}

void KorvelView::ServicePendingInput()
{
    fEventQueue.Service(*this, Qel::Clock::Now());
    if (fPlatform)
    {
        fPlatform->GetOverlay().Service(Qel::Clock::Now());
    }
    // A camera streaming from a device brings pictures the scene does not
    // know of: draw every frame while one does.
    if (fRuntime && Qel::LinuxCamera::LiveCount() > 0)
    {
        fRuntime->GetDisplay().Invalidate();
    }
}

void KorvelView::OpenURL(const char* url)
{
    if (!url)
    {
        return;
    }
    if (fAppDelegate && fRuntime)
    {
        Qel::RuntimeGuard guard(*fRuntime);
        KorvelValue* options = KorvelValueCreateDictionary();
        fAppDelegate->OpenURL(url, options);
        KorvelValueRelease(options);
    }
    DispatchEvent(Qel::SystemOpenEvent(url));
}

void KorvelView::DispatchEvent(const Qel::MEvent& event)
{
    // A focused text widget takes every key and typed character.
    if (fRuntime && fPlatform && fPlatform->GetOverlay().GetFocus())
    {
        if (const auto* key = dynamic_cast<const Qel::KeyEvent*>(&event))
        {
            Qel::RuntimeGuard guard(*fRuntime);
            fPlatform->GetOverlay().TakeKey(*key);
            return;
        }
        if (const auto* character = dynamic_cast<const Qel::CharacterEvent*>(&event))
        {
            Qel::RuntimeGuard guard(*fRuntime);
            fPlatform->GetOverlay().TakeText(character->GetCharacter());
            return;
        }
    }
    if (fRuntime)
    {
        fRuntime->DispatchEvent(event);
    }
}
