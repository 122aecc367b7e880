#pragma once

#include "Qel_Array.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_Tesselator.hpp"

#include <cstdint>
#include <list>

namespace Qel
{

// A path's cache of tesselated vertices between frames: positions, texture
// coordinates, per-vertex colours and named extra per-vertex arrays (depth
// values, source indices). The path copies it into render geometry with the
// object's matrix.
class PathVertexData
{
public:
    using FloatArray = Array<float>;
    using IndexArray = Array<std::uint16_t>;

    explicit PathVertexData(Qel_Allocator* allocator);
    ~PathVertexData();

    PathVertexData(const PathVertexData&) = delete;
    PathVertexData& operator=(const PathVertexData&) = delete;

    // Empties the positions and texture coordinates; colours and extra
    // arrays stay.
    void Clear();

    VertexArray& Vertices() { return fVertices; }
    const VertexArray& Vertices() const { return fVertices; }
    VertexArray& TexVertices() { return fTexVertices; }
    const VertexArray& TexVertices() const { return fTexVertices; }
    Geometry::ColorArray& Colors() { return fColors; }

    // Extra per-vertex arrays by key (any address; null finds nothing).
    // Add answers false when the key exists.
    bool AddVertexExtension(const void* key);
    FloatArray* FindVertexExtension(const void* key) const;
    FloatArray* FindOrAddVertexExtension(const void* key, bool create);
    std::int32_t CountVertexExtensions() const { return std::int32_t(fVertexExtensions.size()); }

    bool AddInstanceExtension(const void* key);
    IndexArray* FindInstanceExtension(const void* key) const;
    IndexArray* FindOrAddInstanceExtension(const void* key, bool create);
    std::int32_t CountInstanceExtensions() const
    {
        return std::int32_t(fInstanceExtensions.size());
    }

private:
    // Kept in lists so that the arrays never move.
    template <typename T> struct Extension
    {
        Extension(const void* key, Qel_Allocator* allocator) : fKey(key), fArray(allocator) {}
        const void* fKey;
        mutable T fArray;
    };

    // The positions, colours and extra arrays a moved fill reads, first.
    VertexArray fVertices;
    Geometry::ColorArray fColors;
    std::list<Extension<FloatArray>> fVertexExtensions;
    VertexArray fTexVertices;
    std::list<Extension<IndexArray>> fInstanceExtensions;
    Qel_Allocator* fAllocator;
};

} // namespace Qel
