/*
 * Lets Lua read and reshape a path through a userdata whose box points at the path. PushPath makes
 * or reuses that userdata; its metamethods fetch the path from the box, and ValueForKey or
 * SetValueForKey then branches on the type of the path's tesselator. A write changes the
 * tesselator first and then calls Changed, which marks the path's sources stale and tells the
 * observer. Box and path point at each other, so whatever drops or replaces one side has to update
 * the other.
 */
#include "Qel_ShapeAdapter.hpp"

#include "Qel_DisplayPath.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_LuaProxyVTable.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_Rect.hpp"
#include "Qel_ShapeAdapterMesh.hpp"
#include "Qel_ShapePath.hpp"
#include "Qel_TesselatorCircle.hpp"
#include "Qel_TesselatorRect.hpp"
#include "Qel_TesselatorRoundedRect.hpp"
#include "Qel_WeakProxyTable.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cstring>

namespace Qel
{

namespace
{
namespace ShapeAdapterLocal
{

// PushPath creates its userdata under this name and the type checks look for it, so they have to
// use the same one.
const char kMetatableName[] = "Qel.ShapePath";
// Registry key of the weak table path pointer -> userdata.
const char kProxies = 0;

// Display-object dirty bits for the path changes.
constexpr std::uint32_t kResized = 0x81;     // geometry and stage bounds
// Adds 0x08 to kResized; kCornerMoved adds 0x10 instead.
constexpr std::uint32_t kRectResized = 0x89; // plus the local matrix (anchors)
constexpr std::uint32_t kCornerMoved = 0x91; // plus the program (projective)

constexpr std::uint16_t kShapeChanged = ClosedPath::kFillSource | ClosedPath::kStrokeSource;
// Used for corner writes alone: they mark the texture coordinates stale as well, while width,
// height and radius do not.
constexpr std::uint16_t kCornersChanged = kShapeChanged | ClosedPath::kFillTextureSource;

// The position of a key is cast to TesselatorRect::Corner, so the order must match that enum: "x1"
// is 0 and "y2" is 3.
const char* const kCornerKeys[] = {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4"};

int CornerIndex(const char* key)
{
    for (int i = 0; i < TesselatorRect::kNumCornerOffsets; ++i)
    {
        if (std::strcmp(key, kCornerKeys[i]) == 0)
        {
            return i;
        }
    }
    return -1;
}

// These numbers index the names in TypeName and are the case labels of the switches in this file,
// so a change here has to be made there too. A type not listed gives -1, for which TypeName
// returns null. The path must have a tesselator.
int KindOf(const ShapePath& path)
{
    switch (path.GetTesselator()->GetType())
    {
    case Tesselator::kType_Circle:
        return 0;
    case Tesselator::kType_Polygon:
        return 1;
    case Tesselator::kType_Rect:
        return 2;
    case Tesselator::kType_RoundedRect:
        return 3;
    case Tesselator::kType_Mesh:
        return 4;
    default:
        return -1;
    }
}

void Changed(ShapePath& path, std::uint16_t pathBits, std::uint32_t objectBits)
{
    // The qualified name calls ClosedPath's own version, whatever ShapePath or a class derived
    // from it declares under that name.
    path.ClosedPath::Invalidate(pathBits);
    // A path without an observer still gets its own sources marked.
    if (MPaintObserver* observer = path.GetObserver())
    {
        observer->Invalidate(objectBits);
    }
}

DisplayPath::ProxyBox* CheckBox(lua_State* L)
{
    // Raises a Lua error for any other value instead of returning, so callers use the box without
    // a null test.
    return static_cast<DisplayPath::ProxyBox*>(luaL_checkudata(L, 1, kMetatableName));
}

ShapePath* PathOf(lua_State* L)
{
    DisplayPath::ProxyBox* box = CheckBox(L);
    return box->fPath ? static_cast<ShapePath*>(box->fPath) : nullptr;
}

// The callback Index hands to PushUserdataProperties. The object is the ShapePath pointer passed
// there, which is what makes the cast from void* valid.
int ReadKey(lua_State* L, void* object, const char* key)
{
    return ShapeAdapter::ValueForKey(L, *static_cast<ShapePath*>(object), key);
}

// Each kind's own keys, as "_properties" lists them (polygons and meshes
// have none that hold a value).
const char* const* KindKeys(int kind, std::uint32_t& count)
{
    static const char* const kCircle[] = {"radius"};
    static const char* const kRect[] = {"x1", "y1", "x2", "y2",    "x3",
                                        "y3", "x4", "y4", "width", "height"};
    static const char* const kRounded[] = {"width", "height", "radius"};
    // The labels are KindOf's numbers. Each key listed must be one that ValueForKey answers for
    // the same kind, since ReadKey reads the values through it.
    switch (kind)
    {
    case 0:
        count = 1;
        return kCircle;
    case 2:
        count = sizeof kRect / sizeof kRect[0];
        return kRect;
    case 3:
        count = sizeof kRounded / sizeof kRounded[0];
        return kRounded;
    default:
        count = 0;
        return nullptr;
    }
}

int Index(lua_State* L)
{
    ShapePath* path = PathOf(L);
    // A key that is neither a string nor a number gives null here, and the read then yields
    // nothing.
    const char* key = lua_tostring(L, 2);
    if (!path || !key)
    {
        return 0;
    }
    const int n = ShapeAdapter::ValueForKey(L, *path, key);
    // "_properties" is looked at only after the ordinary keys have failed. Kinds without a key
    // list give no value, which Lua sees as nil.
    if (n == 0 && std::strcmp(key, "_properties") == 0)
    {
        std::uint32_t count = 0;
        const char* const* keys = KindKeys(KindOf(*path), count);
        return keys ? LuaProxyVTable::PushUserdataProperties(L, path, &ReadKey, keys, count) : 0;
    }
    return n;
}

int NewIndex(lua_State* L)
{
    ShapePath* path = PathOf(L);
    const char* key = lua_tostring(L, 2);
    if (path && key)
    {
        // The value is the third argument of __newindex. The result is dropped, so writing an
        // unknown key changes nothing and raises no error.
        ShapeAdapter::SetValueForKey(L, *path, key, 3);
    }
    return 0;
}

int Finalize(lua_State* L)
{
    DisplayPath::ProxyBox* box = CheckBox(L);
    // The path forgets the box only if it still points at this one; a newer box recorded by
    // PushPath must survive the collection of an older one.
    if (box->fPath && box->fPath->GetProxyBox() == box)
    {
        box->fPath->SetProxyBox(nullptr);
    }
    box->fPath = nullptr;
    return 0;
}

int ToString(lua_State* L)
{
    ShapePath* path = PathOf(L);
    const char* type = path ? ShapeAdapter::TypeName(KindOf(*path)) : nullptr;
    // The address is that of the userdata, so it stays the same after the path has gone.
    lua_pushfstring(L, "ShapePath (%s): %p", type ? type : "removed", lua_topointer(L, 1));
    return 1;
}

void PushTextureBounds(lua_State* L, const VertexArray& uv)
{
    Rect bounds;
    for (std::int32_t i = 0; i < uv.Length(); ++i)
    {
        bounds.Union(uv[i]);
    }
    // When the union counts as empty, as it does without vertices, the four fields are taken from
    // Rect::Zero instead.
    if (bounds.IsEmpty())
    {
        bounds = Rect::Zero();
    }
    lua_createtable(L, 0, 4);
    lua_pushnumber(L, bounds.xMin);
    lua_setfield(L, -2, "uMin");
    lua_pushnumber(L, bounds.yMin);
    lua_setfield(L, -2, "vMin");
    lua_pushnumber(L, bounds.xMax);
    lua_setfield(L, -2, "uMax");
    lua_pushnumber(L, bounds.yMax);
    lua_setfield(L, -2, "vMax");
}

void PushTextureVertices(lua_State* L, const VertexArray& uv)
{
    lua_createtable(L, uv.Length() * 2, 0);
    for (std::int32_t i = 0; i < uv.Length(); ++i)
    {
        lua_pushnumber(L, uv[i].x);
        // The table is flat, with x and y in turn and Lua's indices starting at 1: vertex 0 fills
        // slots 1 and 2, vertex 3 fills slots 7 and 8.
        lua_rawseti(L, -2, 2 * i + 1);
        lua_pushnumber(L, uv[i].y);
        lua_rawseti(L, -2, 2 * i + 2);
    }
}

// Answers keys that do not depend on one kind. ValueForKey comes here last, so a key of the kind
// itself wins over one of these.
int CommonValue(lua_State* L, ShapePath& path, const char* key)
{
    if (std::strcmp(key, "type") == 0)
    {
        const char* name = ShapeAdapter::TypeName(KindOf(path));
        if (!name)
        {
            return 0;
        }
        lua_pushstring(L, name);
        return 1;
    }
    const bool bounds = std::strcmp(key, "textureBounds") == 0;
    if (bounds || std::strcmp(key, "textureVertices") == 0)
    {
        // Filled anew on each read and freed on return. A script that needs the coordinates
        // repeatedly does better to keep the table it got.
        VertexArray uv(path.GetFillSource().Vertices().Allocator());
        path.UpdateFillTexture(uv);
        if (bounds)
        {
            PushTextureBounds(L, uv);
        }
        else
        {
            PushTextureVertices(L, uv);
        }
        return 1;
    }
    return 0;
}

const luaL_Reg kMethods[] = {{"__index", &Index},
                             {"__newindex", &NewIndex},
                             {"__gc", &Finalize},
                             {"__tostring", &ToString},
                             {nullptr, nullptr}};

} // namespace ShapeAdapterLocal
} // namespace

ShapePath* ShapeAdapter::ToPath(lua_State* L, int index)
{
    using namespace ShapeAdapterLocal;
    auto* box = static_cast<DisplayPath::ProxyBox*>(luaL_checkudata(L, index, kMetatableName));
    return box->fPath ? static_cast<ShapePath*>(box->fPath) : nullptr;
}

const char* ShapeAdapter::TypeName(int kind)
{
    static const char* const kNames[] = {"circle", "polygon", "rect", "roundedRect", "mesh"};
    // The bound has to grow with kNames when a kind is added.
    return kind >= 0 && kind < 5 ? kNames[kind] : nullptr;
}

void ShapeAdapter::PushPath(lua_State* L, ShapePath& path)
{
    using namespace ShapeAdapterLocal;
    // The userdata of this path, unless the entry belongs to a path that
    // was at the same address before.
    if (path.GetProxyBox() && WeakProxyTable::PushRecorded(L, &kProxies, &path, path.GetProxyBox()))
    {
        return;
    }
    auto* box = static_cast<DisplayPath::ProxyBox*>(
        WeakProxyTable::NewBox(L, sizeof(DisplayPath::ProxyBox), kMetatableName, kMethods));
    box->fPath = &path;
    // Lua may still hold the older userdata. Clearing its pointer leaves one box leading to the
    // path, and the old one then reads as removed.
    if (DisplayPath::ProxyBox* old = path.GetProxyBox())
    {
        old->fPath = nullptr;
    }
    path.SetProxyBox(box);
    WeakProxyTable::Record(L, &kProxies, &path);
}

int ShapeAdapter::ValueForKey(lua_State* L, ShapePath& path, const char* key)
{
    using namespace ShapeAdapterLocal;
    TesselatorShape* tesselator = path.GetTesselator();
    switch (KindOf(path))
    {
    case 0:
        if (std::strcmp(key, "radius") == 0)
        {
            lua_pushnumber(L, static_cast<TesselatorCircle*>(tesselator)->GetRadius());
            return 1;
        }
        break;
    case 2:
    {
        // The cast holds because KindOf has just read the type from this same tesselator; the
        // other cases rely on that too.
        auto* rect = static_cast<TesselatorRect*>(tesselator);
        const int corner = CornerIndex(key);
        if (corner >= 0)
        {
            lua_pushnumber(L, rect->GetCornerOffset(TesselatorRect::Corner(corner)));
            return 1;
        }
        if (std::strcmp(key, "width") == 0 || std::strcmp(key, "height") == 0)
        {
            // Only "width" and "height" get this far, so the first letter tells them apart.
            lua_pushnumber(L, key[0] == 'w' ? rect->GetWidth() : rect->GetHeight());
            return 1;
        }
        break;
    }
    case 3:
    {
        auto* rounded = static_cast<TesselatorRoundedRect*>(tesselator);
        if (std::strcmp(key, "width") == 0 || std::strcmp(key, "height") == 0)
        {
            lua_pushnumber(L, key[0] == 'w' ? rounded->GetWidth() : rounded->GetHeight());
            return 1;
        }
        if (std::strcmp(key, "radius") == 0)
        {
            lua_pushnumber(L, rounded->GetRadius());
            return 1;
        }
        break;
    }
    case 4:
    {
        // A mesh has its own keys tried first; 0 means it pushed nothing and the common keys are
        // still open.
        const int n = ShapeAdapterMesh::ValueForKey(L, path, key);
        if (n > 0)
        {
            return n;
        }
        break;
    }
    default:
        break;
    }
    return CommonValue(L, path, key);
}

bool ShapeAdapter::SetValueForKey(lua_State* L, ShapePath& path, const char* key, int valueIndex)
{
    using namespace ShapeAdapterLocal;
    TesselatorShape* tesselator = path.GetTesselator();
    const int kind = KindOf(path);
    float value = 0.f;
    if (!LuaNumber::ToFiniteFloat(lua_tonumber(L, valueIndex), value))
    {
        // Every key set here takes a number: one this kind knows is refused
        // with the properties' warning; the others are not this adapter's.
        const bool size = !std::strcmp(key, "width") || !std::strcmp(key, "height");
        // Repeats the keys that the switch below can set for each kind, so a new key there has to
        // be added here as well.
        const bool known = (kind == 0 && !std::strcmp(key, "radius")) ||
                           (kind == 2 && (size || CornerIndex(key) >= 0)) ||
                           (kind == 3 && (size || !std::strcmp(key, "radius")));
        // For an unknown key the && stops before ToPropertyNumber, so there is no warning and the
        // result is false.
        return known && !LuaProxyVTable::ToPropertyNumber(L, valueIndex, key, value);
    }
    switch (kind)
    {
    case 0:
        if (std::strcmp(key, "radius") == 0)
        {
            static_cast<TesselatorCircle*>(tesselator)->SetRadius(value);
            Changed(path, kShapeChanged, kResized);
            return true;
        }
        break;
    case 2:
    {
        auto* rect = static_cast<TesselatorRect*>(tesselator);
        const int corner = CornerIndex(key);
        if (corner >= 0)
        {
            rect->SetCornerOffset(TesselatorRect::Corner(corner), value);
            Changed(path, kCornersChanged, kCornerMoved);
            return true;
        }
        if (std::strcmp(key, "width") == 0)
        {
            // The setters take halves: a width of 100 is passed on as 50.
            rect->SetHalfWidth(value * 0.5f);
            Changed(path, kShapeChanged, kRectResized);
            return true;
        }
        if (std::strcmp(key, "height") == 0)
        {
            rect->SetHalfHeight(value * 0.5f);
            Changed(path, kShapeChanged, kRectResized);
            return true;
        }
        break;
    }
    case 3:
    {
        auto* rounded = static_cast<TesselatorRoundedRect*>(tesselator);
        if (std::strcmp(key, "width") == 0)
        {
            rounded->SetHalfWidth(value * 0.5f);
        }
        else if (std::strcmp(key, "height") == 0)
        {
            rounded->SetHalfHeight(value * 0.5f);
        }
        else if (std::strcmp(key, "radius") == 0)
        {
            // Caps the radius at half the shorter side: on a 100 by 40 shape, 30 becomes 20 and 15
            // stays 15. The size at this moment counts, so when a script sets both, the order
            // matters.
            const float limit = std::min(rounded->GetWidth(), rounded->GetHeight()) * 0.5f;
            rounded->SetRadius(std::min(value, limit));
        }
        else
        {
            // Leaves the switch before Changed, so an unknown key invalidates nothing and the
            // result is false.
            break;
        }
        Changed(path, kShapeChanged, kResized);
        return true;
    }
    // Polygons and meshes have no key that can be set here.
    default:
        break;
    }
    return false;
}

} // namespace Qel
