/*
 * Carries the script-facing calls for alerts, native display objects, web popups, fonts,
 * properties and syncing to the platform object found through the Lua context. A call checks its
 * Lua arguments, reports unsuitable ones, and then lets the platform do the work. Two userdata
 * types carry results back to scripts: a font box that owns its font, and an alert box that only
 * remembers a handle. Open must run before either is made, because it creates the metatables they
 * are given. The end of an alert comes back through AlertComplete, which turns it into an event
 * for the listener.
 */
#include "Qel_LuaLibNative.hpp"
#include "Qel_Lua.hpp"

#include "KorvelLua.h"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_Event.hpp"
#include "Qel_Log.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_LuaResource.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_PlatformDisplayObject.hpp"
#include "Qel_PlatformFont.hpp"
#include "Qel_PlatformWebPopup.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Scheduler.hpp"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

namespace Qel
{

namespace
{

// Registry names of the metatables. Open creates them under these names, and the code that makes
// or checks the userdata must use the same ones, or luaL_checkudata would refuse the value.
const char kFontMetatable[] = "native.Font";
const char kAlertMetatable[] = "native.Alert";
// Bounds both the label array in ShowAlert and the loop that fills it. Entries from the sixth on
// are never read.
const int kMaxAlertButtons = 5;

// Their addresses are the system font tokens: 0 normal, 1 bold.
const unsigned char kFontTokens[2] = {0, 0};

// A number as "%g" writes it, with values that are not finite spelt "nan",
// "inf" and "-inf" whatever the C library (and the NaN's sign bit) would say.
std::string NumberText(double v)
{
    if (std::isnan(v))
    {
        return "nan";
    }
    if (std::isinf(v))
    {
        return v > 0.0 ? "inf" : "-inf";
    }
    // "%g" keeps six significant digits, so 1234567 becomes 1.23457e+06. Such text is far shorter
    // than the buffer, and snprintf would cut it rather than overrun.
    char text[32];
    std::snprintf(text, sizeof(text), "%g", v);
    return text;
}

// Turns a system font token into its kind by taking its offset from the start of kFontTokens, so
// the address of the second byte gives 1. The bytes are never read. Any other value gives -1.
int FontTokenKind(lua_State* L, int index)
{
    const void* p = lua_touserdata(L, index);
    if (lua_islightuserdata(L, index) && p >= &kFontTokens[0] && p <= &kFontTokens[1])
    {
        return int(static_cast<const unsigned char*>(p) - kFontTokens);
    }
    return -1;
}

// Requires a Lua state whose context has a platform, since the result is a reference.
MPlatform& PlatformOf(lua_State* L)
{
    return *LuaContext::GetPlatform(L);
}

// ------------------------------------------------------------ alerts

class AlertCompletionEvent : public CompletionEvent
{
public:
    AlertCompletionEvent(int index, bool cancelled) : fIndex(index), fCancelled(cancelled) {}

