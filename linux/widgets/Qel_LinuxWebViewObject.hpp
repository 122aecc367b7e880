#pragma once

#include "widgets/Qel_LinuxDisplayObject.hpp"
#include "widgets/Qel_LinuxWebPage.hpp"

#include <memory>
#include <string>

namespace Qel
{

class LinuxPlatform;

// The embedded browser of native.newWebView: a page of the chosen web
// engine drawn at the object's rectangle. Every navigation reaches the
// object's listeners as "urlRequest" with its type, a new page that
// finished loading as "loaded", and a failure with its message and code.
class LinuxWebViewObject : public LinuxDisplayObject, private MWebPageClient
{
public:
    LinuxWebViewObject(const Rect& bounds, const LinuxPlatform& platform, WebEngine::Kind engine);
    ~LinuxWebViewObject() override;

    const LuaProxyVTable& ProxyVTable() const override;
    bool Initialize() override;
    int ValueForKey(lua_State* L, const char* key) const override;
    bool SetValueForKey(lua_State* L, const char* key, int valueIndex) override;

    // MOverlayItem
    void Paint(OverlayImage& image) override;
    void Touch(int phase, float x, float y) override;
    bool Key(const KeyEvent& event) override;
    void CommitText(const char* utf8) override;

    void Request(const std::string& url);
    void LoadHtml(const std::string& html, const std::string& base);
    void Stop();
    bool Back();
    bool Forward();
    void Reload();
    void DeleteCookies();

    // The page (the input player's target); null when the engine made none.
    LinuxWebPage* GetPage() const { return fPage.get(); }
    // The newest web view alive, or null.
    static LinuxWebViewObject* Newest();

private:
    // MWebPageClient
    bool WebNavigation(const std::string& url, int type) override;
    void WebLoaded(const std::string& url) override;
    void WebFailed(const std::string& url, const std::string& message, int code) override;
    void WebChanged() override;

    const LinuxPlatform& fPlatform;
    WebEngine::Kind fEngine;
    std::unique_ptr<LinuxWebPage> fPage;
    std::string fLoadingUrl;
    bool fLoading = false;
    bool fBounces = true;
};

} // namespace Qel
