/*
 * Answers system information queries from Lua and keeps a few native properties.
 * PushLinuxSystemInfo matches the key against OpenGL strings, then device identifiers, then a
 * chain of single names, and pushes one value, nil for an unknown key. LinuxNativeProperties
 * stores what Set is given so that Push can return it, and both find their boolean fields through
 * NativeFlag.
 */
#include "system/Qel_LinuxSystemInfo.hpp"

#include "app/Qel_LinuxPlatform.hpp"
#include "backends/gl/Qel_LinuxGLView.hpp"
#include "system/Qel_LinuxInfoPlist.hpp"
#include "system/Qel_LinuxLocale.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{

void PushStringOrNil(lua_State* L, const std::string& text)
{
    if (text.empty())
    {
        lua_pushnil(L);
    }
    else
    {
        lua_pushlstring(L, text.data(), text.size());
    }
}

// The native properties this host keeps to read back, by name.
bool* NativeFlag(const char* key, bool& prefersHome, bool& defersGestures, bool& shake,
                 bool& activity)
{
    // Returns a pointer to the matching flag among the caller's references, or null for another
    // name. Set writes through it and Push reads through it, so a flag added here works in both.
    if (!std::strcmp(key, "prefersHomeIndicatorAutoHidden"))
    {
        return &prefersHome;
    }
    if (!std::strcmp(key, "preferredScreenEdgesDeferringSystemGestures"))
    {
        return &defersGestures;
    }
    if (!std::strcmp(key, "applicationSupportsShakeToEdit"))
    {
        return &shake;
    }
    if (!std::strcmp(key, "networkActivityIndicatorVisible"))
    {
        return &activity;
    }
    return nullptr;
}

} // namespace

int PushLinuxSystemInfo(const LinuxPlatform& platform, lua_State* L, const char* key)
{
    if (!L)
    {
        return 0;
    }
    if (!key)
    {
        lua_pushnil(L);
        return 1;
    }
    // The prefix alone decides: such a key ends here with the view's string or nil, and nil too
    // while there is no view.
    if (std::strncmp(key, "GL_", 3) == 0)
    {
        const char* value = platform.GetGLView() ? platform.GetGLView()->GetGLString(key) : nullptr;
        if (value)
        {
            lua_pushstring(L, value);
        }
        else
        {
            lua_pushnil(L);
        }
        return 1;
    }
    const LinuxDevice& device = platform.GetLinuxDevice();
    // The device's answers, for a system library that forwards every key.
    static const struct
    {
        const char* key;
        int kind;
    } kIdentifiers[] = {
        {"deviceID", MPlatformDevice::kDeviceIdentifier},
        {"hardwareId", MPlatformDevice::kHardwareIdentifier},
        {"osId", MPlatformDevice::kOSIdentifier},
        {"macId", MPlatformDevice::kMacIdentifier},
        {"udid", MPlatformDevice::kUdidIdentifier},
        {"iosAdvertisingIdentifier", MPlatformDevice::kIOSAdvertisingIdentifier},
        {"iosIdentifierForVendor", MPlatformDevice::kIOSIdentifierForVendor},
    };
    for (const auto& identifier : kIdentifiers)
    {
        if (std::strcmp(key, identifier.key) == 0)
        {
            // A device without this identifier answers nil, and the search stops at the first
            // matching name.
            const char* id = device.GetUniqueIdentifier(identifier.kind);
            id ? lua_pushstring(L, id) : lua_pushnil(L);
            return 1;
        }
    }
    if (std::strcmp(key, "name") == 0)
    {
        lua_pushstring(L, device.GetName());
    }
    else if (std::strcmp(key, "manufacturer") == 0)
    {
        lua_pushstring(L, device.GetManufacturer());
    }
    else if (std::strcmp(key, "model") == 0)
    {
        lua_pushstring(L, device.GetModel());
    }
    else if (std::strcmp(key, "platform") == 0)
    {
        lua_pushstring(L, device.GetPlatform());
    }
    else if (std::strcmp(key, "platformName") == 0)
    {
        lua_pushstring(L, device.GetPlatformName());
    }
    else if (std::strcmp(key, "environment") == 0)
    {
        lua_pushstring(L, "device");
    }
    else if (std::strcmp(key, "platformVersion") == 0)
    {
        lua_pushstring(L, device.GetPlatformVersion());
    }
    else if (std::strcmp(key, "architectureInfo") == 0)
    {
        lua_pushstring(L, device.GetArchitectureInfo());
    }
    else if (std::strcmp(key, "appName") == 0)
    {
        const char* name = platform.BundleKeys().FindString("CFBundleDisplayName");
        // A missing name becomes an empty string, as does a missing version below, so scripts can
        // join them to other text; a missing bundle identifier is nil instead.
        lua_pushstring(L, name ? name : "");
    }
    else if (std::strcmp(key, "appVersionString") == 0)
    {
        const char* version = platform.BundleKeys().FindString("CFBundleVersion");
        lua_pushstring(L, version ? version : "");
    }
    else if (std::strcmp(key, "bundleID") == 0)
    {
        const char* identifier = platform.BundleKeys().FindString("CFBundleIdentifier");
        identifier ? lua_pushstring(L, identifier) : lua_pushnil(L);
    }
    else if (std::strcmp(key, "darkMode") == 0 || std::strcmp(key, "reduceMotion") == 0 ||
             std::strcmp(key, "reduceTransparency") == 0 ||
             std::strcmp(key, "differentiateWithoutColor") == 0)
    {
        lua_pushboolean(L, 0);
    }
    else if (std::strcmp(key, "isoCountryCode") == 0)
    {
        PushStringOrNil(L, CurrentLocale().country);
    }
    else if (std::strcmp(key, "isoLanguageCode") == 0)
    {
        // This is the interface language, not the bare language code: for a de_AT locale with
        // LANGUAGE unset it gives "de-AT", while isoCountryCode gives "AT".
        PushStringOrNil(L, CurrentLocale().uiLanguage);
    }
    else
    {
        lua_pushnil(L);
    }
    return 1;
}