    // Adds two fields to the table the base class leaves on top of the stack, which is why
    // setfield works at -2 and one value is returned. The stored index counts from zero and Lua
    // counts from one, so a stored 2 reaches the script as 3.
    int Push(lua_State* L) const override
    {
        CompletionEvent::Push(L);
        lua_pushinteger(L, fIndex + 1);
        lua_setfield(L, -2, "index");
        lua_pushstring(L, fCancelled ? "cancelled" : "clicked");
        lua_setfield(L, -2, "action");
        return 1;
    }

private:
    int fIndex;
    bool fCancelled;
};

// The "native.Alert" userdata: the platform's handle, null once the alert
// was cancelled or when the platform refused it.
struct AlertBox
{
    void* fHandle = nullptr;
};

// Ends the box only and makes no call to the platform. A script that drops its last reference to
// an alert therefore does not close it.
int AlertGC(lua_State* L)
{
    auto* box = static_cast<AlertBox*>(luaL_checkudata(L, 1, kAlertMetatable));
    box->~AlertBox();
    return 0;
}

// Deletes the font that the userdata owns. The pointer is cleared afterwards so that ToFont can
// report a released font, and so that a second run would delete null, which does nothing.
int FontGC(lua_State* L)
{
    auto* holder = static_cast<PlatformFont**>(luaL_checkudata(L, 1, kFontMetatable));
    delete *holder;
    *holder = nullptr;
    return 0;
}

// Accepts a table as well as a function. Whether the table has a method for the event is not
// checked here.
bool IsListener(lua_State* L, int index)
{
    return lua_isfunction(L, index) || lua_istable(L, index);
}

// Checks the two texts, gathers the button labels, takes the listener and then asks the platform
// to show the alert. The script gets an alert userdata even when the platform refuses. Its handle
// is then null, so cancelAlert does nothing with it. Wrong texts give nil instead.
int ShowAlert(lua_State* L)
{
    // lua_isstring also accepts numbers. A title of 5 is turned into "5" in its stack slot by
    // lua_tostring, and the slot keeps that text alive until the function returns.
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2))
    {
        KorvelLuaError(L, "native.showAlert() called with unexpected parameters");
        lua_pushnil(L);
        return 1;
    }
    const char* title = lua_tostring(L, 1);
    const char* message = lua_tostring(L, 2);

    const char* labels[kMaxAlertButtons] = {};
    unsigned int count = 0;
    std::unique_ptr<LuaResource> listener;
    // Labels and listener are read only when argument 3 is a table. Without that table the
    // platform gets no labels and a null listener.
    if (lua_istable(L, 3))
    {
        for (int i = 1; i <= kMaxAlertButtons; ++i)
        {
            lua_rawgeti(L, 3, i);
            // The exact type test matters. For a number, lua_tostring would make a new string in
            // the stack copy only, and after the pop nothing would keep it alive for the platform
            // call.
            const bool isString = lua_type(L, -1) == LUA_TSTRING;
            if (isString)
            {
                // The table keeps the string alive for the call.
                labels[count++] = lua_tostring(L, -1);
            }
            lua_pop(L, 1);
            if (!isString)
            {
                // The first entry that is not a string ends the list, so {"OK", 7, "Cancel"} gives
                // one button.
                break;
            }
        }
        if (IsListener(L, 4))
        {
            listener.reset(new LuaResource(LuaContext::GetContext(L)->GetWeakRef(), 4));
        }
        else if (!lua_isnoneornil(L, 4))
        {
            KorvelLuaError(L, "native.showAlert() expects a listener as argument #4 (got %s)",
                           luaL_typename(L, 4));
        }
    }

    // Placement new is needed because lua_newuserdata returns raw memory, and the constructor sets
    // the handle to null. Making the box before the alert also means that a Lua memory error here
    // happens while no alert is shown yet.
    auto* box = new (lua_newuserdata(L, sizeof(AlertBox))) AlertBox();
    luaL_getmetatable(L, kAlertMetatable);
    lua_setmetatable(L, -2);

    void* handle = PlatformOf(L).ShowNativeAlert(title, message, labels, count, listener.get());
    if (handle)
    {
        listener.release(); // the platform's now
        box->fHandle = handle;
    }
    else
    {
        // One alert at a time: this one is never shown, so its listener
        // will never be called and goes now.
        Qel_LogPrintf("WARNING: native.showAlert() ignored: another alert is already shown");
    }
    return 1;
}

int CancelAlert(lua_State* L)
{
    auto* box = static_cast<AlertBox*>(luaL_checkudata(L, 1, kAlertMetatable));
    if (!box->fHandle)
    {
        return 0;
    }
    // The handle is cleared before the platform is called, so a second cancel of the same
    // userdata, even one made during that call, finds null and returns.
    void* handle = box->fHandle;
    box->fHandle = nullptr;
    // A second argument that is missing or not a number counts as 0.
    const int index = lua_type(L, 2) == LUA_TNUMBER ? LuaNumber::ToInt(L, 2) : 0;
    PlatformOf(L).CancelNativeAlert(handle, index);
    return 0;
}

