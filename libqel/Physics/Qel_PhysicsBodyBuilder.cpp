// physics.addBody: a body for a display object, its fixtures built from the
// element tables (circles, boxes, shapes, chains, outlines, lines, static
// polygons) in content units.
#include "Qel_PhysicsBodyBuilder.hpp"

#include "Display/Qel_BitmapPaint.hpp"
#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayDefaults.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_DisplayObjectProxyVTable.hpp"
#include "Display/Qel_ImageFrame.hpp"
#include "Display/Qel_ImageSheetPaint.hpp"
#include "Display/Qel_LineObject.hpp"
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
#include "Qel_PhysicsPolygon.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Runtime.hpp"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace Qel
{

namespace
{

// These defaults apply in full only to a body made without element tables. ReadOptions starts from
// them, but its absent friction and bounce keys replace the values here with 0, while the density
// default survives.
struct FixtureOptions
{
    float density = 0.01f;
    float friction = 0.3f;
    float bounce = 0.5f;
    bool isSensor = false;
    // Box2D's own defaults are category 1, mask 0xFFFF and group 0, and they stay in force for an
    // element without a filter table.
    b2Filter filter;
};

// A missing key, or a value that is no number, reads as 0 because lua_tonumber gives 0 for it; a
// numeric string is converted. The Lua stack is left as it was found.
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
        // Only actual numbers are tested, so an absent key passes and later reads as 0. Callers
        // run this before FieldNumber, which would turn an infinity into 0 and hide it.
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

// Compares the type without converting, so a caller can tell an absent key from one that holds 0.
// A numeric string does not count as LUA_TNUMBER.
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
    // Zero is not accepted, so a missing, zero or negative density keeps the default of 0.01.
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
    // Lua truth applies: anything but nil and false makes a sensor, the number 0 included.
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
            // An absent key must keep the b2Filter default. Stored as 0 instead, a missing
            // maskBits would turn off every collision that no shared positive group forces.
            if (!lua_isnil(L, -1))
            {
                // The bound of 9.0e18 lies just below the largest long long, which keeps the cast
                // defined; a larger or non-finite number becomes 0.
                const double v = lua_tonumber(L, -1);
                // Out-of-range numbers wrap like the 16-bit store they go to.
                const long long n =
                    std::isfinite(v) && std::fabs(v) < 9.0e18 ? static_cast<long long>(v) : 0;
                // For example, 65537 is stored as 1, while -1 becomes 0xFFFF, which the signed
                // cast below turns back into a groupIndex of -1.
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
    // An odd last number has no partner and is ignored: 7 numbers give 3 points.
    const int n = static_cast<int>(lua_objlen(L, array)) / 2;
    points.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        // The index has to be absolute, as the callers get it from lua_gettop: after the first
        // push a relative index would point at another slot for the second read.
        lua_rawgeti(L, array, 2 * i + 1);
        lua_rawgeti(L, array, 2 * i + 2);
        const double x = lua_tonumber(L, -2), y = lua_tonumber(L, -1);
        lua_pop(L, 2);
        // On failure the list still holds the points read so far, so callers must look at the
        // result before they use it.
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
        // With an offset of (30, 0) and a scale of 30 pixels per meter, the point (60, 30) becomes
        // (3, 1) in meters.
        points.emplace_back((flat[i].x + offset.x) / scale, (flat[i].y + offset.y) / scale);
        // Tested again after the division, since finite coordinates can still overflow when the
        // offset is added or the scale is very small. The loop stops at the first bad point.
        finite = points.back().IsValid();
    }
    if (!finite)
    {
        PhysicsWorld::WarnNotFinite(L, "physics.addBody()", "element");
    }
    return finite;
}

// Puts the fixtures of one AddBody call on the body and numbers its elements. One maker serves the
// whole call, so the ids run on across all element tables, starting at 1.
class FixtureMaker
{
public:
    FixtureMaker(lua_State* L, b2Body& body) : fL(L), fBody(body), fElement(0) {}

    // One fixture with the next element id.
    void Make(const b2Shape& shape, const FixtureOptions& o)
    {
        // The number is taken before Add can refuse the fixture, so an element rejected for its
        // mass still uses up its id and later elements keep theirs. An element that fails before
        // reaching Make takes none.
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
        // The contact listener reads this id back from the fixture and hands it to the events as
        // their element numbers.
        def.userData.pointer = static_cast<uintptr_t>(fElement);
        // Asked before the fixture exists, so a refused shape leaves the body's mass untouched.
        // The body's type matters here, which is why AddBody sets it before making any fixture.
        if (!PhysicsWorld::MassHolds(fBody, &shape, def.density, fBody.GetType() == b2_dynamicBody,
                                     fBody.IsFixedRotation()))
        {
            PhysicsWorld::WarnMass(fL, "physics.addBody()", "element");
            return;
        }
        // Box2D clones the shape, so callers may pass one that lives on their stack.
        fBody.CreateFixture(&def);
    }

private:
    lua_State* fL;
    b2Body& fBody;
    int fElement;
};

// Converts content units to meters. A negative radius becomes 0.0625 meters, whatever the scale; a
// radius of 0 stays 0.
float CircleRadius(float value, float scale)
{
    const float r = value / scale;
    return r < 0.f ? 0.0625f : r;
}

// The fallback shape: a box the size of the object's own bounds, used when no table describes
// anything else.
void MakeBox(FixtureMaker& maker, const DisplayObject& object, const b2Vec2& offset, float scale,
             const FixtureOptions& o)
{
    Rect bounds;
    object.GetSelfBounds(bounds);
    float w = 0.f, h = 0.f;
    if (bounds.NotEmpty())
    {
        const Transform& t = object.GetTransform();
        // A mirrored object has a negative scale, so its absolute value is taken. Bounds 100 wide
        // at an x scale of -2 give w = 200, and at 30 pixels per meter a half width of about 3.33
        // meters goes to BoxHalfSize.
        w = (bounds.xMax - bounds.xMin) * std::fabs(t.GetProperty(Transform::kScaleX));
        h = (bounds.yMax - bounds.yMin) * std::fabs(t.GetProperty(Transform::kScaleY));
    }
    b2PolygonShape box;
    // The box itself is not turned, because the object's rotation is already the angle of the
    // body.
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
    // Four points make 4 edges as a loop and 3 as an open chain. The list must not be empty: n - 1
    // is unsigned and would wrap to a huge count. The callers check this through the point count
    // or IsChainValid.
    const size_t edges = loop ? n : n - 1;
    for (size_t i = 0; i < edges; ++i)
    {
        b2EdgeShape edge;
        // The modulo matters only for the last edge of a loop, where it joins the last point to
        // the first.
        edge.SetTwoSided(points[i], points[(i + 1) % n]);
        // The first edge takes the new element id and the rest reuse it, so a collision reports
        // the same element wherever the chain is hit.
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
    // The body's type decides this as much as the object does: the same polygon on a dynamic or
    // kinematic body falls through to the later cases of MakeElement.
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
    // Thinned before the validity check, so the check judges exactly the points that MakeChain
    // will join. The flag true also marks the list as closed.
    PhysicsPolygon::DropNearDuplicates(points, true);
    if (!PhysicsPolygon::IsChainValid(points, true))
    {
        return false; // the box below still gives it a body
    }
    MakeChain(maker, points, true, o);
    return true;
}

// Carries the maker and the options through the plain void pointer that CreateOutlineBodyShapes
// hands to its callback. Both are borrowed and need to last only for that call.
struct OutlineContext
{
    FixtureMaker* maker;
    const FixtureOptions* options;
};

// Takes only the shape from the definition; Make builds a fresh one from the element's options.
// Each call uses Make and not Add, so every convex piece gets its own id.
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
        // The displayed size is cut to whole units, so 100.7 counts as 100 when it is compared
        // with the image size below.
        objectWidth =
            std::trunc((bounds.xMax - bounds.xMin) * std::fabs(t.GetProperty(Transform::kScaleX)));
        objectHeight =
            std::trunc((bounds.yMax - bounds.yMin) * std::fabs(t.GetProperty(Transform::kScaleY)));
    }
    // Without an image fill the outline is taken to be in the object's own size, which makes the
    // factor below a plain 1 / scale.
    float imageWidth = objectWidth, imageHeight = objectHeight;
    const ShapeObject* shape = dynamic_cast<const ShapeObject*>(&object);
    const Paint* fill = shape ? shape->GetFill() : nullptr;
    if (const Paint* sheet = fill ? fill->AsPaint(Paint::kImageSheet) : nullptr)
    {
        // On an image sheet only the current frame counts, not the whole bitmap, and its size is
        // multiplied by the frame's own scale factors.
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
    // Outline pixels count from a corner of the image, so half the image size is taken off to
    // centre them.
    const Vertex2 shift = {offset.x - imageWidth * 0.5f, offset.y - imageHeight * 0.5f};
    // Converts image pixels to meters. A 200 pixel wide image shown 100 wide at 30 pixels per
    // meter gives 100 / 200 / 30, or 1/60 meter per pixel. An image size of 0 skips the ratio and
    // so avoids a division by zero.
    const Vertex2 factor = {imageWidth > 0.f ? objectWidth / imageWidth / scale : 1.f / scale,
                            imageHeight > 0.f ? objectHeight / imageHeight / scale : 1.f / scale};
    OutlineContext context = {&maker, &o};
    b2FixtureDef def;
    CreateOutlineBodyShapes(&context, def, shift, factor, outline, &MakeOutlineFixture);
}

// Makes the fixtures of one element table. The keys are tried in a fixed order and the first that
// fits wins, so a table with both "circle" and "radius" uses "circle". When no key fits, the
// object's kind decides: static polygon, then line, then plain box.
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
        // The centre comes from the table alone, measured from the body's origin. The anchor
        // offset is not added, unlike for the bare "radius" form further down.
        shape.m_p.Set(FieldNumber(L, circle, "x") / scale, FieldNumber(L, circle, "y") / scale);
        lua_pop(L, 1);
        maker.Make(shape, o);
    }
    else if (FieldIsType(L, table, "shape", LUA_TTABLE))
    {
        lua_getfield(L, table, "shape");
        std::vector<b2Vec2> points;
        const bool finite = ReadPoints(L, lua_gettop(L), offset, scale, points);
        // The array is popped before any error is raised, as the points have already been copied
        // out of it.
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
        // Set reports whether the points enclose a usable area; three points on one line, for
        // instance, do not.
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
        // The table's centre replaces the offset one only when both numbers are there. With x
        // alone, the box stays at the anchor offset and x is ignored.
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
        // Only a real boolean true closes the chain; another truthy value, such as 1, leaves it
        // open.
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
        // A closed chain needs 3 distinct points and an open one 2. The count is tested first, so
        // the validity check is not asked about a list that is too short.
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
        // ValidateOutlinePolygon returns 0 for a usable outline, so any other result rejects the
        // element, as does a coordinate that is not finite.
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
        // A line makes its body static whatever type the script asked for. Box2D edges have no
        // area and so add no mass. Elements that follow in the same call see a static body too.
        body.SetType(b2_staticBody);
        std::vector<b2Vec2> points;
        const auto& linePoints = line->GetPath().GetPoints();
        for (int i = 0; i < linePoints.Length(); ++i)
        {
            const Vertex2& p = linePoints[i];
            points.emplace_back((p.x + offset.x) / scale, (p.y + offset.y) / scale);
        }
        PhysicsPolygon::DropNearDuplicates(points, false);
        // Points that nearly coincide have been merged by now, so a line whose points all lie on
        // one spot is refused here.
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

} // namespace

