/*
 * Shows one web page as a popup at the screen's bounds. Show works out the address from the base
 * options, makes a page if there is none, starts the load and adds the popup to the overlay layer,
 * which then asks it for its placement and hands it painting and input. The page reports back
 * through the client methods, where a refused navigation or a failure that DidFailLoadUrl answers
 * with false closes the popup. Close takes it off the overlay and sets the page aside, so the next
 * Show makes a new one.
 */
#include "widgets/Qel_LinuxWebPopup.hpp"

#include "Qel_Display.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_String.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstring>

namespace Qel
{

LinuxWebPopup::LinuxWebPopup(const LinuxPlatform& platform, WebEngine::Kind engine)
    : fPlatform(platform), fEngine(engine)
{
}

LinuxWebPopup::~LinuxWebPopup()
{
    // Takes an open popup off the overlay and out of focus before the object goes.
    Close();
}

int LinuxWebPopup::GetProperty(lua_State* L, const char* key) const
{
    if (!std::strcmp(key, "hasBackground"))
    {
        lua_pushboolean(L, fBackground ? 1 : 0);
        return 1;
    }
    return 0;
}

bool LinuxWebPopup::SetProperty(lua_State* L, const char* key, int valueIndex)
{
    if (!std::strcmp(key, "baseUrl"))
    {
        // The last base given wins, a directory or a URL.
        const int directory = LuaLibSystem::ToDirectory(L, valueIndex, -1);
        // A value that is neither leaves the base alone, yet the key counts as handled.
        if (directory >= 0)
        {
            fBaseDirectory = directory;
            fBaseUrl.clear();
        }
        else if (lua_type(L, valueIndex) == LUA_TSTRING)
        {
            fBaseUrl = lua_tostring(L, valueIndex);
            fBaseDirectory = -1;
        }
        return true;
    }
    if (!std::strcmp(key, "hasBackground"))
    {
        fBackground = lua_toboolean(L, valueIndex) != 0;
        if (fPage)
        {
            fPage->SetBackground(fBackground);
        }
        return true;
    }
    return false;
}

void LinuxWebPopup::Show(const MPlatform& platform, const char* url)
{
    std::string base;
    if (fBaseDirectory >= 0)
    {
        String path;
        platform.PathForFile(nullptr, fBaseDirectory, MPlatform::kDefaultPathFlags, path);
        if (path.GetString() && *path.GetString())
        {
            base = WebEngine::DirectoryUrl(path.GetString());
        }
    }
    else
    {
        base = fBaseUrl;
    }
    const std::string page = WebEngine::ResolveUrl(base, url ? url : "");

    Rect screen;
    // Only opening needs the bounds; both early returns leave the popup closed.
    if (!fOpen)
    {
        Runtime* runtime = fPlatform.GetOverlay().GetRuntime();
        if (!runtime)
        {
            return;
        }
        GetScreenBounds(runtime->GetDisplay(), screen);
        if (screen.IsEmpty())
        {
            return;
        }
    }
    fClosedPage.reset();
    if (!fPage)
    {
        const int w = int(std::lround(screen.xMax - screen.xMin));
        const int h = int(std::lround(screen.yMax - screen.yMin));
        fPage = WebEngine::CreatePage(fEngine, *this, fPlatform.GetOverlay(), *this, w, h);
        if (!fPage)
        {
            return;
        }
        fPage->SetBackground(fBackground);
    }
    // WebNavigation lets this address through without asking the listener. It stays set until
    // Close or the next Show, so going back to it does not ask either.
    fLoadingUrl = page;
    fPage->LoadUrl(page);
    fLoading = true;
    if (fOpen)
    {
        return; // the new page loads in the open popup
    }
    // Set before AddItem, as GetPlacement answers false while the popup is not open.
    fOpen = true;
    fScreen = screen;
    fPlatform.GetOverlay().AddItem(this);
}

bool LinuxWebPopup::Close()
{
    fLoading = false;
    if (!fOpen)
    {
        return false;
    }
    // Cleared first, so a Close reached from one of the calls below returns at once.
    fOpen = false;
    fLoadingUrl.clear();
    OverlayLayer& overlay = fPlatform.GetOverlay();
    if (overlay.GetFocus() == this)
    {
        overlay.SetFocus(nullptr);
    }
    overlay.RemoveItem(this);
    if (fPage)
    {
        fPage->Stop();
        // This may run inside a call of the page; it goes later.
        fClosedPage = std::move(fPage);
    }
    return true;
}

bool LinuxWebPopup::GetPlacement(Placement& out) const
{
    if (!fOpen)
    {
        return false;
    }
    // Horizontal bounds from 0 to 320 give width 320 and centerX 160.
    out.width = fScreen.xMax - fScreen.xMin;
    out.height = fScreen.yMax - fScreen.yMin;
    out.centerX = fScreen.xMin + out.width / 2.f;
    out.centerY = fScreen.yMin + out.height / 2.f;
    return true;
}

void LinuxWebPopup::Paint(OverlayImage& image)
{
    if (fPage)
    {
        fPage->Paint(image);
    }
}

void LinuxWebPopup::Touch(int phase, float x, float y)
{
    if (fPage)
    {
        // The fake page ignores keys and text, so only WebKit takes the focus.
        if (phase == 0 && fEngine == WebEngine::kWebKit)
        {
            fPlatform.GetOverlay().SetFocus(this);
        }
        fPage->Touch(phase, x, y);
    }
}

bool LinuxWebPopup::Key(const KeyEvent& event)
{
    return fPage && fPage->Key(event);
}

void LinuxWebPopup::CommitText(const char* utf8)
{
    if (fPage)
    {
        fPage->CommitText(utf8);
    }
}

bool LinuxWebPopup::WebNavigation(const std::string& url, int)
{
    if (url == fLoadingUrl)
    {
        return true; // the page the popup was opened with
    }
    if (ShouldLoadUrl(url.c_str()))
    {
        return true;
    }
    // Refused: the listener is dropped and the popup closes.
    SetCallback(nullptr);
    Close();
    return false;
}

void LinuxWebPopup::WebLoaded(const std::string&)
{
    fLoading = false;
    fPlatform.GetOverlay().Invalidate(this);
}

void LinuxWebPopup::WebFailed(const std::string& url, const std::string& message, int code)
{
    fLoading = false;
    if (!DidFailLoadUrl(url.c_str(), message.c_str(), code))
    {
        Close();
    }
}

void LinuxWebPopup::WebChanged()
{
    // FakeWebPage calls this from SetBackground, which Show runs before the popup is an overlay
    // item.
    if (fOpen)
    {
        fPlatform.GetOverlay().Invalidate(this);
    }
}

} // namespace Qel