// ------------------------------------------------------------ the rest

int SetActivityIndicator(lua_State* L)
{
    // Follows Lua's idea of truth: nil, false and a missing argument turn the indicator off, while
    // the number 0 turns it on.
    PlatformOf(L).SetActivityIndicator(lua_toboolean(L, 1) != 0);
    return 0;
}

// [x, y, width, height,] url [, options]
int ShowWebPopup(lua_State* L)
{
    // The steps run from checks to changes: first the bounds and the place of the url, then the
    // popup itself, then its options, and Show last. A wrong argument thus returns before any
    // setting of the popup has been touched.
    Runtime* runtime = LuaContext::GetRuntime(L);
    if (!runtime)
    {
        return 0;
    }
    Display& display = runtime->GetDisplay();
    // The url's position depends on the form of the call. It is 1 when the url comes first and 5
    // after four numbers, and the options table is looked for right behind it, at 2 or 6. Without
    // numbers the popup covers the whole content area.
    int url = 1;
    Rect bounds(0.f, 0.f, float(display.ContentWidth()), float(display.ContentHeight()));
    // All four must be real numbers for this form to apply. With only three, the url index stays
    // 1, finds a number there and ends in the error about the url.
    if (lua_type(L, 1) == LUA_TNUMBER && lua_type(L, 2) == LUA_TNUMBER &&
        lua_type(L, 3) == LUA_TNUMBER && lua_type(L, 4) == LUA_TNUMBER)
    {
        const double width = lua_tonumber(L, 3);
        const double height = lua_tonumber(L, 4);
        const double x = lua_tonumber(L, 1);
        const double y = lua_tonumber(L, 2);
        float fx = 0.f, fy = 0.f, fw = 0.f, fh = 0.f;
        if (!LuaNumber::ToFiniteFloat(x, fx) || !LuaNumber::ToFiniteFloat(y, fy) ||
            !LuaNumber::ToFiniteFloat(width, fw) || !LuaNumber::ToFiniteFloat(height, fh))
        {
            // The NumberText results are temporaries that live until the whole call ends, so their
            // c_str pointers stay valid while the message is built.
            KorvelLuaError(L,
                           "Bad parameters to native.showWebPopup() x (%s), y (%s), width (%s) "
                           "and height (%s) must be finite numbers",
                           NumberText(x).c_str(), NumberText(y).c_str(), NumberText(width).c_str(),
                           NumberText(height).c_str());
            return 0;
        }
        if (!(width > 0.0) || !(height > 0.0))
        {
            // A popup of no size is not shown at all.
            KorvelLuaError(L,
                           "Bad parameters to native.showWebPopup() width (%g) and height (%g) "
                           "must be positive",
                           width, height);
            return 0;
        }
        // Rect takes edges and not a size: x 10 with width 100 gives a right edge of 110.
        bounds = Rect(fx, fy, fx + fw, fy + fh);
        url = 5;
    }
    if (lua_type(L, url) != LUA_TSTRING)
    {
        KorvelLuaError(L,
                       "Bad parameter to native.showWebPopup() string expected for url parameter");
        return 0;
    }
    MPlatform& platform = PlatformOf(L);
    PlatformWebPopup* popup = platform.GetWebPopup();
    if (!popup)
    {
        KorvelLuaWarning(L, "native.showWebPopup() is not available on this device");
        return 0;
    }
    // This test must come before SetCallback below. A listener that called in again would
    // otherwise have its own callback replaced while it was running.
    if (popup->IsInCallback())
    {
        KorvelLuaError(L, "Cannot call native.showWebPopup() from another native.showWebPopup()");
        return 0;
    }
    const int options = url + 1;
    if (lua_istable(L, options))
    {
        lua_getfield(L, options, "urlRequest");
        const int listener = lua_gettop(L);
        // An options table without a usable urlRequest clears the callback by passing null. When
        // there is no options table, the callback is not changed here.
        popup->SetCallback(IsListener(L, listener)
                               ? new LuaResource(LuaContext::GetContext(L)->GetWeakRef(), listener)
                               : nullptr);
        lua_settop(L, options);
        static const char* const kFlags[] = {"hasBackground", "autoCancel"};
        for (const char* key : kFlags)
        {
            lua_getfield(L, options, key);
            // Only real booleans are handed on. A missing flag, or one of another type, leaves the
            // popup's setting as it was.
            if (lua_isboolean(L, -1))
            {
                popup->SetProperty(L, key, lua_gettop(L));
            }
            lua_settop(L, options);
        }
        // Unlike the flags, this value is passed on whatever its type, so the popup is also told
        // when it is nil.
        lua_getfield(L, options, "baseUrl");
        popup->SetProperty(L, "baseUrl", lua_gettop(L));
        lua_settop(L, options);
    }
    popup->InitializeContentScale(display);
    popup->SetStageBounds(bounds);
    // The lua_settop calls above cut the stack back no further than the options, so the url is
    // still in its slot and its text stays valid for this call.
    popup->Show(platform, lua_tostring(L, url));
    return 0;
}

