/*
 * Turns a Lua table describing a periodic function into a function pointer plus three constants,
 * and back again. FuncNameFromLua picks the function's name, SetFromLua validates that function's
 * parameters and stores fFunc, fA, fB and fC, and Push rebuilds an equivalent table from them. The
 * constants mean different things per function: a range in fA for modulo and ping-pong; amplitude,
 * angular frequency and phase for sine. Bad input is reported as a Lua warning and replaced by a
 * default, so loading carries on.
 */
#include "Qel_TimeTransform.hpp"

#include "Qel_RenderLog.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <lua.hpp>

namespace Qel
{

namespace
{
const float kTwoPi = 6.2831855f;

// Formats of two or three placeholders can share this helper, since surplus printf arguments are
// ignored. Text beyond 511 characters is cut off.
void Warn(lua_State* L, const char* format, const char* a, const char* b, const char* c,
          const char* d = "")
{
    char message[512];
    std::snprintf(message, sizeof(message), format, a, b, c, d);
    RenderLog::LuaWarning(L, message);
}

// Reads one numeric parameter; nil keeps the default, anything else warns.
float ReadParameter(lua_State* L, int index, const char* label, const char* name,
                    const char* funcName, float value)
{
    lua_getfield(L, index, name);
    // The type is compared exactly because lua_isnumber would also accept a numeric string such as
    // "5", which here earns the warning.
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        value = static_cast<float>(lua_tonumber(L, -1));
    }
    else if (!lua_isnil(L, -1))
    {
        Warn(L,
             "%s ignoring invalid '%s' parameter for %s time transform (expected number but got "
             "%s)",
             label, name, funcName, luaL_typename(L, -1));
    }
    lua_pop(L, 1);
    return value;
}
} // namespace

float TimeTransform::Modulo(float t, float a, float, float)
{
    // With a = 50, t = 130 gives 30. The unnamed parameters keep the signature that fFunc needs.
    return std::fmod(t, a);
}

float TimeTransform::PingPong(float t, float a, float, float)
{
    // One full cycle is 2a long: up to a, then back down. With a = 50, t = 30 stays 30, while t =
    // 70 lies on the way back and gives 100 - 70 = 30.
    float m = std::fmod(t, 2.0f * a);
    return m <= a ? m : std::fma(a, 2.0f, -m);
}

float TimeTransform::Sine(float t, float a, float b, float c)
{
    // b is in radians per unit of t and c is a phase in radians.
    return a * std::sin(std::fma(b, t, c));
}

TimeTransform::TimeTransform() : fFunc(&PingPong), fA(50.0f), fB(0.0f), fC(0.0f) {}

const char* TimeTransform::FuncNameFromLua(lua_State* L, int index, const char* label)
{
    // A string literal is returned rather than Lua's own pointer, which may dangle once the value
    // is popped and collected. A missing or non-string func gives null without a warning.
    const char* result = nullptr;
    lua_getfield(L, index, "func");
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        const char* name = lua_tostring(L, -1);
        if (std::strcmp(name, "modulo") == 0)
        {
            result = "modulo";
        }
        else if (std::strcmp(name, "pingpong") == 0)
        {
            result = "pingpong";
        }
        else if (std::strcmp(name, "sine") == 0)
        {
            result = "sine";
        }
        else
        {
            Warn(L, "%s ignoring unknown %s time transform", label, name, "");
        }
    }
    lua_pop(L, 1);
    return result;
}

void TimeTransform::SetFromLua(lua_State* L, int index, const char* label, const char* funcName)
{
    // Null is what FuncNameFromLua returns for no usable name; the current transform then stays as
    // it was.
    if (!funcName)
    {
        return;
    }
    // A relative index becomes absolute, so -1 with three values on the stack becomes 3.
    // Pseudo-indices such as the registry are left alone.
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = lua_gettop(L) + index + 1;
    }
    // The first letter is enough to tell the three names from FuncNameFromLua apart.
    switch (funcName[0])
    {
    case 'm':
    case 'p':
    {
        float range = ReadParameter(L, index, label, "range", funcName, 1.0f);
        // Written as a negated comparison so that NaN is rejected along with zero and negatives; a
        // zero range would make fmod return NaN.
        if (!(range > 0.0f))
        {
            Warn(L,
                 "%s ignoring invalid '%s' parameter for %s time transform (must be positive "
                 "number)",
                 label, "range", funcName);
            range = 1.0f;
        }
        fFunc = funcName[0] == 'm' ? &Modulo : &PingPong;
        fA = range;
        fB = 0.0f;
        fC = 0.0f;
        break;
    }
    case 's':
    {
        float amplitude = ReadParameter(L, index, label, "amplitude", funcName, 1.0f);
        float period = ReadParameter(L, index, label, "period", funcName, kTwoPi);
        if (!(period > 0.0f))
        {
            Warn(L,
                 "%s ignoring invalid '%s' parameter for %s time transform (must be positive "
                 "number)",
                 label, "period", funcName);
            period = kTwoPi;
        }
        float phase = ReadParameter(L, index, label, "phase", funcName, 0.0f);
        fFunc = &Sine;
        fA = amplitude;
        // The period is stored as angular frequency: a period of 2 gives about 3.14, and the
        // default period gives about 1.
        fB = static_cast<float>(2.0 * M_PI / period);
        fC = phase;
        break;
    }
    default:
        break;
    }
}

int TimeTransform::Push(lua_State* L) const
{
    if (!fFunc)
    {
        lua_pushnil(L);
        return 1;
    }
    lua_createtable(L, 0, 4);
    if (fFunc == &Sine)
    {
        lua_pushstring(L, "sine");
        lua_setfield(L, -2, "func");
        lua_pushnumber(L, fA);
        lua_setfield(L, -2, "amplitude");
        // Inverts the conversion made in SetFromLua, so the table shows a period again and can be
        // fed back in.
        lua_pushnumber(L, 2.0 * M_PI / fB);
        lua_setfield(L, -2, "period");
        lua_pushnumber(L, fC);
        lua_setfield(L, -2, "phase");
    }
    else
    {
        lua_pushstring(L, fFunc == &Modulo ? "modulo" : "pingpong");
        lua_setfield(L, -2, "func");
        lua_pushnumber(L, fA);
        lua_setfield(L, -2, "range");
    }
    return 1;
}

} // namespace Qel
