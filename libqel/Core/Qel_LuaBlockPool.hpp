#pragma once

#include <cstddef>
#include <vector>

namespace Qel
{

// The Lua heap of one state. Blocks up to kMaxSmall bytes come from free
// lists kept per 16-byte size class and carved from 64 KiB chunks, so the
// event tables, closures and short strings a game makes and drops every frame
// are recycled without reaching malloc; larger blocks go to malloc. Lua tells
// the allocator the size of every block it frees or resizes, so blocks carry
// no header. A block is never shrunk in place across the small/large
// boundary, which keeps each block in the family it came from.
//
// Blocks of kHugeBlock bytes or more (a downloaded body as a Lua string, a
// big table's array) start on a 2 MiB boundary and ask the kernel for huge
// pages, taken at once: where each first touch of a 4 KiB page is dear
// (virtual machines), filling such a block otherwise costs far more than
// copying into it.
//
// A block can also be offered: memory mapped elsewhere and already holding
// what Lua is about to copy into it (a downloaded body as a Lua string). The
// next allocation of exactly its size receives it, and the pool unmaps it
// when Lua frees it.
//
// Lua states of sanitizer builds pass every block straight to malloc
// (kRecycleByDefault false) so that the address sanitizer still sees each Lua
// object's lifetime.
class LuaBlockPool
{
public:
    static constexpr std::size_t kGranule = 16;
    static constexpr std::size_t kMaxSmall = 256;
    static constexpr std::size_t kHugePage = 2u << 20;
    static constexpr std::size_t kHugeBlock = 8u << 20;
#if defined(KORVEL_SANITIZE_BUILD)
    static constexpr bool kRecycleByDefault = false;
#else
    static constexpr bool kRecycleByDefault = true;
#endif

    explicit LuaBlockPool(bool recycle = kRecycleByDefault) : fRecycle(recycle) {}
    ~LuaBlockPool();
    LuaBlockPool(const LuaBlockPool&) = delete;
    LuaBlockPool& operator=(const LuaBlockPool&) = delete;

    // lua_Alloc semantics: newSize 0 frees, a null block allocates.
    void* Reallocate(void* block, std::size_t oldSize, std::size_t newSize);

    // The next allocation of exactly `size` bytes (kHugeBlock or more) gets
    // `mapping`, a writable mmap of `mappedLength` bytes (at least `size`),
    // and sets `*taken`. From then on the pool owns the mapping and unmaps it
    // when the block is freed. Only one offer stands at a time; a new one or
    // WithdrawOffer ends it, and the mapping then stays the caller's.
    void Offer(void* mapping, std::size_t size, std::size_t mappedLength, bool* taken);
    void WithdrawOffer();
    // Mappings taken from offers and not yet freed.
    std::size_t AdoptedCount() const
    {
        return fAdopted.size();
    }

    // Bytes taken from malloc for chunks (for tests and statistics).
    std::size_t ChunkBytes() const
    {
        return fChunkCount * kChunkBytes;
    }

private:
    static constexpr std::size_t kClasses = kMaxSmall / kGranule;
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    struct FreeBlock
    {
        FreeBlock* fNext;
    };
    struct Chunk
    {
        Chunk* fNext;
    };

    static std::size_t ClassOf(std::size_t size)
    {
        return (size - 1) / kGranule;
    }
    static bool IsSmall(std::size_t size)
    {
        return size <= kMaxSmall;
    }

    struct Mapping
    {
        void* fBlock;
        std::size_t fLength;
    };

    static void* PassThrough(void* block, std::size_t oldSize, std::size_t newSize);
    void* TakeOffer();
    void* ReallocateAdopted(std::size_t index, std::size_t oldSize, std::size_t newSize);
    void* AllocateSmall(std::size_t size);
    void FreeSmall(void* block, std::size_t size);
    void* Allocate(std::size_t size);
    static void* AllocateLarge(std::size_t size);
    void Free(void* block, std::size_t size);

    bool fRecycle;
    FreeBlock* fFree[kClasses] = {};
    Chunk* fChunks = nullptr;
    char* fBump = nullptr;
    char* fBumpEnd = nullptr;
    std::size_t fChunkCount = 0;
    Mapping fOffer{nullptr, 0};
    std::size_t fOfferSize = 0;
    bool* fOfferTaken = nullptr;
    std::vector<Mapping> fAdopted;
};

} // namespace Qel