int CancelWebPopup(lua_State* L)
{
    PlatformWebPopup* popup = PlatformOf(L).GetWebPopup();
    // A call from the popup's own listener returns no value at all. Otherwise the script gets a
    // boolean, which is true only when there was a popup and Close reported success.
    if (popup && popup->IsInCallback())
    {
        KorvelLuaError(L,
                       "Cannot call native.cancelWebPopup() from native.showWebPopup() listener");
        return 0;
    }
    lua_pushboolean(L, popup && popup->Close() ? 1 : 0);
    return 1;
}

// The values index kCreatorNames, so both lists must keep the same order. A kind added here also
// needs a case in NewNativeObject and an entry in Open.
enum NativeKind
{
    kTextBox = 0,
    kTextField,
    kMapView,
    kWebView,
    kVideo
};

const char* const kCreatorNames[] = {"newTextBox", "newTextField", "newMapView", "newWebView",
                                     "newVideo"};

// The creators' shared steps: bounds, the platform object, its scale and
// handle, its place on the stage and its proxy, the deprecated listener,
// then its view.
int NewNativeObject(lua_State* L, NativeKind kind)
{
    // Counted before anything is pushed. Further down the stack also holds the proxy, and
    // lua_gettop would no longer tell how many arguments the script gave.
    const int arguments = lua_gettop(L);
    // NaN and the infinities place nothing anywhere: refused.
    const double left = LuaNumber::CheckFinite(L, 1);
    const double top = LuaNumber::CheckFinite(L, 2);
    const double width = LuaNumber::CheckFinite(L, 3);
    const double height = LuaNumber::CheckFinite(L, 4);
    const bool badWidth = !(width > 0.0);
    const bool badHeight = !(height > 0.0);
    if (badWidth || badHeight)
    {
        // Only the text box raises a Lua error for an empty size. The other kinds return no value,
        // which a script reads as nil.
        if (kind == kTextBox)
        {
            return luaL_error(L, "native.newTextBox() requires %s greater than zero",
                              badWidth && badHeight ? "width and height"
                                                    : (badWidth ? "width" : "height"));
        }
        return 0;
    }
    Runtime* runtime = LuaContext::GetRuntime(L);
    if (!runtime)
    {
        return 0;
    }
    Display& display = runtime->GetDisplay();
    float w = 0.f, h = 0.f, x = 0.f, y = 0.f;
    if (!LuaNumber::ToFiniteFloat(width, w) || !LuaNumber::ToFiniteFloat(height, h) ||
        !LuaNumber::ToFiniteFloat(left, x) || !LuaNumber::ToFiniteFloat(top, y))
    {
        return 0; // beyond a float's range makes nothing, as an empty size does
    }
    // Outside version 1 compatibility the given position is the centre. A position of 100 with a
    // width of 40 becomes a left edge of 80, and the bounds run from 80 to 120.
    if (!display.GetDefaults().IsV1Compatibility())
    {
        x -= w / 2.f;
        y -= h / 2.f;
    }
    const Rect bounds(x, y, x + w, y + h);
    MPlatform& platform = PlatformOf(L);
    PlatformDisplayObject* object = nullptr;
    switch (kind)
    {
    case kTextBox:
        object = platform.CreateNativeTextBox(bounds);
        break;
    case kTextField:
        object = platform.CreateNativeTextField(bounds);
        break;
    case kMapView:
        object = platform.CreateNativeMapView(bounds);
        break;
    case kWebView:
        object = platform.CreateNativeWebView(bounds);
        break;
    case kVideo:
        object = platform.CreateNativeVideo(bounds);
        break;
    }
    if (!object)
    {
        KorvelLuaWarning(L, "native.%s() is not available on this device", kCreatorNames[kind]);
        return 0;
    }
    object->InitializeContentScale(display);
    object->SetHandle(LuaContext::GetContext(L)->GetWeakRef());
    LuaLibDisplay::AssignParentAndPush(L, display, object, nullptr);
    // The proxy's index is remembered so that the lua_settop at the end can drop whatever later
    // steps leave above it, making the proxy the one returned value.
    const int proxy = lua_gettop(L);
    const char* event = kind == kWebView ? "urlRequest" : "userInput";
    // A video never takes the old listener argument, so a fifth argument to newVideo is ignored.
    // For the other kinds a fifth argument that is neither a function nor a table is ignored too.
    const bool takesListener = kind == kTextBox || kind == kTextField || kind == kMapView ||
                               (kind == kWebView && arguments > 4);
    if (takesListener && arguments >= 5 && IsListener(L, 5))
    {
        KorvelLuaWarning(L,
                         "The 'listener' argument to native.%s( left, top, width, height [, "
                         "listener] ) is deprecated. Call the object method o:addEventListener( "
                         "'%s', listener ) instead",
                         kCreatorNames[kind], event);
        object->AddEventListener(L, 5, event);
    }
    object->Initialize();
    lua_settop(L, proxy);
    return 1;
}

