#include "Qel_PagePool.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace
{

TEST(PagePool, SizesRoundUpToEightAndAreBounded)
{
    struct Case
    {
        size_t requested;
        size_t served;
    };
    for (const Case& c : {Case{0, 8}, Case{1, 8}, Case{8, 8}, Case{9, 16}, Case{12, 16},
                          Case{20, 24}, Case{4048, 4048}, Case{4049, 0}, Case{size_t(-1), 0}})
    {
        EXPECT_EQ(c.served, Qel::PagePool::RoundElementSize(c.requested)) << c.requested;
    }
    Qel::PagePool tooBig(5000);
    EXPECT_EQ(nullptr, tooBig.Alloc());
}

TEST(PagePool, NeighboursNeverOverlap)
{
    // 12-byte elements: rounding down to 12 would have left them 12 apart and
    // the 8-byte free link of one reaching into the next at an odd offset;
    // they must be 16 apart and hold 12 bytes each.
    Qel::PagePool pool(12);
    std::vector<unsigned char*> elements;
    for (int i = 0; i < 600; ++i)
    {
        auto* e = static_cast<unsigned char*>(pool.Alloc());
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(e) % 8);
        std::memset(e, i & 0xFF, 12);
        elements.push_back(e);
    }
    for (int i = 0; i < 600; ++i)
    {
        for (int b = 0; b < 12; ++b)
        {
            ASSERT_EQ(i & 0xFF, elements[i][b]) << i;
        }
    }
}

TEST(PagePool, FirstPageServes253SixteenByteElementsThenReusesFreed)
{
    Qel::PagePool pool(16);
    Qel::PagePool::Block* first = pool.GetHead();
    std::set<void*> seen;
    for (int i = 0; i < 253; ++i)
    {
        void* e = pool.Alloc();
        ASSERT_EQ(first, Qel::PagePool::Block::OwnerOf(e));
        seen.insert(e);
    }
    EXPECT_EQ(253u, seen.size());
    EXPECT_EQ(nullptr, first->fCursor);
    void* onSecondPage = pool.Alloc();
    EXPECT_NE(first, Qel::PagePool::Block::OwnerOf(onSecondPage));
    EXPECT_EQ(Qel::PagePool::Block::OwnerOf(onSecondPage), pool.GetHead());

    void* freed = *seen.begin();
    pool.Free(freed);
    // The second page still has room and is the head, so it serves first.
    void* next = pool.Alloc();
    EXPECT_NE(freed, next);
}

TEST(PagePool, BlockWithRoomMovesToTheHead)
{
    Qel::PagePool pool(2100); // one element per page
    std::vector<void*> elements;
    for (int i = 0; i < 4; ++i)
    {
        elements.push_back(pool.Alloc());
    }
    // Four pages now; free the element on the oldest page (last in the chain).
    std::set<Qel::PagePool::Block*> pages;
    for (void* e : elements)
    {
        pages.insert(Qel::PagePool::Block::OwnerOf(e));
    }
    ASSERT_EQ(4u, pages.size());
    for (void* e : elements)
    {
        pool.Free(e);
    }
    // Each allocation now pops from some page and moves it to the head; the
    // chain must stay a proper list holding all four pages.
    for (int round = 0; round < 4; ++round)
    {
        void* e = pool.Alloc();
        ASSERT_NE(nullptr, e);
        EXPECT_EQ(Qel::PagePool::Block::OwnerOf(e), pool.GetHead());
        std::set<Qel::PagePool::Block*> chain;
        for (Qel::PagePool::Block* b = pool.GetHead(); b; b = b->fNext)
        {
            ASSERT_TRUE(chain.insert(b).second) << "the chain loops";
        }
        EXPECT_EQ(pages, chain);
    }
}

} // namespace
