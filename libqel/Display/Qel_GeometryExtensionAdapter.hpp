#pragma once

#include <cstdint>

struct lua_State;

namespace Qel
{

class DisplayObject;
class Geometry;

// The Lua side of a geometry's vertex-format extension: the userdata that
// extendedData, fillExtendedData and strokeExtendedData give ("instances",
// "getAttributeDetails", "setAttributeValue"), and the attachment of a named
// extension to a fill or stroke geometry.
class GeometryExtensionAdapter
{
public:
    // Pushes the userdata of the geometry's extension block (the same one
    // while the block lives), or nil when the geometry has none.
    static void Push(lua_State* L, DisplayObject& object, Geometry& geometry, bool fill);

    // Looks the name at valueIndex up among the registered vertex extensions
    // and gives it to the geometry, sized for vertexCount vertices. Unknown
    // names and second extensions warn and change nothing; `owner` names the
    // object kind in that warning ("Shape", "Line").
    static void Attach(lua_State* L, DisplayObject& object, Geometry& geometry, bool fill,
                       std::uint32_t vertexCount, int valueIndex, const char* owner);

    // Grows the per-vertex data after the geometry gained vertices.
    static void Resize(Geometry& geometry, std::uint32_t vertexCount);

    // Cuts the userdata loose before the geometry's owner goes: it then reads
    // nothing and takes no writes.
    static void ReleaseProxy(Geometry& geometry);
};

} // namespace Qel
