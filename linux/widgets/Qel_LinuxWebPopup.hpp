#pragma once

#include "Qel_PlatformWebPopup.hpp"
#include "widgets/Qel_LinuxWebPage.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <memory>
#include <string>

namespace Qel
{

class LinuxPlatform;

// The web popup on Linux: a page of the chosen web engine drawn by the
// overlay layer at the popup's bounds. The page it was opened with loads
// without asking; every other navigation asks the listener.
class LinuxWebPopup : public PlatformWebPopup, public MOverlayItem, private MWebPageClient
{
public:
    LinuxWebPopup(const LinuxPlatform& platform, WebEngine::Kind engine);
    ~LinuxWebPopup() override;

    // PlatformWebPopup: the options "baseUrl" and "hasBackground".
    int GetProperty(lua_State* L, const char* key) const override;
    bool SetProperty(lua_State* L, const char* key, int valueIndex) override;
    void Show(const MPlatform& platform, const char* url) override;
    bool Close() override;
    bool IsOpen() const override { return fOpen; }

    // MOverlayItem
    bool GetPlacement(Placement& out) const override;
    void Paint(OverlayImage& image) override;
    void Touch(int phase, float x, float y) override;
    bool Key(const KeyEvent& event) override;
    void CommitText(const char* utf8) override;

    // The page of the open popup, else null (the input player's target).
    LinuxWebPage* GetOpenPage() const { return fOpen ? fPage.get() : nullptr; }

private:
    // MWebPageClient
    bool WebNavigation(const std::string& url, int type) override;
    void WebLoaded(const std::string& url) override;
    void WebFailed(const std::string& url, const std::string& message, int code) override;
    void WebChanged() override;

    const LinuxPlatform& fPlatform;
    WebEngine::Kind fEngine;
    std::unique_ptr<LinuxWebPage> fPage;
    // A page closed from inside one of its own calls goes at the next Show.
    std::unique_ptr<LinuxWebPage> fClosedPage;
    std::string fMethod = "GET";
    std::string fBaseUrl;
    int fBaseDirectory = -1;
    bool fBackground = true;
    std::string fLoadingUrl;
    bool fOpen = false;
    bool fLoading = false;
    Rect fScreen;
};

} // namespace Qel
