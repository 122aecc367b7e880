#pragma once

// Included by the one source of a benchmark program: replaces the malloc
// family, through which every heap allocation of the process goes (operator
// new, Lua, the GL driver and the libraries included). Counts the calls
// that allocate and the live usable bytes.
//
//   BenchMalloc::Count()        allocations of the whole process so far
//   BenchMalloc::ThreadCount()  allocations of the calling thread so far
//   BenchMalloc::LiveBytes()    usable bytes allocated and not yet freed
//
// A steady frame's allocations are the difference of two counts.

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);
}

namespace BenchMalloc
{

inline std::atomic<long> gCount{0};
inline std::atomic<long> gLiveBytes{0};
inline thread_local long tCount = 0;

inline long Count()
{
    return gCount.load(std::memory_order_relaxed);
}

inline long ThreadCount()
{
    return tCount;
}

inline long LiveBytes()
{
    return gLiveBytes.load(std::memory_order_relaxed);
}

inline void* Allocated(void* pointer)
{
    if (pointer)
    {
        gCount.fetch_add(1, std::memory_order_relaxed);
        ++tCount;
        gLiveBytes.fetch_add(static_cast<long>(malloc_usable_size(pointer)),
                             std::memory_order_relaxed);
    }
    return pointer;
}

inline void Released(void* pointer)
{
    if (pointer)
    {
        gLiveBytes.fetch_sub(static_cast<long>(malloc_usable_size(pointer)),
                             std::memory_order_relaxed);
    }
}

} // namespace BenchMalloc

extern "C"
{
    void* malloc(std::size_t size)
    {
        return BenchMalloc::Allocated(__libc_malloc(size));
    }

    void* calloc(std::size_t count, std::size_t size)
    {
        return BenchMalloc::Allocated(__libc_calloc(count, size));
    }

    void* realloc(void* pointer, std::size_t size)
    {
        const long before = pointer ? static_cast<long>(malloc_usable_size(pointer)) : 0;
        void* moved = __libc_realloc(pointer, size);
        if (moved || size == 0)
        {
            BenchMalloc::gLiveBytes.fetch_sub(before, std::memory_order_relaxed);
            BenchMalloc::Allocated(moved);
        }
        return moved;
    }

    void free(void* pointer)
    {
        BenchMalloc::Released(pointer);
        __libc_free(pointer);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        *out = BenchMalloc::Allocated(__libc_memalign(alignment, size));
        return *out ? 0 : ENOMEM;
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        return BenchMalloc::Allocated(__libc_memalign(alignment, size));
    }

    void* memalign(std::size_t alignment, std::size_t size)
    {
        return BenchMalloc::Allocated(__libc_memalign(alignment, size));
    }
}
