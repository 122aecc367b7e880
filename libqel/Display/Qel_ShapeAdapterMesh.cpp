/*
 * Fills a TesselatorMesh from Lua options and gives Lua the methods that read and edit it
 * afterwards. InitializeMesh and Update both take indices before vertices, because narrowing turns
 * the lowest index into the element at which vertex reading starts. Each list is first offered to
 * ReadBuffer, and a null result sends the caller on to the plain Lua array, except for vertex
 * colours, which come from buffers only. Stored positions are relative to the mesh offset, so
 * SetVertex subtracts it and GetVertex adds it back. Edits end in Changed, which marks the path
 * and then its observer. Lua positions count from 1, stored indices from 0.
 */
#include "Qel_ShapeAdapterMesh.hpp"

#include "KorvelLua.h"
#include "KorvelMemory.h"
#include "Qel_Lua.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_LuaProxyVTable.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_MathConstants.hpp"
#include "Qel_ShapeAdapter.hpp"
#include "Qel_ShapePath.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace Qel
{

namespace
{
namespace ShapeAdapterMeshLocal
{

// Moving a vertex alters the fill and the outline alike, so both sources are marked; the two masks
// below touch one fill source each.
constexpr std::uint16_t kVerticesChanged = ClosedPath::kFillSource | ClosedPath::kStrokeSource;
constexpr std::uint16_t kTextureChanged = ClosedPath::kFillTextureSource;
constexpr std::uint16_t kIndicesChanged = ClosedPath::kFillIndicesSource;
// Display-object bits: geometry, local matrix and stage bounds.
constexpr std::uint32_t kGeometryChanged = 0x89;
// Already part of kGeometryChanged (0x89 = 0x80 + 0x08 + 0x01); used without the other two bits
// when no position moves, as in SetUV.
constexpr std::uint32_t kObjectGeometry = 0x01;
constexpr std::uint32_t kObjectColor = 0x04;

// The type check is what makes the static_cast valid. Null stands both for a path without a
// tesselator and for one whose tesselator is of another kind.
TesselatorMesh* MeshOf(ShapePath& path)
{
    TesselatorShape* t = path.GetTesselator();
    return t && t->GetType() == Tesselator::kType_Mesh ? static_cast<TesselatorMesh*>(t) : nullptr;
}

void Changed(ShapePath& path, std::uint16_t pathBits, std::uint32_t objectBits)
{
    // The qualified call picks ClosedPath's own Invalidate, whatever ShapePath may declare under
    // that name.
    path.ClosedPath::Invalidate(pathBits);
    // A path can be without an observer; then only its own bits are set.
    if (MPaintObserver* observer = path.GetObserver())
    {
        observer->Invalidate(objectBits);
    }
}

// Follows Lua truth: a missing key or false gives false, while any other value, even 0, gives
// true. The stack is left at its former height.
bool BooleanField(lua_State* L, int index, const char* key)
{
    lua_getfield(L, index, key);
    const bool value = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return value;
}

// A Lua number as an integer without the undefined conversion of values
// beyond the range (they count as 0).
long long ToInteger(double value)
{
    // The limits are plus and minus 2^62, well inside long long. NaN fails both comparisons and so
    // also gives 0; fractions are cut towards zero, 2.9 becoming 2.
    return value > -4611686018427387904.0 && value < 4611686018427387904.0 ? (long long)value : 0;
}

// One-based 1 becomes 0 and one-based 3 becomes 2. The cast wraps, so a one-based 0 turns into -1
// and is stored as 65535.
std::uint16_t AdjustIndex(long long value, bool zeroBased)
{
    return std::uint16_t(zeroBased ? value : value - 1);
}

// Elements of a buffer read by ReadBuffer into out (a repeated value when
// the stride is 0).
template <typename T>
void CopyElements(const unsigned char* bytes, std::size_t count, std::size_t stride, T* out)
{
    for (std::size_t k = 0; k < count; ++k)
    {
        // Copied bytewise because a script's offset and stride can place an element at an address
        // not aligned for T. With stride 0 each round reads the same bytes.
        std::memcpy(&out[k], bytes + k * stride, sizeof(T));
    }
}

void Warn(lua_State* L, const char* message)
{
    // The message goes in as an argument, not as the format, so a percent sign in it is printed as
    // it is.
    KorvelLuaWarning(L, "%s", message);
}

// Arguments of the methods: the path (argument 1) with its mesh.
struct Target
{
    ShapePath* path;
    TesselatorMesh* mesh;
};

// A missing path leaves the mesh null too, so the methods need to test only the mesh; once that is
// set, path is set as well.
Target TargetOf(lua_State* L)
{
    ShapePath* path = ShapeAdapter::ToPath(L, 1);
    TesselatorMesh* mesh = path ? MeshOf(*path) : nullptr;
    return Target{path, mesh};
}

// Null when the path carries no depths. The array can also be shorter than the vertex list, so
// callers compare the index with its Length before using it.
PathVertexData::FloatArray* ZValues(ShapePath& path)
{
    return path.GetFillSource().FindVertexExtension(DisplayPath::ZValuesKey);
}

int SetVertex(lua_State* L)
{
    Target t = TargetOf(L);
    if (!t.mesh)
    {
        return 0;
    }
    const int i = LuaNumber::CheckInt(L, 2);
    VertexArray& mesh = t.mesh->GetMesh();
    luaL_argcheck(L, i >= 1 && i <= mesh.Length(), 2, "index is out of bounds");
    float p[3] = {0.f, 0.f, 0.f};
    // Decides whether two or three numbers are requested from argument 3 on; without a numeric z
    // the stored depth stays untouched.
    const bool hasZ = lua_type(L, 5) == LUA_TNUMBER;
    if (!LuaProxyVTable::ToMethodNumbers(L, "path:setVertex()", 3, hasZ ? 3 : 2, p))
    {
        return 0;
    }
    // The script speaks in outer coordinates, the array in offset-relative ones: with offset (10,
    // 5), a given (12, 9) is compared and stored as (2, 4).
    const float x = p[0] - t.mesh->GetOffset().x;
    const float y = p[1] - t.mesh->GetOffset().y;
    Vertex2& v = mesh[std::int32_t(i - 1)];
    bool changed = std::fabs(v.x - x) >= kEpsilon || std::fabs(v.y - y) >= kEpsilon;
    PathVertexData::FloatArray* z = ZValues(*t.path);
    if (z && lua_type(L, 5) == LUA_TNUMBER && i <= z->Length())
    {
        const float value = p[2];
        float& stored = (*z)[std::int32_t(i - 1)];
        // A depth change alone is enough to mark the mesh as changed, even when x and y stay put.
        if (std::fabs(stored - value) >= kEpsilon)
        {
            stored = value;
            changed = true;
        }
    }
    if (!changed)
    {
        return 0;
    }
    v = Vertex2{x, y};
    // The moved vertex may have been on the edge of the mesh, so cached bounds are dropped before
    // path and observer are told.
    t.mesh->InvalidateBounds();
    Changed(*t.path, kVerticesChanged, kGeometryChanged);
    return 0;
}

// Returns x and y with the offset added back, plus z when the path has a depth array; a vertex
// beyond the end of that array reports depth 0. A bad index gives a warning and no values.
int GetVertex(lua_State* L)
{
    Target t = TargetOf(L);
    if (!t.mesh)
    {
        return 0;
    }
    const int i = LuaNumber::CheckInt(L, 2);
    const VertexArray& mesh = t.mesh->GetMesh();
    if (i < 1 || i > mesh.Length())
    {
        KorvelLuaWarning(L, "mesh:getVertex() index is out of bounds");
        return 0;
    }
    const Vertex2& v = mesh[std::int32_t(i - 1)];
    lua_pushnumber(L, v.x + t.mesh->GetOffset().x);
    lua_pushnumber(L, v.y + t.mesh->GetOffset().y);
    if (const PathVertexData::FloatArray* z = ZValues(*t.path))
    {
        lua_pushnumber(L, i <= z->Length() ? (*z)[std::int32_t(i - 1)] : 0.f);
        return 3;
    }
    return 2;
}

int SetUV(lua_State* L)
{
    Target t = TargetOf(L);
    if (!t.mesh)
    {
        return 0;
    }
    // Runs before the array is fetched, so the length check and the write below both see the
    // coordinates as this call leaves them.
    t.mesh->UpdateBoundsAndUVs();
    const int i = LuaNumber::CheckInt(L, 2);
    VertexArray& uv = t.mesh->GetUV();
    luaL_argcheck(L, i >= 1 && i <= uv.Length(), 2, "index is out of bounds");
    float uv2[2];
    if (!LuaProxyVTable::ToMethodNumbers(L, "path:setUV()", 3, 2, uv2))
    {
        return 0;
    }
    const float u = uv2[0];
    const float v = uv2[1];
    Vertex2& stored = uv[std::int32_t(i - 1)];
    if (std::fabs(stored.x - u) < kEpsilon && std::fabs(stored.y - v) < kEpsilon)
    {
        return 0;
    }
    stored = Vertex2{u, v};
    // Texture coordinates move no vertex, so the observer gets the geometry bit without those for
    // matrix and stage bounds.
    Changed(*t.path, kTextureChanged, kObjectGeometry);
    return 0;
}

// Brings the coordinates up to date first, as SetUV does, then returns u and v; a bad index warns
// and returns nothing.
int GetUV(lua_State* L)
{
    Target t = TargetOf(L);
    if (!t.mesh)
    {
        return 0;
    }
    t.mesh->UpdateBoundsAndUVs();
    const int i = LuaNumber::CheckInt(L, 2);
    const VertexArray& uv = t.mesh->GetUV();
    if (i < 1 || i > uv.Length())
    {
        KorvelLuaWarning(L, "mesh:getUV() index is out of bounds");
        return 0;
    }
    lua_pushnumber(L, uv[std::int32_t(i - 1)].x);
    lua_pushnumber(L, uv[std::int32_t(i - 1)].y);
    return 2;
}

// Returns the amount GetVertex adds to stored positions and SetVertex takes off.
int GetVertexOffset(lua_State* L)
{
    Target t = TargetOf(L);
    if (!t.mesh)
    {
        return 0;
    }
    lua_pushnumber(L, t.mesh->GetOffset().x);
    lua_pushnumber(L, t.mesh->GetOffset().y);
    return 2;
}

// The value is zero-based and taken before narrowing: Lua indices {5, 6, 7} without
// zeroBasedIndices give 4. A script can hand it back to update() as lowestIndex to read the same
// stretch of a shared vertex buffer.
int GetLowestIndex(lua_State* L)
{
    Target t = TargetOf(L);
    if (!t.mesh)
    {
        return 0;
    }
    lua_pushinteger(L, t.mesh->GetLowestIndex());
    return 1;
}

// Silent when the count is 0. Both callers run it after narrowing, so it judges the indices in
// their final form.
void WarnIndicesOutOfRange(lua_State* L, const TesselatorMesh& mesh, const char* where)
{
    if (const std::int32_t n = mesh.CountIndicesOutOfRange())
    {
        KorvelLuaWarning(L,
                         "%s %d indices name no vertex of the %d; the triangles holding them are "
                         "left out",
                         where, int(n), int(mesh.GetVertexCount()));
    }
}

// Replaces the contents of an existing mesh in place; the numbers of indices, vertices and texture
// coordinates stay as they were created. Change bits are gathered along the way and sent once at
// the end, so a table with nothing usable notifies nobody.
int Update(lua_State* L)
{
    Target t = TargetOf(L);
    if (!t.mesh || !lua_istable(L, 2))
    {
        return 0;
    }
    TesselatorMesh& mesh = *t.mesh;
    const bool zeroBased = BooleanField(L, 2, "zeroBasedIndices");
    const bool narrow = BooleanField(L, 2, "narrowIndexedRanges");
    lua_getfield(L, 2, "lowestIndex");
    // First vertex element to read, zero-based; negative or missing values count as 0. Narrowing
    // freshly read indices overrides it further down.
    long long base = std::max(0ll, ToInteger(lua_tonumber(L, -1)));
    lua_pop(L, 1);

    std::uint16_t pathBits = 0;
    std::uint32_t objectBits = 0;
    bool boundsFromBuffer = false;
    KorvelMemoryAcquireState state;
    std::size_t count = 0;
    std::size_t stride = 0;

    // Indices.
    Array<std::uint16_t>& indices = mesh.GetIndices();
    // An empty index list is not offered to ReadBuffer, since a maxCount of 0 would there mean the
    // general limit instead of none.
    const std::size_t indexCount = std::size_t(indices.Length());
    bool indicesRead = false;
    lua_getfield(L, 2, "indices");
    if (const unsigned char* bytes =
            indexCount ? ShapeAdapterMesh::ReadBuffer(L, state, 2, 0, count, stride, indexCount)
                       : nullptr)
    {
        // Buffer indices are copied as they are, so they must be zero-based; zeroBasedIndices
        // affects only the Lua array form.
        CopyElements(bytes, std::min(count, indexCount), stride, indices.WriteAccess());
        indicesRead = true;
    }
    else if (lua_istable(L, -1))
    {
        if (lua_objlen(L, -1) != indexCount)
        {
            Warn(L, "Indices not updated: the amount of Indices in the mesh is not equal to the "
                    "amount in the table");
        }
        else
        {
            for (std::size_t k = 0; k < indexCount; ++k)
            {
                lua_rawgeti(L, -1, int(k + 1));
                indices[std::int32_t(k)] =
                    AdjustIndex(ToInteger(luaL_checknumber(L, -1)), zeroBased);
                lua_pop(L, 1);
            }
            indicesRead = indexCount > 0;
        }
    }
    lua_pop(L, 1);
    if (indicesRead)
    {
        std::uint16_t lowest = 0xFFFF;
        for (std::int32_t k = 0; k < indices.Length(); ++k)
        {
            lowest = std::min(lowest, indices[k]);
        }
        mesh.SetLowestIndex(lowest);
        // Shifts the indices so the smallest becomes 0 and starts vertex reading there: 100, 101,
        // 102 become 0, 1, 2 and base becomes 100. The lowest index was saved above, since it
        // can't be recovered after the subtraction.
        if (narrow)
        {
            for (std::int32_t k = 0; k < indices.Length(); ++k)
            {
                indices[k] = std::uint16_t(indices[k] - lowest);
            }
            base = lowest;
        }
        pathBits |= kIndicesChanged;
        objectBits |= kGeometryChanged;
        WarnIndicesOutOfRange(L, mesh, "mesh:update()");
    }

    // Vertices.
    VertexArray& vertices = mesh.GetMesh();
    const std::size_t vertexCount = std::size_t(vertices.Length());
    lua_getfield(L, 2, "vertices");
    if (const unsigned char* bytes = ShapeAdapterMesh::ReadBuffer(L, state, 8, std::size_t(base),
                                                                  count, stride, vertexCount))
    {
        CopyElements(bytes, std::min(count, vertexCount), stride, vertices.WriteAccess());
        // Buffer positions arrive without the offset removed, so the mesh is recentred after the
        // copy. The Lua array branch keeps the current offset and subtracts it from each pair.
        mesh.Recenter();
        boundsFromBuffer = true;
        pathBits |= kVerticesChanged;
        objectBits |= kGeometryChanged;
    }
    else if (lua_istable(L, -1))
    {
        if (lua_objlen(L, -1) != 2 * vertexCount)
        {
            Warn(L, "Vertices not updated: the amount of vertices in the mesh is not equal to the "
                    "amount in the table");
        }
        else
        {
            const Vertex2 offset = mesh.GetOffset();
            for (std::size_t k = 0; k < vertexCount; ++k)
            {
                const int entry = int(2 * (std::size_t(base) + k) + 1);
                lua_rawgeti(L, -1, entry);
                lua_rawgeti(L, -2, entry + 1);
                vertices[std::int32_t(k)] = Vertex2{float(luaL_checknumber(L, -2)) - offset.x,
                                                    float(luaL_checknumber(L, -1)) - offset.y};
                lua_pop(L, 2);
            }
            mesh.InvalidateBounds();
            pathBits |= kVerticesChanged;
            objectBits |= kGeometryChanged;
        }
    }
    lua_pop(L, 1);

    // Texture coordinates.
    mesh.UpdateBoundsAndUVs();
    VertexArray& uv = mesh.GetUV();
    const std::size_t uvCount = std::size_t(uv.Length());
    lua_getfield(L, 2, "uvs");
    if (const unsigned char* bytes =
            ShapeAdapterMesh::ReadBuffer(L, state, 8, std::size_t(base), count, stride, uvCount))
    {
        CopyElements(bytes, std::min(count, uvCount), stride, uv.WriteAccess());
        pathBits |= kTextureChanged;
        objectBits |= kGeometryChanged | kObjectGeometry;
    }
    else if (lua_istable(L, -1))
    {
        // Fewer pairs than the mesh holds are accepted and replace only the leading ones; more are
        // refused as a whole.
        const std::size_t pairs = lua_objlen(L, -1) / 2;
        if (pairs > uvCount)
        {
            Warn(L, "UVS not updated: the amount of UVS in the mesh is less than the amount in "
                    "the table");
        }
        else
        {
            for (std::size_t k = 0; k < pairs; ++k)
            {
                lua_rawgeti(L, -1, int(2 * k + 1));
                lua_rawgeti(L, -2, int(2 * k + 2));
                uv[std::int32_t(k)] =
                    Vertex2{float(luaL_checknumber(L, -2)), float(luaL_checknumber(L, -1))};
                lua_pop(L, 2);
            }
            if (pairs > 0)
            {
                pathBits |= kTextureChanged;
                objectBits |= kGeometryChanged | kObjectGeometry;
            }
        }
    }
    lua_pop(L, 1);

    // Per-vertex fill colours.
    lua_getfield(L, 2, "fillVertexColors");
    // Colours are 4-byte elements and come only from a buffer; a plain Lua array here is ignored.
    if (const unsigned char* bytes = ShapeAdapterMesh::ReadBuffer(L, state, 4, std::size_t(base),
                                                                  count, stride, vertexCount))
    {
        Geometry::ColorArray& colors = t.path->GetFillVertexColors();
        const std::size_t n = std::min(count, vertexCount);
        // The colour array only grows, and just far enough for the copy; the filler is overwritten
        // at once by the n elements.
        if (colors.size() < n)
        {
            colors.resize(n, 0xFFFFFFFFu);
        }
        CopyElements(bytes, n, stride, colors.data());
        objectBits |= kObjectColor | kObjectGeometry;
    }
    lua_pop(L, 1);

    if (boundsFromBuffer)
    {
        mesh.InvalidateBounds();
        mesh.UpdateBoundsAndUVs();
    }
    // Both masks are tested because a colour update sets object bits but no path bits.
    if (pathBits || objectBits)
    {
        Changed(*t.path, pathBits, objectBits);
    }
    return 0;
}

const char* const kMethodNames[] = {"setVertex",       "getVertex", "setUV",         "getUV",
                                    "getVertexOffset", "update",    "getLowestIndex"};
// Runs parallel to kMethodNames: ValueForKey uses one position for both, so entries must be added
// or moved in both arrays together.
const lua_CFunction kMethods[] = {&SetVertex,       &GetVertex, &SetUV,         &GetUV,
                                  &GetVertexOffset, &Update,    &GetLowestIndex};

} // namespace ShapeAdapterMeshLocal
} // namespace

TesselatorMesh::Mode ShapeAdapterMesh::ReadMode(lua_State* L, int index)
{
    static const struct
    {
        const char* name;
        TesselatorMesh::Mode mode;
    } kModes[] = {{"triangles", TesselatorMesh::kTriangles},
                  {"strip", TesselatorMesh::kStrip},
                  {"fan", TesselatorMesh::kFan},
                  {"indexed", TesselatorMesh::kIndexed},
                  {"lines", TesselatorMesh::kLines},
                  {"lineLoop", TesselatorMesh::kLineLoop}};
    if (!lua_istable(L, index))
    {
        return TesselatorMesh::kTriangles;
    }
    lua_getfield(L, index, "mode");
    // Only a real string is accepted; a number or a missing field leaves name null and the mode at
    // triangles. The pointer is used before the value is popped.
    const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    TesselatorMesh::Mode mode = TesselatorMesh::kTriangles;
    for (const auto& m : kModes)
    {
        if (name && !std::strcmp(name, m.name))
        {
            mode = m.mode;
        }
    }
    lua_pop(L, 1);
    return mode;
}

// Leaves the value on the stack, because the returned pointer refers to memory owned by it;
// callers copy the elements before popping. A direct memory object is read as tightly packed,
// while a table may choose count, stride and offset. On null, count and stride are 0 unless stated
// otherwise by no path here.
const unsigned char* ShapeAdapterMesh::ReadBuffer(lua_State* L, KorvelMemoryAcquireState& state,
                                                  std::size_t elementSize, std::size_t first,
                                                  std::size_t& count, std::size_t& stride,
                                                  std::size_t maxCount)
{
    using namespace ShapeAdapterMeshLocal;
    count = 0;
    stride = 0;
    // Leaving out maxCount means the general limit, not zero elements.
    if (maxCount == 0)
    {
        maxCount = Geometry::kMaxCount;
    }
    // An absolute index, so it still names the value after further pushes.
    const int top = lua_gettop(L);
    std::memset(&state, 0, sizeof state);
    if (!lua_istable(L, top))
    {
        if (lua_isnoneornil(L, top) || !KorvelMemoryAcquireInterface(L, top, &state))
        {
            return nullptr;
        }
        const auto* bytes = static_cast<const unsigned char*>(state.getReadableBytes(&state));
        const std::size_t size = state.getByteCount(&state);
        // Tightly packed; the first element read is the one asked for.
        if (!bytes || size / elementSize <= first)
        {
            return nullptr;
        }
        count = std::min(size / elementSize - first, maxCount);
        stride = elementSize;
        return bytes + first * elementSize;
    }

    lua_getfield(L, top, "buffer");
    const bool acquired =
        !lua_isnoneornil(L, -1) && KorvelMemoryAcquireInterface(L, lua_gettop(L), &state);
    lua_pop(L, 1); // the table keeps the buffer alive
    const auto* bytes =
        acquired ? static_cast<const unsigned char*>(state.getReadableBytes(&state)) : nullptr;
    if (!bytes)
    {
        return nullptr;
    }
    const long long size = (long long)state.getByteCount(&state);
    const long long e = (long long)elementSize;

    // Reports presence apart from the value, because a missing stride means tightly packed while
    // an explicit 0 means one value repeated.
    auto integerField = [L, top](const char* key, bool& present) -> long long
    {
        lua_getfield(L, top, key);
        present = lua_type(L, -1) == LUA_TNUMBER;
        const long long value = present ? ToInteger(lua_tonumber(L, -1)) : 0;
        lua_pop(L, 1);
        return value;
    };
    bool hasCount = false;
    bool hasStride = false;
    bool hasOffset = false;
    // A missing, zero or negative count ends up as 0, which for a positive stride means as many as
    // fit.
    long long requested = std::max(0ll, integerField("count", hasCount));
    long long step = integerField("stride", hasStride);
    const long long offset = integerField("offset", hasOffset);

    if (requested > (long long)maxCount)
    {
        Warn(L, "Too many values to fit in output");
        return nullptr;
    }
    if (!hasStride)
    {
        step = e;
    }
    // A positive stride below the element size would make neighbouring elements overlap, and a
    // negative one would walk backwards; both are refused.
    if (step < 0 || (step > 0 && step < e))
    {
        Warn(L, "`stride` is too low");
        return nullptr;
    }
    if (step == 0 && requested == 0)
    {
        Warn(L, "Explicit zero `stride` expects `count`");
        return nullptr;
    }
    // The offset is in bytes, whereas first counts strides: first 2, stride 12 and offset 4 start
    // at byte 28. With stride 0, first has no effect.
    const long long start = (long long)first * step + (hasOffset ? offset : 0);
    // An offset before the buffer supplies nothing.
    if (start < 0)
    {
        Warn(L, "Buffer not large enough to supply any values");
        return nullptr;
    }
    if (step > 0)
    {
        // For 100 bytes, start 4 and stride 12 this gives 96 / 12 = 8 elements. A count of 9 is
        // then refused, and a count of 0 yields 8, capped by maxCount.
        const long long available = start >= size ? 0 : (size - start) / step;
        if (available == 0)
        {
            Warn(L, "Buffer not large enough to supply any values");
            return nullptr;
        }
        if (requested > available)
        {
            Warn(L, "Buffer not large enough to supply `count` values");
            return nullptr;
        }
        count = std::size_t(requested ? requested : std::min(available, (long long)maxCount));
    }
    else
    {
        // A repeated value needs just one whole element after start, however large the count is.
        if (start > size || size - start < e)
        {
            Warn(L, "Buffer not large enough to supply (repeated) value");
            return nullptr;
        }
        count = std::size_t(requested);
    }
    stride = std::size_t(step);
    return bytes + start;
}

// Appends to the arrays of the mesh, so it expects them empty. hasZ matters only for a Lua array
// of vertices; buffers hold x and y pairs and add nothing to zValues.
bool ShapeAdapterMesh::InitializeMesh(lua_State* L, int index, TesselatorMesh& mesh, bool hasZ,
                                      PathVertexData::FloatArray* zValues)
{
    using namespace ShapeAdapterMeshLocal;
    if (!lua_istable(L, index))
    {
        return false;
    }
    // A relative index would name another slot as soon as a field is pushed, so it is made
    // absolute: with 4 values on the stack, -1 becomes 4.
    if (index < 0)
    {
        index = lua_gettop(L) + index + 1;
    }
    const bool zeroBased = BooleanField(L, index, "zeroBasedIndices");
    const bool narrow = BooleanField(L, index, "narrowIndexedRanges");
    KorvelMemoryAcquireState state;
    std::size_t count = 0;
    std::size_t stride = 0;

    // Indices.
    Array<std::uint16_t>& indices = mesh.GetIndices();
    std::uint16_t lowest = 0xFFFF;
    std::uint16_t highest = 0;
    lua_getfield(L, index, "indices");
    if (const unsigned char* bytes = ReadBuffer(L, state, 2, 0, count, stride))
    {
        for (std::size_t k = 0; k < count; ++k)
        {
            std::uint16_t value;
            std::memcpy(&value, bytes + k * stride, 2);
            indices.Append(value);
        }
    }
    else if (lua_istable(L, -1))
    {
        const int n = int(lua_objlen(L, -1));
        for (int k = 1; k <= n; ++k)
        {
            lua_rawgeti(L, -1, k);
            if (lua_type(L, -1) == LUA_TNUMBER)
            {
                indices.Append(AdjustIndex(ToInteger(lua_tonumber(L, -1)), zeroBased));
            }
            lua_pop(L, 1);
        }
    }
    lua_pop(L, 1);
    // Without indices these limits keep their starting values, which is why they are used only
    // when Length is above 0.
    for (std::int32_t k = 0; k < indices.Length(); ++k)
    {
        lowest = std::min(lowest, indices[k]);
        highest = std::max(highest, indices[k]);
    }

    std::size_t first = 0;
    std::size_t range = 0;
    bool narrowed = false;
    if (indices.Length() > 0)
    {
        mesh.SetLowestIndex(lowest);
        // When the lowest index is already 0 there is nothing to shift, and the vertices are then
        // read without a limit from the indices.
        if (narrow && lowest != 0)
        {
            for (std::int32_t k = 0; k < indices.Length(); ++k)
            {
                indices[k] = std::uint16_t(indices[k] - lowest);
            }
            first = lowest;
            // Indices 100 to 103 give first = 100 and range = 4, so just the four vertices they
            // span are loaded from a larger list.
            range = std::size_t(highest - lowest) + 1;
            narrowed = true;
        }
    }

    // Vertices (and depths).
    VertexArray& vertices = mesh.GetMesh();
    lua_getfield(L, index, "vertices");
    if (const unsigned char* bytes = ReadBuffer(L, state, 8, first, count, stride))
    {
        const std::size_t n = narrowed ? std::min(count, range) : count;
        for (std::size_t k = 0; k < n; ++k)
        {
            Vertex2 v;
            std::memcpy(&v, bytes + k * stride, sizeof v);
            vertices.Append(v);
        }
    }
    else if (lua_istable(L, -1))
    {
        const std::size_t step = hasZ ? 3 : 2;
        const std::size_t n = narrowed ? range : lua_objlen(L, -1) / step;
        // Here k counts points from 0 while Lua slots count from 1: with step 2, point 100 sits in
        // slots 201 and 202.
        for (std::size_t k = first; k < first + n; ++k)
        {
            lua_rawgeti(L, -1, int(step * k + 1));
            lua_rawgeti(L, -2, int(step * k + 2));
            if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TNUMBER)
            {
                vertices.Append(Vertex2{float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1))});
                // The depth is added only together with its vertex, which keeps the two arrays in
                // step; a depth that is no number becomes 0.
                if (hasZ && zValues)
                {
                    lua_rawgeti(L, -3, int(step * k + 3));
                    zValues->Append(float(lua_tonumber(L, -1)));
                    lua_pop(L, 1);
                }
            }
            lua_pop(L, 2);
        }
    }
    lua_pop(L, 1);
    mesh.Recenter();

    // Texture coordinates.
    VertexArray& uv = mesh.GetUV();
    lua_getfield(L, index, "uvs");
    if (const unsigned char* bytes = ReadBuffer(L, state, 8, first, count, stride))
    {
        const std::size_t n = narrowed ? std::min(count, range) : count;
        for (std::size_t k = 0; k < n; ++k)
        {
            Vertex2 v;
            std::memcpy(&v, bytes + k * stride, sizeof v);
            uv.Append(v);
        }
    }
    else if (lua_istable(L, -1))
    {
        const std::size_t pairs = narrowed ? range : lua_objlen(L, -1) / 2;
        // Without narrowing, the pair count must equal the number of vertices loaded; otherwise
        // the whole array is skipped without a message.
        if (pairs == std::size_t(vertices.Length()))
        {
            for (std::size_t k = first; k < first + pairs; ++k)
            {
                lua_rawgeti(L, -1, int(2 * k + 1));
                lua_rawgeti(L, -2, int(2 * k + 2));
                if (lua_type(L, -2) == LUA_TNUMBER && lua_type(L, -1) == LUA_TNUMBER)
                {
                    uv.Append(Vertex2{float(lua_tonumber(L, -2)), float(lua_tonumber(L, -1))});
                }
                lua_pop(L, 2);
            }
        }
    }
    lua_pop(L, 1);

    // Checked after both the buffer and the array form, so it counts the vertices really stored
    // and not the length of the input.
    if (vertices.Length() < 3)
    {
        KorvelLuaError(L, "display.newMesh() at least 3 pairs of (x;y) coordinates must be "
                          "provided in 'vertices' parameter");
        return false;
    }
    mesh.InvalidateBounds();
    mesh.UpdateBoundsAndUVs();
    // Comes last because the count depends on both the final indices and the number of vertices
    // loaded.
    WarnIndicesOutOfRange(L, mesh, "display.newMesh()");
    return true;
}

// Returns the number of values pushed, 1 for a known method name and 0 otherwise, so the caller
// can go on looking elsewhere.
int ShapeAdapterMesh::ValueForKey(lua_State* L, ShapePath& path, const char* key)
{
    using namespace ShapeAdapterMeshLocal;
    if (!MeshOf(path) || !key)
    {
        return 0;
    }
    // The 7 is the length of both method arrays and must change with them.
    for (int i = 0; i < 7; ++i)
    {
        if (!std::strcmp(key, kMethodNames[i]))
        {
            Lua::PushCachedFunction(L, kMethods[i]);
            return 1;
        }
    }
    return 0;
}

} // namespace Qel
