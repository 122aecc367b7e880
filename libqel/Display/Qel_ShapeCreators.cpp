// display.newCircle, newRect, newRoundedRect, newPolygon and newLine.

#include "KorvelLua.h"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_LineObject.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_LuaPaintReader.hpp"
#include "Qel_OpenPath.hpp"
#include "Qel_Paint.hpp"
#include "Qel_RectObject.hpp"
#include "Qel_ShapeObject.hpp"
#include "Qel_ShapePath.hpp"
#include "Qel_TesselatorPolygon.hpp"

#include <lua.hpp>

#include <vector>

namespace Qel
{

namespace
{

// Raises a Lua error, and so doesn't return, when the argument is neither a number nor a string
// that converts to one.
float CheckFloat(lua_State* L, int index)
{
    return float(luaL_checknumber(L, index));
}

// The common tail: inserted, pushed, then given the default fill. An object
// that could not be pushed is deleted and nothing is returned.
int PushShape(lua_State* L, Display& display, ShapeObject* shape, GroupObject* parent)
{
    // After a result of 0 the shape no longer exists, so callers must leave at once without
    // touching it.
    if (LuaLibDisplay::AssignParentAndPush(L, display, shape, parent) < 1)
    {
        delete shape;
        return 0;
    }
    // The fill comes from the display's defaults at the moment of creation.
    shape->SetFill(LuaPaintReader::NewColorPaint(L, display.GetDefaults().GetFillColor()));
    return 1;
}

// Arguments are an optional parent, x, y and radius. They are all checked before anything is
// allocated, so a wrong type leaves no half-built object behind.
int NewCircle(lua_State* L)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    // Requested before the arguments are read, so this happens even in a call that then ends in an
    // argument error. When it is empty, a plain ShapeObject is built.
    auto factory = display.TakePendingFactory<ObjectFactory::Path>(ObjectFactory::kCircle);
    int i = 1;
    // The other arguments are addressed relative to i, because a leading parent shifts them: x is
    // argument 1 without one and argument 2 with one.
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, i);
    const float x = CheckFloat(L, i);
    const float y = CheckFloat(L, i + 1);
    const float radius = CheckFloat(L, i + 2);
    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    ShapePath* path = ShapePath::NewCircle(allocator, radius);
    ShapeObject* shape = factory ? factory(allocator, path) : new ShapeObject(allocator, path);
    if (!PushShape(L, display, shape, parent))
    {
        return 0;
    }
    // The circle's path knows only its radius; the position is applied to the finished object.
    shape->Translate(x, y);
    return 1;
}

// Differs from the other closed shapes in that its factory takes width and height and returns a
// RectObject, with no ShapePath built here.
int NewRect(lua_State* L)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Sized>(ObjectFactory::kRect);
    int i = 1;
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, i);
    const float x = CheckFloat(L, i);
    const float y = CheckFloat(L, i + 1);
    const float w = CheckFloat(L, i + 2);
    const float h = CheckFloat(L, i + 3);
    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    RectObject* rect = factory ? factory(allocator, w, h) : RectObject::NewRect(allocator, w, h);
    if (!PushShape(L, display, rect, parent))
    {
        return 0;
    }
    // Placement receives the size as well as x and y, unlike the plain Translate used for circles
    // and polygons.
    LuaLibDisplay::MoveTopLeft(display, *rect, x, y, w, h);
    return 1;
}

// Takes x, y, width, height and corner radius after the optional parent. The radius goes into the
// path only; placement uses the same call as newRect.
int NewRoundedRect(lua_State* L)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Path>(ObjectFactory::kRoundedRect);
    int i = 1;
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, i);
    const float x = CheckFloat(L, i);
    const float y = CheckFloat(L, i + 1);
    const float w = CheckFloat(L, i + 2);
    const float h = CheckFloat(L, i + 3);
    const float radius = CheckFloat(L, i + 4);
    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    ShapePath* path = ShapePath::NewRoundedRect(allocator, w, h, radius);
    ShapeObject* shape = factory ? factory(allocator, path) : new ShapeObject(allocator, path);
    if (!PushShape(L, display, shape, parent))
    {
        return 0;
    }
    LuaLibDisplay::MoveTopLeft(display, *shape, x, y, w, h);
    return 1;
}

