/*
 * Hands out reusable vertex buffers from two sets of power-of-two buckets. GetOrCreate works in
 * the back set: it rounds the request up, finds the matching bucket, then reuses a free geometry
 * or creates one. Swap exchanges the sets and marks the new back set's geometries free, so it
 * belongs between frames. The pool owns every geometry until its destructor.
 */
#include "Qel_GeometryPool.hpp"

#include "Qel_Geometry.hpp"

namespace Qel
{

namespace
{
// Exact integer log2 of a power of two. (A float log gives 12.999 for 8192,
// which picked a bucket half the size of the request.)
std::uint32_t Log2(std::uint64_t powerOfTwo)
{
    std::uint32_t exponent = 0;
    while (powerOfTwo > 1)
    {
        powerOfTwo >>= 1;
        ++exponent;
    }
    return exponent;
}

// Works in 64 bits so that a 32-bit count above 2^31 can round up to 2^32 instead of wrapping; 0
// stays 0.
std::uint64_t NextPowerOfTwo(std::uint64_t n)
{
    std::uint64_t p = 1;
    while (p < n)
    {
        p <<= 1;
    }
    return n == 0 ? 0 : p;
}
} // namespace

GeometryPool::GeometryPool(Qel_Allocator* allocator, std::uint32_t minimumVertexCount,
                           Geometry::VertexFormat format)
    : fAllocator(allocator), fFront(&fBuckets[0]), fBack(&fBuckets[1]),
      fMinimumVertexCount(
          static_cast<std::uint32_t>(NextPowerOfTwo(minimumVertexCount ? minimumVertexCount : 1))),
      fMinimumExponent(0), fFormat(format)
{
    fMinimumExponent = Log2(fMinimumVertexCount);
}

GeometryPool::~GeometryPool()
{
    for (auto& buckets : fBuckets)
    {
        for (Bucket& bucket : buckets)
        {
            for (Geometry* geometry : bucket.fGeometries)
            {
                delete geometry;
            }
        }
    }
}

Geometry* GeometryPool::GetOrCreate(std::uint32_t vertexCount)
{
    std::uint64_t size = NextPowerOfTwo(vertexCount);
    if (size < fMinimumVertexCount)
    {
        size = fMinimumVertexCount;
    }
    // 2^31 is the largest power of two a 32-bit capacity can hold.
    if (size > 0x80000000ull)
    {
        return nullptr;
    }
    // With a minimum of 1024 (exponent 10), a request for 3000 rounds to 4096 (exponent 12) and
    // lands in bucket 2.
    std::uint32_t index = Log2(size) - fMinimumExponent;
    std::vector<Bucket>& buckets = *fBack;
    // Adds the skipped smaller buckets too, so that bucket i keeps capacity minimum * 2^i.
    while (buckets.size() <= index)
    {
        std::uint32_t capacity =
            buckets.empty() ? fMinimumVertexCount : buckets.back().fCapacity * 2;
        buckets.push_back(Bucket{{}, capacity, 0});
    }
    Bucket& bucket = buckets[index];
    if (bucket.fCapacity < vertexCount)
    {
        return nullptr;
    }
    if (bucket.fUsed == bucket.fGeometries.size())
    {
        bucket.fGeometries.push_back(new Geometry(fAllocator, Geometry::kTriangleStrip,
                                                  bucket.fCapacity, 0, false, fFormat));
    }
    Geometry* geometry = bucket.fGeometries[bucket.fUsed++];
    // A recycled geometry still carries its earlier vertex count.
    geometry->SetVerticesUsed(0);
    return geometry;
}

void GeometryPool::Swap()
{
    std::swap(fFront, fBack);
    for (Bucket& bucket : *fBack)
    {
        bucket.fUsed = 0;
    }
}

} // namespace Qel
