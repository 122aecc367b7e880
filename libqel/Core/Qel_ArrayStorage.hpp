#pragma once

#include <cstddef>
#include <cstdint>

struct Qel_Allocator;

namespace Qel
{

// The untyped growable buffer behind every engine array. The element size is
// not stored: every typed caller passes its own. Lengths and capacities stay
// 32-bit, but every byte count is computed in size_t and checked, and a failed
// or impossible allocation throws std::bad_alloc instead of handing out a
// short buffer (callers treat the heap as always available).
class ArrayStorage
{
public:
    explicit ArrayStorage(Qel_Allocator* allocator);
    ~ArrayStorage();

    ArrayStorage(const ArrayStorage&) = delete;
    ArrayStorage& operator=(const ArrayStorage&) = delete;

    // Only for a fresh storage: an existing buffer is not freed.
    void Preallocate(std::int32_t n, size_t es);

    // Sizes the buffer for other's length (length and capacity become it) and
    // returns the byte count to copy, or 0 when the allocation fails (nothing
    // changes then).
    size_t CopyAllocate(const ArrayStorage& other, size_t es);

    // Installs a larger buffer and returns the old one (maybe null) for the
    // caller to copy from and free. The length is left alone.
    void* Expand(size_t es, std::int32_t needed);

    // Moves the elements from index to the end by delta places.
    void ShiftTail(std::int32_t index, std::int32_t delta, size_t es);

    // Makes room for length elements, zeroing the new ones when it had to
    // reallocate; returns whether it reallocated.
    bool GrowToLength(size_t es, std::int32_t length);

    // Frees the buffer; length and capacity become 0.
    void Release();

    // Capacity the growth rule gives for a current capacity and a need.
    static std::int32_t GrowthFor(std::int32_t capacity, std::int32_t needed);
    // es * count, throwing std::bad_alloc when it does not fit in size_t.
    static size_t ByteCount(size_t es, std::int64_t count);

    void* fStorage;
    std::int32_t fLength;
    std::int32_t fCapacity;
    Qel_Allocator* fAllocator;
};

} // namespace Qel
