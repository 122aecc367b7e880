#pragma once

// Checked conversions for numbers that come from Lua. A Lua number is a
// double and may be NaN, infinite or far outside the range of the engine's
// integers; converting such a value with a plain cast is undefined. Every
// place where a script's number becomes an integer, a byte, a count or a
// value handed to a library that cannot take NaN goes through one of these.
// See docs/lua-numbers.md.

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

namespace Qel
{
namespace LuaNumber
{

// v truncated toward zero and clamped into [lo, hi]; NaN gives nanValue.
template <typename T> T Clamp(double v, T lo, T hi, T nanValue)
{
    if (std::isnan(v))
    {
        return nanValue;
    }
    if (v <= static_cast<double>(lo))
    {
        return lo;
    }
    if (v >= static_cast<double>(hi))
    {
        return hi;
    }
    return static_cast<T>(v);
}

// v truncated toward zero, saturated to the range of int; NaN gives nanValue.
inline int ToInt(double v, int nanValue = 0)
{
    return Clamp<int>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                      nanValue);
}

// v truncated toward zero, saturated to the range of int64; NaN gives nanValue.
inline std::int64_t ToInt64(double v, std::int64_t nanValue = 0)
{
    return Clamp<std::int64_t>(v, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max(), nanValue);
}

// A colour or alpha component in 0..1 as a byte 0..255; NaN gives 0.
inline std::uint8_t UnitToByte(double v)
{
    return Clamp<std::uint8_t>(v * 255.0, 0, 255, 0);
}

// A byte component given as an integer (0..255 kept, others keep their low
// eight bits as a C cast would); NaN and infinities give 0.
inline std::uint8_t WrapToByte(double v)
{
    if (!std::isfinite(v))
    {
        return 0;
    }
    return static_cast<std::uint8_t>(ToInt64(v) & 0xFF);
}

// v truncated and clamped to 0..2^32-1 (ids, sizes); NaN gives 0.
inline std::uint32_t ToUInt32(double v)
{
    return Clamp<std::uint32_t>(v, 0, std::numeric_limits<std::uint32_t>::max(), 0);
}

// v as a finite float; false (out untouched) for NaN, the infinities and
// values beyond the range of float.
inline bool ToFiniteFloat(double v, float& out)
{
    if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max())))
    {
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

// A 1-based position from Lua as a 0-based one; 0, negative numbers and NaN
// give -1.
inline int ToZeroBased(double v)
{
    const int i = ToInt(v);
    return i > 0 ? i - 1 : -1;
}

// The number at index (0 when it is none) as a saturated int.
inline int ToInt(lua_State* L, int index, int nanValue = 0)
{
    return ToInt(lua_tonumber(L, index), nanValue);
}

// The field `key` of the table at index, as ToInt reads it.
inline int IntField(lua_State* L, int index, const char* key)
{
    lua_getfield(L, index, key);
    const int value = ToInt(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return value;
}

inline bool IsFinite(lua_State* L, int index)
{
    return lua_type(L, index) == LUA_TNUMBER && std::isfinite(lua_tonumber(L, index));
}

// A number argument that must be finite: raises the usual argument error for
// a missing or non-numeric value, and "finite number expected" for NaN and
// the infinities.
inline double CheckFinite(lua_State* L, int arg)
{
    const double v = luaL_checknumber(L, arg);
    if (!std::isfinite(v))
    {
        luaL_argerror(L, arg, "finite number expected");
    }
    return v;
}

inline double OptFinite(lua_State* L, int arg, double def)
{
    return lua_isnoneornil(L, arg) ? def : CheckFinite(L, arg);
}

// A number argument handed to float geometry (a position, a scale, an
// angle): as CheckFinite, and a value beyond the range of float (which would
// turn infinite) raises the same argument error.
inline float CheckFloat(lua_State* L, int arg)
{
    float out = 0.f;
    if (!ToFiniteFloat(luaL_checknumber(L, arg), out))
    {
        luaL_argerror(L, arg, "finite number expected");
    }
    return out;
}

// As CheckFloat for an argument read leniently: a value that is not a number
// (nil included) reads as 0, as lua_tonumber reads it.
inline float ToFloatArg(lua_State* L, int arg)
{
    return lua_type(L, arg) == LUA_TNUMBER ? CheckFloat(L, arg) : 0.f;
}

// An integer argument: finite (else the argument error above), truncated and
// saturated to int.
inline int CheckInt(lua_State* L, int arg)
{
    return ToInt(CheckFinite(L, arg));
}

inline int OptInt(lua_State* L, int arg, int def)
{
    return lua_isnoneornil(L, arg) ? def : CheckInt(L, arg);
}

} // namespace LuaNumber
} // namespace Qel
