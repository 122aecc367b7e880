/*
 * Puts a web page inside a display object that Lua scripts control. The constructor lists the
 * view, and Initialize then makes the page, failing if there is none. Script calls arrive through
 * the functions in kMethods, which find the view from their first argument and forward to it,
 * resolving URLs and bases on the way. The page answers later through the client methods, which
 * turn its reports into UrlRequestEvent events. fLoading links the two halves: requests and some
 * navigation types set it, and a finished load sends its event only while it is set.
 */
#include "widgets/Qel_LinuxWebViewObject.hpp"

#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_NativeObjectProxyVTable.hpp"
#include "Qel_ServiceEvents.hpp"
#include "Qel_String.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

namespace Qel
{

namespace
{
namespace LinuxWebViewObjectLocal
{

// Live web views, oldest first.
std::vector<LinuxWebViewObject*>& Views()
{
    // Holds plain pointers: the constructor adds a view and the destructor removes it. Being
    // local, the list is built on first use, whatever the order of static initialization.
    static std::vector<LinuxWebViewObject*> views;
    return views;
}

// The methods' object: upvalue 1 is the web view's property table, so the
// methods do nothing on anything that is not a web view.
LinuxWebViewObject* Self(lua_State* L)
{
    if (!lua_istable(L, 1))
    {
        return nullptr;
    }
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    // ValueForKey stored this table's address as the upvalue. Comparing it is what makes the
    // static_cast below valid, and it lets a method read from one web view run on another.
    if (!object || &object->ProxyVTable() != lua_touserdata(L, lua_upvalueindex(1)))
    {
        return nullptr;
    }
    return static_cast<LinuxWebViewObject*>(object);
}

// A base argument: a URL string, or a directory token giving that
// directory's file URL; anything else is no base.
std::string BaseArgument(lua_State* L, int index, const LinuxPlatform& platform)
{
    if (lua_type(L, index) == LUA_TSTRING)
    {
        return lua_tostring(L, index);
    }
    const int directory = LuaLibSystem::ToDirectory(L, index, -1);
    if (directory >= 0)
    {
        String path;
        platform.PathForFile(nullptr, directory, MPlatform::kDefaultPathFlags, path);
        if (path.GetString() && *path.GetString())
        {
            return WebEngine::DirectoryUrl(path.GetString());
        }
    }
    return std::string();
}

// Set by each constructor to its own platform, because the Lua functions carry only the table
// upvalue and need a platform to look up directories.
const LinuxPlatform* gPlatformOfMethods = nullptr;

int RequestMethod(lua_State* L)
{
    LinuxWebViewObject* view = Self(L);
    if (view && lua_type(L, 2) == LUA_TSTRING && gPlatformOfMethods)
    {
        const std::string base = BaseArgument(L, 3, *gPlatformOfMethods);
        view->Request(WebEngine::ResolveUrl(base, lua_tostring(L, 2)));
    }
    return 0;
}

int LoadMethod(lua_State* L)
{
    LinuxWebViewObject* view = Self(L);
    if (view && lua_type(L, 2) == LUA_TSTRING && gPlatformOfMethods)
    {
        // The explicit length keeps zero bytes inside the string, where a plain C string would
        // end.
        std::size_t length = 0;
        const char* html = lua_tolstring(L, 2, &length);
        view->LoadHtml(std::string(html, length), BaseArgument(L, 3, *gPlatformOfMethods));
    }
    return 0;
}

int StopMethod(lua_State* L)
{
    if (LinuxWebViewObject* view = Self(L))
    {
        view->Stop();
    }
    return 0;
}

int BackMethod(lua_State* L)
{
    if (LinuxWebViewObject* view = Self(L))
    {
        lua_pushboolean(L, view->Back() ? 1 : 0);
        return 1;
    }
    return 0;
}

int ForwardMethod(lua_State* L)
{
    if (LinuxWebViewObject* view = Self(L))
    {
        lua_pushboolean(L, view->Forward() ? 1 : 0);
        return 1;
    }
    return 0;
}

int ReloadMethod(lua_State* L)
{
    if (LinuxWebViewObject* view = Self(L))
    {
        view->Reload();
    }
    return 0;
}

int ResizeMethod(lua_State*)
{
    return 0;
}

int DeleteCookiesMethod(lua_State* L)
{
    if (LinuxWebViewObject* view = Self(L))
    {
        view->DeleteCookies();
    }
    return 0;
}

const struct
{
    const char* name;
    lua_CFunction function;
} kMethods[] = {{"request", &RequestMethod}, {"load", &LoadMethod},
                {"stop", &StopMethod},       {"back", &BackMethod},
                {"forward", &ForwardMethod}, {"reload", &ReloadMethod},
                {"resize", &ResizeMethod},   {"deleteCookies", &DeleteCookiesMethod}};

// Before the first "#", for telling a move within a page from a new page.
std::string WithoutFragment(const std::string& url)
{
    // Without a "#", find gives npos and the whole address is kept.
    return url.substr(0, url.find('#'));
}

} // namespace LinuxWebViewObjectLocal
} // namespace

LinuxWebViewObject::LinuxWebViewObject(const Rect& bounds, const LinuxPlatform& platform,
                                       WebEngine::Kind engine)
    : LinuxDisplayObject(bounds, platform.GetOverlay()), fPlatform(platform), fEngine(engine)
{
    using namespace LinuxWebViewObjectLocal;
    gPlatformOfMethods = &platform;
    Views().push_back(this);
}

LinuxWebViewObject::~LinuxWebViewObject()
{
    using namespace LinuxWebViewObjectLocal;
    // The remaining views keep their order, so when the newest goes, Newest falls back to the one
    // made before it.
    auto& views = Views();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    if (Overlay().GetFocus() == this)
    {
        Overlay().SetFocus(nullptr);
    }
    // Released here, while the client, overlay and owner it was given are still whole, instead of
    // during member destruction.
    fPage.reset();
}

LinuxWebViewObject* LinuxWebViewObject::Newest()
{
    using namespace LinuxWebViewObjectLocal;
    return Views().empty() ? nullptr : Views().back();
}

const LuaProxyVTable& LinuxWebViewObject::ProxyVTable() const
{
    return NativeWebViewProxyVTable::Constant();
}

bool LinuxWebViewObject::Initialize()
{
    if (!LinuxDisplayObject::Initialize())
    {
        return false;
    }
    // A repeated call keeps the page it has. The frame is rounded to whole numbers, so a width of
    // 99.6 asks for 100.
    if (!fPage)
    {
        fPage =
            WebEngine::CreatePage(fEngine, *this, Overlay(), *this, int(std::lround(FrameWidth())),
                                  int(std::lround(FrameHeight())));
        if (fPage)
        {
            fPage->SetBackground(HasBackgroundColor());
        }
    }
    return fPage != nullptr;
}

int LinuxWebViewObject::ValueForKey(lua_State* L, const char* key) const
{
    using namespace LinuxWebViewObjectLocal;
    for (const auto& m : kMethods)
    {
        if (!std::strcmp(key, m.name))
        {
            // Each lookup makes a new closure, so two reads of the same method do not compare
            // equal in Lua.
            lua_pushlightuserdata(L, const_cast<LuaProxyVTable*>(&ProxyVTable()));
            lua_pushcclosure(L, m.function, 1);
            return 1;
        }
    }
    if (!std::strcmp(key, "bounces"))
    {
        lua_pushboolean(L, fBounces ? 1 : 0);
        return 1;
    }
    if (!std::strcmp(key, "canGoBack") || !std::strcmp(key, "canGoForward"))
    {
        // The two keys first differ at index 5, B against F; without a page both are false.
        const bool can = fPage && (key[5] == 'B' ? fPage->CanGoBack() : fPage->CanGoForward());
        lua_pushboolean(L, can ? 1 : 0);
        return 1;
    }
    return LinuxDisplayObject::ValueForKey(L, key);
}

bool LinuxWebViewObject::SetValueForKey(lua_State* L, const char* key, int valueIndex)
{
    // Assigning to these names is reported as handled and dropped, so a script cannot replace the
    // methods listed here.
    static const char* const kIgnored[] = {"request", "stop",   "back",
                                           "forward", "reload", "resize"};
    for (const char* ignored : kIgnored)
    {
        if (!std::strcmp(key, ignored))
        {
            return true;
        }
    }
    if (!std::strcmp(key, "bounces"))
    {
        fBounces = lua_toboolean(L, valueIndex) != 0;
        return true;
    }
    if (!std::strcmp(key, "hasBackground"))
    {
        SetBackground(lua_toboolean(L, valueIndex) != 0);
        if (fPage)
        {
            // Reads the state back from the object, as Initialize does, so a value set before the
            // page existed reaches it too.
            fPage->SetBackground(HasBackgroundColor());
        }
        return true;
    }
    return LinuxDisplayObject::SetValueForKey(L, key, valueIndex);
}

void LinuxWebViewObject::Paint(OverlayImage& image)
{
    if (fPage)
    {
        fPage->Paint(image);
    }
}

void LinuxWebViewObject::Touch(int phase, float x, float y)
{
    if (!fPage)
    {
        return;
    }
    // Focus is taken for keys and text, which the fake page ignores.
    if (phase == 0 && fEngine == WebEngine::kWebKit)
    {
        Overlay().SetFocus(this);
    }
    fPage->Touch(phase, x, y);
}

bool LinuxWebViewObject::Key(const KeyEvent& event)
{
    return fPage && fPage->Key(event);
}

void LinuxWebViewObject::CommitText(const char* utf8)
{
    if (fPage)
    {
        fPage->CommitText(utf8);
    }
}

void LinuxWebViewObject::Request(const std::string& url)
{
    using namespace LinuxWebViewObjectLocal;
    if (!fPage)
    {
        return;
    }
    if (fLoading)
    {
        fPage->Stop();
    }
    // A request that only moves within the page (a change after "#") is no
    // new page: it ends without "loaded". The same URL again is a reload.
    bool newPage = true;
    // After a request for p.html#a, p.html#b is a move within the page, while p.html#a again, in
    // any letter case, skips this test and stays a new page. LoadHtml empties fLoadingUrl, so the
    // request after it is new too.
    if (!fLoadingUrl.empty() && strcasecmp(fLoadingUrl.c_str(), url.c_str()) != 0)
    {
        newPage =
            strcasecmp(WithoutFragment(fLoadingUrl).c_str(), WithoutFragment(url).c_str()) != 0;
    }
    fLoadingUrl = url;
    fPage->LoadUrl(url);
    if (newPage)
    {
        fLoading = true;
    }
}

void LinuxWebViewObject::LoadHtml(const std::string& html, const std::string& base)
{
    if (!fPage)
    {
        return;
    }
    if (fLoading)
    {
        fPage->Stop();
    }
    fLoadingUrl.clear();
    fLoading = true;
    fPage->LoadHtml(html, base);
}

void LinuxWebViewObject::Stop()
{
    if (fPage)
    {
        fPage->Stop();
    }
}

// True means that a history step was started, not that it finished; WebNavigation sets fLoading
// once the page announces it.
bool LinuxWebViewObject::Back()
{
    if (!fPage || !fPage->CanGoBack())
    {
        return false;
    }
    fPage->GoBack();
    return true;
}

bool LinuxWebViewObject::Forward()
{
    if (!fPage || !fPage->CanGoForward())
    {
        return false;
    }
    fPage->GoForward();
    return true;
}

void LinuxWebViewObject::Reload()
{
    if (fPage)
    {
        fPage->Reload();
    }
}

void LinuxWebViewObject::DeleteCookies()
{
    if (fPage)
    {
        fPage->DeleteCookies();
    }
}

bool LinuxWebViewObject::WebNavigation(const std::string& url, int type)
{
    // For a load started by Request or LoadHtml, type "other", fLoading was already decided there;
    // setting it here as well would give a move within the page a "loaded" event.
    if (type == UrlRequestEvent::kLink || type == UrlRequestEvent::kHistory ||
        type == UrlRequestEvent::kReload)
    {
        fLoading = true;
    }
    DispatchEvent(UrlRequestEvent(url.c_str(), type));
    // The event only informs: a listener cannot cancel through the return value, though it may
    // stop the view.
    return true;
}

void LinuxWebViewObject::WebLoaded(const std::string&)
{
    if (!fLoading)
    {
        return;
    }
    // Cleared before the event, so that a listener which requests another page does not have its
    // new fLoading wiped.
    fLoading = false;
    const std::string current = fPage ? fPage->CurrentUrl() : std::string();
    DispatchEvent(UrlRequestEvent(current.c_str(), UrlRequestEvent::kLoaded));
}

void LinuxWebViewObject::WebFailed(const std::string& url, const std::string& message, int code)
{
    // As in WebLoaded, the flag is cleared before the event, but a failure is reported even when
    // fLoading was not set.
    fLoading = false;
    DispatchEvent(UrlRequestEvent(url.c_str(), message.c_str(), code));
}

void LinuxWebViewObject::WebChanged()
{
    InvalidateView();
}

} // namespace Qel
