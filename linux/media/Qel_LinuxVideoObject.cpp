/*
 * Connects a Lua video object to the playback it owns. Scripts reach it through ValueForKey, which
 * answers either a property value or a C function; that function finds its object again from its
 * first argument and forwards to Load, Play, Pause or Seek. In the other direction, Advance polls
 * the playback and turns its state changes into events for listeners. The end-of-clip flag ties
 * the two paths together, since Advance raises it around the "ended" event and Play, Load and Seek
 * act on it.
 */
#include "media/Qel_LinuxVideoObject.hpp"

#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_LuaLibMedia.hpp"
#include "Qel_NativeObjectProxyVTable.hpp"
#include "Qel_ServiceEvents.hpp"
#include "Qel_String.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{
namespace LinuxVideoObjectLocal
{

// Comparing the proxy table's address is what makes the downcast valid: another kind of display
// object gives null, as does a first argument that is not a table. The methods below then do
// nothing and return no values.
LinuxVideoObject* Self(lua_State* L)
{
    if (!lua_istable(L, 1))
    {
        return nullptr;
    }
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    if (!object || &object->ProxyVTable() != &NativeVideoProxyVTable::Constant())
    {
        return nullptr;
    }
    return static_cast<LinuxVideoObject*>(object);
}

int LoadMethod(lua_State* L)
{
    if (LinuxVideoObject* video = Self(L))
    {
        String path;
        bool remote = false;
        // When the argument yields neither a path nor a URL, Load is not called and the present
        // clip stays.
        if (LuaLibMedia::ToPathOrURL(L, 2, path, remote))
        {
            video->Load(path.GetString(), remote);
        }
    }
    return 0;
}

int PlayMethod(lua_State* L)
{
    if (LinuxVideoObject* video = Self(L))
    {
        video->Play();
    }
    return 0;
}

int PauseMethod(lua_State* L)
{
    if (LinuxVideoObject* video = Self(L))
    {
        video->Pause();
    }
    return 0;
}

int SeekMethod(lua_State* L)
{
    if (LinuxVideoObject* video = Self(L))
    {
        // The type is tested strictly, so a numeric string does not count: seek("5") goes to 0.0,
        // while seek(5) goes to 5 seconds.
        video->Seek(lua_type(L, 2) == LUA_TNUMBER ? lua_tonumber(L, 2) : 0.0);
    }
    return 0;
}

// Serves reads and writes alike: ValueForKey pushes the function found, and SetValueForKey uses a
// match to keep scripts from replacing a method.
lua_CFunction MethodFor(const char* key)
{
    if (!std::strcmp(key, "load"))
    {
        return &LoadMethod;
    }
    if (!std::strcmp(key, "play"))
    {
        return &PlayMethod;
    }
    if (!std::strcmp(key, "pause"))
    {
        return &PauseMethod;
    }
    if (!std::strcmp(key, "seek"))
    {
        return &SeekMethod;
    }
    return nullptr;
}

} // namespace LinuxVideoObjectLocal
} // namespace

LinuxVideoObject::LinuxVideoObject(const Rect& bounds, const LinuxPlatform& platform)
    : LinuxDisplayObject(bounds, platform.GetOverlay()), fPlayback(platform.GetOverlay())
{
    // The view is clear where the picture does not cover it.
    SetBackground(false);
}

LinuxVideoObject::~LinuxVideoObject() = default;

const LuaProxyVTable& LinuxVideoObject::ProxyVTable() const
{
    return NativeVideoProxyVTable::Constant();
}

