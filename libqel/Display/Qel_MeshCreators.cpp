// display.newMesh: free-form geometry from vertices, texture coordinates and
// indices.

#include "KorvelLua.h"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_LuaPaintReader.hpp"
#include "Qel_ShapeAdapterMesh.hpp"
#include "Qel_ShapeObject.hpp"
#include "Qel_ShapePath.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{

// Takes an optional parent, an optional x and y pair and a required options table, whose fields
// win over the positional values. The shape takes the path and the path is given the mesh, so a
// failure exit deletes just the outermost object made so far and returns no Lua value.
int NewMesh(lua_State* L)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Path>(ObjectFactory::kMesh);
    const bool v1 = display.GetDefaults().IsV1Compatibility();
    int i = 1;
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, i);
    float x = 0.f;
    float y = 0.f;
    // The pair counts only when both are numbers: with 10 followed by the table, i stays on the 10
    // and the table check below fails.
    if (lua_type(L, i) == LUA_TNUMBER && lua_type(L, i + 1) == LUA_TNUMBER)
    {
        x = float(lua_tonumber(L, i));
        y = float(lua_tonumber(L, i + 1));
        i += 2;
    }
    if (!lua_istable(L, i))
    {
        KorvelLuaError(L, "display.newMesh() bad argument #%d: table expected but got %s", i,
                       luaL_typename(L, i));
        if (v1)
        {
            KorvelLuaWarning(L, "display.newMesh() is only supported in graphics 2.0");
        }
        return 0;
    }
    // Kept as a fixed index, which the fields pushed on top do not shift.
    const int options = i;
    lua_getfield(L, options, "parent");
    if (lua_istable(L, -1))
    {
        DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, -1);
        // When no object is found, the positional parent is still replaced, by null.
        parent = object ? object->AsGroupObject() : nullptr;
    }
    lua_pop(L, 1);
    lua_getfield(L, options, "x");
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        x = float(lua_tonumber(L, -1));
    }
    lua_getfield(L, options, "y");
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        y = float(lua_tonumber(L, -1));
    }
    lua_getfield(L, options, "hasZ");
    const bool hasZ = lua_toboolean(L, -1) != 0;
    lua_pop(L, 3);

    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    const TesselatorMesh::Mode mode = ShapeAdapterMesh::ReadMode(L, options);
    auto* mesh = new TesselatorMesh(allocator, mode);
    auto* path = new ShapePath(allocator, mesh);
    // z points into the path's own fill source, so the path has to exist before the mesh is
    // filled.
    PathVertexData::FloatArray* z =
        hasZ ? path->GetFillSource().FindOrAddVertexExtension(DisplayPath::ZValuesKey, true)
             : nullptr;
    if (!ShapeAdapterMesh::InitializeMesh(L, options, *mesh, hasZ, z))
    {
        // The mesh went to the path's constructor, so it is not deleted on its own.
        delete path;
        if (v1)
        {
            KorvelLuaWarning(L, "display.newMesh() is only supported in graphics 2.0");
        }
        return 0;
    }
    if (mode == TesselatorMesh::kIndexed)
    {
        path->ClosedPath::Invalidate(ClosedPath::kFillIndicesSource);
    }
    ShapeObject* shape = factory ? factory(allocator, path) : new ShapeObject(allocator, path);
    // Done before the fill is set, so a failure deletes a shape that has no paint yet.
    if (LuaLibDisplay::AssignParentAndPush(L, display, shape, parent) < 1)
    {
        delete shape;
        return 0;
    }
    shape->SetFill(LuaPaintReader::NewColorPaint(L, display.GetDefaults().GetFillColor()));
    shape->Translate(x, y);
    // V1 mode only adds a warning; the mesh is made and returned all the same.
    if (v1)
    {
        KorvelLuaWarning(L, "display.newMesh() is only supported in graphics 2.0");
    }
    return 1;
}

const luaL_Reg kMeshCreators[] = {
    {"newMesh", &NewMesh},
    {nullptr, nullptr},
};

// The display library picks these up when it opens.
[[maybe_unused]] const bool kMeshCreatorsRegistered =
    (LuaLibDisplay::RegisterFunctions(kMeshCreators), true);

} // namespace

} // namespace Qel
