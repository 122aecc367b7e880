#pragma once

#include "Qel_Rect.hpp"

struct lua_State;

namespace Qel
{

class Display;
class LuaResource;
class MPlatform;

// The full-window web page of native.showWebPopup, one for the process. It
// holds the script's "urlRequest" listener, which decides whether a page
// other than the one opened may load and whether a failed load keeps the
// popup open.
class PlatformWebPopup
{
public:
    PlatformWebPopup();
    virtual ~PlatformWebPopup();
    PlatformWebPopup(const PlatformWebPopup&) = delete;
    PlatformWebPopup& operator=(const PlatformWebPopup&) = delete;

    // The options of native.showWebPopup: values pushed / handled or not.
    virtual int GetProperty(lua_State* L, const char* key) const = 0;
    virtual bool SetProperty(lua_State* L, const char* key, int valueIndex) = 0;

    virtual void SetStageBounds(const Rect& bounds) { fStageBounds = bounds; }
    virtual const Rect& GetStageBounds() const { return fStageBounds; }

    // Opens the page (or loads it in the open popup).
    virtual void Show(const MPlatform& platform, const char* url) = 0;
    // Closes the popup; true when it was open.
    virtual bool Close() = 0;
    virtual bool IsOpen() const = 0;

    // Stores the reciprocals of the display's content-to-screen scale.
    virtual void InitializeContentScale(const Display& display);

    // Takes ownership; the previous listener goes unless it is the same.
    void SetCallback(LuaResource* callback);
    bool HasCallback() const { return fCallback != nullptr; }
    // The stage bounds in screen pixels.
    void GetScreenBounds(const Display& display, Rect& out) const;

    // Asks the listener whether `url` may load: true without a listener;
    // false when it answers a false value, nothing, or fails to run.
    bool ShouldLoadUrl(const char* url);
    // Tells the listener a load failed: true when it answers true (keep the
    // popup open), false without a listener or when it fails to run.
    bool DidFailLoadUrl(const char* url, const char* message, int code);
    // True while the listener runs.
    bool IsInCallback() const { return fInCallback; }

private:
    bool Ask(const class MEvent& event);

    LuaResource* fCallback;
    bool fInCallback;
    float fInverseScaleX;
    float fInverseScaleY;
    Rect fStageBounds;
};

} // namespace Qel
