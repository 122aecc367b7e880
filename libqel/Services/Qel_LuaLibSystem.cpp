/*
 * Gives scripts event sources, file paths, device and engine facts, URLs, notifications, input
 * devices and stored preferences. The functions reach the platform or its device through the Lua
 * context and have a fallback, such as nil, false or an empty table, for when there is none. Base
 * directories travel as light userdata whose offset from a common base is the directory code. The
 * switches for contact events live as a bit mask in the Lua registry. Open fills the library table
 * first and then adds a metatable that answers the orientation properties at the moment they are
 * read.
 */
#include "Qel_LuaLibSystem.hpp"
#include "Qel_Lua.hpp"

#include "KorvelLibrary.h"
#include "KorvelLua.h"
#include "Qel_CommandBuffer.hpp"
#include "Qel_Lua.hpp"
#include "Qel_Renderer.hpp"

#include "Qel_DeviceOrientation.hpp"
#include "Qel_Display.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaProxy.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_MPlatformDevice.hpp"
#include "Qel_PlatformInputDevice.hpp"
#include "Qel_PlatformInputDeviceManager.hpp"
#include "Qel_PlatformStore.hpp"
#include "Qel_PreferenceCollection.hpp"
#include "Qel_PreferenceLookupResult.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_String.hpp"
#include "Qel_TextureFactory.hpp"
#include "Qel_UserdataWrapper.hpp"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