// Gives each kind a plain function of the type Lua needs, with the kind fixed at compile time, so
// no upvalue has to carry it.
template <NativeKind Kind> int NativeObject(lua_State* L)
{
    return NewNativeObject(L, Kind);
}

int RequestExit(lua_State* L)
{
    PlatformOf(L).RequestSystem(L, "exitApplication", 0);
    return 0;
}

int NewFont(lua_State* L)
{
    // A missing or unsuitable size becomes 0. CreateFont then uses the standard size, or, when
    // argument 1 is a font object, leaves the copy's size alone.
    const float size = lua_type(L, 2) == LUA_TNUMBER ? float(lua_tonumber(L, 2)) : 0.0f;
    PlatformFont* font = LuaLibNative::CreateFont(L, PlatformOf(L), 1, size);
    if (!font)
    {
        return 0;
    }
    LuaLibNative::PushFont(L, font);
    return 1;
}

int GetFontNames(lua_State* L)
{
    lua_newtable(L);
    const int table = lua_gettop(L);
    // The platform fills the table at the given index. The table is returned even when it stays
    // empty, so a script can loop over the result without testing for nil.
    if (PlatformOf(L).GetFontNames(L, table) < 1)
    {
        KorvelLuaWarning(L, "No system fonts found");
    }
    lua_settop(L, table);
    return 1;
}

int SetKeyboardFocus(lua_State* L)
{
    // nil dismisses the keyboard; a native object is offered to the
    // platform, which takes text fields and text boxes and ignores the rest.
    if (lua_isnoneornil(L, 1))
    {
        PlatformOf(L).SetKeyboardFocus(nullptr);
    }
    else if (lua_istable(L, 1))
    {
        // The cast lets through only objects backed by the platform. Both a null object and an
        // ordinary display object end up as null here, and the focus then stays where it was.
        auto* object =
            dynamic_cast<PlatformDisplayObject*>(DisplayObjectProxyVTable::GetObject(L, 1));
        if (object)
        {
            PlatformOf(L).SetKeyboardFocus(object);
        }
    }
    return 0;
}

