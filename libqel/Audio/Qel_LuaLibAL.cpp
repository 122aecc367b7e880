/*
 * Lets Lua scripts call OpenAL's state functions directly. Each binding has the shared player
 * initialize, reads its arguments from the Lua stack and makes the AL call; apart from the error
 * query, the bindings hold the mixer's script lock while they do so. The parameter-driven getters
 * and setters share one classification, which decides how many Lua values a parameter takes or
 * gives and which AL entry point carries them. Open builds the table and adds the AL constants as
 * integers, so that scripts can hand them back as parameters.
 */
#include "Qel_LuaLibAL.hpp"

#include "Qel_AudioMixer.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_PlatformOpenALPlayer.hpp"

#include <AL/al.h>
#include <lua.hpp>

namespace Qel
{

namespace
{
namespace LuaLibALLocal
{

// The shape of a parameter's value. It picks the AL call to use and how many Lua values cross the
// stack: one, three or six.
enum class Kind
{
    kBoolean,
    kInteger,
    kNumber,
    kNumber3,
    kNumber6,
    // Only Get reads strings; the listener and source functions let this kind fall through to
    // their error.
    kString,
    kUnhandled,
};

// Classifies by the parameter alone, without knowing whether it is meant for the listener, a
// source or global state. A parameter that passes here can still be refused by AL for the object
// at hand, which records an AL error and raises no Lua error.
Kind KindOf(ALenum param)
{
    switch (param)
    {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
        return Kind::kBoolean;
    case AL_BUFFER:
    case AL_SOURCE_STATE:
    case AL_BUFFERS_QUEUED:
    case AL_BUFFERS_PROCESSED:
    case AL_SOURCE_TYPE:
        return Kind::kInteger;
    case AL_CONE_INNER_ANGLE:
    case AL_CONE_OUTER_ANGLE:
    case AL_PITCH:
    case AL_GAIN:
    case AL_MIN_GAIN:
    case AL_MAX_GAIN:
    case AL_REFERENCE_DISTANCE:
    case AL_ROLLOFF_FACTOR:
    case AL_CONE_OUTER_GAIN:
    case AL_MAX_DISTANCE:
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET:
    case AL_BYTE_OFFSET:
    case AL_DOPPLER_FACTOR:
    case AL_DOPPLER_VELOCITY:
    case AL_SPEED_OF_SOUND:
        return Kind::kNumber;
    case AL_POSITION:
    case AL_DIRECTION:
    case AL_VELOCITY:
        return Kind::kNumber3;
    // Six floats: the "at" vector followed by the "up" vector.
    case AL_ORIENTATION:
        return Kind::kNumber6;
    // The error codes are here because alGetString also turns them into text, so a script can pass
    // a code it got from GetError to Get and receive a description.
    case AL_NONE:
    case AL_INVALID_NAME:
    case AL_INVALID_ENUM:
    case AL_INVALID_VALUE:
    case AL_INVALID_OPERATION:
    case AL_OUT_OF_MEMORY:
    case AL_VENDOR:
    case AL_VERSION:
    case AL_RENDERER:
    case AL_EXTENSIONS:
        return Kind::kString;
    default:
        return Kind::kUnhandled;
    }
}

// Raised as a Lua error by the global, listener and source getters alike when KindOf gives a kind
// they do not handle.
const char kUnhandledGet[] = "Unhandled parameter type for alGetSource*";
const char kUnhandledSet[] = "Unhandled parameter type for alSource*";

// OpenAL state needs the player's context.
void Ready()
{
    // Every binding comes through here, so Initialize is reached again on each script call and has
    // to stay cheap and repeatable.
    if (PlatformOpenALPlayer* player = PlatformOpenALPlayer::SharedInstance())
    {
        player->Initialize();
    }
}

// Does not test whether the number is a known enum; that is left to KindOf or to AL itself.
ALenum Param(lua_State* L, int index)
{
    return static_cast<ALenum>(LuaNumber::CheckInt(L, index));
}

// Accepts a Lua boolean as 1 or 0, so Source(s, LOOPING, true) passes 1 to alSourcei. Anything
// else must get through the integer check.
ALint IntegerArg(lua_State* L, int index)
{
    return lua_isboolean(L, index) ? lua_toboolean(L, index)
                                   : static_cast<ALint>(LuaNumber::CheckInt(L, index));
}

// Pushes the first n values in array order and returns n, which callers return in turn as their
// number of Lua results. n must not exceed the caller's array; the largest used is 6, well within
// the stack slots Lua guarantees a C function.
int PushFloats(lua_State* L, const ALfloat* values, int n)
{
    for (int i = 0; i < n; ++i)
    {
        lua_pushnumber(L, values[i]);
    }
    return n;
}

// Ready runs before the lock is taken, so the player's set-up happens outside the script lock, and
// before the AL call, which acts on the current context. The other locking bindings keep the same
// order.
int Enable(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    alEnable(Param(L, 1));
    return 0;
}

int Disable(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    alDisable(Param(L, 1));
    return 0;
}

int IsEnabled(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    lua_pushboolean(L, alIsEnabled(Param(L, 1)));
    return 1;
}

// Reads global AL state and returns one, three or six Lua values according to the parameter's
// kind.
int Get(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    const ALenum param = Param(L, 1);
    // Zeroed because AL writes nothing when it refuses a query; the script then gets zeros and not
    // whatever was on the C stack.
    ALfloat values[6] = {0, 0, 0, 0, 0, 0};
    switch (KindOf(param))
    {
    case Kind::kBoolean:
        lua_pushboolean(L, alGetBoolean(param));
        return 1;
    case Kind::kInteger:
        lua_pushinteger(L, alGetInteger(param));
        return 1;
    case Kind::kNumber:
        lua_pushnumber(L, alGetFloat(param));
        return 1;
    case Kind::kNumber3:
        alGetFloatv(param, values);
        return PushFloats(L, values, 3);
    case Kind::kNumber6:
        alGetFloatv(param, values);
        return PushFloats(L, values, 6);
    case Kind::kString:
    {
        const ALchar* text = alGetString(param);
        // alGetString returns null for an enum it does not accept, and lua_pushstring would turn
        // that into nil. The substitute keeps the result a string.
        lua_pushstring(L, text ? text : "");
        return 1;
    }
    default:
        return luaL_error(L, kUnhandledGet);
    }
}

// Takes the error from the mixer and does not call alGetError itself. It is also the one binding
// that takes no ScriptLock of its own.
int GetError(lua_State* L)
{
    Ready();
    lua_pushinteger(L, AudioMixer::TakeScriptError());
    return 1;
}

int IsExtensionPresent(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    lua_pushboolean(L, alIsExtensionPresent(luaL_checkstring(L, 1)));
    return 1;
}

int GetEnumValue(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    lua_pushinteger(L, alGetEnumValue(luaL_checkstring(L, 1)));
    return 1;
}

// Sets a listener parameter from the one, three or six values that follow it, starting at stack
// index 2.
int Listener(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    const ALenum param = Param(L, 1);
    switch (KindOf(param))
    {
    case Kind::kBoolean:
    case Kind::kInteger:
        // AL has no boolean setter, so booleans travel through the integer call as 0 or 1.
        alListeneri(param, IntegerArg(L, 2));
        return 0;
    case Kind::kNumber:
        alListenerf(param, static_cast<ALfloat>(luaL_checknumber(L, 2)));
        return 0;
    case Kind::kNumber3:
        alListener3f(param, static_cast<ALfloat>(luaL_checknumber(L, 2)),
                     static_cast<ALfloat>(luaL_checknumber(L, 3)),
                     static_cast<ALfloat>(luaL_checknumber(L, 4)));
        return 0;
    case Kind::kNumber6:
    {
        ALfloat values[6];
        for (int i = 0; i < 6; ++i)
        {
            // Value i sits at stack index 2 + i, so the six values come from indexes 2 to 7. All
            // are checked before AL is called, so a missing number raises its error with the
            // listener unchanged.
            values[i] = static_cast<ALfloat>(luaL_checknumber(L, 2 + i));
        }
        alListenerfv(param, values);
        return 0;
    }
    default:
        return luaL_error(L, kUnhandledSet);
    }
}

int GetListener(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    const ALenum param = Param(L, 1);
    const Kind kind = KindOf(param);
    // Starts at 0 so that a query AL refuses still yields a defined value.
    ALint i = 0;
    ALfloat values[6] = {0, 0, 0, 0, 0, 0};
    switch (kind)
    {
    case Kind::kBoolean:
    case Kind::kInteger:
        alGetListeneri(param, &i);
        if (kind == Kind::kBoolean)
        {
            lua_pushboolean(L, i);
        }
        else
        {
            lua_pushinteger(L, i);
        }
        return 1;
    case Kind::kNumber:
        alGetListenerf(param, values);
        return PushFloats(L, values, 1);
    case Kind::kNumber3:
        alGetListener3f(param, &values[0], &values[1], &values[2]);
        return PushFloats(L, values, 3);
    case Kind::kNumber6:
        alGetListenerfv(param, values);
        return PushFloats(L, values, 6);
    default:
        return luaL_error(L, kUnhandledGet);
    }
}

// Takes the source name, the parameter, then one or three values from index 3 on. There is no
// six-value case, so ORIENTATION ends in the Lua error.
int Source(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    // AL source names are unsigned, hence the conversion to 32 unsigned bits and not the signed
    // path used for parameters.
    const ALuint source = static_cast<ALuint>(LuaNumber::ToUInt32(LuaNumber::CheckFinite(L, 1)));
    const ALenum param = Param(L, 2);
    switch (KindOf(param))
    {
    case Kind::kBoolean:
    case Kind::kInteger:
        alSourcei(source, param, IntegerArg(L, 3));
        return 0;
    case Kind::kNumber:
        alSourcef(source, param, static_cast<ALfloat>(luaL_checknumber(L, 3)));
        return 0;
    case Kind::kNumber3:
        alSource3f(source, param, static_cast<ALfloat>(luaL_checknumber(L, 3)),
                   static_cast<ALfloat>(luaL_checknumber(L, 4)),
                   static_cast<ALfloat>(luaL_checknumber(L, 5)));
        return 0;
    default:
        return luaL_error(L, kUnhandledSet);
    }
}

int GetSource(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    const ALuint source = static_cast<ALuint>(LuaNumber::ToUInt32(LuaNumber::CheckFinite(L, 1)));
    const ALenum param = Param(L, 2);
    const Kind kind = KindOf(param);
    ALint i = 0;
    // Three floats suffice because kNumber6 is not handled below; adding that case would need a
    // larger array.
    ALfloat values[3] = {0, 0, 0};
    switch (kind)
    {
    case Kind::kBoolean:
    case Kind::kInteger:
        alGetSourcei(source, param, &i);
        // Both kinds share the AL call and differ only in the Lua type pushed, so LOOPING reads
        // back as true and BUFFER as a number.
        if (kind == Kind::kBoolean)
        {
            lua_pushboolean(L, i);
        }
        else
        {
            lua_pushinteger(L, i);
        }
        return 1;
    case Kind::kNumber:
        alGetSourcef(source, param, values);
        return PushFloats(L, values, 1);
    case Kind::kNumber3:
        alGetSource3f(source, param, &values[0], &values[1], &values[2]);
        return PushFloats(L, values, 3);
    default:
        return luaL_error(L, kUnhandledGet);
    }
}

// Range checking is left to AL, which refuses a negative factor and keeps the old one.
int DopplerFactor(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    alDopplerFactor(static_cast<ALfloat>(luaL_checknumber(L, 1)));
    return 0;
}

int DopplerVelocity(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    alDopplerVelocity(static_cast<ALfloat>(luaL_checknumber(L, 1)));
    return 0;
}

int SpeedOfSound(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    alSpeedOfSound(static_cast<ALfloat>(luaL_checknumber(L, 1)));
    return 0;
}

// Expects one of the distance model constants, such as INVERSE_DISTANCE_CLAMPED, which is AL's
// default, or NONE to turn attenuation off.
int DistanceModel(lua_State* L)
{
    Ready();
    const AudioMixer::ScriptLock kitLock;
    alDistanceModel(Param(L, 1));
    return 0;
}

struct Constant
{
    const char* name;
    lua_Integer value;
};

// Values are not unique: ILLEGAL_COMMAND and INVALID_OPERATION are the same code, and NONE, FALSE
// and NO_ERROR are all 0. A number therefore cannot be mapped back to a single name.
const Constant kConstants[] = {
    {"INVALID", -1},
    {"NONE", AL_NONE},
    {"FALSE", AL_FALSE},
    {"TRUE", AL_TRUE},
    {"SOURCE_RELATIVE", AL_SOURCE_RELATIVE},
    {"CONE_INNER_ANGLE", AL_CONE_INNER_ANGLE},
    {"CONE_OUTER_ANGLE", AL_CONE_OUTER_ANGLE},
    {"PITCH", AL_PITCH},
    {"POSITION", AL_POSITION},
    {"DIRECTION", AL_DIRECTION},
    {"VELOCITY", AL_VELOCITY},
    {"LOOPING", AL_LOOPING},
    {"BUFFER", AL_BUFFER},
    {"GAIN", AL_GAIN},
    {"MIN_GAIN", AL_MIN_GAIN},
    {"MAX_GAIN", AL_MAX_GAIN},
    {"ORIENTATION", AL_ORIENTATION},
    {"SOURCE_STATE", AL_SOURCE_STATE},
    {"INITIAL", AL_INITIAL},
    {"PLAYING", AL_PLAYING},
    {"PAUSED", AL_PAUSED},
    {"STOPPED", AL_STOPPED},
    {"BUFFERS_QUEUED", AL_BUFFERS_QUEUED},
    {"BUFFERS_PROCESSED", AL_BUFFERS_PROCESSED},
    {"SEC_OFFSET", AL_SEC_OFFSET},
    {"SAMPLE_OFFSET", AL_SAMPLE_OFFSET},
    {"BYTE_OFFSET", AL_BYTE_OFFSET},
    {"SOURCE_TYPE", AL_SOURCE_TYPE},
    {"STATIC", AL_STATIC},
    {"STREAMING", AL_STREAMING},
    {"UNDETERMINED", AL_UNDETERMINED},
    {"FORMAT_MONO8", AL_FORMAT_MONO8},
    {"FORMAT_MONO16", AL_FORMAT_MONO16},
    {"FORMAT_STEREO8", AL_FORMAT_STEREO8},
    {"FORMAT_STEREO16", AL_FORMAT_STEREO16},
    {"REFERENCE_DISTANCE", AL_REFERENCE_DISTANCE},
    {"ROLLOFF_FACTOR", AL_ROLLOFF_FACTOR},
    {"CONE_OUTER_GAIN", AL_CONE_OUTER_GAIN},
    {"MAX_DISTANCE", AL_MAX_DISTANCE},
    {"FREQUENCY", AL_FREQUENCY},
    {"BITS", AL_BITS},
    {"CHANNELS", AL_CHANNELS},
    {"SIZE", AL_SIZE},
    {"NO_ERROR", AL_NO_ERROR},
    {"INVALID_NAME", AL_INVALID_NAME},
    {"ILLEGAL_ENUM", AL_INVALID_ENUM},
    {"INVALID_VALUE", AL_INVALID_VALUE},
    {"ILLEGAL_COMMAND", AL_INVALID_OPERATION},
    {"INVALID_OPERATION", AL_INVALID_OPERATION},
    {"OUT_OF_MEMORY", AL_OUT_OF_MEMORY},
    {"VENDOR", AL_VENDOR},
    {"VERSION", AL_VERSION},
    {"RENDERER", AL_RENDERER},
    {"EXTENSIONS", AL_EXTENSIONS},
    {"DOPPLER_FACTOR", AL_DOPPLER_FACTOR},
    {"DOPPLER_VELOCITY", AL_DOPPLER_VELOCITY},
    {"SPEED_OF_SOUND", AL_SPEED_OF_SOUND},
    {"DISTANCE_MODEL", AL_DISTANCE_MODEL},
    {"INVERSE_DISTANCE", AL_INVERSE_DISTANCE},
    {"INVERSE_DISTANCE_CLAMPED", AL_INVERSE_DISTANCE_CLAMPED},
    {"LINEAR_DISTANCE", AL_LINEAR_DISTANCE},
    {"LINEAR_DISTANCE_CLAMPED", AL_LINEAR_DISTANCE_CLAMPED},
    {"EXPONENT_DISTANCE", AL_EXPONENT_DISTANCE},
    {"EXPONENT_DISTANCE_CLAMPED", AL_EXPONENT_DISTANCE_CLAMPED},
};

} // namespace LuaLibALLocal
} // namespace

int LuaLibAL::Open(lua_State* L, const char* name)
{
    using namespace LuaLibALLocal;
    // The null pair at the end marks where the list stops, so new entries go above it.
    const luaL_Reg functions[] = {
        {"Enable", &Enable},
        {"Disable", &Disable},
        {"IsEnabled", &IsEnabled},
        {"Get", &Get},
        {"GetError", &GetError},
        {"IsExtensionPresent", &IsExtensionPresent},
        {"GetEnumValue", &GetEnumValue},
        {"Listener", &Listener},
        {"GetListener", &GetListener},
        {"Source", &Source},
        {"GetSource", &GetSource},
        {"DopplerFactor", &DopplerFactor},
        {"DopplerVelocity", &DopplerVelocity},
        {"SpeedOfSound", &SpeedOfSound},
        {"DistanceModel", &DistanceModel},
        {nullptr, nullptr},
    };
    // The field writes below rely on the library table being on top of the stack after this call.
    Qel::Lua::Register(L, name, functions);
    for (const Constant& c : kConstants)
    {
        lua_pushinteger(L, c.value);
        // With the value on top, the table is at -2. lua_setfield pops the value, so the table is
        // on top again for the next round.
        lua_setfield(L, -2, c.name);
    }
    lua_pushliteral(L, "1.1");
    lua_setfield(L, -2, "_VERSION");
    return 1;
}

} // namespace Qel
