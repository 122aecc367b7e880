/*
 * Manages the raw memory of the typed arrays, moving elements as plain bytes. No constructor or
 * destructor of an element runs here, so the typed caller must build and destroy elements around
 * these calls. New memory is obtained before any member changes, which leaves the old buffer and
 * counts intact when an allocation fails.
 */
#include "Qel_ArrayStorage.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace Qel
{

ArrayStorage::ArrayStorage(Qel_Allocator* allocator)
    : fStorage(nullptr), fLength(0), fCapacity(0), fAllocator(allocator)
{
}

ArrayStorage::~ArrayStorage()
{
    // Frees bytes only; Array's destructor has already destroyed the elements by then.
    std::free(fStorage);
}

size_t ArrayStorage::ByteCount(size_t es, std::int64_t count)
{
    if (count < 0 ||
        (es != 0 && static_cast<std::uint64_t>(count) > std::numeric_limits<size_t>::max() / es))
    {
        throw std::bad_alloc();
    }
    return es * static_cast<size_t>(count);
}

std::int32_t ArrayStorage::GrowthFor(std::int32_t capacity, std::int32_t needed)
{
    // Doubles up to 64 elements and then adds 64: 0 gives 8, 8 gives 16 and 100 gives 164. The sum
    // is 64-bit, so it can be compared with the 32-bit limit before narrowing.
    std::int64_t n = std::max<std::int64_t>(std::max(capacity, needed), 4);
    std::int64_t grown = n + std::min<std::int64_t>(n, 64);
    if (grown > std::numeric_limits<std::int32_t>::max())
    {
        throw std::bad_alloc();
    }
    return static_cast<std::int32_t>(grown);
}

void ArrayStorage::Preallocate(std::int32_t n, size_t es)
{
    size_t bytes = ByteCount(es, n);
    // malloc(0) may return null, which would look like a failure, so at least one byte is
    // requested.
    void* buffer = std::malloc(bytes ? bytes : 1);
    if (!buffer)
    {
        throw std::bad_alloc();
    }
    fStorage = buffer;
    fLength = 0;
    fCapacity = n;
}

size_t ArrayStorage::CopyAllocate(const ArrayStorage& other, size_t es)
{
    // Reports an impossible size by returning 0 instead of throwing. An empty source also yields
    // 0, which is why Array::Copy() handles that case before calling.
    if (other.fLength < 0 || (es != 0 && static_cast<std::uint64_t>(other.fLength) >
                                             std::numeric_limits<size_t>::max() / es))
    {
        return 0;
    }
    size_t bytes = es * static_cast<size_t>(other.fLength);
    void* buffer = std::malloc(bytes ? bytes : 1);
    if (!buffer)
    {
        return 0;
    }
    std::free(fStorage);
    fStorage = buffer;
    fLength = other.fLength;
    fCapacity = other.fLength;
    return bytes;
}

void* ArrayStorage::Expand(size_t es, std::int32_t needed)
{
    std::int32_t capacity = GrowthFor(fCapacity, needed);
    void* buffer = std::malloc(ByteCount(es, capacity));
    if (!buffer)
    {
        throw std::bad_alloc();
    }
    // The old buffer must outlive this call, because the caller still has to copy the elements out
    // of it.
    void* old = fStorage;
    fStorage = buffer;
    fCapacity = capacity;
    return old;
}

void ArrayStorage::ShiftTail(std::int32_t index, std::int32_t delta, size_t es)
{
    if (index < 0 || index >= fLength || delta == 0)
    {
        return;
    }
    char* base = static_cast<char*>(fStorage);
    size_t count = static_cast<size_t>(fLength - index);
    // The ranges can overlap, so memmove is required. With length 5, index 2 and delta 1, elements
    // 2 to 4 move to 3 to 5; the caller must have room for them and adjusts the length itself.
    std::memmove(base + es * static_cast<size_t>(index + delta),
                 base + es * static_cast<size_t>(index), es * count);
}

bool ArrayStorage::GrowToLength(size_t es, std::int32_t length)
{
    bool reallocated = false;
    if (fCapacity < length)
    {
        std::int32_t capacity = GrowthFor(length, 0);
        char* buffer = static_cast<char*>(std::malloc(ByteCount(es, capacity)));
        if (!buffer)
        {
            throw std::bad_alloc();
        }
        size_t kept = es * static_cast<size_t>(fLength);
        if (fStorage && kept)
        {
            std::memcpy(buffer, fStorage, kept);
        }
        // Zeroes only up to the requested length. Growing from 3 to 10 elements allocates 20,
        // zeroes 3 to 9 and leaves the rest uninitialized.
        std::memset(buffer + kept, 0, es * static_cast<size_t>(length) - kept);
        std::free(fStorage);
        fStorage = buffer;
        fCapacity = capacity;
        reallocated = true;
    }
    // The length never shrinks here. Without a reallocation the added slots keep their old bytes,
    // so PadToSize() constructs each of them afterwards.
    fLength = std::max(fLength, length);
    return reallocated;
}

void ArrayStorage::Release()
{
    std::free(fStorage);
    // Clearing the pointer keeps the destructor from freeing the buffer again and lets the storage
    // be filled anew.
    fStorage = nullptr;
    fLength = 0;
    fCapacity = 0;
}

} // namespace Qel