namespace Qel
{

namespace
{

// Directory codes go to MPlatform::PathForFile as plain integers, so both enums must agree value
// by value. Only the counts are compared here, and a change of order with the same count would
// still compile.
static_assert(int(LuaLibSystem::kNumDirs) == int(MPlatform::kNumDirs),
              "the system library's directory codes are the platform's");

// The registry key of the contact-event mask.
char sContactEventMaskKey;

// Bit n stands for directory code n. 2182 is 2 + 4 + 128 + 2048, which sets bits 1, 2, 7 and 11.
// If the directory codes are renumbered, this value must change with them.
const unsigned int kWritableDirectoryMask = 2182; // documents, temporary, caches, app support

// Counted in bytes, as strlen does, so letters outside ASCII use up more than one in UTF-8. A name
// of exactly 127 bytes still passes.
const size_t kMaxFilenameLength = 127;

// Null when there is no platform, so callers test the result before using it.
MPlatformDevice* Device(lua_State* L)
{
    MPlatform* platform = LuaContext::GetPlatform(L);
    return platform ? &platform->GetDevice() : nullptr;
}

// ---------------------------------------------------------------- event sources

struct EventSourceName
{
    const char* name;
    int kind;
};

// The names a script may use, compared with regard to case. Adding a source takes one line here,
// but a kind that falls between the collision kinds would be treated as a contact event.
const EventSourceName kEventSources[] = {
    {"orientation", MPlatformDevice::kOrientationEvent},
    {"accelerometer", MPlatformDevice::kAccelerometerEvent},
    {"gyroscope", MPlatformDevice::kGyroscopeEvent},
    {"location", MPlatformDevice::kLocationEvent},
    {"heading", MPlatformDevice::kHeadingEvent},
    {"multitouch", MPlatformDevice::kMultitouchEvent},
    {"collision", MPlatformDevice::kCollisionEvent},
    {"preCollision", MPlatformDevice::kPreCollisionEvent},
    {"postCollision", MPlatformDevice::kPostCollisionEvent},
    {"particleCollision", MPlatformDevice::kParticleCollisionEvent},
    {"key", MPlatformDevice::kKeyEvent},
    {"inputDeviceStatus", MPlatformDevice::kInputDeviceStatusEvent},
    {"mouse", MPlatformDevice::kMouseEvent},
};

// Gives -1 for null and for unknown names. Callers test for a negative kind before they use it.
int EventSourceKind(const char* name)
{
    if (name)
    {
        for (const EventSourceName& source : kEventSources)
        {
            if (std::strcmp(name, source.name) == 0)
            {
                return source.kind;
            }
        }
    }
    return -1;
}

// Relies on the collision kinds having consecutive values, from kCollisionEvent up to
// kParticleCollisionEvent.
bool IsContactEvent(int kind)
{
    return kind >= MPlatformDevice::kCollisionEvent &&
           kind <= MPlatformDevice::kParticleCollisionEvent;
}

// Reads the mask, changes one bit and writes it back, leaving the others alone. With a mask of 6,
// clearing bit value 2 leaves 4. The address of a static variable is the registry key, so no
// string key can collide with it, and separate Lua states keep separate masks.
void SetContactEventBit(lua_State* L, unsigned int bit, bool on)
{
    unsigned int mask = LuaLibSystem::GetContactEventMask(L);
    mask = on ? (mask | bit) : (mask & ~bit);
    lua_pushlightuserdata(L, &sContactEventMaskKey);
    lua_pushnumber(L, mask);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

// Starts or stops one event source by name. Contact events only change the registry mask and are
// never announced to the device. Unknown names are ignored without a message.
void ListenTo(lua_State* L, const char* name, bool begin)
{
    const int kind = EventSourceKind(name);
    if (kind < 0)
    {
        return;
    }
    if (IsContactEvent(kind))
    {
        // The kind's distance from kCollisionEvent picks the bit: distance 0 gives 2, distance 1
        // gives 4, distance 2 gives 8. Bit value 1 is never set here.
        SetContactEventBit(L, 2u << (kind - MPlatformDevice::kCollisionEvent), begin);
        return;
    }
    if (MPlatformDevice* device = Device(L))
    {
        begin ? device->BeginNotifications(kind) : device->EndNotifications(kind);
    }
}

// Looks at the last argument and not the first, so the name is also found when other values come
// before it. A number is not accepted as a name.
const char* TopString(lua_State* L)
{
    return lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
}

int BeginListener(lua_State* L)
{
    ListenTo(L, TopString(L), true);
    return 0;
}

int EndListener(lua_State* L)
{
    ListenTo(L, TopString(L), false);
    return 0;
}

int HasEventSource(lua_State* L)
{
    const int kind = EventSourceKind(lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : nullptr);
    MPlatformDevice* device = Device(L);
    // The kind is tested first, so the -1 of an unknown name never reaches the device.
    lua_pushboolean(L, kind >= 0 && device && device->HasEventSource(kind));
    return 1;
}

void Activation(lua_State* L, bool activate)
{
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        return;
    }
    const char* name = lua_tostring(L, 1);
    const int feature = std::strcmp(name, "controllerUserInteraction") == 0
                            ? MPlatformDevice::kControllerUserInteraction
                            : MPlatformDevice::kUnknownFeature;
    MPlatformDevice* device = Device(L);
    // Names other than the one feature above are offered to the device as kUnknownFeature. If the
    // device does not handle that, or there is no device, the name is tried as an event source,
    // which is how activate("multitouch") reaches ListenTo.
    const bool handled =
        device && (activate ? device->Activate(feature) : device->Deactivate(feature));
    if (!handled)
    {
        ListenTo(L, name, activate);
    }
}

int Activate(lua_State* L)
{
    Activation(L, true);
    return 0;
}

int Deactivate(lua_State* L)
{
    Activation(L, false);
    return 0;
}

// ---------------------------------------------------------------- paths

int PathForFile(lua_State* L)
{
    size_t length = 0;
    const char* filename = lua_tolstring(L, 1, &length);
    // A name that is too long returns no value at all, while the zero byte case below returns an
    // explicit nil along with an error. A missing name is allowed and goes to the platform as
    // null.
    if (filename && std::strlen(filename) > kMaxFilenameLength)
    {
        return 0;
    }
    // A name cut at a zero byte would name another file.
    if (filename && std::strlen(filename) != length)
    {
        KorvelLuaError(L, "system.pathForFile() file names cannot contain a zero byte");
        lua_pushnil(L);
        return 1;
    }
    int directory = LuaLibSystem::kResourceDir;
    const int baseType = lua_type(L, 2);
    if (baseType == LUA_TLIGHTUSERDATA)
    {
        directory = LuaLibSystem::ToDirectory(L, 2);
    }
    else if (baseType != LUA_TNONE && baseType != LUA_TNIL)
    {
        // A base directory of the wrong type only causes a warning, and the path is then resolved
        // in the resource directory. A missing one or nil takes that directory without the
        // warning.
        KorvelLuaWarning(L,
                         "system.pathForFile: invalid base directory (expected constant got a %s)",
                         lua_typename(L, baseType));
    }
    int flags = MPlatform::kDefaultPathFlags;
    if (!lua_isnone(L, 3) && lua_toboolean(L, 3))
    {
        flags |= MPlatform::kTestFileExists;
    }
    MPlatform* platform = LuaContext::GetPlatform(L);
    String path(LuaContext::GetAllocator(L));
    if (platform)
    {
        platform->PathForFile(filename, directory, flags, path);
    }
    const char* text = path.GetString();
    // The path stays empty when there is no platform or when the platform wrote nothing to it.
    // Both cases give nil, so a script never sees an empty path.
    if (text && *text)
    {
        lua_pushstring(L, text);
    }
    else
    {
        lua_pushnil(L);
    }
    return 1;
}

int PathForTableFunction(lua_State* L)
{
    bool isImage = false;
    // The image flag is of no interest to scripts and is dropped. When PathForTable returns false
    // it has pushed nothing, so no value may be reported.
    return LuaLibSystem::PathForTable(L, 1, isImage) ? 1 : 0;
}

// ---------------------------------------------------------------- information

int GetTimer(lua_State* L)
{
    Runtime* runtime = LuaContext::GetRuntime(L);
    lua_pushnumber(L, runtime ? runtime->GetElapsedMS() : 0.0);
    return 1;
}

// Null when there is no runtime. The display may have no renderer either, so callers test the
// result.
Renderer* CurrentRenderer(lua_State* L)
{
    Runtime* runtime = LuaContext::GetRuntime(L);
    return runtime ? runtime->GetDisplay().GetRenderer() : nullptr;
}

// The engine answers for itself and its renderer; the device and the
// platform for the rest. True when it pushed an answer.
bool PushEngineInfo(lua_State* L, const char* key)
{
    if (!std::strcmp(key, "graphicsPipelineVersion"))
    {
        lua_pushstring(L, "2.0");
    }
    else if (!std::strcmp(key, "graphicsBackend"))
    {
        lua_pushstring(L, "glBackend");
    }
    else if (!std::strcmp(key, "maxTextureSize"))
    {
        lua_pushnumber(L, Renderer::GetMaxTextureSize());
    }
    else if (!std::strcmp(key, "textureMemoryUsed"))
    {
        Runtime* runtime = LuaContext::GetRuntime(L);
        lua_pushnumber(L, runtime ? runtime->GetDisplay().GetTextureFactory().GetTextureMemoryUsed()
                                  : 0);
    }
    else if (!std::strcmp(key, "supportsScreenCapture"))
    {
        lua_pushboolean(L, 0);
    }
    else if (!std::strcmp(key, "targetAppStore"))
    {
        // The same lookup that fills the target field of the store library, with the same "none"
        // when there is no provider or no name.
        MPlatform* platform = LuaContext::GetPlatform(L);
        LuaContext* context = LuaContext::GetContext(L);
        PlatformStoreProvider* provider =
            platform && context ? platform->GetStoreProvider(context->GetWeakRef()) : nullptr;
        const char* target = provider ? provider->GetTargetedStoreName() : nullptr;
        lua_pushstring(L, target ? target : "none");
    }
    else if (!std::strcmp(key, "version"))
    {
        lua_pushstring(L, "3.0.0");
    }
    else if (!std::strcmp(key, "build"))
    {
        lua_pushstring(L, KorvelVersionBuildString());
    }
    else if (!std::strcmp(key, "credits"))
    {
        lua_pushstring(L, "Korvel is made by the Korvel developers.");
    }
    else if (!std::strcmp(key, "copyright"))
    {
        lua_pushstring(L, "Copyright (C) The Korvel developers. All rights reserved.");
    }
    else if (!std::strcmp(key, "gpuSupportsHighPrecisionFragmentShaders"))
    {
        lua_pushboolean(L, Renderer::GetGpuSupportsHighPrecisionFragmentShaders());
    }
    else if (!std::strcmp(key, "gpuSupportsScaledCaptures"))
    {
        Renderer* renderer = CurrentRenderer(L);
        // Both the return value of HasFramebufferBlit and the flag it sets must be true. The flag
        // starts as false, so a call that leaves it alone counts as a no.
        bool canScale = false;
        lua_pushboolean(L, renderer && renderer->HasFramebufferBlit(&canScale) && canScale);
    }
    else if (!std::strcmp(key, "maxUniformVectorsCount"))
    {
        lua_pushnumber(L, Renderer::GetMaxUniformVectorsCount());
    }
    else if (!std::strcmp(key, "maxVertexTextureUnits"))
    {
        // Reports only 2 or 0. A GPU with 16 units gives 2, and one with exactly 2 units gives 0,
        // since the count must be above 2.
        lua_pushnumber(L, Renderer::GetMaxVertexTextureUnits() > 2 ? 2 : 0);
    }
    else if (!std::strcmp(key, "maxVertexAttributes") || !std::strcmp(key, "instancingSupport"))
    {
        // Cleared first, so that without a renderer the count reads 0 and instancing reads false.
        VertexAttributeSupport support = {};
        if (Renderer* renderer = CurrentRenderer(L))
        {
            renderer->GetVertexAttributes(support);
        }
        // Two keys share this branch, and the first letter tells them apart: only
        // maxVertexAttributes begins with "m".
        if (key[0] == 'm')
        {
            lua_pushnumber(L, support.fMaxCount);
        }
        else if (!support.fHasInstancing)
        {
            lua_pushboolean(L, 0);
        }
        else
        {
            lua_createtable(L, 0, 2);
            // The per-instance ability is tested first and wins over divisors when both are
            // present.
            lua_pushstring(L, support.fHasPerInstance ? "multiInstance"
                              : support.fHasDivisors  ? "singleInstance"
                                                      : "none");
            lua_setfield(L, -2, "vertexReplication");
            lua_pushboolean(L, support.fSuffix != nullptr && support.fSuffix[0] != '\0');
            lua_setfield(L, -2, "hasInstanceID");
        }
    }
    else
    {
        return false;
    }
    return true;
}

// Returns false with the stack unchanged for a key it does not know, and GetInfo then asks the
// engine. A known key without a text pushes nil and returns true, which ends the search.
bool PushDeviceInfo(lua_State* L, const char* key)
{
    MPlatformDevice* device = Device(L);
    if (!device)
    {
        return false;
    }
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
    const char* text = nullptr;
    if (!std::strcmp(key, "name"))
    {
        text = device->GetName();
    }
    else if (!std::strcmp(key, "manufacturer"))
    {
        text = device->GetManufacturer();
    }
    else if (!std::strcmp(key, "model"))
    {
        text = device->GetModel();
    }
    else if (!std::strcmp(key, "environment"))
    {
        static const char* const kEnvironments[] = {"simulator", "device", "browser"};
        const int environment = device->GetEnvironment();
        // A code outside 0 to 2 gives nil instead of reading past the end of the table.
        text = environment >= 0 && environment < 3 ? kEnvironments[environment] : nullptr;
    }
    else if (!std::strcmp(key, "platformName"))
    {
        text = device->GetPlatformName();
    }
    else if (!std::strcmp(key, "platform"))
    {
        text = device->GetPlatform();
    }
    else if (!std::strcmp(key, "platformVersion"))
    {
        text = device->GetPlatformVersion();
    }
    else if (!std::strcmp(key, "architectureInfo"))
    {
        text = device->GetArchitectureInfo();
    }
    else
    {
        // Kept apart from the text, because a known identifier may have no text on this device. It
        // must then answer nil here and not be passed on as an unknown key.
        bool found = false;
        for (const auto& identifier : kIdentifiers)
        {
            if (!std::strcmp(key, identifier.key))
            {
                text = device->GetUniqueIdentifier(identifier.kind);
                found = true;
                break;
            }
        }
        if (!found)
        {
            return false;
        }
    }
    text ? lua_pushstring(L, text) : lua_pushnil(L);
    return true;
}

int GetInfo(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        KorvelLuaError(L, "system.getInfo() takes a string as its first parameter");
        return 0;
    }
    const char* key = lua_tostring(L, 1);
    // The device is asked before the engine, so its answer wins should both know a key. Both push
    // their own result, and at most one of them does so.
    if (PushDeviceInfo(L, key) || PushEngineInfo(L, key))
    {
        return 1;
    }
    if (!std::strncmp(key, "GL_", 3))
    {
        // The renderer answers once it exists; before that (the start-up
        // banner) the platform asks its GL context.
        const char* value = Renderer::GetGlString(key);
        if (value && *value)
        {
            lua_pushstring(L, value);
            return 1;
        }
    }
    MPlatform* platform = LuaContext::GetPlatform(L);
    // The platform is the last to be asked and may push its own results. When it pushes none, a
    // nil is added, so a string key always yields at least one value.
    int n = platform ? platform->PushSystemInfo(L, key) : 0;
    if (n == 0)
    {
        lua_pushnil(L);
        n = 1;
    }
    return n;
}

// ---------------------------------------------------------------- URLs, device, idle timer

// The URL argument, or null after the warning that says why there is none.
const char* UrlArgument(lua_State* L, const char* function)
{
    const int type = lua_type(L, 1);
    if (type != LUA_TSTRING)
    {
        KorvelLuaWarning(L, "%s expects a string URL as argument #1 (got %s)", function,
                         lua_typename(L, type));
        return nullptr;
    }
    const char* url = lua_tostring(L, 1);
    if (!*url)
    {
        KorvelLuaWarning(L, "%s called with empty URL", function);
        return nullptr;
    }
    return url;
}

int OpenURL(lua_State* L)
{
    const char* url = UrlArgument(L, "system.openURL()");
    MPlatform* platform = LuaContext::GetPlatform(L);
    bool opened = false;
    // The platform is asked only with a usable URL. In the other cases the result is false, and a
    // warning about the URL has already been given.
    if (url && platform)
    {
        opened = platform->OpenURL(url);
        if (!opened)
        {
            KorvelLuaWarning(L, "system.openURL() failed to open URL: %s", url);
        }
    }
    lua_pushboolean(L, opened);
    return 1;
}

int CanOpenURL(lua_State* L)
{
    const char* url = UrlArgument(L, "system.canOpenURL()");
    MPlatform* platform = LuaContext::GetPlatform(L);
    // The answer has three forms. An unusable URL or a missing platform counts as undecidable and
    // gives nil, so false is left to mean that the platform said no.
    const int answer =
        url && platform ? platform->CanOpenURL(url) : MPlatform::kCanOpenURLUndecidable;
    if (answer == MPlatform::kCanOpenURLUndecidable)
    {
        lua_pushnil(L);
    }
    else
    {
        lua_pushboolean(L, answer != 0);
    }
    return 1;
}

int Vibrate(lua_State* L)
{
    MPlatformDevice* device = Device(L);
    if (!device)
    {
        return 0;
    }
    // Without a string as argument 1 the plain vibration runs, whatever else was passed. With one,
    // a second argument that is not a string is passed on as null.
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        device->Vibrate(lua_tostring(L, 1),
                        lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr);
    }
    else
    {
        device->Vibrate();
    }
    return 0;
}

