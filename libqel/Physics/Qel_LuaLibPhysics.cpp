#include "Qel_LuaLibPhysics.hpp"

#include "Display/Qel_BitmapPaint.hpp"
#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayDefaults.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_DisplayObjectProxyVTable.hpp"
#include "Display/Qel_ImageFrame.hpp"
#include "Display/Qel_ImageSheetPaint.hpp"
#include "Display/Qel_LineObject.hpp"
#include "Display/Qel_LuaLibDisplay.hpp"
#include "Display/Qel_OpenPath.hpp"
#include "Display/Qel_OutlineDecomposition.hpp"
#include "Display/Qel_ShapeObject.hpp"
#include "Display/Qel_ShapePath.hpp"
#include "Display/Qel_TesselatorPolygon.hpp"
#include "KorvelLua.h"
#include "Qel_DisplayObjectExtensions.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_ParticleSystemObject.hpp"
#include "Qel_PhysicsJoint.hpp"
#include "Qel_PhysicsPolygon.hpp"
#include "Qel_PhysicsQueries.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_UserdataWrapper.hpp"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Qel
{

namespace
{

const char kContactMetatable[] = "physics.contact";

Runtime& GetRuntime(lua_State* L)
{
    // The library is only registered in a runtime's Lua state.
    return *LuaContext::GetRuntime(L);
}

PhysicsWorld& GetWorld(lua_State* L)
{
    return GetRuntime(L).GetPhysicsWorld();
}

// ------------------------------------------------------------- contact

b2Contact* ToContact(lua_State* L)
{
    UserdataWrapper* wrapper = static_cast<UserdataWrapper*>(Lua::ToUserdata(L, 1));
    return wrapper ? static_cast<b2Contact*>(wrapper->GetObject()) : nullptr;
}

int ContactIndex(lua_State* L)
{
    b2Contact* contact = ToContact(L);
    const char* key = lua_tostring(L, 2);
    if (!contact || !key)
    {
        return 0;
    }
    if (!std::strcmp(key, "isTouching"))
    {
        lua_pushboolean(L, contact->IsTouching());
    }
    else if (!std::strcmp(key, "isEnabled"))
    {
        lua_pushboolean(L, contact->IsEnabled());
    }
    else if (!std::strcmp(key, "friction"))
    {
        lua_pushnumber(L, contact->GetFriction());
    }
    else if (!std::strcmp(key, "bounce"))
    {
        lua_pushnumber(L, contact->GetRestitution());
    }
    else if (!std::strcmp(key, "tangentSpeed"))
    {
        lua_pushnumber(L, contact->GetTangentSpeed());
    }
    else
    {
        return 0;
    }
    return 1;
}

int ContactNewIndex(lua_State* L)
{
    b2Contact* contact = ToContact(L);
    const char* key = lua_tostring(L, 2);
    if (!contact || !key)
    {
        return 0;
    }
    // The library cannot take NaN or infinities: such values change nothing.
    float value = 0.f;
    if (!std::strcmp(key, "isEnabled"))
    {
        contact->SetEnabled(lua_toboolean(L, 3) != 0);
    }
    else if (!std::strcmp(key, "friction") && LuaNumber::ToFiniteFloat(lua_tonumber(L, 3), value))
    {
        contact->SetFriction(value);
    }
    else if (!std::strcmp(key, "bounce") && LuaNumber::ToFiniteFloat(lua_tonumber(L, 3), value))
    {
        contact->SetRestitution(value);
    }
    else if (!std::strcmp(key, "tangentSpeed") &&
             LuaNumber::ToFiniteFloat(lua_tonumber(L, 3), value))
    {
        contact->SetTangentSpeed(value);
    }
    return 0;
}

int WrapperGC(lua_State* L)
{
    if (lua_type(L, 1) == LUA_TUSERDATA)
    {
        void** box = static_cast<void**>(lua_touserdata(L, 1));
        UserdataWrapper* wrapper = static_cast<UserdataWrapper*>(*box);
        *box = nullptr;
        delete wrapper;
    }
    return 0;
}

// ------------------------------------------------------------- world

int Start(lua_State* L)
{
    GetWorld(L).StartWorld(GetRuntime(L), lua_toboolean(L, 1) != 0);
    return 0;
}

int Pause(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (world.CheckWorld(L, "physics.pause()"))
    {
        world.PauseWorld();
    }
    return 0;
}

int Stop(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    const bool ok = world.CheckUnlocked(L, "physics.stop()");
    if (ok)
    {
        world.StopWorld();
    }
    lua_pushboolean(L, ok);
    return 1;
}

int SetGravity(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TNUMBER)
    {
        KorvelLuaError(L, "physics.setGravity() requires 2 parameters (number, number)");
        return 0;
    }
    PhysicsWorld& world = GetWorld(L);
    if (!PhysicsWorld::CheckFinite(L, "physics.setGravity()",
                                   {lua_tonumber(L, 1), lua_tonumber(L, 2)}))
    {
        return 0;
    }
    const b2Vec2 gravity(static_cast<float>(lua_tonumber(L, 1)),
                         static_cast<float>(lua_tonumber(L, 2)));
    if (world.CheckWorld(L, "physics.setGravity()"))
    {
        world.GetWorld()->SetGravity(gravity);
    }
    return 0;
}

int GetGravity(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (!world.CheckWorld(L, "physics.getGravity()"))
    {
        return 0;
    }
    const b2Vec2 g = world.GetWorld()->GetGravity();
    lua_pushnumber(L, g.x);
    lua_pushnumber(L, g.y);
    return 2;
}

int SetReportCollisionsInContentCoordinates(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TBOOLEAN)
    {
        KorvelLuaError(L, "physics.setReportCollisionsInContentCoordinates() requires 1 parameter "
                          "(boolean)");
        return 0;
    }
    GetWorld(L).SetReportCollisionsInContentCoordinates(lua_toboolean(L, 1) != 0);
    return 0;
}

