#include "Qel_PlatformWebPopup.hpp"

#include "Qel_Display.hpp"
#include "Qel_LuaResource.hpp"
#include "Qel_PlatformDisplayObject.hpp"
#include "Qel_ServiceEvents.hpp"

#include <lua.hpp>

namespace Qel
{

PlatformWebPopup::PlatformWebPopup()
    : fCallback(nullptr), fInCallback(false), fInverseScaleX(1.f), fInverseScaleY(1.f),
      fStageBounds()
{
}

PlatformWebPopup::~PlatformWebPopup()
{
    delete fCallback;
}

void PlatformWebPopup::InitializeContentScale(const Display& display)
{
    const float sx = display.GetSx();
    const float sy = display.GetSy();
    fInverseScaleX = sx != 0.f ? 1.f / sx : 1.f;
    fInverseScaleY = sy != 0.f ? 1.f / sy : 1.f;
}

void PlatformWebPopup::SetCallback(LuaResource* callback)
{
    if (callback != fCallback)
    {
        delete fCallback;
        fCallback = callback;
    }
}

void PlatformWebPopup::GetScreenBounds(const Display& display, Rect& out) const
{
    out = GetStageBounds();
    PlatformDisplayObject::ContentToScreen(display, out, fInverseScaleX, fInverseScaleY);
}

// Calls the listener for one answer. A listener that raises an error, or
// cannot be called at all, answers no: its error is reported as any
// listener's is, and the page it was asked about does not load.
bool PlatformWebPopup::Ask(const MEvent& event)
{
    lua_State* L = fCallback->GetL();
    if (!L)
    {
        return false;
    }
    const int top = lua_gettop(L);
    fInCallback = true;
    const int status = fCallback->DispatchEvent(event, 1);
    fInCallback = false;
    bool answer = false;
    if (status == 0 && lua_gettop(L) > top)
    {
        answer = lua_toboolean(L, -1) != 0;
    }
    lua_settop(L, top);
    return answer;
}

bool PlatformWebPopup::ShouldLoadUrl(const char* url)
{
    if (!fCallback)
    {
        return true;
    }
    return Ask(UrlRequestEvent(url, -1));
}

bool PlatformWebPopup::DidFailLoadUrl(const char* url, const char* message, int code)
{
    if (!fCallback)
    {
        return false;
    }
    return Ask(UrlRequestEvent(url, message, code));
}

} // namespace Qel
