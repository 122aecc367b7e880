#pragma once

#include <memory>
#include <string>

namespace Qel
{

class KeyEvent;
class MOverlayItem;
class OverlayImage;
class OverlayLayer;

// What a page tells its owner (the web popup or a web view).
class MWebPageClient
{
public:
    // A navigation to `url` is about to happen; `type` is one of
    // UrlRequestEvent's navigation types. False cancels it.
    virtual bool WebNavigation(const std::string& url, int type) = 0;
    // The page at `url` finished loading.
    virtual void WebLoaded(const std::string& url) = 0;
    // The load of `url` failed.
    virtual void WebFailed(const std::string& url, const std::string& message, int code) = 0;
    // New pixels: repaint.
    virtual void WebChanged() = 0;

protected:
    ~MWebPageClient() = default;
};

// One browser page of a web engine. Loads are asynchronous: the client
// hears about them on later frames, never inside the call that started them.
class LinuxWebPage
{
public:
    virtual ~LinuxWebPage() = default;

    // A load the host starts (the navigation type "other").
    virtual void LoadUrl(const std::string& url) = 0;
    // An HTML string; `base` (may be empty) resolves its relative links.
    virtual void LoadHtml(const std::string& html, const std::string& base) = 0;
    virtual void Stop() = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Reload() = 0;
    virtual void DeleteCookies() = 0;
    virtual std::string CurrentUrl() const = 0;
    virtual void SetSize(int width, int height) = 0;
    virtual void SetBackground(bool opaque) = 0;

    // Draws the page into an image of the page's size.
    virtual void Paint(OverlayImage& image) = 0;
    // Input in page pixels from the top-left corner.
    virtual void Touch(int phase, float x, float y) = 0;
    virtual bool Key(const KeyEvent& event) = 0;
    virtual void CommitText(const char* utf8) = 0;

    // The input player's stand-ins for a person: follow a link to `url` as
    // if it was clicked; fail the load in progress (or the page shown).
    virtual void FollowLink(const std::string& url) = 0;
    virtual void FailLoad(int code, const std::string& message) = 0;
};

// The web engines, chosen with --web-engine.
class WebEngine
{
public:
    enum Kind
    {
        kNone = 0,
        kFake,
        kWebKit,
        kAuto // the default, resolved on first use
    };

    // "webkit", "fake" or "none"; false for anything else.
    static bool KindForName(const char* name, Kind& out);
    // The default: WebKit when it can be loaded and there is a display
    // (DISPLAY or WAYLAND_DISPLAY), else none.
    static Kind DefaultKind();
    // The engine asked for as it can run here: WebKit that cannot be
    // loaded is none (with a warning), so that web views and popups are
    // refused as without an engine rather than made and never loaded.
    static Kind Usable(Kind kind);

    // A new page drawn by `owner` (an item of `overlay`), or null when the
    // engine cannot make one.
    static std::unique_ptr<LinuxWebPage> CreatePage(Kind kind, MWebPageClient& client,
                                                    OverlayLayer& overlay, MOverlayItem& owner,
                                                    int width, int height);

    // `url` as it is when it has a scheme, else resolved against `base`
    // (empty: no base).
    static std::string ResolveUrl(const std::string& base, const std::string& url);
    // The file URL of a directory, ending in "/".
    static std::string DirectoryUrl(const std::string& path);
};

} // namespace Qel
