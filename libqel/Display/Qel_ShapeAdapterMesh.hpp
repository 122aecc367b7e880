#pragma once

#include "Qel_PathVertexData.hpp"
#include "Qel_TesselatorMesh.hpp"

#include <cstddef>

struct lua_State;
struct KorvelMemoryAcquireState;

namespace Qel
{

class ShapePath;

// The options of display.newMesh and the mesh methods of its path
// (setVertex, getVertex, setUV, getUV, getVertexOffset, update,
// getLowestIndex).
class ShapeAdapterMesh
{
public:
    // The `mode` of the options table; "triangles" for anything unknown.
    static TesselatorMesh::Mode ReadMode(lua_State* L, int index);

    // Fills the mesh from the options table; with hasZ, every third number
    // of `vertices` goes into zValues. False (with the error logged) when
    // fewer than 3 vertices result or the options are no table.
    static bool InitializeMesh(lua_State* L, int index, TesselatorMesh& mesh, bool hasZ,
                               PathVertexData::FloatArray* zValues);

    // The value on the top of the stack as bytes of the memory interface
    // (the value itself, or a table with such a `buffer` and optional
    // `count`, `stride` and `offset`), starting at element `first`: the
    // first element, with count and stride set. Null (after a warning for
    // misuse) when it is none; the caller then reads a Lua table.
    static const unsigned char* ReadBuffer(lua_State* L, KorvelMemoryAcquireState& state,
                                           std::size_t elementSize, std::size_t first,
                                           std::size_t& count, std::size_t& stride,
                                           std::size_t maxCount = 0);

    // The mesh methods; 0 for other keys or a path without a mesh.
    static int ValueForKey(lua_State* L, ShapePath& path, const char* key);
};

} // namespace Qel