int SetIdleTimer(lua_State* L)
{
    if (MPlatform* platform = LuaContext::GetPlatform(L))
    {
        platform->SetIdleTimer(lua_toboolean(L, 1) != 0);
    }
    return 0;
}

int GetIdleTimer(lua_State* L)
{
    MPlatform* platform = LuaContext::GetPlatform(L);
    // Reads false when there is no platform.
    lua_pushboolean(L, platform && platform->GetIdleTimer());
    return 1;
}

// Clamped as a double first: NaN and negatives are 0, anything beyond the
// float range the largest float, so the conversion is always defined.
float NonNegativeFloat(lua_State* L, int index)
{
    // lua_tonumber gives 0 for a missing or unsuitable argument, so such a call sets 0. A value of
    // 1e300 comes out as FLT_MAX.
    const double value = lua_tonumber(L, index);
    if (!(value > 0.0))
    {
        return 0.0f;
    }
    return value >= static_cast<double>(FLT_MAX) ? FLT_MAX : static_cast<float>(value);
}

int SetTapDelay(lua_State* L)
{
    if (MPlatform* platform = LuaContext::GetPlatform(L))
    {
        platform->SetTapDelay(NonNegativeFloat(L, 1));
    }
    return 0;
}

int GetTapDelay(lua_State* L)
{
    MPlatform* platform = LuaContext::GetPlatform(L);
    lua_pushnumber(L, platform ? platform->GetTapDelay() : 0.0f);
    return 1;
}

