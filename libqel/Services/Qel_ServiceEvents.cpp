/*
 * Turns native events into Lua tables. Each `Push()` first calls a base class `Push()`, which must
 * leave the event table on top of the stack, then adds its own fields through the small setters
 * and returns 1 with the table still on top. Several fields are left out when they do not apply,
 * so a script finds nil there.
 */
#include "Qel_ServiceEvents.hpp"

#include "Qel_PlatformInputDevice.hpp"

namespace Qel
{

namespace
{

// Expects the table on top of the stack. The pushed number moves it to index -2, and
// `lua_setfield` pops the number, so the stack height is unchanged and calls can be chained.
void SetNumber(lua_State* L, const char* key, double value)
{
    lua_pushnumber(L, value);
    lua_setfield(L, -2, key);
}

// A null value leaves the key unset, while an empty string is stored. Lua copies the bytes, so the
// pointer is not needed afterwards.
void SetString(lua_State* L, const char* key, const char* value)
{
    if (value)
    {
        lua_pushstring(L, value);
        lua_setfield(L, -2, key);
    }
}

void SetBool(lua_State* L, const char* key, bool value)
{
    lua_pushboolean(L, value);
    lua_setfield(L, -2, key);
}

// A null `v` still sets the three keys, each to 0.
void SetVector(lua_State* L, const char* const keys[3], const double* v)
{
    for (int i = 0; i < 3; ++i)
    {
        SetNumber(L, keys[i], v ? v[i] : 0.0);
    }
}

} // namespace

int AccelerometerEvent::Push(lua_State* L) const
{
    static const char* const kGravity[] = {"xGravity", "yGravity", "zGravity"};
    static const char* const kInstant[] = {"xInstant", "yInstant", "zInstant"};
    static const char* const kRaw[] = {"xRaw", "yRaw", "zRaw"};
    MEvent::Push(L);
    SetVector(L, kGravity, fGravity);
    SetVector(L, kInstant, fInstant);
    SetVector(L, kRaw, fRaw);
    SetBool(L, "isShake", fIsShake);
    SetNumber(L, "deltaTime", fDeltaTime);
    if (fDevice)
    {
        // `PushTo` has to leave one value above the table, which the next line stores and pops.
        fDevice->PushTo(L);
        lua_setfield(L, -2, "device");
    }
    return 1;
}

int GyroscopeEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    SetNumber(L, "xRotation", fX);
    SetNumber(L, "yRotation", fY);
    SetNumber(L, "zRotation", fZ);
    SetNumber(L, "deltaTime", fDeltaTime);
    if (fDevice)
    {
        fDevice->PushTo(L);
        lua_setfield(L, -2, "device");
    }
    return 1;
}

int LocationEvent::Push(lua_State* L) const
{
    ErrorEvent::Push(L);
    // The error constructor sets accuracy to -1, so a failed event carries no position keys; an
    // accuracy of exactly 0 still counts as a reading.
    if (fAccuracy >= 0.0)
    {
        SetNumber(L, "latitude", fLatitude);
        SetNumber(L, "longitude", fLongitude);
        SetNumber(L, "altitude", fAltitude);
        SetNumber(L, "accuracy", fAccuracy);
        SetNumber(L, "speed", fSpeed);
        SetNumber(L, "direction", fDirection);
        SetNumber(L, "time", fTime);
    }
    return 1;
}

int HeadingEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    SetNumber(L, "geographic", fGeographic);
    SetNumber(L, "magnetic", fMagnetic);
    return 1;
}

int ColorSampleEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    SetNumber(L, "x", fX);
    SetNumber(L, "y", fY);
    static const char* const kKeys[] = {"r", "g", "b", "a"};
    for (int i = 0; i < 4; ++i)
    {
        // Scales a byte to the range 0 to 1: 255 gives 1.0 and 51 gives 0.2.
        SetNumber(L, kKeys[i], fColor[i] / 255.0);
    }
    return 1;
}

int UrlRequestEvent::Push(lua_State* L) const
{
    static const char* const kTypes[] = {"link",         "form",  "history", "reload",
                                         "formResubmit", "other", "loaded"};
    MEvent::Push(L);
    SetString(L, "url", fUrl);
    // Failed requests carry type -1, which must not index `kTypes`; they get no "type" key.
    if (fType >= 0 && fType < kNumTypes)
    {
        SetString(L, "type", kTypes[fType]);
    }
    if (fErrorMsg)
    {
        SetString(L, "errorMessage", fErrorMsg);
        SetNumber(L, "errorCode", fErrorCode);
    }
    return 1;
}

int UserInputEvent::Push(lua_State* L) const
{
    static const char* const kPhases[] = {"began", "editing", "submitted", "ended"};
    MEvent::Push(L);
    if (fPhase >= 0 && fPhase < kNumPhases)
    {
        SetString(L, "phase", kPhases[fPhase]);
    }
    // Only this phase has edit details; in the others the positions are -1 placeholders.
    if (fPhase == kEditing)
    {
        SetNumber(L, "startPosition", fStartPosition);
        SetNumber(L, "numDeleted", fNumDeleted);
        SetString(L, "newCharacters", fNewCharacters);
        SetString(L, "oldText", fOldText);
        SetString(L, "text", fText);
    }
    return 1;
}

int NetworkRequestEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    SetString(L, "url", fUrl);
    // "response" is always a string, even when no body was given.
    SetString(L, "response", fResponse ? fResponse : "");
    if (fStatus > 0)
    {
        SetNumber(L, "status", fStatus);
    }
    SetString(L, "header", fHeader);
    SetBool(L, "isError", fIsError);
    return 1;
}

int PopupClosedEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    SetString(L, "type", fType);
    SetBool(L, "cancelled", fCancelled);
    return 1;
}

int VideoEvent::Push(lua_State* L) const
{
    static const char* const kPhases[] = {"ready", "ended", "failed"};
    MEvent::Push(L);
    // An unknown phase number gives an event without a "phase" key.
    if (fPhase >= 0 && fPhase < kNumPhases)
    {
        SetString(L, "phase", kPhases[fPhase]);
    }
    return 1;
}

int WindowStateEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    SetString(L, "phase", fForeground ? "foreground" : "background");
    return 1;
}

} // namespace Qel
