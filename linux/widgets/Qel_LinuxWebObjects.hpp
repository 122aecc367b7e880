#pragma once

#include <memory>

namespace Qel
{

class LinuxPlatform;
class LinuxWebPage;
class LinuxWebPopup;
class PlatformDisplayObject;
class PlatformWebPopup;
struct Rect;

// The web engine of web views and the web popup (a WebEngine::Kind; none by
// default, the automatic choice resolved on first use) and the popup itself.
class LinuxWebObjects
{
public:
    explicit LinuxWebObjects(const LinuxPlatform& platform);
    ~LinuxWebObjects();

    void SetEngine(int kind)
    {
        fWebEngine = kind;
        fWebEngineChecked = false;
    }
    int GetEngine() const;
    // Null without a web engine.
    PlatformWebPopup* GetPopup() const;
    PlatformDisplayObject* CreateWebView(const Rect& bounds) const;
    // The open web popup's page, else the newest web view's; null when there
    // is none.
    LinuxWebPage* GetInputPage() const;
    void ClosePopup();

private:
    const LinuxPlatform& fPlatform;
    mutable int fWebEngine = 0;
    mutable bool fWebEngineChecked = false;
    mutable std::unique_ptr<LinuxWebPopup> fWebPopup;
};

} // namespace Qel
