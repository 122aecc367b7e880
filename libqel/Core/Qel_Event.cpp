/*
 * Builds the Lua tables for engine events and delivers them to the Runtime object. Dispatch goes
 * through CallRuntimeDispatch, which calls back into the event's virtual Push and then runs the
 * listener call through LuaContext::DoCall. Each Push override starts with its base class's Push,
 * which leaves the table on top of the stack, then adds its fields and returns 1 for that one
 * value. Key and character events ask for one result and keep it as fHandled.
 */
#include "Qel_Event.hpp"

#include "Qel_DeviceOrientation.hpp"
#include "Qel_Log.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_MRuntimeLink.hpp"
#include "Qel_PlatformInputAxis.hpp"
#include "Qel_PlatformInputDevice.hpp"

#include <string>

namespace Qel
{

namespace
{

// `Runtime:dispatchEvent(event)` with the given number of results left on
// the stack.
void CallRuntimeDispatch(lua_State* L, const MEvent& event, int nresults)
{
    Lua::PushRuntime(L);
    if (!lua_istable(L, -1))
    {
        // Without the Runtime object (its support code failed to load) there
        // is nobody to deliver to; say so rather than fault outside a call.
        lua_pop(L, 1);
        Qel_LogPrintf("ERROR: no runtime to send event to\n");
        // Keeps the promised number of values on the stack, so a caller that reads and pops a
        // result still finds one. It is false, so the event counts as not handled.
        for (int i = 0; i < nresults; ++i)
        {
            lua_pushboolean(L, 0);
        }
        return;
    }
    lua_getfield(L, -1, "dispatchEvent");
    // Moves the function below Runtime, which then serves as self; with the event pushed on top,
    // the call has its 2 arguments.
    lua_insert(L, -2);
    event.Push(L);
    // On failure the error value stays where the result would be: a true
    // value, so a failed listener counts as handling the event.
    int status = LuaContext::DoCall(L, 2, nresults);
    // With no result wanted, nobody else would take the error value off the stack.
    if (status != 0 && nresults == 0)
    {
        lua_pop(L, 1);
    }
}

} // namespace

int MEvent::Push(lua_State* L) const
{
    Lua::NewEvent(L, Name());
    return 1;
}

void MEvent::Dispatch(lua_State* L, Runtime&) const
{
    CallRuntimeDispatch(L, *this, 0);
}

int ErrorEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    if (fErrorMsg)
    {
        lua_pushstring(L, fErrorMsg);
        lua_setfield(L, -2, "errorMessage");
        lua_pushinteger(L, fErrorCode);
        lua_setfield(L, -2, "errorCode");
    }
    return 1;
}

const FrameEvent& FrameEvent::Constant()
{
    static const FrameEvent sEvent;
    return sEvent;
}

// Expects the event table on top of the stack, which is index -2 once a value has been pushed.
// Without a runtime link both fields stay unset.
static void PushFrameFields(lua_State* L)
{
    MRuntimeLink* runtime = LuaContext::GetRuntimeLink(L);
    if (runtime)
    {
        lua_pushnumber(L, runtime->GetFrame());
        lua_setfield(L, -2, "frame");
        lua_pushnumber(L, runtime->GetElapsedMS());
        lua_setfield(L, -2, "time");
    }
}

int FrameEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    PushFrameFields(L);
    return 1;
}

const LateUpdateEvent& LateUpdateEvent::Constant()
{
    static const LateUpdateEvent sEvent;
    return sEvent;
}

int LateUpdateEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    PushFrameFields(L);
    return 1;
}

const char* SystemEvent::StringForType(int type)
{
    // Indexed by SystemEvent::Type, so the order has to match. A value outside the range gives
    // null, and Push then leaves "type" unset.
    static const char* const kNames[] = {"applicationExit", "applicationStart",
                                         "applicationSuspend", "applicationResume",
                                         "applicationOpen"};
    return (type >= 0 && type < kNumTypes) ? kNames[type] : nullptr;
}

int SystemEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    const char* type = StringForType(fType);
    if (type)
    {
        lua_pushstring(L, type);
        lua_setfield(L, -2, "type");
    }
    return 1;
}

