/*
 * Describes an input axis to Lua and scales its raw readings to a common range, limiting readings
 * outside the axis's minimum and maximum.
 */
#include "Qel_PlatformInputAxis.hpp"

#include <lua.hpp>

namespace Qel
{

void PlatformInputAxis::PushTo(lua_State* L) const
{
    if (!L)
    {
        return;
    }
    lua_createtable(L, 0, 6);
    lua_pushstring(L, fDescriptor.GetInvariantName());
    lua_setfield(L, -2, "descriptor");
    lua_pushinteger(L, fDescriptor.GetAxisNumber());
    lua_setfield(L, -2, "number");
    lua_pushstring(L, fType.GetInvariantName());
    lua_setfield(L, -2, "type");
    lua_pushnumber(L, fMinimum);
    lua_setfield(L, -2, "minValue");
    lua_pushnumber(L, fMaximum);
    lua_setfield(L, -2, "maxValue");
    lua_pushnumber(L, fAccuracy);
    lua_setfield(L, -2, "accuracy");
}

float PlatformInputAxis::GetNormalizedValueFor(float v) const
{
    const float lo = fMinimum;
    const float hi = fMaximum;
    // An empty or reversed range gives 0, which also keeps the divisions below from dividing by
    // zero.
    if (hi <= lo)
    {
        return 0.f;
    }
    if (v >= hi)
    {
        return hi > 0.f ? 1.f : 0.f;
    }
    if (v <= lo)
    {
        return lo < 0.f ? -1.f : 0.f;
    }
    if (lo < 0.f && hi > 0.f)
    {
        // Each side of zero is scaled by its own limit, so zero stays zero: in -200..100, 50 gives
        // 0.5 and -50 gives -0.25.
        return v >= 0.f ? v / hi : -v / lo;
    }
    const float span = hi - lo;
    return span > 0.f ? (v - lo) / span : 0.f;
}

} // namespace Qel