// Arguments are the object, an optional type name and any number of element tables. The refusals
// come before the body is created, so returning false leaves the world unchanged. The body's type
// is settled next, then its fixtures, and the object is linked to the body at the end.
int PhysicsBodyBuilder::AddBody(lua_State* L)
{
    PhysicsWorld& world = LuaContext::GetRuntime(L)->GetPhysicsWorld();
    // Box2D cannot create bodies while it is stepping, which is when contact listeners run.
    if (!world.CheckUnlocked(L, "physics.addBody()"))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    // An object that already has extensions is refused, so calling this twice cannot give it a
    // second body.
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
    // An offset below about 1.2e-7 on both axes is taken as exactly zero.
    if (std::fabs(anchor.x) >= 1.1920929e-7f || std::fabs(anchor.y) >= 1.1920929e-7f)
    {
        offset.Set(anchor.x, anchor.y);
    }
    if (LuaContext::GetRuntime(L)->GetDisplay().GetDefaults().IsV1Compatibility() &&
        !object->IsGeometryCentered())
    {
        Rect bounds;
        object->GetSelfBounds(bounds);
        if (bounds.NotEmpty())
        {
            // Adds the middle of the object's bounds: bounds from 0 to 100 move the shapes by 50,
            // onto what is drawn.
            offset.x += 0.5f * (bounds.xMin + bounds.xMax);
            offset.y += 0.5f * (bounds.yMin + bounds.yMax);
        }
    }

    const Transform& t = object->GetTransform();
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // A bare pointer, which does not keep the display object alive.
    def.userData.pointer = reinterpret_cast<uintptr_t>(object);
    // Bodies live in meters: an object at x = 300 with 30 pixels per meter starts at 10.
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
    // A number is let in because lua_tostring converts it; it matches neither name and so gives a
    // dynamic body. The type test also keeps a null string away from strcmp.
    if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER)
    {
        const char* type = lua_tostring(L, 2);
        // An unknown name is not an error and means dynamic.
        body->SetType(!std::strcmp(type, "static")      ? b2_staticBody
                      : !std::strcmp(type, "kinematic") ? b2_kinematicBody
                                                        : b2_dynamicBody);
        first = 3;
    }

    FixtureMaker maker(L, *body);
    // The first argument after the type decides. If it is a table, every later table is an element
    // and other values are skipped; if not, the rest is ignored and the object gets one box.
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
        // Here the full defaults hold, with friction 0.3 and bounce 0.5, whereas an empty table
        // would give 0 for both. Lines and static polygons also get a box here, since their
        // outlines are followed only for an element table.
        MakeBox(maker, *object, offset, scale, FixtureOptions());
    }

    if (object->InitializeExtensions())
    {
        // From now on GetExtensions is not null, which is what the check at the top relies on.
        object->GetExtensions()->SetBody(body, *world.GetWorld());
    }
    // The result is true even when an element was skipped with a warning; the body then lacks only
    // that fixture.
    lua_pushboolean(L, 1);
    return 1;
}

} // namespace Qel
