#pragma once

#include <lua.hpp>

namespace Qel
{

class Display;
class LuaResource;
class MPlatform;
class PlatformFont;

// The `native` Lua library: alerts, fonts, keyboard focus, properties,
// popups and the request to exit, carried out by the platform.
class LuaLibNative
{
public:
    static int Open(lua_State* L);

    // The font for the value at index (a font object, a font name or a
    // system font token); size below 1 takes the standard size.
    static PlatformFont* CreateFont(lua_State* L, MPlatform& platform, int index, float size);
    // The font of a "native.Font" userdata (checked).
    static PlatformFont* ToFont(lua_State* L, int index);
    // Pushes the font as a new "native.Font" userdata that owns it; nothing
    // for null.
    static void PushFont(lua_State* L, PlatformFont* font);
    // Reports a closed alert to its listener with a "completion" event.
    static void AlertComplete(const LuaResource& listener, int buttonIndex, bool cancelled);
};

} // namespace Qel