// Takes x, y, a flat array of coordinates and an optional flag saying that each point also has a
// depth. The points go into the path's tesselator, the depths into the vertex data of its fill
// source.
int NewPolygon(lua_State* L)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Path>(ObjectFactory::kPolygon);
    int i = 1;
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, i);
    const float x = CheckFloat(L, i);
    const float y = CheckFloat(L, i + 1);
    const int verticesIndex = i + 2;
    if (!lua_istable(L, verticesIndex))
    {
        return luaL_argerror(L, verticesIndex,
                             "ERROR: display.newPolygon() expected an array of vertices");
    }
    const bool hasZ = lua_toboolean(L, verticesIndex + 1) != 0;
    const int stride = hasZ ? 3 : 2;

    // Points (and depths) from the flat array; a trailing incomplete point
    // is ignored.
    const int n = int(lua_objlen(L, verticesIndex)) / stride;
    std::vector<Vertex2> points;
    std::vector<float> depths;
    points.reserve(size_t(n));
    for (int k = 0; k < n; ++k)
    {
        lua_rawgeti(L, verticesIndex, stride * k + 1);
        lua_rawgeti(L, verticesIndex, stride * k + 2);
        // An entry that is no number reads as 0 rather than raising an error.
        points.push_back(Vertex2{float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1))});
        lua_pop(L, 2);
        if (hasZ)
        {
            lua_rawgeti(L, verticesIndex, stride * k + 3);
            depths.push_back(float(lua_tonumber(L, -1)));
            lua_pop(L, 1);
        }
    }

    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    ShapePath* path = ShapePath::NewPolygon(allocator);
    // The cast relies on NewPolygon having given the path a TesselatorPolygon; the type is not
    // tested here.
    auto* polygon = static_cast<TesselatorPolygon*>(path->GetTesselator());
    PathVertexData& source = path->GetFillSource();
    // The index array is attached before the contour is set, so the tesselator already has it when
    // the points arrive.
    polygon->SetSourceIndices(
        source.FindOrAddInstanceExtension(DisplayPath::SourceIndicesKey, true));
    polygon->SetContour(points.data(), std::int32_t(points.size()));
    if (hasZ)
    {
        PathVertexData::FloatArray* z =
            source.FindOrAddVertexExtension(DisplayPath::ZValuesKey, true);
        // One depth was collected per point, so position k here belongs to point k of the contour.
        for (float d : depths)
        {
            z->Append(d);
        }
    }
    ShapeObject* shape = factory ? factory(allocator, path) : new ShapeObject(allocator, path);
    if (!PushShape(L, display, shape, parent))
    {
        return 0;
    }
    shape->Translate(x, y);
    // Only a warning: the polygon has been created and is returned all the same.
    if (display.GetDefaults().IsV1Compatibility())
    {
        KorvelLuaWarning(L, "display.newPolygon() is only supported in graphics 2.0. Your mileage "
                            "may vary in graphicsCompatibility 1.0 mode");
    }
    return 1;
}

// Builds an open path from at least two points. It doesn't go through PushShape, because a line
// gets a stroke in the default line colour instead of a fill.
int NewLine(lua_State* L)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Line>(ObjectFactory::kLine);
    int first = 1;
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, first);
    // Counts numbers, not points: newLine(0, 0, 10, 20) gives 4, the smallest count accepted.
    const int count = lua_gettop(L) - first + 1;
    if (count & 1)
    {
        return luaL_error(
            L, "ERROR: display.newLine() requires an even number of vertices (got %d)", count);
    }
    if (count < 4)
    {
        return luaL_error(L, "ERROR: display.newLine() requires at least 4 vertices (got %d)",
                          count);
    }
    const float x1 = CheckFloat(L, first);
    const float y1 = CheckFloat(L, first + 1);
    std::vector<Vertex2> points;
    // The first point becomes the origin and the others are stored relative to it: 100, 50, 150,
    // 80 gives (0, 0) and (50, 30), and the final Translate by (100, 50) puts the line back in
    // place.
    points.push_back(Vertex2{0.f, 0.f});
    for (int i = first + 2; i + 1 <= lua_gettop(L); i += 2)
    {
        points.push_back(Vertex2{CheckFloat(L, i) - x1, CheckFloat(L, i + 1) - y1});
    }

    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    OpenPath* path = new OpenPath(allocator);
    for (const Vertex2& p : points)
    {
        path->Insert(-1, p);
    }
    LineObject* line = factory ? factory(allocator, path) : new LineObject(allocator, path);
    if (LuaLibDisplay::AssignParentAndPush(L, display, line, parent) < 1)
    {
        // As in PushShape, an object that could not be pushed is deleted here and Lua receives no
        // value.
        delete line;
        return 0;
    }
    line->Translate(x1, y1);
    line->SetStrokeWidth(1.f);
    line->SetStroke(LuaPaintReader::NewColorPaint(L, display.GetDefaults().GetLineColor()));
    return 1;
}

// Pairs each Lua name with its creator; the null pair marks the end and has to stay last.
const luaL_Reg kShapeCreators[] = {
    {"newCircle", &NewCircle},           {"newPolygon", &NewPolygon}, {"newRect", &NewRect},
    {"newRoundedRect", &NewRoundedRect}, {"newLine", &NewLine},       {nullptr, nullptr},
};

// The display library picks these up when it opens.
[[maybe_unused]] const bool kShapeCreatorsRegistered =
    (LuaLibDisplay::RegisterFunctions(kShapeCreators), true);

} // namespace

} // namespace Qel
