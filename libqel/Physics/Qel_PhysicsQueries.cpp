/*
 * Answers ray casts and region searches from Lua and computes reflected directions. The two world
 * queries divide script coordinates by the pixels-per-metre scale, let Box2D call a collector for
 * each candidate fixture, then turn the collected objects into a Lua array. They return no value
 * at all, not an empty table, when nothing is found. ReflectRay needs no world: it works from a
 * table with the same position and normal fields that a ray cast hit carries.
 */
#include "Qel_PhysicsQueries.hpp"

#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_DisplayObjectProxyVTable.hpp"
#include "KorvelLua.h"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_Runtime.hpp"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Qel
{

namespace
{

// One ray hit in world units: point is in metres, and fraction is the share of the ray travelled,
// from 0 to 1. The object is never null, because the collector skips bodies without one.
struct Hit
{
    DisplayObject* object;
    b2Vec2 point;
    b2Vec2 normal;
    float fraction;
};

class RayCastCollector : public b2RayCastCallback
{
public:
    enum Mode
    {
        kClosest,
        kAny,
        kUnsorted,
        kSorted
    };

    RayCastCollector(Mode mode, uint16_t mask) : fMode(mode), fMask(mask) {}

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                        float fraction) override
    {
        DisplayObject* object = PhysicsWorld::GetObject(fixture->GetBody());
        if (!object || !(fixture->GetFilterData().categoryBits & fMask))
        {
            return -1.f; // as if the fixture were not there
        }
        const Hit hit{object, point, normal, fraction};
        // The return value steers Box2D: 0 ends the cast, 1 goes on with the full ray, and the
        // fraction clips the ray to this hit. Clipping means a later report in closest mode is no
        // farther away, so replacing the single stored hit is enough. The any mode keeps the first
        // fixture reported, which need not be the nearest.
        switch (fMode)
        {
        case kAny:
            fHits.push_back(hit);
            return 0.f;
        case kUnsorted:
        case kSorted:
            fHits.push_back(hit);
            return 1.f;
        default:
            fHits.assign(1, hit);
            return fraction;
        }
    }

    std::vector<Hit> fHits;

private:
    Mode fMode;
    uint16_t fMask;
};

// Gathers the owner of each reported fixture without removing repeats, so an object with two
// fixtures in the region is listed twice. Box2D matches bounding boxes here, not exact outlines.
class RegionCollector : public b2QueryCallback
{
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (DisplayObject* object = PhysicsWorld::GetObject(fixture->GetBody()))
        {
            fObjects.push_back(object);
        }
        return true;
    }

    std::vector<DisplayObject*> fObjects;
};

void PushPair(lua_State* L, float x, float y)
{
    lua_createtable(L, 0, 2);
    lua_pushnumber(L, x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, y);
    lua_setfield(L, -2, "y");
}

// Missing or non-numeric arguments read as 0, as do numbers that ToFiniteFloat refuses, so the
// world gets finite coordinates.
float ArgNumber(lua_State* L, int index)
{
    float value = 0.f;
    return LuaNumber::ToFiniteFloat(lua_tonumber(L, index), value) ? value : 0.f;
}

} // namespace