int SetProperty(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        return luaL_argerror(L, 1, "no string key provided");
    }
    // Only a missing argument is refused. An explicit nil is a value and goes on to the platform.
    if (lua_isnone(L, 2))
    {
        return luaL_argerror(L, 2, "no value provided");
    }
    PlatformOf(L).SetNativeProperty(L, lua_tostring(L, 1), 2);
    return 0;
}

int GetProperty(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        return luaL_argerror(L, 1, "no string key provided");
    }
    // The platform pushes the result itself, and the count it returns becomes the number of values
    // the script receives.
    return PlatformOf(L).PushNativeProperty(L, lua_tostring(L, 1));
}

int CanShowPopup(lua_State* L)
{
    // A name that is not a string gives false without an error, unlike in showPopup.
    const bool can =
        lua_type(L, 1) == LUA_TSTRING && PlatformOf(L).CanShowPopup(lua_tostring(L, 1));
    lua_pushboolean(L, can ? 1 : 0);
    return 1;
}

int ShowPopup(lua_State* L)
{
    bool shown = false;
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        KorvelLuaError(
            L, "native.showPopup() bad argument #1 (expected string name of the popup but got %s)",
            luaL_typename(L, 1));
    }
    else if (!lua_isnoneornil(L, 2) && !lua_istable(L, 2))
    {
        KorvelLuaError(L, "native.showPopup() bad argument #2 (expected table but got %s)",
                       luaL_typename(L, 2));
    }
    else
    {
        const char* name = lua_tostring(L, 1);
        MPlatform& platform = PlatformOf(L);
        // ShowPopup is tried only after CanShowPopup has agreed, and a refusal by either gives the
        // same error and false. Index 0 means that there is no options table.
        shown =
            platform.CanShowPopup(name) && platform.ShowPopup(L, name, lua_istable(L, 2) ? 2 : 0);
        if (!shown)
        {
            KorvelLuaError(L, "native.showPopup() does not support %s popups on this device", name);
        }
    }
    lua_pushboolean(L, shown ? 1 : 0);
    return 1;
}

int HidePopup(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        KorvelLuaError(
            L, "native.hidePopup() bad argument #1 (expected string name of the popup but got %s)",
            luaL_typename(L, 1));
        return 0;
    }
    const char* name = lua_tostring(L, 1);
    if (!PlatformOf(L).HidePopup(name))
    {
        KorvelLuaError(L, "native.hidePopup() does not support %s popups on this device", name);
    }
    return 0;
}

int SetSync(lua_State* L)
{
    return PlatformOf(L).SetSync(L);
}

int GetSync(lua_State* L)
{
    return PlatformOf(L).GetSync(L);
}

} // namespace

int LuaLibNative::Open(lua_State* L)
{
    // The null pair must stay last, as it marks the end of the list for Register.
    static const luaL_Reg kFunctions[] = {
        {"showAlert", &ShowAlert},
        {"cancelAlert", &CancelAlert},
        {"setActivityIndicator", &SetActivityIndicator},
        {"showWebPopup", &ShowWebPopup},
        {"cancelWebPopup", &CancelWebPopup},
        {"newTextBox", &NativeObject<kTextBox>},
        {"newTextField", &NativeObject<kTextField>},
        {"newMapView", &NativeObject<kMapView>},
        {"newWebView", &NativeObject<kWebView>},
        {"newVideo", &NativeObject<kVideo>},
        {"requestExit", &RequestExit},
        {"newFont", &NewFont},
        {"getFontNames", &GetFontNames},
        {"setKeyboardFocus", &SetKeyboardFocus},
        {"setProperty", &SetProperty},
        {"getProperty", &GetProperty},
        {"canShowPopup", &CanShowPopup},
        {"showPopup", &ShowPopup},
        {"hidePopup", &HidePopup},
        {"setSync", &SetSync},
        {"getSync", &GetSync},
        {nullptr, nullptr},
    };
    // Leaves the library table on top of the stack. The setfield calls at -2 depend on that, and
    // the last pop removes it.
    Qel::Lua::Register(L, "native", kFunctions);
    lua_pushlightuserdata(L, const_cast<unsigned char*>(&kFontTokens[0]));
    lua_setfield(L, -2, "systemFont");
    lua_pushlightuserdata(L, const_cast<unsigned char*>(&kFontTokens[1]));
    lua_setfield(L, -2, "systemFontBold");

    // Fonts and alerts have separate metatables, so luaL_checkudata can tell them apart. An alert
    // passed as a font raises an error instead of having its handle read as a font pointer.
    luaL_newmetatable(L, kFontMetatable);
    lua_pushcfunction(L, &FontGC);
    lua_setfield(L, -2, "__gc");
    Lua::SealMetatable(L, -1);
    lua_pop(L, 1);

    luaL_newmetatable(L, kAlertMetatable);
    lua_pushcfunction(L, &AlertGC);
    lua_setfield(L, -2, "__gc");
    Lua::SealMetatable(L, -1);
    lua_pop(L, 1);

    lua_pop(L, 1);
    return 0;
}