int LinuxVideoObject::ValueForKey(lua_State* L, const char* key) const
{
    using namespace LinuxVideoObjectLocal;
    if (!std::strcmp(key, "currentTime"))
    {
        lua_pushnumber(L, fPlayback.CurrentTime());
        return 1;
    }
    if (!std::strcmp(key, "totalTime"))
    {
        lua_pushnumber(L, fPlayback.TotalTime());
        return 1;
    }
    if (!std::strcmp(key, "isMuted"))
    {
        lua_pushboolean(L, fMuted);
        return 1;
    }
    if (!std::strcmp(key, "isPaused"))
    {
        lua_pushboolean(L, IsPaused());
        return 1;
    }
    if (!std::strcmp(key, "fillMode"))
    {
        lua_pushstring(L, VideoPlayback::FillModeName(fFillMode));
        return 1;
    }
    if (!std::strcmp(key, "isToggleEnabled"))
    {
        lua_pushboolean(L, fTouchTogglesPlay);
        return 1;
    }
    if (lua_CFunction method = MethodFor(key))
    {
        // The function carries no upvalue, so the script must pass the object itself, as
        // video:play() does.
        lua_pushcfunction(L, method);
        return 1;
    }
    return LinuxDisplayObject::ValueForKey(L, key);
}

bool LinuxVideoObject::SetValueForKey(lua_State* L, const char* key, int valueIndex)
{
    using namespace LinuxVideoObjectLocal;
    if (!std::strcmp(key, "isMuted"))
    {
        SetMuted(lua_toboolean(L, valueIndex) != 0);
        return true;
    }
    if (!std::strcmp(key, "fillMode"))
    {
        // Anything but a string becomes null here; the type test also keeps lua_tostring from
        // converting a number in place on the stack.
        const char* mode =
            lua_type(L, valueIndex) == LUA_TSTRING ? lua_tostring(L, valueIndex) : nullptr;
        fFillMode = VideoPlayback::ToFillMode(mode);
        // The mode is only read while drawing, so a new one needs a repaint to show.
        Overlay().Invalidate();
        return true;
    }
    if (!std::strcmp(key, "isToggleEnabled"))
    {
        fTouchTogglesPlay = lua_toboolean(L, valueIndex) != 0;
        return true;
    }
    if (!std::strcmp(key, "isPaused") || MethodFor(key))
    {
        // Returning true ends the assignment here, before the base class sees the key.
        return true; // read only
    }
    if (!std::strcmp(key, "currentTime") || !std::strcmp(key, "totalTime"))
    {
        return false;
    }
    return LinuxDisplayObject::SetValueForKey(L, key, valueIndex);
}

void LinuxVideoObject::Paint(OverlayImage& image)
{
    LinuxDisplayObject::Paint(image);
}

void LinuxVideoObject::DrawOver(OverlayCanvas& canvas, const Placement& placement)
{
    fPlayback.Draw(canvas, placement, fFillMode, 0.f, 0.f, placement.width, placement.height);
}

void LinuxVideoObject::Advance()
{
    switch (fPlayback.Advance())
    {
    case VideoPlayback::kReady:
        // Passes the stored choice on again, so a mute set before the clip was ready applies to
        // it.
        SetMuted(fMuted);
        Dispatch(VideoEvent::kReady);
        break;
    case VideoPlayback::kFailed:
        Dispatch(VideoEvent::kFailed);
        break;
    case VideoPlayback::kEnded:
        // Raised only for the length of the dispatch, so a later Play from outside the listener
        // does not rewind.
        fDidEnd = true;
        Dispatch(VideoEvent::kEnded);
        fDidEnd = false;
        break;
    default:
        break;
    }
}

void LinuxVideoObject::Dispatch(int phase)
{
    DispatchEvent(VideoEvent(phase));
}

void LinuxVideoObject::Load(const char* pathOrUrl, bool remote)
{
    fDidEnd = false;
    fPlayback.Load(pathOrUrl, remote);
}

void LinuxVideoObject::Play()
{
    // From inside the "ended" listener the clip starts again.
    if (fDidEnd)
    {
        fPlayback.Seek(0.0);
    }
    fPlayback.Play();
}

void LinuxVideoObject::Seek(double seconds)
{
    // Clearing the flag lets a listener pick its own restart point: Seek(5) and then Play within
    // "ended" continues from 5, not from 0.
    fDidEnd = false;
    fPlayback.Seek(seconds);
}

void LinuxVideoObject::SetMuted(bool muted)
{
    fMuted = muted;
    fPlayback.SetMuted(muted);
}

} // namespace Qel
