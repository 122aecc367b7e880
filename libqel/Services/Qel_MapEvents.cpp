/*
 * Turns map results into Lua event tables. Each Push lets its base class build the table, adds its
 * own fields on top and returns 1, leaving that table as the single result. Location and address
 * events carry coordinates or address parts only on success, while isError is written either way
 * so a listener can branch on it.
 */
#include "Qel_MapEvents.hpp"

#include <lua.hpp>

namespace Qel
{

int MapLocationEvent::Push(lua_State* L) const
{
    ErrorEvent::Push(L);
    if (!fIsError)
    {
        lua_pushnumber(L, fLatitude);
        lua_setfield(L, -2, "latitude");
        lua_pushnumber(L, fLongitude);
        lua_setfield(L, -2, "longitude");
    }
    lua_pushstring(L, fType == kRequest ? "request" : "ui");
    lua_setfield(L, -2, "type");
    // A tap has a null request, so its table gets no "request" key; a failed request still names
    // the query it answers.
    if (fType == kRequest && fRequest)
    {
        lua_pushstring(L, fRequest);
        lua_setfield(L, -2, "request");
    }
    lua_pushboolean(L, fIsError ? 1 : 0);
    lua_setfield(L, -2, "isError");
    return 1;
}

int MapAddressEvent::Push(lua_State* L) const
{
    ErrorEvent::Push(L);
    if (!fIsError)
    {
        const struct
        {
            const char* key;
            const char* value;
        } fields[] = {{"street", fAddress.street},
                      {"streetDetail", fAddress.streetDetail},
                      {"city", fAddress.city},
                      {"cityDetail", fAddress.cityDetail},
                      {"region", fAddress.region},
                      {"regionDetail", fAddress.regionDetail},
                      {"postalCode", fAddress.postalCode},
                      {"country", fAddress.country},
                      {"countryCode", fAddress.countryCode}};
        for (const auto& field : fields)
        {
            // Parts left null are skipped, so with only city and country set, Lua reads
            // event.street as nil unless the base supplied one.
            if (field.value)
            {
                lua_pushstring(L, field.value);
                lua_setfield(L, -2, field.key);
            }
        }
    }
    lua_pushboolean(L, fIsError ? 1 : 0);
    lua_setfield(L, -2, "isError");
    return 1;
}

int MapMarkerEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    lua_pushstring(L, "mapMarker");
    lua_setfield(L, -2, "type");
    lua_pushinteger(L, fMarkerId);
    lua_setfield(L, -2, "markerId");
    lua_pushnumber(L, fLatitude);
    lua_setfield(L, -2, "latitude");
    lua_pushnumber(L, fLongitude);
    lua_setfield(L, -2, "longitude");
    return 1;
}

} // namespace Qel
