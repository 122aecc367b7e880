#pragma once

#include <string>

struct lua_State;

namespace Korvel
{

// The "activity" popup: a share sheet for strings, URLs and images.
class LinuxActivityNativePopupProvider
{
public:
    static int Open(lua_State* L);
    static int canShowPopup(lua_State* L);
    static int showPopup(lua_State* L);
};

// The "social" popup: the compose sheet of a social service.
class LinuxSocialNativePopupProvider
{
public:
    static int Open(lua_State* L);
    static int canShowPopup(lua_State* L);
    static int showPopup(lua_State* L);
};

class LinuxActivityPluginUtils
{
public:
    // The Lua name of an activity type, or empty when it is not one of the
    // fourteen known.
    static std::string ToLuaActivityType(const std::string& type);
    // Popover arrow directions (up 1, down 2, left 4, right 8, any 15) from a
    // number, a name or an array of names; 0 and anything else mean any.
    static int ArrowDirections(lua_State* L, int index);
};

} // namespace Korvel
