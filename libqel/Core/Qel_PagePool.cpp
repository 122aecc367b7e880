/*
 * Hands out fixed-size elements from a linked list of pages, each starting with its own Block
 * header. Alloc walks the list from the head, moves the page that had room to the front and adds a
 * page when all are full. Free finds the page from the element's address and puts the element on
 * that page's free list. Pages go back to the system only when the pool is destroyed.
 */
#include "Qel_PagePool.hpp"

#include <cstdlib>
#include <cstring>

namespace Qel
{

size_t PagePool::RoundElementSize(size_t elementSize)
{
    if (elementSize > kMaxElementSize)
    {
        return 0;
    }
    // Rounds up to a multiple of 8: 13 becomes 16, and 0 ends as the minimum, 8.
    size_t rounded = (elementSize + 7) & ~size_t(7);
    return rounded < kMinElementSize ? kMinElementSize : rounded;
}

PagePool::Block* PagePool::Block::Initialize(void* page, size_t elementSize, Block* next)
{
    Block* block = static_cast<Block*>(page);
    char* base = static_cast<char*>(page);
    char* first = base + kHeaderSize;
    block->fEnd = base + kPageSize;
    block->fElementSize = elementSize;
    block->fCursor = elementSize && first + elementSize <= block->fEnd ? first : nullptr;
    block->fFreeList = nullptr;
    block->fOwner = block;
    block->fNext = next;
    return block;
}

PagePool::Block* PagePool::Block::New(size_t elementSize, Block* next)
{
    void* page = std::aligned_alloc(kPageSize, kPageSize);
    if (!page)
    {
        return nullptr;
    }
    return Initialize(page, elementSize, next);
}

void* PagePool::Block::Alloc()
{
    if (fCursor)
    {
        char* element = fCursor;
        // The cursor moves on only if another whole element fits after this one. With size 2000
        // the first is at 48 and the next at 2048; a third would pass 4096, so the cursor becomes
        // null and later calls use the free list.
        fCursor = element + 2 * fElementSize <= fEnd ? element + fElementSize : nullptr;
        return element;
    }
    if (fFreeList)
    {
        void* element = fFreeList;
        std::memcpy(&fFreeList, element, sizeof(void*));
        return element;
    }
    return nullptr;
}

void PagePool::Block::Free(void* element)
{
    // The old list head is written into the element itself, overwriting its first bytes, so the
    // last element freed is the first reused.
    std::memcpy(element, &fFreeList, sizeof(void*));
    fFreeList = element;
}

PagePool::Block* PagePool::Block::OwnerOf(void* element)
{
    std::uintptr_t page =
        reinterpret_cast<std::uintptr_t>(element) & ~std::uintptr_t(kPageSize - 1);
    return reinterpret_cast<Block*>(page)->fOwner;
}

PagePool::PagePool(size_t elementSize) : fHead(nullptr), fElementSize(RoundElementSize(elementSize))
{
    if (fElementSize)
    {
        fHead = Block::New(fElementSize, nullptr);
    }
}

PagePool::~PagePool()
{
    for (Block* block = fHead; block;)
    {
        Block* next = block->fNext;
        std::free(block);
        block = next;
    }
}

void* PagePool::Alloc()
{
    if (!fElementSize)
    {
        return nullptr;
    }
    Block* previous = nullptr;
    for (Block* block = fHead; block; previous = block, block = block->fNext)
    {
        void* element = block->Alloc();
        if (!element)
        {
            continue;
        }
        if (previous)
        {
            // The block that had room moves to the head, so the next
            // allocation finds it first.
            Block* oldHead = fHead;
            if (previous == oldHead)
            {
                oldHead->fNext = block->fNext;
                block->fNext = oldHead;
            }
            else
            {
                // Swaps the block with the old head: A, P, B, C becomes B, P, A, C.
                Block* afterBlock = block->fNext;
                previous->fNext = oldHead;
                block->fNext = oldHead->fNext;
                oldHead->fNext = afterBlock;
            }
            fHead = block;
        }
        return element;
    }
    Block* block = Block::New(fElementSize, fHead);
    if (!block)
    {
        return nullptr;
    }
    fHead = block;
    return block->Alloc();
}

void PagePool::Free(void* element)
{
    if (element)
    {
        Block::OwnerOf(element)->Free(element);
    }
}

} // namespace Qel