int SystemOpenEvent::Push(lua_State* L) const
{
    SystemEvent::Push(L);
    if (fUrl)
    {
        lua_pushstring(L, fUrl);
        lua_setfield(L, -2, "url");
    }
    // The table is set even when there are no arguments, so a listener can index it without a nil
    // check. Lua lists start at 1, so fArgs[0] lands at index 1.
    lua_createtable(L, fArgCount > 0 ? fArgCount : 0, 0);
    if (fArgs)
    {
        for (int i = 0; i < fArgCount; ++i)
        {
            // An empty string stands in for a null entry, because a nil would leave a hole in the
            // list.
            lua_pushstring(L, fArgs[i] ? fArgs[i] : "");
            lua_rawseti(L, -2, i + 1);
        }
    }
    lua_setfield(L, -2, "commandLineArgs");
    if (fCommandLineDir)
    {
        lua_pushstring(L, fCommandLineDir);
        lua_setfield(L, -2, "commandLineDir");
    }
    return 1;
}

int OrientationEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    lua_pushstring(L, DeviceOrientation::StringForType(fType));
    lua_setfield(L, -2, "type");
    // The sign is the opposite of AngleBetween: from portrait to landscapeRight that returns 90,
    // and the event carries -90.
    lua_pushinteger(L, -DeviceOrientation::AngleBetween(fPrevious, fType));
    lua_setfield(L, -2, "delta");
    return 1;
}

int KeyEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    if (fDevice)
    {
        fDevice->PushTo(L);
        lua_setfield(L, -2, "device");
        // The device name in front tells the same key apart on devices with different names;
        // without a device the descriptor is the key name alone.
        const std::string descriptor = std::string(fDevice->GetDescriptor().GetInvariantName()) +
                                       ": " + (fKeyName ? fKeyName : "");
        lua_pushstring(L, descriptor.c_str());
    }
    else
    {
        lua_pushstring(L, fKeyName);
    }
    lua_setfield(L, -2, "descriptor");
    lua_pushstring(L, fPhase == kDown ? "down" : (fPhase == kUp ? "up" : "unknown"));
    lua_setfield(L, -2, "phase");
    lua_pushstring(L, fKeyName);
    lua_setfield(L, -2, "keyName");
    lua_pushinteger(L, fNativeKeyCode);
    lua_setfield(L, -2, "nativeKeyCode");
    lua_pushboolean(L, fIsShiftDown);
    lua_setfield(L, -2, "isShiftDown");
    lua_pushboolean(L, fIsAltDown);
    lua_setfield(L, -2, "isAltDown");
    lua_pushboolean(L, fIsCtrlDown);
    lua_setfield(L, -2, "isCtrlDown");
    lua_pushboolean(L, fIsCommandDown);
    lua_setfield(L, -2, "isCommandDown");
    return 1;
}

void KeyEvent::Dispatch(lua_State* L, Runtime&) const
{
    // Exactly one value is left to read and pop, whether the call returned, failed or found no
    // Runtime.
    CallRuntimeDispatch(L, *this, 1);
    fHandled = lua_toboolean(L, -1);
    lua_pop(L, 1);
}

int CharacterEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    if (fDevice)
    {
        fDevice->PushTo(L);
        lua_setfield(L, -2, "device");
    }
    lua_pushstring(L, fCharacter);
    lua_setfield(L, -2, "character");
    return 1;
}

void CharacterEvent::Dispatch(lua_State* L, Runtime&) const
{
    CallRuntimeDispatch(L, *this, 1);
    fHandled = lua_toboolean(L, -1);
    lua_pop(L, 1);
}

const char* SpriteEvent::StringForPhase(int phase)
{
    static const char* const kNames[kNumPhases] = {"began", "next", "bounce", "loop", "ended"};
    return phase >= 0 && phase < kNumPhases ? kNames[phase] : "unknown";
}

int SpriteEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    lua_pushstring(L, StringForPhase(fPhase));
    lua_setfield(L, -2, "phase");
    return 1;
}

int InputDeviceStatusEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    if (fDevice)
    {
        fDevice->PushTo(L);
        lua_setfield(L, -2, "device");
    }
    lua_pushboolean(L, fConnectionStateChanged);
    lua_setfield(L, -2, "connectionStateChanged");
    lua_pushboolean(L, fReconfigured);
    lua_setfield(L, -2, "reconfigured");
    return 1;
}

int AxisEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    if (fDevice)
    {
        fDevice->PushTo(L);
        lua_setfield(L, -2, "device");
    }
    if (fAxis)
    {
        fAxis->PushTo(L);
        lua_setfield(L, -2, "axis");
    }
    lua_pushnumber(L, fRawValue);
    lua_setfield(L, -2, "rawValue");
    // Normalizing needs the axis, so without one the listener gets only the raw value.
    if (fAxis)
    {
        lua_pushnumber(L, fAxis->GetNormalizedValueFor(fRawValue));
        lua_setfield(L, -2, "normalizedValue");
    }
    return 1;
}

} // namespace Qel
