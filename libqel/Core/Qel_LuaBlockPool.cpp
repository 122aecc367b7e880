#include "Core/Qel_LuaBlockPool.hpp"

#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace Qel
{

LuaBlockPool::~LuaBlockPool()
{
    for (const Mapping& m : fAdopted)
    {
        munmap(m.fBlock, m.fLength);
    }
    Chunk* chunk = fChunks;
    while (chunk)
    {
        Chunk* next = chunk->fNext;
        std::free(chunk);
        chunk = next;
    }
}

void* LuaBlockPool::AllocateSmall(std::size_t size)
{
    const std::size_t index = ClassOf(size);
    if (FreeBlock* block = fFree[index])
    {
        fFree[index] = block->fNext;
        return block;
    }
    const std::size_t blockSize = (index + 1) * kGranule;
    if (static_cast<std::size_t>(fBumpEnd - fBump) < blockSize)
    {
        // The tail of the old chunk is too short for this class: hand it to
        // the free lists of the classes it still fits, then start a chunk.
        while (fBump && fBumpEnd - fBump >= static_cast<std::ptrdiff_t>(kGranule))
        {
            const std::size_t rest = static_cast<std::size_t>(fBumpEnd - fBump);
            const std::size_t piece = rest < kMaxSmall ? rest - rest % kGranule : kMaxSmall;
            FreeSmall(fBump, piece);
            fBump += piece;
        }
        Chunk* chunk = static_cast<Chunk*>(std::malloc(kChunkBytes));
        if (!chunk)
        {
            return nullptr;
        }
        chunk->fNext = fChunks;
        fChunks = chunk;
        ++fChunkCount;
        // Keep blocks 16-byte aligned, as malloc's are.
        fBump = reinterpret_cast<char*>(chunk) + kGranule;
        fBumpEnd = reinterpret_cast<char*>(chunk) + kChunkBytes;
    }
    void* block = fBump;
    fBump += blockSize;
    return block;
}

void LuaBlockPool::FreeSmall(void* block, std::size_t size)
{
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    const std::size_t index = ClassOf(size);
    freed->fNext = fFree[index];
    fFree[index] = freed;
}

void* LuaBlockPool::AllocateLarge(std::size_t size)
{
    if (size < kHugeBlock)
    {
        return std::malloc(size);
    }
    // Whole huge pages: the block's last page is not shared with another.
    const std::size_t rounded = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* block = std::aligned_alloc(kHugePage, rounded);
    if (block)
    {
        // Only hints: without them (or when the kernel declines) the block
        // is filled a small page at a time. Lua fills every block it asks
        // for (string bytes, nil slots), so taking the pages now in one call
        // costs no memory, only the faults one by one.
        madvise(block, rounded, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        madvise(block, rounded, MADV_POPULATE_WRITE);
#endif
    }
    return block;
}

void* LuaBlockPool::Allocate(std::size_t size)
{
    return IsSmall(size) ? AllocateSmall(size) : AllocateLarge(size);
}

void LuaBlockPool::Free(void* block, std::size_t size)
{
    if (IsSmall(size))
    {
        FreeSmall(block, size);
    }
    else
    {
        std::free(block);
    }
}

void LuaBlockPool::Offer(void* mapping, std::size_t size, std::size_t mappedLength, bool* taken)
{
    WithdrawOffer();
    if (!mapping || size < kHugeBlock || mappedLength < size)
    {
        return;
    }
    // Room now, so that taking the offer inside Lua's allocation allocates
    // nothing of its own.
    fAdopted.reserve(fAdopted.size() + 1);
    fOffer = Mapping{mapping, mappedLength};
    fOfferSize = size;
    fOfferTaken = taken;
}

void LuaBlockPool::WithdrawOffer()
{
    fOffer = Mapping{nullptr, 0};
    fOfferSize = 0;
    fOfferTaken = nullptr;
}

void* LuaBlockPool::TakeOffer()
{
    void* block = fOffer.fBlock;
    fAdopted.push_back(fOffer);
    if (fOfferTaken)
    {
        *fOfferTaken = true;
    }
    WithdrawOffer();
    return block;
}

void* LuaBlockPool::ReallocateAdopted(std::size_t index, std::size_t oldSize, std::size_t newSize)
{
    const Mapping m = fAdopted[index];
    if (newSize != 0 && newSize <= oldSize)
    {
        return m.fBlock; // shrinking keeps the block
    }
    void* moved = nullptr;
    if (newSize != 0)
    {
        moved = fRecycle ? Allocate(newSize) : std::malloc(newSize);
        if (!moved)
        {
            return nullptr;
        }
        std::memcpy(moved, m.fBlock, oldSize);
    }
    munmap(m.fBlock, m.fLength);
    fAdopted[index] = fAdopted.back();
    fAdopted.pop_back();
    return moved;
}

void* LuaBlockPool::PassThrough(void* block, std::size_t oldSize, std::size_t newSize)
{
    if (newSize == 0)
    {
        std::free(block);
        return nullptr;
    }
    if (!block || oldSize == 0)
    {
        return std::malloc(newSize);
    }
    return newSize > oldSize ? std::realloc(block, newSize) : block;
}

void* LuaBlockPool::Reallocate(void* block, std::size_t oldSize, std::size_t newSize)
{
    if (fOffer.fBlock && newSize == fOfferSize && (!block || oldSize == 0))
    {
        return TakeOffer();
    }
    if (block && oldSize >= kHugeBlock && !fAdopted.empty())
    {
        for (std::size_t i = 0; i < fAdopted.size(); ++i)
        {
            if (fAdopted[i].fBlock == block)
            {
                return ReallocateAdopted(i, oldSize, newSize);
            }
        }
    }
    if (!fRecycle)
    {
        return PassThrough(block, oldSize, newSize);
    }
    if (newSize == 0)
    {
        if (block)
        {
            Free(block, oldSize);
        }
        return nullptr;
    }
    if (!block || oldSize == 0)
    {
        return Allocate(newSize);
    }
    if (!IsSmall(oldSize) && !IsSmall(newSize))
    {
        if (newSize <= oldSize)
        {
            return block; // shrinking keeps the block
        }
        if (newSize < kHugeBlock)
        {
            return std::realloc(block, newSize);
        }
        // Growing into a huge block: a fresh one, so that it starts on a
        // huge page (Lua grows arrays by doubling, so this is rare).
        void* moved = AllocateLarge(newSize);
        if (moved)
        {
            std::memcpy(moved, block, oldSize);
            std::free(block);
        }
        return moved;
    }
    if (IsSmall(oldSize) && IsSmall(newSize) &&
        (newSize <= oldSize || ClassOf(newSize) == ClassOf(oldSize)))
    {
        // The block's class holds the new size (a shrunk block stays where it
        // is and is later freed into a smaller class, which it still fits).
        return block;
    }
    void* moved = Allocate(newSize);
    if (!moved)
    {
        // A failed shrink keeps the block where it is (Lua does not expect
        // shrinking to fail; it only costs the block's spare room).
        return newSize < oldSize ? block : nullptr;
    }
    std::memcpy(moved, block, oldSize < newSize ? oldSize : newSize);
    Free(block, oldSize);
    return moved;
}

} // namespace Qel
