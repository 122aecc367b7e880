/*
 * Picks a web engine, makes its pages and builds the URLs they load. CreatePage expects an engine
 * already resolved by Usable and gives either a WebKit page or the fake one defined here. The fake
 * page runs a load in two steps: Start records it and posts a callback to the overlay, then Finish
 * asks the client for permission, updates the history and reports the outcome. A serial number and
 * a shared liveness token guard that gap, since the client may stop, reload or destroy the page
 * meanwhile. ResolveUrl and DirectoryUrl work on plain strings and touch no page.
 */
#include "widgets/Qel_LinuxWebPage.hpp"

#include "Qel_Clock.hpp"
#include "Qel_LinuxLog.hpp"
#include "Qel_ServiceEvents.hpp"
#include "backends/webkit/Qel_WebKitPage.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace Qel
{

namespace
{

// The engine of headless tests: it loads no bytes. Each load is decided and
// finishes at the first frame after it started, unless the input player
// failed it meanwhile. Pages are white (or clear without a background).
class FakeWebPage : public LinuxWebPage
{
public:
    FakeWebPage(MWebPageClient& client, OverlayLayer& overlay, MOverlayItem& owner)
        : fClient(client), fOverlay(overlay), fOwner(owner), fAlive(std::make_shared<int>(0))
    {
    }

    void LoadUrl(const std::string& url) override { Start(url, UrlRequestEvent::kOther, -1); }
    void LoadHtml(const std::string&, const std::string& base) override
    {
        Start(base.empty() ? "about:blank" : base, UrlRequestEvent::kOther, -1);
    }
    void Stop() override
    {
        // Clearing fPending silences the posted callback; the new serial also ends a Finish that
        // is waiting in WebNavigation.
        fPending = false;
        ++fSerial;
    }
    bool CanGoBack() const override { return fIndex > 0; }
    bool CanGoForward() const override { return fIndex + 1 < int(fHistory.size()); }
    void GoBack() override
    {
        if (CanGoBack())
        {
            Start(fHistory[fIndex - 1], UrlRequestEvent::kHistory, fIndex - 1);
        }
    }
    void GoForward() override
    {
        if (CanGoForward())
        {
            Start(fHistory[fIndex + 1], UrlRequestEvent::kHistory, fIndex + 1);
        }
    }
    void Reload() override
    {
        if (fIndex >= 0)
        {
            Start(fHistory[fIndex], UrlRequestEvent::kReload, fIndex);
        }
    }
    void DeleteCookies() override {}
    std::string CurrentUrl() const override { return fIndex >= 0 ? fHistory[fIndex] : ""; }
    void SetSize(int, int) override {}
    void SetBackground(bool opaque) override
    {
        fOpaque = opaque;
        fClient.WebChanged();
    }
    void Paint(OverlayImage& image) override
    {
        if (fOpaque)
        {
            image.Clear(MakeOverlayColor(255, 255, 255));
        }
    }
    void Touch(int, float, float) override {}
    bool Key(const KeyEvent&) override { return false; }
    void CommitText(const char*) override {}

    void FollowLink(const std::string& url) override { Start(url, UrlRequestEvent::kLink, -1); }
    void FailLoad(int code, const std::string& message) override
    {
        // A pending load is only marked; Finish reports the failure once the client has accepted
        // the navigation. Otherwise the page shown is reported as failed at once.
        if (fPending)
        {
            fFailed = true;
            fCode = code;
            fMessage = message;
            return;
        }
        fClient.WebFailed(CurrentUrl(), message, code);
    }

private:
    void Start(const std::string& url, int type, int historyIndex)
    {
        fPending = true;
        fFailed = false;
        fUrl = url;
        fType = type;
        fHistoryIndex = historyIndex;
        // Start and Stop both take a new serial, so after two quick loads with serials 4 and 5
        // only the callback holding 5 gets through.
        const unsigned serial = ++fSerial;
        std::weak_ptr<int> alive = fAlive;
        fOverlay.PostLater(&fOwner, Clock::Now() + 1,
                           [this, alive, serial]()
                           {
                               // The token is tested first, as the other checks read members of a
                               // page that may be gone.
                               if (!alive.expired() && serial == fSerial && fPending)
                               {
                                   Finish(alive);
                               }
                           });
    }

    void Finish(const std::weak_ptr<int>& alive)
    {
        fPending = false;
        // Copied before the client is called, because a load started inside WebNavigation
        // overwrites these members.
        const std::string url = fUrl;
        const int type = fType;
        const int historyIndex = fHistoryIndex;
        const bool failed = fFailed;
        const int code = fCode;
        const std::string message = fMessage;
        const unsigned serial = fSerial;
        if (!fClient.WebNavigation(url, type) || alive.expired() || serial != fSerial)
        {
            return; // refused, or the page was stopped or given another load meanwhile
        }
        if (failed)
        {
            fClient.WebFailed(url, message, code);
            return;
        }
        // Back, forward and reload only set the index. A new address drops the forward entries
        // first: with a, b, c and index 0, loading d leaves a, d and index 1.
        if (historyIndex >= 0)
        {
            fIndex = historyIndex;
        }
        else
        {
            fHistory.resize(std::size_t(fIndex + 1));
            fHistory.push_back(url);
            fIndex = int(fHistory.size()) - 1;
        }
        fClient.WebChanged();
        // WebChanged may also have ended this page or this load.
        if (!alive.expired() && serial == fSerial)
        {
            fClient.WebLoaded(url);
        }
    }

    MWebPageClient& fClient;
    OverlayLayer& fOverlay;
    MOverlayItem& fOwner;
    std::shared_ptr<int> fAlive;
    std::vector<std::string> fHistory;
    int fIndex = -1;
    bool fOpaque = true;
    // The load in progress.
    bool fPending = false;
    bool fFailed = false;
    std::string fUrl;
    int fType = 0;
    int fHistoryIndex = -1;
    int fCode = 0;
    std::string fMessage;
    unsigned fSerial = 0;
};

} // namespace

bool WebEngine::KindForName(const char* name, Kind& out)
{
    static const struct
    {
        const char* name;
        Kind kind;
    } kNames[] = {{"none", kNone}, {"fake", kFake}, {"webkit", kWebKit}};
    // A null name matches nothing, and out is written only on a match.
    for (const auto& n : kNames)
    {
        if (name && !std::strcmp(name, n.name))
        {
            out = n.kind;
            return true;
        }
    }
    return false;
}

WebEngine::Kind WebEngine::DefaultKind()
{
    const bool hasDisplay = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    return hasDisplay && WebKitPage::IsAvailable() ? kWebKit : kNone;
}

WebEngine::Kind WebEngine::Usable(Kind kind)
{
    if (kind == kAuto)
    {
        return DefaultKind();
    }
    if (kind == kWebKit && !WebKitPage::IsAvailable())
    {
        QEL_LINUX_LOG("WARNING: the web engine webkit was asked for, but WebKitGTK 4.1 could not "
                      "be loaded: no web views or popups");
        return kNone;
    }
    return kind;
}

std::unique_ptr<LinuxWebPage> WebEngine::CreatePage(Kind kind, MWebPageClient& client,
                                                    OverlayLayer& overlay, MOverlayItem& owner,
                                                    int width, int height)
{
    switch (kind)
    {
    case kFake:
        return std::make_unique<FakeWebPage>(client, overlay, owner);
    case kWebKit:
        return WebKitPage::Create(client, overlay, owner, width, height);
    case kNone:
    case kAuto:
        break;
    }
    return nullptr;
}

namespace
{

// A scheme is a letter, then letters, digits, plus, minus or dot up to the first colon: mailto:x
// has one, while a/b:c and 1a:b do not.
bool HasScheme(const std::string& url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
    {
        return false;
    }
    for (std::size_t i = 0; i < colon; ++i)
    {
        const char c = url[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
        {
            return false;
        }
    }
    return true;
}

} // namespace

std::string WebEngine::ResolveUrl(const std::string& base, const std::string& url)
{
    if (base.empty() || HasScheme(url))
    {
        return url;
    }
    const std::size_t scheme = base.find("://");
    const std::size_t pathStart =
        scheme == std::string::npos ? std::string::npos : base.find('/', scheme + 3);
    if (!url.empty() && url[0] == '/')
    {
        return (pathStart == std::string::npos ? base : base.substr(0, pathStart)) + url;
    }
    // The query and fragment go first so that a slash inside them is not taken for part of the
    // path.
    std::string directory = base.substr(0, base.find_first_of("?#"));
    const std::size_t slash = directory.rfind('/');
    // When the base is a bare host, its last slash belongs to the "://", so a slash is added
    // instead of cutting the host off.
    if (pathStart == std::string::npos || slash == std::string::npos || slash < pathStart)
    {
        directory += '/';
    }
    else
    {
        directory.resize(slash + 1);
    }
    return directory + url;
}

std::string WebEngine::DirectoryUrl(const std::string& path)
{
    std::string url = "file://";
    static const char kHex[] = "0123456789ABCDEF";
    for (const char ch : path)
    {
        // Unsigned, as a byte such as 0xC3 would be negative in a signed char and c >> 4 would
        // index outside kHex. The test for zero below is needed because strchr also finds the
        // terminating zero.
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            (c != 0 && std::strchr("/-._~", c)))
        {
            url += char(c);
        }
        else
        {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    if (url.empty() || url.back() != '/')
    {
        url += '/';
    }
    return url;
}

} // namespace Qel