int GetReportCollisionsInContentCoordinates(lua_State* L)
{
    lua_pushboolean(L, GetWorld(L).GetReportCollisionsInContentCoordinates());
    return 1;
}

int SetDebugErrorsEnabled(lua_State* L)
{
    GetWorld(L).SetDebugErrorsEnabled(lua_toboolean(L, 1) != 0);
    return 0;
}

int GetDebugErrorsEnabled(lua_State* L)
{
    lua_pushboolean(L, GetWorld(L).GetDebugErrorsEnabled());
    return 1;
}

int SetAverageCollisionPositions(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TBOOLEAN)
    {
        KorvelLuaError(L, "physics.setAverageCollisionPositions() requires 1 parameter (boolean)");
        return 0;
    }
    GetWorld(L).SetAverageCollisionPositions(lua_toboolean(L, 1) != 0);
    return 0;
}

int GetAverageCollisionPositions(lua_State* L)
{
    lua_pushboolean(L, GetWorld(L).GetAverageCollisionPositions());
    return 1;
}

int SetScale(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
    {
        KorvelLuaError(L, "physics.setScale() requires 1 parameter (number)");
        return 0;
    }
    // Every conversion divides by the scale: only a usable one is taken.
    float scale = 0.f;
    if (LuaNumber::ToFiniteFloat(lua_tonumber(L, 1), scale) && scale > 0.f)
    {
        GetWorld(L).SetPixelsPerMeter(scale);
    }
    else
    {
        KorvelLuaError(L, "physics.setScale() requires a positive number");
    }
    return 0;
}

int SetDrawMode(lua_State* L)
{
    static const char* const kNames[] = {"normal", "hybrid", "debug"};
    static const int kModes[] = {Display::kNormalMode, Display::kHybridMode, Display::kDebugMode};
    const char* name = lua_tostring(L, 1);
    for (int i = 0; name && i < 3; ++i)
    {
        if (!std::strcmp(name, kNames[i]))
        {
            Display& display = GetRuntime(L).GetDisplay();
            display.SetDrawMode(kModes[i]);
            display.Invalidate();
            return 0;
        }
    }
    KorvelLuaError(L, "physics.setDrawMode() parameter must be one of '%s', '%s' or '%s'",
                   kNames[0], kNames[1], kNames[2]);
    return 0;
}

// World settings take finite numbers only: anything else warns and leaves
// the setting as it was, so no NaN or infinity ever reaches a step.
bool FiniteSetting(lua_State* L, const char* name, float& value)
{
    if (!PhysicsWorld::CheckFinite(L, name, {lua_tonumber(L, 1)}))
    {
        return false;
    }
    value = static_cast<float>(lua_tonumber(L, 1));
    return true;
}

// Each iteration is a pass over every contact in every step: counts are
// kept between 1 and this, so a huge count cannot stall the frame.
constexpr int kMaxIterations = 100;

bool IterationSetting(lua_State* L, const char* name, int32_t& value)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
    {
        KorvelLuaError(L, "%s requires 1 parameter (number)", name);
        return false;
    }
    const double n = lua_tonumber(L, 1);
    if (std::isnan(n))
    {
        PhysicsWorld::WarnNotFinite(L, name, "call");
        return false;
    }
    value = LuaNumber::Clamp<int32_t>(n, 1, kMaxIterations, 1);
    if (!(n >= 1 && n < kMaxIterations + 1))
    {
        KorvelLuaWarning(L, "%s: %g is out of range; using %d (the range is 1 to %d)", name, n,
                         static_cast<int>(value), kMaxIterations);
    }
    return true;
}

