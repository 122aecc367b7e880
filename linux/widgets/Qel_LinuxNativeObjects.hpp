#pragma once

#include <functional>
#include <memory>

namespace Qel
{

class LinuxPlatform;
class LuaResource;
class OverlayLayer;
class PlatformDisplayObject;
class TouchInput;
struct Rect;

// The overlay that draws alerts, the activity indicator and native objects,
// and the native objects (text fields and boxes, map views, videos) made on it.
class LinuxNativeObjects
{
public:
    explicit LinuxNativeObjects(const LinuxPlatform& platform);
    ~LinuxNativeObjects();

    OverlayLayer& GetOverlay() const;
    // The view's touch path: its inhibit count is raised while an alert is
    // being put up (null without a view).
    void SetTouchInput(TouchInput* touches) { fTouchInput = touches; }

    void* ShowAlert(const char* title, const char* message, const char** buttonLabels,
                    unsigned int numButtons, LuaResource* listener) const;
    void CancelAlert(void* alert, int buttonIndex) const;
    void SetActivityIndicator(bool visible) const;
    // The runtime-error alert: the game is suspended behind it and
    // `onButton` runs when its button is pressed.
    void ShowRuntimeError(const char* errorType, const char* message,
                          std::function<void()> onButton) const;

    PlatformDisplayObject* CreateTextBox(const Rect& bounds) const;
    PlatformDisplayObject* CreateTextField(const Rect& bounds) const;
    void SetKeyboardFocus(PlatformDisplayObject* textObject) const;
    PlatformDisplayObject* CreateMapView(const Rect& bounds) const;
    PlatformDisplayObject* CreateVideo(const Rect& bounds) const;

private:
    const LinuxPlatform& fPlatform;
    mutable std::unique_ptr<OverlayLayer> fOverlay;
    TouchInput* fTouchInput = nullptr;
};

} // namespace Qel
