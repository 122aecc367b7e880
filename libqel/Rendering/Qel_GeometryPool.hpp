#pragma once

#include "Qel_Geometry.hpp"

#include <cstdint>
#include <vector>

struct Qel_Allocator;

namespace Qel
{

// Double-buffered source of batch buffers: capacities are powers of two (at
// least the minimum), and a buffer handed out for frame N is not handed out
// again before frame N + 2, while frame N's commands may still execute.
class GeometryPool
{
public:
    GeometryPool(Qel_Allocator* allocator, std::uint32_t minimumVertexCount,
                 Geometry::VertexFormat format = Geometry::kFullVertex);
    ~GeometryPool();
    GeometryPool(const GeometryPool&) = delete;
    GeometryPool& operator=(const GeometryPool&) = delete;

    // A geometry with capacity >= vertexCount and 0 vertices used.
    Geometry* GetOrCreate(std::uint32_t vertexCount);
    void Swap();

private:
    struct Bucket
    {
        std::vector<Geometry*> fGeometries;
        std::uint32_t fCapacity;
        std::uint32_t fUsed;
    };

    Qel_Allocator* fAllocator;
    std::vector<Bucket>* fFront;
    std::vector<Bucket>* fBack;
    std::vector<Bucket> fBuckets[2];
    std::uint32_t fMinimumVertexCount;
    std::uint32_t fMinimumExponent;
    Geometry::VertexFormat fFormat;
};

} // namespace Qel
