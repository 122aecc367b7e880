/*
 * Presents an input device to Lua as a userdata whose fields are computed on each access, and
 * manages the device's axes. PushTo creates the userdata once and keeps it in the registry, so
 * scripts get the same object every time. Field reads and writes arrive at the static metamethods,
 * which recover the device and pass the key to OnAccessingField or OnAssigningField. Collecting
 * the userdata does not delete the device.
 */
#include "Qel_PlatformInputDevice.hpp"

#include "Qel_Lua.hpp"
#include "Qel_PlatformInputAxis.hpp"

#include <lua.hpp>

#include <string>

namespace Qel
{

namespace
{

// Marks a device that has no userdata yet; luaL_ref does not return this value for a stored
// object.
constexpr int kNoReference = -2;

PlatformInputDevice* CheckDevice(lua_State* L, int index)
{
    return static_cast<PlatformInputDevice*>(
        Lua::CheckUserdata(L, index, PlatformInputDevice::kMetatableName));
}

} // namespace

const char PlatformInputDevice::kMetatableName[] = "InputDevice";

PlatformInputDevice::PlatformInputDevice(const InputDeviceDescriptor& descriptor)
    : fDescriptor(descriptor), fLuaReference(kNoReference)
{
}

PlatformInputDevice::~PlatformInputDevice()
{
    // Axes are made by the derived class, which has already gone; plain
    // axes are all a device may own by now.
    for (int i = fAxes.GetCount() - 1; i >= 0; --i)
    {
        delete fAxes.GetByIndex(i);
    }
}

PlatformInputAxis* PlatformInputDevice::AddAxis()
{
    // Axis numbers start at 1 and follow the current count, so a device with two axes gives the
    // next one number 3, and numbering restarts after RemoveAllAxes.
    PlatformInputAxis* axis =
        CreateAxisUsing(InputAxisDescriptor(fDescriptor, fAxes.GetCount() + 1));
    fAxes.Add(axis);
    return axis;
}

void PlatformInputDevice::RemoveAllAxes()
{
    for (int i = fAxes.GetCount() - 1; i >= 0; --i)
    {
        // Goes through DestroyAxis, the counterpart of CreateAxisUsing, so an axis is released by
        // the class that made it. Pointers returned earlier by AddAxis are invalid afterwards.
        DestroyAxis(fAxes.GetByIndex(i));
    }
    fAxes.Clear();
}

PlatformInputAxis* PlatformInputDevice::CreateAxisUsing(const InputAxisDescriptor& descriptor)
{
    return new PlatformInputAxis(descriptor);
}

void PlatformInputDevice::DestroyAxis(PlatformInputAxis* axis)
{
    delete axis;
}

void PlatformInputDevice::PushTo(lua_State* L)
{
    if (!L)
    {
        return;
    }
    // The saved reference is an index into one Lua state's registry, so later calls must use that
    // state or one of its coroutines.
    if (fLuaReference == kNoReference)
    {
        static const luaL_Reg kMethods[] = {{"__index", &OnIndex},
                                            {"__newindex", &OnNewIndex},
                                            {"__gc", &OnGarbageCollect},
                                            {nullptr, nullptr}};
        luaL_getmetatable(L, kMetatableName);
        const bool known = lua_istable(L, -1);
        lua_pop(L, 1);
        // The metatable is shared by all devices in the state, so only the first one pushed has to
        // create it.
        if (!known)
        {
            Lua::InitializeMetatable(L, kMetatableName, kMethods);
        }
        Lua::PushUserdata(L, this, kMetatableName);
        // luaL_ref pops the userdata, and the registry entry keeps it from being collected while
        // the state is open. The lua_rawgeti below puts it back on the stack for the caller.
        fLuaReference = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, fLuaReference);
}

// Returns the number of values pushed, as a Lua metamethod must. An unknown key pushes nothing and
// returns 0, which the script sees as nil.
int PlatformInputDevice::OnAccessingField(lua_State* L, const char* key)
{
    const std::string k(key);
    const auto pushText = [L](const char* text)
    {
        text ? lua_pushstring(L, text) : lua_pushnil(L);
        return 1;
    };
    if (k == "descriptor")
    {
        return pushText(fDescriptor.GetInvariantName());
    }
    if (k == "type")
    {
        return pushText(fDescriptor.GetDeviceType().GetInvariantName());
    }
    if (k == "productName")
    {
        return pushText(GetProductName());
    }
    if (k == "displayName")
    {
        return pushText(GetDisplayName());
    }
    if (k == "permanentId")
    {
        return pushText(GetPermanentStringId());
    }
    if (k == "driver")
    {
        return pushText(GetDriverName());
    }
    if (k == "playerNumber")
    {
        const int number = GetPlayerNumber();
        // Player numbers start at 1; anything lower is reported to the script as nil.
        number >= 1 ? lua_pushinteger(L, number) : lua_pushnil(L);
        return 1;
    }
    if (k == "canVibrate")
    {
        lua_pushboolean(L, CanVibrate());
        return 1;
    }
    if (k == "vibrate")
    {
        // Only the function is pushed, without the device, so scripts must pass the device as the
        // first argument, as device:vibrate() does. The same holds for getAxes.
        lua_pushcfunction(L, &OnVibrate);
        return 1;
    }
    if (k == "getAxes")
    {
        lua_pushcfunction(L, &OnGetAxes);
        return 1;
    }
    if (k == "connectionState")
    {
        return pushText(GetConnectionState().GetInvariantName());
    }
    if (k == "isConnected")
    {
        lua_pushboolean(L, GetConnectionState().IsConnected());
        return 1;
    }
    return 0;
}

int PlatformInputDevice::OnAssigningField(lua_State*, const char*, int)
{
    // Assignments are ignored here without raising an error.
    return 0;
}

int PlatformInputDevice::OnIndex(lua_State* L)
{
    PlatformInputDevice* device = CheckDevice(L, 1);
    const char* key = luaL_checkstring(L, 2);
    if (!device || !*key)
    {
        return 0;
    }
    return device->OnAccessingField(L, key);
}

int PlatformInputDevice::OnNewIndex(lua_State* L)
{
    PlatformInputDevice* device = CheckDevice(L, 1);
    const char* key = luaL_checkstring(L, 2);
    if (!device || !*key)
    {
        return 0;
    }
    return device->OnAssigningField(L, key, 3);
}

int PlatformInputDevice::OnGarbageCollect(lua_State* L)
{
    void** box = static_cast<void**>(Lua::TestUserdata(L, 1, kMetatableName));
    if (box && *box)
    {
        // Forgets the collected userdata, so the next PushTo makes a new one instead of reading a
        // stale registry slot.
        static_cast<PlatformInputDevice*>(*box)->fLuaReference = kNoReference;
    }
    return 0;
}

int PlatformInputDevice::OnVibrate(lua_State* L)
{
    if (PlatformInputDevice* device = CheckDevice(L, 1))
    {
        device->Vibrate();
    }
    return 0;
}

int PlatformInputDevice::OnGetAxes(lua_State* L)
{
    PlatformInputDevice* device = CheckDevice(L, 1);
    const int count = device ? device->fAxes.GetCount() : 0;
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i)
    {
        if (const PlatformInputAxis* axis = device->fAxes.GetByIndex(i))
        {
            axis->PushTo(L);
            // Stores the table that PushTo left on top and pops it, so PushTo must push exactly
            // one value. Lua indexes start at 1, hence i + 1.
            lua_rawseti(L, -2, i + 1);
        }
    }
    return 1;
}

} // namespace Qel