int SetVelocityIterations(lua_State* L)
{
    int32_t n = 0;
    if (IterationSetting(L, "physics.setVelocityIterations()", n))
    {
        GetWorld(L).SetVelocityIterations(n);
    }
    return 0;
}

int SetPositionIterations(lua_State* L)
{
    int32_t n = 0;
    if (IterationSetting(L, "physics.setPositionIterations()", n))
    {
        GetWorld(L).SetPositionIterations(n);
    }
    return 0;
}

int SetContinuous(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TBOOLEAN);
    PhysicsWorld& world = GetWorld(L);
    if (world.CheckUnlocked(L, "physics.setContinuous()"))
    {
        world.GetWorld()->SetContinuousPhysics(lua_toboolean(L, 1) != 0);
    }
    return 0;
}

// Converts between content units and the library's units; unknown units
// leave the value as it is.
int ConvertMKS(lua_State* L, bool toMKS)
{
    const char* unit = luaL_checkstring(L, 1);
    const lua_Number value = luaL_checknumber(L, 2);
    const lua_Number scale = GetWorld(L).GetPixelsPerMeter();
    const lua_Number pi = 3.14159265358979323846;
    lua_Number result = value;
    if (!std::strcmp(unit, "length") || !std::strcmp(unit, "velocity"))
    {
        result = toMKS ? value / scale : value * scale;
    }
    else if (!std::strcmp(unit, "angularVelocity"))
    {
        result = toMKS ? value * pi / 180.0 : value * 180.0 / pi;
    }
    else
    {
        KorvelLuaError(L,
                       toMKS ? "physics.toMKS() unit type '%s' not recognized"
                             : "physics.fromMKS() unit type '%s' not recognized",
                       unit);
    }
    lua_pushnumber(L, result);
    return 1;
}

int ToMKS(lua_State* L)
{
    return ConvertMKS(L, true);
}

int FromMKS(lua_State* L)
{
    return ConvertMKS(L, false);
}

int SetMKS(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (!world.CheckUnlocked(L, "physics.setMKS()"))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    luaL_checktype(L, 1, LUA_TSTRING);
    const char* key = lua_tostring(L, 1);
    const lua_Number value = luaL_checknumber(L, 2);
    const int which = PhysicsWorld::FindMKS(key);
    if (which < 0)
    {
        KorvelLuaWarning(L, "physics.setMKS() does not support the %s property", key);
        lua_pushboolean(L, 0);
        return 1;
    }
    // Tolerances and times feed every step: only finite values are taken.
    if (!PhysicsWorld::CheckFinite(L, "physics.setMKS()", {static_cast<float>(value)}))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    // A body sleeps once it rested this long: no time at all (or less) would
    // put every moving body to sleep after its first step.
    if (which == PhysicsWorld::kTimeToSleep && !(value > 0.0))
    {
        KorvelLuaWarning(L, "physics.setMKS() timeToSleep requires a positive number; the "
                            "setting is unchanged");
        lua_pushboolean(L, 0);
        return 1;
    }
    world.SetMKS(which, value);
    lua_pushboolean(L, 1);
    return 1;
}

int GetMKS(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TSTRING);
    const char* key = lua_tostring(L, 1);
    const int which = PhysicsWorld::FindMKS(key);
    if (which < 0)
    {
        KorvelLuaWarning(L, "physics.getMKS() does not support the %s property", key);
        lua_pushnumber(L, 0);
        return 1;
    }
    lua_pushnumber(L, PhysicsWorld::GetMKS(which));
    return 1;
}

int SetTimeStep(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
    {
        KorvelLuaError(L, "physics.setTimeStep() requires 1 parameter (number)");
        return 0;
    }
    float seconds = 0.f;
    if (FiniteSetting(L, "physics.setTimeStep()", seconds))
    {
        GetWorld(L).SetTimeStep(seconds);
    }
    return 0;
}

int SetTimeScale(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
    {
        KorvelLuaError(L, "physics.setTimeScale() requires 1 parameter (number)");
        return 0;
    }
    float scale = 0.f;
    if (FiniteSetting(L, "physics.setTimeScale()", scale))
    {
        GetWorld(L).SetTimeScale(scale);
    }
    return 0;
}