// Stores a property for Push to return; names it does not know are ignored. The method is const
// yet changes the fields, so they have to stay mutable.
void LinuxNativeProperties::Set(lua_State* L, const char* key, int valueIndex) const
{
    if (!L || !key)
    {
        return;
    }
    if (!std::strcmp(key, "applicationIconBadgeNumber"))
    {
        // Read as an integer; NaN and far-out values land on 0 or a bound.
        const double n = lua_tonumber(L, valueIndex);
        // NaN is the one value not equal to itself, which the first test uses. The bounds come
        // before the cast because converting a double outside the range of long long is undefined.
        // So 3.7 gives 3, -2.9 gives -2 and 1e20 gives 1000000000000000. A value that is not a
        // number arrives as 0.
        fIconBadgeNumber = !(n == n)   ? 0
                           : n < -1e15 ? -1000000000000000LL
                           : n > 1e15  ? 1000000000000000LL
                                       : static_cast<long long>(n);
        return;
    }
    if (bool* flag = NativeFlag(key, fPrefersHomeIndicatorAutoHidden, fDefersSystemGestures,
                                fSupportsShakeToEdit, fNetworkActivityIndicatorVisible))
    {
        *flag = lua_toboolean(L, valueIndex) != 0;
    }
}

// Returns the count of values pushed. Here 0 means that the name is not kept and the stack is
// untouched, unlike PushLinuxSystemInfo, which pushes nil for an unknown key.
int LinuxNativeProperties::Push(lua_State* L, const char* key) const
{
    if (!L || !key)
    {
        return 0;
    }
    if (!std::strcmp(key, "applicationIconBadgeNumber"))
    {
        // The bounds applied in Set lie below 2^53, so the integer converts to a double exactly.
        lua_pushnumber(L, static_cast<lua_Number>(fIconBadgeNumber));
        return 1;
    }
    if (bool* flag = NativeFlag(key, fPrefersHomeIndicatorAutoHidden, fDefersSystemGestures,
                                fSupportsShakeToEdit, fNetworkActivityIndicatorVisible))
    {
        lua_pushboolean(L, *flag);
        return 1;
    }
    return 0;
}

} // namespace Qel
