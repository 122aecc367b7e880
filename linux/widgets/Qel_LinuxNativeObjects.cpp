/*
 * Creates native objects for the platform and forwards alerts, the activity indicator and keyboard
 * focus to one overlay. The overlay is made on first use, which is why const methods can create
 * it. Objects from the Create methods are plain new allocations handed to the caller. A runtime
 * error first suspends the game, then shows its cleaned-up message on the same overlay.
 */
#include "widgets/Qel_LinuxNativeObjects.hpp"

#include "Qel_NativeObjectProxyVTable.hpp"
#include "Qel_Runtime.hpp"
#include "input/Qel_TouchInput.hpp"
#include "media/Qel_LinuxVideoObject.hpp"
#include "widgets/Qel_LinuxMapViewObject.hpp"
#include "widgets/Qel_LinuxTextObject.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <string>

namespace Qel
{

LinuxNativeObjects::LinuxNativeObjects(const LinuxPlatform& platform) : fPlatform(platform) {}

// Defined here because the header only declares OverlayLayer, and unique_ptr needs the complete
// type to delete it.
LinuxNativeObjects::~LinuxNativeObjects() = default;

OverlayLayer& LinuxNativeObjects::GetOverlay() const
{
    if (!fOverlay)
    {
        fOverlay.reset(new OverlayLayer());
    }
    return *fOverlay;
}

// One alert at a time, drawn by the overlay; null while another is open.
// Touches are ignored while the call runs (the inhibit count is raised and
// lowered again on every way out); once the alert is up the overlay takes
// them.
void* LinuxNativeObjects::ShowAlert(const char* title, const char* message,
                                    const char** buttonLabels, unsigned int numButtons,
                                    LuaResource* listener) const
{
    struct InhibitTouches
    {
        TouchInput* touches;
        explicit InhibitTouches(TouchInput* t) : touches(t)
        {
            if (touches)
            {
                touches->SetInhibitCount(touches->GetInhibitCount() + 1);
            }
        }
        ~InhibitTouches()
        {
            if (touches)
            {
                touches->SetInhibitCount(touches->GetInhibitCount() - 1);
            }
        }
    } inhibit(fTouchInput);
    return GetOverlay().ShowAlert(title, message, buttonLabels, numButtons, listener);
}

void LinuxNativeObjects::CancelAlert(void* alert, int buttonIndex) const
{
    GetOverlay().CancelAlert(alert, buttonIndex);
}

void LinuxNativeObjects::SetActivityIndicator(bool visible) const
{
    GetOverlay().SetActivityIndicator(visible);
}

PlatformDisplayObject* LinuxNativeObjects::CreateTextBox(const Rect& bounds) const
{
    return new LinuxTextBoxObject(bounds, fPlatform);
}

PlatformDisplayObject* LinuxNativeObjects::CreateTextField(const Rect& bounds) const
{
    return new LinuxTextFieldObject(bounds, fPlatform);
}

void LinuxNativeObjects::SetKeyboardFocus(PlatformDisplayObject* textObject) const
{
    if (!textObject)
    {
        GetOverlay().SetFocus(nullptr);
        return;
    }
    const LuaProxyVTable& kind = textObject->ProxyVTable();
    // Each proxy table is a single shared constant, so comparing addresses identifies the kind of
    // object. This test is what justifies the static_cast to LinuxTextObject; an object of another
    // kind leaves the focus as it was.
    if (&kind == &NativeTextFieldProxyVTable::Constant() ||
        &kind == &NativeTextBoxProxyVTable::Constant())
    {
        GetOverlay().SetFocus(static_cast<LinuxTextObject*>(textObject));
    }
}

PlatformDisplayObject* LinuxNativeObjects::CreateMapView(const Rect& bounds) const
{
    return new LinuxMapViewObject(bounds, fPlatform);
}

PlatformDisplayObject* LinuxNativeObjects::CreateVideo(const Rect& bounds) const
{
    return new LinuxVideoObject(bounds, fPlatform);
}

void LinuxNativeObjects::ShowRuntimeError(const char* errorType, const char* message,
                                          std::function<void()> onButton) const
{
    // The game stops behind the alert; its button ends the game as failed.
    OverlayLayer& overlay = GetOverlay();
    // The alert is shown even when there is no runtime or no suspend host; then nothing is
    // suspended.
    if (Runtime* runtime = overlay.GetRuntime())
    {
        if (Runtime::MSuspendHost* host = runtime->GetSuspendHost())
        {
            host->SuspendRuntime();
        }
    }
    std::string text = message ? message : "";
    static const char kNoPosition[] = "?:0: ";
    // The search resumes at the erased position, so adjacent markers all go: "?:0: ?:0: boom"
    // becomes "boom". The array's size counts its terminating zero, hence the minus one that
    // erases 5 characters.
    for (std::size_t at = text.find(kNoPosition); at != std::string::npos;
         at = text.find(kNoPosition, at))
    {
        text.erase(at, sizeof(kNoPosition) - 1);
    }
    overlay.ShowRuntimeError(errorType, text.c_str(), std::move(onButton));
}

} // namespace Qel