// The result is a font of the caller's own, which PushFont can then hand to Lua. A font object is
// cloned, and a name is offered to the platform. Whatever is left over gets a system font, so a
// misspelt name still yields text that can be drawn.
PlatformFont* LuaLibNative::CreateFont(lua_State* L, MPlatform& platform, int index, float size)
{
    // True for full userdata only. The system font tokens are light userdata, a different Lua
    // type, and go on to the code below.
    if (lua_type(L, index) == LUA_TUSERDATA)
    {
        PlatformFont* copy = ToFont(L, index)->Clone(LuaContext::GetAllocator(L));
        if (copy && size >= 1.0f)
        {
            copy->SetSize(size);
        }
        return copy;
    }
    // Written as a negated comparison so that NaN also takes the standard size. That size is
    // multiplied by the display's GetSx: a standard size of 16 with a factor of 2 gives 32.
    // Without a runtime the factor is 1.
    if (!(size >= 1.0f))
    {
        Runtime* runtime = LuaContext::GetRuntime(L);
        size = platform.GetStandardFontSize() * (runtime ? runtime->GetDisplay().GetSx() : 1.0f);
    }
    if (lua_type(L, index) == LUA_TSTRING)
    {
        if (PlatformFont* font = platform.CreateFont(lua_tostring(L, index), size))
        {
            return font;
        }
    }
    // For a name the platform could not provide, as for any other value that is no token, the kind
    // is -1, and the normal font is used.
    const int kind = FontTokenKind(L, index);
    return platform.CreateFont(kind < 0 ? 0 : kind, size);
}

PlatformFont* LuaLibNative::ToFont(lua_State* L, int index)
{
    auto* holder = static_cast<PlatformFont**>(luaL_checkudata(L, index, kFontMetatable));
    // luaL_argerror does not return, so callers never receive null.
    if (!*holder)
    {
        luaL_argerror(L, index, "font has been released");
    }
    return *holder;
}

void LuaLibNative::PushFont(lua_State* L, PlatformFont* font)
{
    // With null the stack does not change, so a caller that reports one result must test the font
    // first, as NewFont does.
    if (!font)
    {
        return;
    }
    // The holder is filled before it gets its metatable. FontGC can therefore never run on a
    // holder whose pointer has not been set.
    auto** holder = static_cast<PlatformFont**>(lua_newuserdata(L, sizeof(PlatformFont*)));
    *holder = font;
    luaL_getmetatable(L, kFontMetatable);
    lua_setmetatable(L, -2);
}

void LuaLibNative::AlertComplete(const LuaResource& listener, int buttonIndex, bool cancelled)
{
    // The button index counts from zero, as the event adds one. The listener is only borrowed here
    // and must be freed by its owner.
    listener.DispatchEvent(AlertCompletionEvent(buttonIndex, cancelled));
}

} // namespace Qel