int SetLocationAccuracy(lua_State* L)
{
    if (MPlatformDevice* device = Device(L))
    {
        device->SetLocationAccuracy(NonNegativeFloat(L, 1));
    }
    return 0;
}

int SetLocationThreshold(lua_State* L)
{
    if (MPlatformDevice* device = Device(L))
    {
        device->SetLocationThreshold(NonNegativeFloat(L, 1));
    }
    return 0;
}

// Reads argument 1 as a whole number of hertz between 10 and 100 and warns when it had to move it.
// An input of 250 gives 100, and a missing argument reads as 0 and gives 10.
unsigned int ClampedFrequency(lua_State* L, const char* function)
{
    const int kMinimum = 10;
    const int kMaximum = 100;
    // The limits of a thousand million come before the cast because converting a double beyond
    // int's range is undefined in C++. The cast drops the fraction, so 9.9 becomes 9, is reported
    // as too low and ends as 10, while 100.7 becomes 100 and passes without a warning.
    const lua_Number number = lua_tonumber(L, 1);
    // Read as an integer; NaN and far-out values land on the nearer bound.
    int hz = number != number ? 0
             : number < -1e9  ? -1000000000
             : number > 1e9   ? 1000000000
                              : static_cast<int>(number);
    if (hz < kMinimum)
    {
        KorvelLuaWarning(L,
                         "%s frequency of %d below minimum. Using minimum allowed frequency of %d "
                         "instead",
                         function, hz, kMinimum);
        hz = kMinimum;
    }
    else if (hz > kMaximum)
    {
        KorvelLuaWarning(L,
                         "%s frequency of %d above maximum. Using maximum allowed frequency of %d "
                         "instead",
                         function, hz, kMaximum);
        hz = kMaximum;
    }
    return static_cast<unsigned int>(hz);
}

int SetAccelerometerInterval(lua_State* L)
{
    // The value is clamped before the device is looked up, so the warning appears on platforms
    // without a device as well.
    const unsigned int hz = ClampedFrequency(L, "system.setAccelerometerInterval()");
    if (MPlatformDevice* device = Device(L))
    {
        device->SetAccelerometerInterval(hz);
    }
    return 0;
}

int SetGyroscopeInterval(lua_State* L)
{
    const unsigned int hz = ClampedFrequency(L, "system.setGyroscopeInterval()");
    if (MPlatformDevice* device = Device(L))
    {
        device->SetGyroscopeInterval(hz);
    }
    return 0;
}

// ---------------------------------------------------------------- notifications, requests, input

const char kNotificationMetatable[] = "notification";

int ScheduleNotification(lua_State* L)
{
    KorvelLuaWarning(L, "system.scheduleNotification: This function has been deprecated, use "
                        "'plugin.notifications' instead.");
    MPlatform* platform = LuaContext::GetPlatform(L);
    // The stack height before the call tells whether the platform pushed exactly one value, and
    // lets the failure path below remove whatever it did push.
    const int top = lua_gettop(L);
    void* notification = platform ? platform->ScheduleNotification(L, 1) : nullptr;
    // The platform leaves the plugin's own notification object on the stack.
    // It is returned as it is: a second box around the same pointer would
    // release the notification twice when both are collected.
    if (notification && lua_gettop(L) == top + 1 && lua_type(L, -1) == LUA_TUSERDATA)
    {
        // The pointer may be taken before the type is known, but it is read only after the
        // metatable comparison has shown that this is a notification box.
        void** box = static_cast<void**>(lua_touserdata(L, -1));
        if (lua_getmetatable(L, -1))
        {
            // The metatables are compared by identity, and then both are popped, which leaves the
            // userdata on top and ready to be returned. A userdata with no metatable pushes
            // nothing and goes to the nil result below.
            luaL_getmetatable(L, kNotificationMetatable);
            const bool ours = lua_rawequal(L, -1, -2) && *box == notification;
            lua_pop(L, 2);
            if (ours)
            {
                return 1;
            }
        }
    }
    lua_settop(L, top);
    lua_pushnil(L);
    return 1;
}

int CancelNotification(lua_State* L)
{
    KorvelLuaWarning(L, "system.cancelNotification: This function has been deprecated, use "
                        "'plugin.notifications' instead.");
    MPlatform* platform = LuaContext::GetPlatform(L);
    const int type = lua_type(L, 1);
    // No argument and an explicit nil are kept apart. A call without arguments sends null to the
    // platform, while nil reaches luaL_checkudata and raises an error, so an unset variable cannot
    // pass for the form without arguments. Other types, such as numbers, are ignored.
    if (type == LUA_TNONE)
    {
        if (platform)
        {
            platform->CancelNotification(nullptr);
        }
    }
    else if (type == LUA_TUSERDATA || type == LUA_TNIL)
    {
        void** box = static_cast<void**>(luaL_checkudata(L, 1, kNotificationMetatable));
        if (platform && *box)
        {
            platform->CancelNotification(*box);
        }
    }
    return 0;
}

int ReleaseNotification(lua_State* L)
{
    void** box = static_cast<void**>(luaL_checkudata(L, 1, kNotificationMetatable));
    MPlatform* platform = LuaContext::GetPlatform(L);
    // Runs when a notification is collected. The test for null covers a box that has already been
    // released, and the pointer is cleared afterwards even when there was no platform to tell.
    if (platform && *box)
    {
        platform->ReleaseNotification(*box);
    }
    *box = nullptr;
    return 0;
}

