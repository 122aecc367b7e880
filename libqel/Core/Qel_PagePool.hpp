#pragma once

#include <cstddef>
#include <cstdint>

namespace Qel
{

// A pool of small fixed-size elements carved from 4096-byte aligned pages. An
// element's page is found by masking its address, so Free needs no search.
// Element sizes are rounded up to a multiple of 8 (the free-list link lives
// in the element, and no element may reach into its neighbour) and must leave
// room for at least one element on a page; a pool made with a size outside
// that range serves nothing (Alloc returns null).
class PagePool
{
public:
    static constexpr size_t kPageSize = 4096;
    static constexpr size_t kHeaderSize = 48;
    static constexpr size_t kMinElementSize = 8;
    static constexpr size_t kMaxElementSize = kPageSize - kHeaderSize;

    // The size a pool actually serves for a requested one, 0 when none.
    static size_t RoundElementSize(size_t elementSize);

    class Block
    {
    public:
        // A fresh page whose next block is next; null when no page could be had.
        static Block* New(size_t elementSize, Block* next);
        // Lays out a block over memory the caller provides (kPageSize bytes,
        // kPageSize-aligned); elementSize must already be rounded.
        static Block* Initialize(void* page, size_t elementSize, Block* next);

        void* Alloc();
        void Free(void* element);
        static Block* OwnerOf(void* element);

        char* fCursor;
        std::uint64_t fElementSize;
        char* fEnd;
        void* fFreeList;
        Block* fOwner;
        Block* fNext;
    };
    static_assert(sizeof(Block) == kHeaderSize, "the page header is 48 bytes");

    explicit PagePool(size_t elementSize);
    ~PagePool();

    PagePool(const PagePool&) = delete;
    PagePool& operator=(const PagePool&) = delete;

    void* Alloc();
    // element must come from this pool's Alloc.
    void Free(void* element);

    size_t GetElementSize() const { return fElementSize; }
    Block* GetHead() const { return fHead; }

private:
    Block* fHead;
    size_t fElementSize;
};

} // namespace Qel
