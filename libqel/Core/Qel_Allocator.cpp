/*
 * Counts the users of one shared heap record: the first acquisition creates it, later ones return
 * the same pointer, and the last release frees it. Two creates therefore need two releases, and a
 * release at count zero does nothing.
 */
#include "Qel_Allocator.hpp"

#include <cstdint>
#include <cstdlib>

struct Qel_Allocator
{
    std::uint64_t fReserved;
};

namespace
{
Qel_Allocator sSystemAllocator = {0};
Qel_Allocator* sShared = nullptr;
int sAcquisitions = 0;
} // namespace

extern "C" Qel_Allocator* Qel_AllocatorCreate()
{
    if (sAcquisitions++ == 0)
    {
        sShared = static_cast<Qel_Allocator*>(std::calloc(1, sizeof(Qel_Allocator)));
    }
    return sShared;
}

extern "C" void Qel_AllocatorRelease(Qel_Allocator* allocator)
{
    if (sAcquisitions > 0 && --sAcquisitions == 0)
    {
        std::free(allocator);
        sShared = nullptr;
    }
}

extern "C" Qel_Allocator* Qel_AllocatorSystem()
{
    return &sSystemAllocator;
}