int Request(lua_State* L)
{
    if (lua_gettop(L) < 1)
    {
        KorvelLuaError(L, "system.request() expects at least one parameter (action name)");
        lua_pushboolean(L, 0);
        return 1;
    }
    const char* action = nullptr;
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        action = lua_tostring(L, 1);
    }
    else
    {
        KorvelLuaError(L, "system.request() expects a string as parameter #1 (got %s)",
                       luaL_typename(L, 1));
    }
    MPlatform* platform = LuaContext::GetPlatform(L);
    // A second argument that is not a table is dropped without a message. The platform then gets
    // 0, which is never a valid stack index.
    const int optionsIndex = lua_istable(L, 2) ? 2 : 0;
    lua_pushboolean(L, platform && platform->RequestSystem(L, action, optionsIndex));
    return 1;
}

int GetInputDevices(lua_State* L)
{
    // The connected devices, in the manager's order; each is the same
    // userdata every time.
    InputDeviceCollection connected;
    // Without a device or a manager the collection stays empty, and the script gets an empty table
    // and not nil.
    MPlatformDevice* device = Device(L);
    if (PlatformInputDeviceManager* manager = device ? device->GetInputDeviceManager() : nullptr)
    {
        manager->GetDevices().CopyConnectedDevicesTo(connected);
    }
    lua_createtable(L, connected.GetCount(), 0);
    for (int i = 0; i < connected.GetCount(); ++i)
    {
        // The collection counts from 0 and the Lua array from 1. PushTo leaves the device on top,
        // and lua_rawseti takes it off again.
        connected.GetByIndex(i)->PushTo(L);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// ---------------------------------------------------------------- preferences

const char kGetPreference[] = "system.getPreference()";
const char kSetPreferences[] = "system.setPreferences()";
const char kDeletePreferences[] = "system.deletePreferences()";

// A non-empty string at the index, else null.
const char* NonEmptyString(lua_State* L, int index)
{
    // The type is tested before lua_tostring because that call changes a number into a string in
    // its slot. Done to a key during a lua_next loop, this would break the traversal. Numbers are
    // therefore refused and never converted.
    if (lua_type(L, index) != LUA_TSTRING)
    {
        return nullptr;
    }
    const char* text = lua_tostring(L, index);
    return *text ? text : nullptr;
}

// True when the string at the index holds a zero byte: the store names
// keys by their text, where "a\0b" would be cut to "a".
bool HasZeroByte(lua_State* L, int index)
{
    // Compares the length Lua knows with the one strlen finds. For "a\0b" these are 3 and 1, so
    // the function returns true.
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text && std::strlen(text) != length;
}

const char kZeroByteKey[] = "A preference key name cannot contain a zero byte.";

const char* CategoryArgument(lua_State* L, const char* function)
{
    // Null means that the error has already been logged. Callers then push only their own failure
    // value: nil when reading, false when writing or deleting.
    const char* category = NonEmptyString(L, 1);
    if (!category)
    {
        KorvelLuaError(L, "%s - category name argument must be set to a non-empty string",
                       function);
    }
    else if (HasZeroByte(L, 1))
    {
        KorvelLuaError(L, "%s - category name argument cannot contain a zero byte", function);
        return nullptr;
    }
    return category;
}

bool IsReadOnlyCategory(const char* category)
{
    // The whole category is closed to writes, and not just the keys that FixedPreference knows.
    // Reading is wider: an unlisted key in "locale" is still looked up as an ordinary preference.
    return !std::strcmp(category, "locale") || !std::strcmp(category, "ui");
}

// The fixed preferences the platform answers from the host's settings.
int FixedPreference(const char* category, const char* key)
{
    // Gives -1 for anything else. GetPreference tests for a value of at least 0, so the platform's
    // constants must not be negative.
    if (!std::strcmp(category, "locale"))
    {
        if (!std::strcmp(key, "identifier"))
        {
            return MPlatform::kLocaleIdentifier;
        }
        if (!std::strcmp(key, "language"))
        {
            return MPlatform::kLocaleLanguage;
        }
        if (!std::strcmp(key, "country"))
        {
            return MPlatform::kLocaleCountry;
        }
    }
    else if (!std::strcmp(category, "ui") && !std::strcmp(key, "language"))
    {
        return MPlatform::kUILanguage;
    }
    return -1;
}

// The value as text in the C library's current locale.
PreferenceValueResult ToLocaleText(const PreferenceValue& value)
{
    // With a null second argument setlocale only reports the current locale's name and changes
    // nothing.
    const char* name = std::setlocale(LC_ALL, nullptr);
    // The plain text is made first, so there is already a result when std::locale throws for a
    // name it does not know.
    ValueResult<SharedPtr<std::string>> text = value.ToString();
    if (name && *name)
    {
        try
        {
            text = value.ToString(std::locale(name));
        }
        catch (const std::runtime_error&)
        {
            // A locale the C++ library does not know: the plain form stands.
        }
    }
    if (text.HasFailed())
    {
        return PreferenceValueResult::FailedWith(text.GetMessageString());
    }
    return PreferenceValueResult::SucceededWith(PreferenceValue(text.GetValue()));
}

// Checks the category, the key and the wanted type, looks the value up, converts it and pushes
// exactly one value. Every failure gives nil. A preference that simply does not exist is not
// logged, while a failed lookup or conversion is, so scripts can probe for a key without filling
// the log.
int GetPreference(lua_State* L)
{
    const char* category = CategoryArgument(L, kGetPreference);
    if (!category)
    {
        lua_pushnil(L);
        return 1;
    }
    const char* key = NonEmptyString(L, 2);
    if (!key)
    {
        KorvelLuaError(L, "%s - key name argument must be set to a non-empty string",
                       kGetPreference);
        lua_pushnil(L);
        return 1;
    }
    if (HasZeroByte(L, 2))
    {
        KorvelLuaError(L, "%s - key name argument cannot contain a zero byte", kGetPreference);
        lua_pushnil(L);
        return 1;
    }
    // Text is what the script gets when argument 3 is missing, nil or "string".
    PreferenceValue::Type wanted = PreferenceValue::kTypeString;
    const int typeArgument = lua_type(L, 3);
    if (typeArgument == LUA_TSTRING)
    {
        const char* typeName = lua_tostring(L, 3);
        if (!std::strcmp(typeName, "boolean"))
        {
            wanted = PreferenceValue::kTypeBoolean;
        }
        else if (!std::strcmp(typeName, "number"))
        {
            wanted = PreferenceValue::kTypeFloatDouble;
        }
        else if (std::strcmp(typeName, "string") != 0)
        {
            KorvelLuaError(L, "%s argument 3 was set to unknown/unsupported value type name '%s'.",
                           kGetPreference, typeName);
            lua_pushnil(L);
            return 1;
        }
    }
    else if (typeArgument != LUA_TNONE && typeArgument != LUA_TNIL)
    {
        KorvelLuaError(L, "%s argument 3 must be set to a string", kGetPreference);
        lua_pushnil(L);
        return 1;
    }

    MPlatform* platform = LuaContext::GetPlatform(L);
    if (!platform)
    {
        lua_pushnil(L);
        return 1;
    }
    PreferenceLookupResult lookup = PreferenceLookupResult::kPreferenceNotFound;
    const int fixed = FixedPreference(category, key);
    if (fixed >= 0)
    {
        String text(LuaContext::GetAllocator(L));
        platform->GetPreference(static_cast<MPlatform::Category>(fixed), text);
        // An empty answer leaves the lookup at not found, so the script reads nil and not an empty
        // string.
        if (!text.IsEmpty())
        {
            lookup = PreferenceLookupResult::SucceededWith(PreferenceValue(text.GetString()));
        }
    }
    else if (!platform->GetPreference(category, key, lookup))
    {
        // When the platform gives no answer, whatever it may have put into the result is replaced,
        // so the case is handled as not found and nothing is logged.
        lookup = PreferenceLookupResult::kPreferenceNotFound;
    }
    if (lookup.HasFailed())
    {
        if (!lookup.WasNotFound())
        {
            KorvelLuaError(L, "%s - %s", kGetPreference, lookup.GetMessage());
        }
        lua_pushnil(L);
        return 1;
    }

    const PreferenceValue& stored = lookup.GetValue();
    // Only a value that is not yet text goes through the locale, as when a stored number is wanted
    // as a string. Stored text and the boolean and number forms use the plain conversion.
    PreferenceValueResult converted =
        wanted == PreferenceValue::kTypeString && stored.GetType() != PreferenceValue::kTypeString
            ? ToLocaleText(stored)
            : stored.ToValueType(wanted);
    if (converted.HasFailed())
    {
        KorvelLuaError(L, "%s - %s", kGetPreference, converted.GetMessage());
        lua_pushnil(L);
        return 1;
    }
    const PreferenceValue& value = converted.GetValue();
    switch (value.GetType())
    {
    case PreferenceValue::kTypeBoolean:
        lua_pushboolean(L, value.ToBoolean().GetValue());
        break;
    case PreferenceValue::kTypeFloatDouble:
        lua_pushnumber(L, value.ToDouble().GetValue());
        break;
    default:
    {
        SharedPtr<std::string> text = value.ToString().GetValue();
        if (text.NotNull())
        {
            // The size is passed explicitly, so text with a zero byte inside arrives whole. A
            // missing text gives an empty string in the branch below.
            lua_pushlstring(L, text->data(), text->size());
        }
        else
        {
            lua_pushliteral(L, "");
        }
        break;
    }
    }
    return 1;
}

// Logs the platform's answer to a write or delete and pushes its success.
int ReportStoreResult(lua_State* L, const char* function, bool answered,
                      const OperationResult& result)
{
    // Must be tested before the result, which callers set to success beforehand. Without this test
    // a missing platform would be reported as a successful write.
    if (!answered)
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (result.HasFailed())
    {
        KorvelLuaError(L, "%s - %s", function, result.GetMessage());
    }
    else if (*result.GetMessage())
    {
        // A success may carry a message too. It is logged as a warning, and the script still gets
        // true.
        KorvelLuaWarning(L, "%s - %s", function, result.GetMessage());
    }
    lua_pushboolean(L, result.HasSucceeded());
    return 1;
}

int SetPreferences(lua_State* L)
{
    const char* category = CategoryArgument(L, kSetPreferences);
    if (!category)
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (IsReadOnlyCategory(category))
    {
        KorvelLuaError(L, "%s - Cannot write to category \"%s\". It is read-only.", kSetPreferences,
                       category);
        lua_pushboolean(L, 0);
        return 1;
    }
    if (!lua_istable(L, 2))
    {
        KorvelLuaError(L, "%s argument 2 must be set to a preference table", kSetPreferences);
        lua_pushboolean(L, 0);
        return 1;
    }
    // Valid entries are gathered first and sent to the platform in one call. Bad ones are skipped
    // with a warning, so for {a = 1, b = 0/0} the preference "a" is still written.
    PreferenceCollection collection;
    lua_pushnil(L);
    while (lua_next(L, 2))
    {
        // Only the type is looked at, so that lua_next keeps its place.
        const char* key = NonEmptyString(L, -2);
        // Keys that are not strings, and the empty string, are passed over without a warning. A
        // plain array such as {5, 6} therefore ends up as an empty collection.
        if (key)
        {
            // The checks run in a fixed order: a value that cannot be converted, then a zero byte
            // in the key, then a number that is not finite. The first that applies supplies the
            // text of the warning.
            PreferenceValueResult value = PreferenceValue::FromLua(L, -1);
            if (value.HasSucceeded() && HasZeroByte(L, -2))
            {
                value = PreferenceValueResult::FailedWith(kZeroByteKey);
            }
            else if (value.HasSucceeded() && lua_type(L, -1) == LUA_TNUMBER &&
                     !std::isfinite(lua_tonumber(L, -1)))
            {
                // It could never be read back as the number it was.
                value = PreferenceValueResult::FailedWith(
                    "You cannot store NaN or an infinite number to a preference.");
            }
            if (value.HasFailed())
            {
                KorvelLuaWarning(L, "%s - Cannot write to preference \"%s\". %s", kSetPreferences,
                                 key, value.GetMessage());
            }
            else
            {
                collection.SetValue(key, value.GetValue());
            }
        }
        // Removes the value but leaves the key, which lua_next needs in order to find the next
        // entry.
        lua_pop(L, 1);
    }
    // Also reached when the table had entries but every one of them was refused or passed over.
    if (collection.GetCount() <= 0)
    {
        KorvelLuaWarning(L, "%s was given an empty preference table", kSetPreferences);
        lua_pushboolean(L, 0);
        return 1;
    }
    MPlatform* platform = LuaContext::GetPlatform(L);
    OperationResult result = OperationResult::kSucceeded;
    const bool answered = platform && platform->SetPreferences(category, collection, result);
    return ReportStoreResult(L, kSetPreferences, answered, result);
}

int DeletePreferences(lua_State* L)
{
    const char* category = CategoryArgument(L, kDeletePreferences);
    if (!category)
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (IsReadOnlyCategory(category))
    {
        KorvelLuaError(L, "%s - Cannot delete from category \"%s\". It is read-only.",
                       kDeletePreferences, category);
        lua_pushboolean(L, 0);
        return 1;
    }
    if (!lua_istable(L, 2))
    {
        KorvelLuaError(L, "%s argument 2 must be set to an array of preference key strings",
                       kDeletePreferences);
        lua_pushboolean(L, 0);
        return 1;
    }
    std::vector<std::string> keys;
    // The length counts the array entries only, so a table with nothing but named keys is treated
    // as empty. Once the length is above 0, lua_next visits the named entries as well. Their
    // values are used as keys to delete too, and a warning about one shows index 0.
    if (lua_objlen(L, 2) > 0)
    {
        lua_pushnil(L);
        while (lua_next(L, 2))
        {
            const char* key = NonEmptyString(L, -1);
            const lua_Number position = lua_type(L, -2) == LUA_TNUMBER ? lua_tonumber(L, -2) : 0;
            // Positions outside int's range (or NaN) are reported as 0.
            const int index = position >= -2147483648.0 && position <= 2147483647.0
                                  ? static_cast<int>(position)
                                  : 0;
            if (key && HasZeroByte(L, -1))
            {
                KorvelLuaWarning(L, "%s - preference key[%d] cannot contain a zero byte",
                                 kDeletePreferences, index);
            }
            else if (key)
            {
                // Copied into a std::string, so the key no longer depends on the Lua value that is
                // popped below.
                keys.emplace_back(key);
            }
            else
            {
                KorvelLuaWarning(L, "%s - preference key[%d] must be set to a non-empty string",
                                 kDeletePreferences, index);
            }
            lua_pop(L, 1);
        }
    }
    if (keys.empty())
    {
        KorvelLuaWarning(L, "%s was given an empty preference name array", kDeletePreferences);
        lua_pushboolean(L, 0);
        return 1;
    }
    // Built only after the list of keys is complete. These are pointers into the strings in keys,
    // and a vector that grows may move its strings and leave such pointers dangling.
    std::vector<const char*> names;
    names.reserve(keys.size());
    for (const std::string& key : keys)
    {
        names.push_back(key.c_str());
    }
    MPlatform* platform = LuaContext::GetPlatform(L);
    OperationResult result = OperationResult::kSucceeded;
    const bool answered =
        platform && platform->DeletePreferences(category, names.data(),
                                                static_cast<unsigned int>(names.size()), result);
    return ReportStoreResult(L, kDeletePreferences, answered, result);
}

int SetPreferenceUnsupported(lua_State* L)
{
    // With this entry a script that uses the singular name gets an explanation and false. Without
    // it the call would stop with Lua's error about calling a nil value.
    KorvelLuaError(L, "system.setPreference() function is not supported. Use the "
                      "system.setPreferences() function instead.");
    lua_pushboolean(L, 0);
    return 1;
}

int DeletePreferenceUnsupported(lua_State* L)
{
    KorvelLuaError(L, "system.deletePreference() function is not supported. Use the "
                      "system.deletePreferences() function instead.");
    lua_pushboolean(L, 0);
    return 1;
}

// ---------------------------------------------------------------- properties of the table

int PropertyIndex(lua_State* L)
{
    // Lua calls this only for keys missing from the table, so each read of the orientation asks
    // the device afresh. That works as long as the key is never stored in the table, which
    // PropertyNewIndex sees to.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (key && !std::strcmp(key, "orientation"))
    {
        MPlatformDevice* device = Device(L);
        lua_pushstring(L, DeviceOrientation::StringForType(device ? device->GetOrientation() : 0));
        return 1;
    }
    if (key && !std::strcmp(key, "launchOrientation"))
    {
        // This value comes from the display's content orientation, while the one above comes from
        // the device. Without a runtime, type 0 is used.
        Runtime* runtime = LuaContext::GetRuntime(L);
        lua_pushstring(L, DeviceOrientation::StringForType(
                              runtime ? runtime->GetDisplay().ContentOrientation() : 0));
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

// The properties are read-only; scripts may still add their own fields.
int PropertyNewIndex(lua_State* L)
{
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    // An assignment to either name is dropped without an error. Storing it would put a fixed value
    // in the table, and PropertyIndex would no longer be asked.
    if (key && (!std::strcmp(key, "orientation") || !std::strcmp(key, "launchOrientation")))
    {
        return 0;
    }
    // Cuts the stack to table, key and value, as lua_rawset takes the top two. The raw form is
    // needed because an ordinary assignment would call this handler again without end.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// A plain function around the proxy code, so that Open can name it as the template argument of
// Lua::Boundary.
int ProxyIndex(lua_State* L)
{
    return LuaProxy::Index(L);
}

int ProxyNewIndex(lua_State* L)
{
    return LuaProxy::NewIndex(L);
}

int ProxyRegister(lua_State* L)
{
    return LuaProxy::Register(L);
}

struct DirectoryName
{
    const char* name;
    int code;
};

// The names become fields of the system table, and Open stores the token for the code next to
// each. A directory missing from this list has no constant for scripts to pass.
const DirectoryName kDirectories[] = {
    {"ResourceDirectory", LuaLibSystem::kResourceDir},
    {"DocumentsDirectory", LuaLibSystem::kDocumentsDir},
    {"TemporaryDirectory", LuaLibSystem::kTmpDir},
    {"CachesDirectory", LuaLibSystem::kCachesDir},
    {"SystemCachesDirectory", LuaLibSystem::kSystemCachesDir},
    {"PluginsDirectory", LuaLibSystem::kPluginsDir},
    {"VirtualTexturesDirectory", LuaLibSystem::kVirtualTexturesDir},
    {"ApplicationSupportDirectory", LuaLibSystem::kApplicationSupportDir},
};

} // namespace

bool IsWritableDirectory(int directory)
{
    // The range is tested first, because shifting by a negative or too large count is undefined.
    // Code 2 gives 4, which is part of 2182, so it is writable. Code 3 gives 8, which is not.
    return directory >= 0 && directory < LuaLibSystem::kNumDirs &&
           (kWritableDirectoryMask & (1u << directory)) != 0;
}

const unsigned char* LuaLibSystem::DirectoryTokenBase()
{
    // The block itself is Core's (UserdataWrapper reads tokens too).
    return static_cast<const unsigned char*>(Lua::DirectoryTokenBase());
}

void LuaLibSystem::PushDirectory(lua_State* L, int directory)
{
    // A code out of range is turned into the resource directory, so the pushed token is always one
    // that ToDirectoryOr can read back.
    if (directory < 0 || directory >= kNumDirs)
    {
        directory = kResourceDir;
    }
    // The token is the base address plus the code, so code 3 is the base plus 3. Scripts only pass
    // it around, and the byte it points to is not read here.
    lua_pushlightuserdata(L, const_cast<unsigned char*>(DirectoryTokenBase()) + directory);
}

int LuaLibSystem::ToDirectory(lua_State* L, int index)
{
    return ToDirectoryOr(L, index, kResourceDir);
}

int LuaLibSystem::ToDirectory(lua_State* L, int index, int defaultDirectory)
{
    return ToDirectoryOr(L, index, defaultDirectory);
}

int LuaLibSystem::ToDirectoryOr(lua_State* L, int index, int defaultDirectory)
{
    if (!lua_islightuserdata(L, index))
    {
        return defaultDirectory;
    }
    // Compared as addresses only: a token is recognised by where it points.
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(lua_touserdata(L, index));
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(DirectoryTokenBase());
    // The first test keeps the unsigned subtraction from wrapping for addresses below the base. An
    // address 3 past the base gives 3, while one at or beyond the base plus kNumDirs gives the
    // default.
    return (p >= base && p - base < static_cast<std::uintptr_t>(kNumDirs))
               ? static_cast<int>(p - base)
               : defaultDirectory;
}

bool LuaLibSystem::PathForTable(lua_State* L, int index, bool& isImage)
{
    isImage = false;
    if (!lua_istable(L, index))
    {
        return false;
    }
    // A relative index is made absolute, since the pushes below would shift it: with five values
    // on the stack, -1 becomes 5. Pseudo-indices such as the registry do not move and are left as
    // they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = lua_gettop(L) + index + 1;
    }
    lua_getfield(L, index, "filename");
    lua_getfield(L, index, "baseDir");
    lua_getfield(L, index, "type");
    const int filenameType = lua_type(L, -3);
    // A number is accepted as a filename. lua_tostring converts the copy on the stack, and the
    // table keeps its number.
    const char* filename =
        filenameType == LUA_TSTRING || filenameType == LUA_TNUMBER ? lua_tostring(L, -3) : nullptr;
    const bool haveDirectory = lua_islightuserdata(L, -2);
    const char* type = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    isImage = type && !std::strcmp(type, "image");
    // The image flag was set before this test, so it is valid for the caller even when the
    // function returns false. Unlike pathForFile, a missing base directory is not replaced here.
    if (!filename || !haveDirectory || std::strlen(filename) > kMaxFilenameLength)
    {
        lua_pop(L, 3);
        return false;
    }
    const int directory = ToDirectory(L, -2);
    MPlatform* platform = LuaContext::GetPlatform(L);
    String path(LuaContext::GetAllocator(L));
    if (platform)
    {
        platform->PathForFile(filename, directory, MPlatform::kDefaultPathFlags, path);
    }
    // The fields are popped only after the platform has used the filename, whose text belongs to a
    // value on the stack.
    lua_pop(L, 3);
    const char* text = path.GetString();
    if (text && *text)
    {
        lua_pushstring(L, text);
    }
    else
    {
        lua_pushnil(L);
    }
    // True means that one value was pushed, the path or nil. After false the stack is as it was
    // before the call.
    return true;
}

// Moves index past the arguments it used, so the caller can go on from there. With a name at 2 and
// a token at 3, index ends as 4, and without the token as 3. If there is no string, index does not
// move. The returned text belongs to Lua and lasts only while the string is still referenced
// there.
const char* LuaLibSystem::ToFilenameAndDirectory(lua_State* L, int& index, int& directory)
{
    directory = kResourceDir;
    if (lua_type(L, index) != LUA_TSTRING)
    {
        return nullptr;
    }
    const char* filename = lua_tostring(L, index);
    ++index;
    if (lua_islightuserdata(L, index))
    {
        directory = ToDirectory(L, index);
        ++index;
    }
    return filename;
}

unsigned int LuaLibSystem::GetContactEventMask(lua_State* L)
{
    lua_pushlightuserdata(L, &sContactEventMaskKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    // Before the first contact listener the registry entry is nil, which lua_tonumber reads as 0,
    // so no bits are set.
    const unsigned int mask = static_cast<unsigned int>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return mask;
}

int LuaLibSystem::Open(lua_State* L)
{
    static const luaL_Reg kFunctions[] = {
        {"__proxyregister", &ProxyRegister},
        {"pathForFile", &PathForFile},
        {"pathForTable", &PathForTableFunction},
        {"beginListener", &BeginListener},
        {"endListener", &EndListener},
        {"hasEventSource", &HasEventSource},
        {"getInfo", &GetInfo},
        {"getTimer", &GetTimer},
        {"openURL", &OpenURL},
        {"canOpenURL", &CanOpenURL},
        {"vibrate", &Vibrate},
        {"setIdleTimer", &SetIdleTimer},
        {"getIdleTimer", &GetIdleTimer},
        {"getPreference", &GetPreference},
        {"setPreference", &SetPreferenceUnsupported},
        {"setPreferences", &SetPreferences},
        {"deletePreference", &DeletePreferenceUnsupported},
        {"deletePreferences", &DeletePreferences},
        {"scheduleNotification", &ScheduleNotification},
        {"cancelNotification", &CancelNotification},
        {"request", &Request},
        {"getInputDevices", &GetInputDevices},
        {"setAccelerometerInterval", &SetAccelerometerInterval},
        {"setGyroscopeInterval", &SetGyroscopeInterval},
        {"setLocationAccuracy", &SetLocationAccuracy},
        {"setLocationThreshold", &SetLocationThreshold},
        {"setTapDelay", &SetTapDelay},
        {"getTapDelay", &GetTapDelay},
        {"activate", &Activate},
        {"deactivate", &Deactivate},
        {nullptr, nullptr},
    };
    // Leaves the library table on top, where the setfield calls at -2 expect it until the last
    // pop.
    Qel::Lua::Register(L, "system", kFunctions);
    // The display-object property handlers keep the "_proxy" key and the
    // proxies' metatable at hand, inside the boundary (which costs nothing
    // until a setter throws).
    LuaProxy::PushHandler(L, &Lua::Boundary<&ProxyIndex>);
    lua_setfield(L, -2, "__proxyindex");
    LuaProxy::PushHandler(L, &Lua::Boundary<&ProxyNewIndex>);
    lua_setfield(L, -2, "__proxynewindex");
    for (const DirectoryName& d : kDirectories)
    {
        PushDirectory(L, d.code);
        lua_setfield(L, -2, d.name);
    }

    // Notification boxes with this metatable are released through ReleaseNotification when they
    // are collected. ScheduleNotification accepts a platform object only if it carries this same
    // metatable.
    luaL_newmetatable(L, kNotificationMetatable);
    lua_pushcfunction(L, &ReleaseNotification);
    lua_setfield(L, -2, "__gc");
    Lua::SealMetatable(L, -1);
    lua_pop(L, 1);

    luaL_newmetatable(L, "LuaLibSystem");
    lua_pushcfunction(L, &PropertyIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &PropertyNewIndex);
    lua_setfield(L, -2, "__newindex");
    Lua::SealMetatable(L, -1);
    // Attached after the fields above have been stored, so those went straight into the table and
    // not through PropertyNewIndex.
    lua_setmetatable(L, -2);
    lua_pop(L, 1);

    return 0;
}

} // namespace Qel