int GetTimeScale(lua_State* L)
{
    lua_pushnumber(L, GetWorld(L).GetTimeScale());
    return 1;
}

// ------------------------------------------------------------- bodies

struct FixtureOptions
{
    float density = 0.01f;
    float friction = 0.3f;
    float bounce = 0.5f;
    bool isSensor = false;
    b2Filter filter;
};

float FieldNumber(lua_State* L, int table, const char* key)
{
    lua_getfield(L, table, key);
    float value = 0.f;
    // The library cannot take infinities or NaN: they read as 0.
    LuaNumber::ToFiniteFloat(lua_tonumber(L, -1), value);
    lua_pop(L, 1);
    return value;
}

// False, with the element warning, when one of the named fields holds a
// number that is not finite (a size or place the element cannot have).
bool FieldsFinite(lua_State* L, int table, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
    {
        lua_getfield(L, table, key);
        const bool bad = lua_type(L, -1) == LUA_TNUMBER && !std::isfinite(lua_tonumber(L, -1));
        lua_pop(L, 1);
        if (bad)
        {
            PhysicsWorld::WarnNotFinite(L, "physics.addBody()", "element");
            return false;
        }
    }
    return true;
}

bool FieldIsType(lua_State* L, int table, const char* key, int type)
{
    lua_getfield(L, table, key);
    const bool is = lua_type(L, -1) == type;
    lua_pop(L, 1);
    return is;
}