int PhysicsQueries::RayCast(lua_State* L)
{
    PhysicsWorld& world = LuaContext::GetRuntime(L)->GetPhysicsWorld();
    if (!world.CheckWorld(L, "physics.RayCast()"))
    {
        return 0;
    }
    const float scale = world.GetPixelsPerMeter();
    const b2Vec2 from(ArgNumber(L, 1) / scale, ArgNumber(L, 2) / scale);
    const b2Vec2 to(ArgNumber(L, 3) / scale, ArgNumber(L, 4) / scale);

    RayCastCollector::Mode mode = RayCastCollector::kClosest;
    // Only a real string selects a mode; an absent or unknown name leaves the closest hit.
    if (const char* name = lua_type(L, 5) == LUA_TSTRING ? lua_tostring(L, 5) : nullptr)
    {
        mode = !std::strcmp(name, "any")        ? RayCastCollector::kAny
               : !std::strcmp(name, "unsorted") ? RayCastCollector::kUnsorted
               : !std::strcmp(name, "sorted")   ? RayCastCollector::kSorted
                                                : RayCastCollector::kClosest;
    }
    uint16_t mask = 0xFFFF;
    if (lua_type(L, 6) == LUA_TNUMBER)
    {
        const double m = lua_tonumber(L, 6);
        // The range test comes first because casting an oversized double to an integer is
        // undefined. The low 16 bits are kept, so -1 becomes 0xFFFF and 65538 becomes 2; NaN or a
        // huge value gives 0, which matches no fixture.
        mask = std::isfinite(m) && std::fabs(m) < 9.0e18
                   ? static_cast<uint16_t>(static_cast<long long>(m) & 0xFFFF)
                   : 0;
    }
    // The library refuses a zero-length segment.
    if (b2DistanceSquared(from, to) <= 0.f)
    {
        return 0;
    }

    RayCastCollector collector(mode, mask);
    world.GetWorld()->RayCast(&collector, from, to);
    if (collector.fHits.empty())
    {
        return 0;
    }
    if (mode == RayCastCollector::kSorted)
    {
        // Box2D reports fixtures in tree order, not by distance; the stable sort keeps that order
        // for equal fractions.
        std::stable_sort(collector.fHits.begin(), collector.fHits.end(),
                         [](const Hit& a, const Hit& b) { return a.fraction < b.fraction; });
    }
    lua_createtable(L, static_cast<int>(collector.fHits.size()), 0);
    int i = 0;
    for (const Hit& hit : collector.fHits)
    {
        lua_createtable(L, 0, 4);
        DisplayObjectProxyVTable::PushObject(L, *hit.object);
        lua_setfield(L, -2, "object");
        // Only the point is scaled back. At 30 pixels per metre, a hit 2.5 m along x becomes 75,
        // while the normal is a direction and the fraction a ratio.
        PushPair(L, hit.point.x * scale, hit.point.y * scale);
        lua_setfield(L, -2, "position");
        PushPair(L, hit.normal.x, hit.normal.y);
        lua_setfield(L, -2, "normal");
        lua_pushnumber(L, hit.fraction);
        lua_setfield(L, -2, "fraction");
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

int PhysicsQueries::QueryRegion(lua_State* L)
{
    for (int i = 1; i <= 4; ++i)
    {
        // Strict type test: a numeric string such as "10" is refused here, though lua_tonumber
        // would convert it.
        if (lua_type(L, i) != LUA_TNUMBER)
        {
            KorvelLuaError(
                L, "physics.queryRegion() requires 4 parameters (number, number, number, number)");
            return 0;
        }
    }
    PhysicsWorld& world = LuaContext::GetRuntime(L)->GetPhysicsWorld();
    if (!world.CheckWorld(L, "physics.queryRegion()"))
    {
        return 0;
    }
    const float scale = world.GetPixelsPerMeter();
    b2AABB box;
    box.lowerBound.Set(ArgNumber(L, 1) / scale, ArgNumber(L, 2) / scale);
    box.upperBound.Set(ArgNumber(L, 3) / scale, ArgNumber(L, 4) / scale);

    RegionCollector collector;
    world.GetWorld()->QueryAABB(&collector, box);
    if (collector.fObjects.empty())
    {
        return 0;
    }
    lua_createtable(L, static_cast<int>(collector.fObjects.size()), 0);
    int i = 0;
    for (DisplayObject* object : collector.fObjects)
    {
        DisplayObjectProxyVTable::PushObject(L, *object);
        lua_rawseti(L, -2, ++i);
    }
    return 1;
}

int PhysicsQueries::ReflectRay(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TNUMBER || !lua_istable(L, 3))
    {
        KorvelLuaError(L, "physics.reflectRay() requires 3 parameters (number, number, table)");
        return 0;
    }
    // Reads one number two tables deep and leaves the stack as it found it; a missing inner table
    // or key yields 0.
    const auto field = [L](const char* table, const char* key)
    {
        lua_getfield(L, 3, table);
        float value = 0.f;
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, key);
            value = static_cast<float>(lua_tonumber(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return value;
    };
    const b2Vec2 p(field("position", "x"), field("position", "y"));
    const b2Vec2 n(field("normal", "x"), field("normal", "y"));
    const b2Vec2 d =
        p - b2Vec2(static_cast<float>(lua_tonumber(L, 1)), static_cast<float>(lua_tonumber(L, 2)));
    // Mirrors the incoming direction about the surface, which needs a unit normal. With d (3, -4)
    // and n (0, 1) the dot product is -4, so r is (3, 4), and scaling by its length of 5 gives
    // (0.6, 0.8).
    b2Vec2 r = d - 2.f * b2Dot(d, n) * n;
    const float length = r.Length();
    // A ray that starts at the hit position has no direction; skipping the division returns its
    // near-zero vector instead of NaN.
    if (length >= 1.1920929e-7f)
    {
        r *= 1.f / length;
    }
    lua_pushnumber(L, r.x);
    lua_pushnumber(L, r.y);
    return 2;
}

} // namespace Qel
