#pragma once

// Included by the one source of a benchmark program: replaces the program's
// operator new so that every C++ heap allocation of the process (ours, the
// driver's and the libraries') adds one to gNewCount. A steady frame should
// add none.

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> gNewCount{0};

// The replacements pair malloc with free; the compiler cannot see that every
// operator new of the process is the one below.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size)
{
    gNewCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
    {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