FixtureOptions ReadOptions(lua_State* L, int table)
{
    FixtureOptions o;
    const float density = FieldNumber(L, table, "density");
    if (density > 0.f)
    {
        o.density = density;
    }
    // Absent keys read as 0: an element table without them gives 0.
    const float friction = FieldNumber(L, table, "friction");
    if (friction >= 0.f)
    {
        o.friction = friction;
    }
    const float bounce = FieldNumber(L, table, "bounce");
    if (bounce >= 0.f)
    {
        o.bounce = bounce;
    }
    lua_getfield(L, table, "isSensor");
    o.isSensor = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    lua_getfield(L, table, "filter");
    if (lua_istable(L, -1))
    {
        const int filter = lua_gettop(L);
        static const char* const kKeys[] = {"categoryBits", "maskBits", "groupIndex"};
        for (int i = 0; i < 3; ++i)
        {
            lua_getfield(L, filter, kKeys[i]);
            if (!lua_isnil(L, -1))
            {
                const double v = lua_tonumber(L, -1);
                // Out-of-range numbers wrap like the 16-bit store they go to.
                const long long n =
                    std::isfinite(v) && std::fabs(v) < 9.0e18 ? static_cast<long long>(v) : 0;
                const uint16_t bits = static_cast<uint16_t>(n & 0xFFFF);
                if (i == 0)
                {
                    o.filter.categoryBits = bits;
                }
                else if (i == 1)
                {
                    o.filter.maskBits = bits;
                }
                else
                {
                    o.filter.groupIndex = static_cast<int16_t>(bits);
                }
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    return o;
}

// The one reader of point lists: flat x1, y1, x2, y2, ... arrays as they
// are; false when a coordinate is not a finite number.
bool ReadFlatPoints(lua_State* L, int array, OutlinePoints& points)
{
    points.clear();
    const int n = static_cast<int>(lua_objlen(L, array)) / 2;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        lua_rawgeti(L, array, 2 * i + 1);
        lua_rawgeti(L, array, 2 * i + 2);
        const double x = lua_tonumber(L, -2), y = lua_tonumber(L, -1);
        lua_pop(L, 2);
        if (!PhysicsWorld::IsFinite(x) || !PhysicsWorld::IsFinite(y))
        {
            return false;
        }
        points.push_back(Vertex2{static_cast<float>(x), static_cast<float>(y)});
    }
    return true;
}

// Shape and chain points: each moved by the anchor offset and divided by
// the scale. False, with the element warning, when a coordinate is not a
// finite number (the element then makes nothing).
bool ReadPoints(lua_State* L, int array, const b2Vec2& offset, float scale,
                std::vector<b2Vec2>& points)
{
    OutlinePoints flat;
    bool finite = ReadFlatPoints(L, array, flat);
    points.clear();
    for (size_t i = 0; finite && i < flat.size(); ++i)
    {
        points.emplace_back((flat[i].x + offset.x) / scale, (flat[i].y + offset.y) / scale);
        finite = points.back().IsValid();
    }
    if (!finite)
    {
        PhysicsWorld::WarnNotFinite(L, "physics.addBody()", "element");
    }
    return finite;
}

class FixtureMaker
{
public:
    FixtureMaker(b2Body& body) : fBody(body), fElement(0) {}

    // One fixture with the next element id.
    void Make(const b2Shape& shape, const FixtureOptions& o)
    {
        ++fElement;
        Add(shape, o);
    }
    // A further fixture of the element Make last numbered (the segments of
    // a chain share one id).
    void Add(const b2Shape& shape, const FixtureOptions& o)
    {
        b2FixtureDef def;
        def.shape = &shape;
        def.density = o.density;
        def.friction = o.friction;
        def.restitution = o.bounce;
        def.restitutionThreshold =
            static_cast<float>(PhysicsWorld::GetMKS(PhysicsWorld::kVelocityThreshold));
        def.isSensor = o.isSensor;
        def.filter = o.filter;
        def.userData.pointer = static_cast<uintptr_t>(fElement);
        fBody.CreateFixture(&def);
    }

private:
    b2Body& fBody;
    int fElement;
};

float CircleRadius(float value, float scale)
{
    const float r = value / scale;
    return r < 0.f ? 0.0625f : r;
}

void MakeBox(FixtureMaker& maker, const DisplayObject& object, const b2Vec2& offset, float scale,
             const FixtureOptions& o)
{
    Rect bounds;
    object.GetSelfBounds(bounds);
    float w = 0.f, h = 0.f;
    if (bounds.NotEmpty())
    {
        const Transform& t = object.GetTransform();
        w = (bounds.xMax - bounds.xMin) * std::fabs(t.GetProperty(Transform::kScaleX));
        h = (bounds.yMax - bounds.yMin) * std::fabs(t.GetProperty(Transform::kScaleY));
    }
    b2PolygonShape box;
    box.SetAsBox(PhysicsPolygon::BoxHalfSize(w * 0.5f / scale),
                 PhysicsPolygon::BoxHalfSize(h * 0.5f / scale),
                 b2Vec2(offset.x / scale, offset.y / scale), 0.f);
    maker.Make(box, o);
}

// The library's chains collide from one side only: a chain is made of
// two-sided edges sharing one element id, so it holds from both sides
// whichever way it was drawn.
void MakeChain(FixtureMaker& maker, const std::vector<b2Vec2>& points, bool loop,
               const FixtureOptions& o)
{
    const size_t n = points.size();
    const size_t edges = loop ? n : n - 1;
    for (size_t i = 0; i < edges; ++i)
    {
        b2EdgeShape edge;
        edge.SetTwoSided(points[i], points[(i + 1) % n]);
        if (i == 0)
        {
            maker.Make(edge, o);
        }
        else
        {
            maker.Add(edge, o);
        }
    }
}

// A static polygon object collides along its outline: a closed chain, which
// may be concave. False when the object is no such polygon.
bool MakeStaticPolygon(FixtureMaker& maker, const b2Body& body, const DisplayObject& object,
                       const b2Vec2& offset, float scale, const FixtureOptions& o)
{
    const ShapeObject* shape = dynamic_cast<const ShapeObject*>(&object);
    if (body.GetType() != b2_staticBody || !shape)
    {
        return false;
    }
    const TesselatorShape* tesselator = shape->GetPath().GetTesselator();
    if (!tesselator || tesselator->GetType() != Tesselator::kType_Polygon)
    {
        return false;
    }
    const VertexArray& contour = static_cast<const TesselatorPolygon*>(tesselator)->GetContour();
    std::vector<b2Vec2> points;
    for (int i = 0; i < contour.Length(); ++i)
    {
        points.emplace_back((contour[i].x + offset.x) / scale, (contour[i].y + offset.y) / scale);
    }
    PhysicsPolygon::DropNearDuplicates(points, true);
    if (!PhysicsPolygon::IsChainValid(points, true))
    {
        return false; // the box below still gives it a body
    }
    MakeChain(maker, points, true, o);
    return true;
}

struct OutlineContext
{
    FixtureMaker* maker;
    const FixtureOptions* options;
};

void MakeOutlineFixture(void* context, b2FixtureDef& def)
{
    OutlineContext& c = *static_cast<OutlineContext*>(context);
    c.maker->Make(*def.shape, *c.options);
}

// The outline is in the pixels of the object's image: centred on the object
// and scaled to its size, then split into convex fixtures, each with its
// own element id.
void MakeOutline(FixtureMaker& maker, const DisplayObject& object, const OutlinePoints& outline,
                 const b2Vec2& offset, float scale, const FixtureOptions& o)
{
    Rect bounds;
    object.GetSelfBounds(bounds);
    float objectWidth = 0.f, objectHeight = 0.f;
    if (bounds.NotEmpty())
    {
        const Transform& t = object.GetTransform();
        objectWidth =
            std::trunc((bounds.xMax - bounds.xMin) * std::fabs(t.GetProperty(Transform::kScaleX)));
        objectHeight =
            std::trunc((bounds.yMax - bounds.yMin) * std::fabs(t.GetProperty(Transform::kScaleY)));
    }
    float imageWidth = objectWidth, imageHeight = objectHeight;
    const ShapeObject* shape = dynamic_cast<const ShapeObject*>(&object);
    const Paint* fill = shape ? shape->GetFill() : nullptr;
    if (const Paint* sheet = fill ? fill->AsPaint(Paint::kImageSheet) : nullptr)
    {
        if (const ImageFrame* frame = static_cast<const ImageSheetPaint*>(sheet)->GetImageFrame())
        {
            imageWidth = static_cast<float>(frame->GetWidth()) * frame->GetSx();
            imageHeight = static_cast<float>(frame->GetHeight()) * frame->GetSy();
        }
    }
    else if (const Paint* bitmap = fill ? fill->AsPaint(Paint::kBitmap) : nullptr)
    {
        if (PlatformBitmap* b = static_cast<const BitmapPaint*>(bitmap)->GetBitmap())
        {
            imageWidth = static_cast<float>(b->Width());
            imageHeight = static_cast<float>(b->Height());
        }
    }
    const Vertex2 shift = {offset.x - imageWidth * 0.5f, offset.y - imageHeight * 0.5f};
    const Vertex2 factor = {imageWidth > 0.f ? objectWidth / imageWidth / scale : 1.f / scale,
                            imageHeight > 0.f ? objectHeight / imageHeight / scale : 1.f / scale};
    OutlineContext context = {&maker, &o};
    b2FixtureDef def;
    CreateOutlineBodyShapes(&context, def, shift, factor, outline, &MakeOutlineFixture);
}

void MakeElement(lua_State* L, int table, FixtureMaker& maker, b2Body& body, DisplayObject& object,
                 const b2Vec2& offset, float scale)
{
    const FixtureOptions o = ReadOptions(L, table);
    if (FieldIsType(L, table, "circle", LUA_TTABLE))
    {
        lua_getfield(L, table, "circle");
        const int circle = lua_gettop(L);
        if (!FieldsFinite(L, circle, {"radius", "x", "y"}))
        {
            lua_pop(L, 1);
            return;
        }
        b2CircleShape shape;
        shape.m_radius = CircleRadius(FieldNumber(L, circle, "radius"), scale);
        shape.m_p.Set(FieldNumber(L, circle, "x") / scale, FieldNumber(L, circle, "y") / scale);
        lua_pop(L, 1);
        maker.Make(shape, o);
    }
    else if (FieldIsType(L, table, "shape", LUA_TTABLE))
    {
        lua_getfield(L, table, "shape");
        std::vector<b2Vec2> points;
        const bool finite = ReadPoints(L, lua_gettop(L), offset, scale, points);
        lua_pop(L, 1);
        if (!finite)
        {
            return;
        }
        if (points.size() < 3)
        {
            KorvelLuaError(L, "physics.addBody() with a \"shape\" requires at least 3 vertices.");
            return;
        }
        b2PolygonShape shape;
        if (!PhysicsPolygon::Set(shape, points.data(), static_cast<int>(points.size())))
        {
            KorvelLuaError(L, "physics.addBody() of a \"shape\" with no area, or nearly no area, "
                              "has been rejected.");
            return;
        }
        maker.Make(shape, o);
    }
    else if (FieldIsType(L, table, "box", LUA_TTABLE))
    {
        lua_getfield(L, table, "box");
        const int box = lua_gettop(L);
        if (!FieldsFinite(L, box, {"halfWidth", "halfHeight", "x", "y", "angle"}))
        {
            lua_pop(L, 1);
            return;
        }
        b2Vec2 centre(offset.x / scale, offset.y / scale);
        if (FieldIsType(L, box, "x", LUA_TNUMBER) && FieldIsType(L, box, "y", LUA_TNUMBER))
        {
            centre.Set(FieldNumber(L, box, "x") / scale, FieldNumber(L, box, "y") / scale);
        }
        b2PolygonShape shape;
        shape.SetAsBox(PhysicsPolygon::BoxHalfSize(FieldNumber(L, box, "halfWidth") / scale),
                       PhysicsPolygon::BoxHalfSize(FieldNumber(L, box, "halfHeight") / scale),
                       centre, PhysicsWorld::ToRadians(FieldNumber(L, box, "angle")));
        lua_pop(L, 1);
        maker.Make(shape, o);
    }
    else if (FieldIsType(L, table, "chain", LUA_TTABLE))
    {
        lua_getfield(L, table, "connectFirstAndLastChainVertex");
        const bool loop = lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1);
        lua_pop(L, 1);
        lua_getfield(L, table, "chain");
        std::vector<b2Vec2> points;
        const bool finite = ReadPoints(L, lua_gettop(L), offset, scale, points);
        lua_pop(L, 1);
        if (!finite)
        {
            return;
        }
        // Points the library would refuse as too close (a loop given with
        // its closing point among them) are dropped before counting.
        PhysicsPolygon::DropNearDuplicates(points, loop);
        if (points.size() < (loop ? 3u : 2u) || !PhysicsPolygon::IsChainValid(points, loop))
        {
            KorvelLuaError(L, "physics.addBody() with a \"chain\" requires at least 3 vertices.");
            return;
        }
        MakeChain(maker, points, loop, o);
    }
    else if (FieldIsType(L, table, "radius", LUA_TNUMBER))
    {
        if (!FieldsFinite(L, table, {"radius"}))
        {
            return;
        }
        b2CircleShape shape;
        shape.m_radius = CircleRadius(FieldNumber(L, table, "radius"), scale);
        shape.m_p.Set(offset.x / scale, offset.y / scale);
        maker.Make(shape, o);
    }
    else if (FieldIsType(L, table, "outline", LUA_TTABLE))
    {
        lua_getfield(L, table, "outline");
        OutlinePoints outline;
        const bool finite = ReadFlatPoints(L, lua_gettop(L), outline);
        lua_pop(L, 1);
        if (!finite || ValidateOutlinePolygon(outline) != 0)
        {
            KorvelLuaError(L, "physics.addBody() : invalid \"outline\"");
            return;
        }
        MakeOutline(maker, object, outline, offset, scale, o);
    }
    else if (MakeStaticPolygon(maker, body, object, offset, scale, o))
    {
    }
    else if (LineObject* line = dynamic_cast<LineObject*>(&object))
    {
        body.SetType(b2_staticBody);
        std::vector<b2Vec2> points;
        const auto& linePoints = line->GetPath().GetPoints();
        for (int i = 0; i < linePoints.Length(); ++i)
        {
            const Vertex2& p = linePoints[i];
            points.emplace_back((p.x + offset.x) / scale, (p.y + offset.y) / scale);
        }
        PhysicsPolygon::DropNearDuplicates(points, false);
        if (points.size() < 2 || !PhysicsPolygon::IsChainValid(points, false))
        {
            KorvelLuaError(L, "physics.addBody() with a LineObject requires at least 2 vertices.");
            return;
        }
        MakeChain(maker, points, false, o);
    }
    else
    {
        MakeBox(maker, object, offset, scale, o);
    }
}

int AddBody(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (!world.CheckUnlocked(L, "physics.addBody()"))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    if (!object || object->GetExtensions())
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    const float scale = world.GetPixelsPerMeter();
    b2Vec2 offset(0.f, 0.f);
    // Only objects drawn offset by their anchor (not groups, not lines unless
    // they anchor their segments) have their shapes offset with it: the body
    // then covers what is drawn.
    const Vertex2 anchor =
        object->ShouldOffsetWithAnchor() ? object->GetAnchorOffset() : Vertex2{0.f, 0.f};
    if (std::fabs(anchor.x) >= 1.1920929e-7f || std::fabs(anchor.y) >= 1.1920929e-7f)
    {
        offset.Set(anchor.x, anchor.y);
    }
    if (GetRuntime(L).GetDisplay().GetDefaults().IsV1Compatibility() &&
        !object->IsGeometryCentered())
    {
        Rect bounds;
        object->GetSelfBounds(bounds);
        if (bounds.NotEmpty())
        {
            offset.x += 0.5f * (bounds.xMin + bounds.xMax);
            offset.y += 0.5f * (bounds.yMin + bounds.yMax);
        }
    }

    const Transform& t = object->GetTransform();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.userData.pointer = reinterpret_cast<uintptr_t>(object);
    def.position.Set(t.GetProperty(Transform::kOriginX) / scale,
                     t.GetProperty(Transform::kOriginY) / scale);
    def.angle = PhysicsWorld::ToRadians(t.GetProperty(Transform::kRotation));
    // The library stops the process on a body placed at infinity or NaN.
    if (!def.position.IsValid())
    {
        def.position.SetZero();
    }
    if (!std::isfinite(def.angle))
    {
        def.angle = 0.f;
    }
    b2Body* body = world.GetWorld()->CreateBody(&def);

    int first = 2;
    if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER)
    {
        const char* type = lua_tostring(L, 2);
        body->SetType(!std::strcmp(type, "static")      ? b2_staticBody
                      : !std::strcmp(type, "kinematic") ? b2_kinematicBody
                                                        : b2_dynamicBody);
        first = 3;
    }

    FixtureMaker maker(*body);
    if (lua_istable(L, first))
    {
        const int top = lua_gettop(L);
        for (int i = first; i <= top; ++i)
        {
            if (lua_istable(L, i))
            {
                MakeElement(L, i, maker, *body, *object, offset, scale);
            }
        }
    }
    else
    {
        MakeBox(maker, *object, offset, scale, FixtureOptions());
    }

    if (object->InitializeExtensions())
    {
        object->GetExtensions()->SetBody(body, *world.GetWorld());
    }
    lua_pushboolean(L, 1);
    return 1;
}

int RemoveBody(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (!world.CheckUnlocked(L, "physics.removeBody()"))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    DisplayObject* object = lua_istable(L, 1) ? DisplayObjectProxyVTable::GetObject(L, 1) : nullptr;
    if (!object)
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (object->GetExtensions())
    {
        object->ReleaseExtensions();
        lua_pushboolean(L, 1);
        return 1;
    }
    KorvelLuaWarning(L, "physics.removeBody() given a display object that is not a physics object");
    lua_pushboolean(L, 0);
    return 1;
}

int NewParticleSystem(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (!world.CheckUnlocked(L, "physics.newParticleSystem()"))
    {
        return 0;
    }
    Display& display = GetRuntime(L).GetDisplay();
    // Freed if initialisation raises its error.
    std::unique_ptr<ParticleSystemObject> object(new ParticleSystemObject(display));
    if (!object->Initialize(L, 1))
    {
        object.reset();
        luaL_error(L, "Invalid ParticleSystemObject.");
    }
    const int pushed = LuaLibDisplay::AssignParentAndPush(L, display, object.get(), nullptr);
    if (pushed < 1)
    {
        return 0;
    }
    object.release(); // the stage holds it
    return pushed;
}

} // namespace

int LuaLibPhysics::Open(lua_State* L)
{
    const luaL_Reg contactMethods[] = {
        {"__index", &ContactIndex},
        {"__newindex", &ContactNewIndex},
        {"__gc", &WrapperGC},
        {nullptr, nullptr},
    };
    Lua::InitializeMetatable(L, kContactMetatable, contactMethods);
    PhysicsJoint::InitializeMetatable(L);

    const luaL_Reg functions[] = {
        {"start", &Start},
        {"pause", &Pause},
        {"stop", &Stop},
        {"setGravity", &SetGravity},
        {"getGravity", &GetGravity},
        {"setReportCollisionsInContentCoordinates", &SetReportCollisionsInContentCoordinates},
        {"getReportCollisionsInContentCoordinates", &GetReportCollisionsInContentCoordinates},
        {"setDebugErrorsEnabled", &SetDebugErrorsEnabled},
        {"getDebugErrorsEnabled", &GetDebugErrorsEnabled},
        {"setAverageCollisionPositions", &SetAverageCollisionPositions},
        {"getAverageCollisionPositions", &GetAverageCollisionPositions},
        {"rayCast", &PhysicsQueries::RayCast},
        {"reflectRay", &PhysicsQueries::ReflectRay},
        {"queryRegion", &PhysicsQueries::QueryRegion},
        {"newJoint", &PhysicsJoint::NewJoint},
        {"newParticleSystem", &NewParticleSystem},
        {"setScale", &SetScale},
        {"addBody", &AddBody},
        {"removeBody", &RemoveBody},
        {"setDrawMode", &SetDrawMode},
        {"setVelocityIterations", &SetVelocityIterations},
        {"setPositionIterations", &SetPositionIterations},
        {"setContinuous", &SetContinuous},
        {"toMKS", &ToMKS},
        {"fromMKS", &FromMKS},
        {"setMKS", &SetMKS},
        {"getMKS", &GetMKS},
        {"setTimeStep", &SetTimeStep},
        {"setTimeScale", &SetTimeScale},
        {"getTimeScale", &GetTimeScale},
        {nullptr, nullptr},
    };
    luaL_register(L, "physics", functions);
    // The package's version: Box2D 2.4.1's own b2_version still says 2.4.0.
    lua_pushstring(L, "Box2D " QEL_BOX2D_VERSION " with Korvel particles");
    lua_setfield(L, -2, "engineVersion");
    return 1;
}

} // namespace Qel
