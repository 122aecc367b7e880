/*
 * Pins down how the array containers grow, refuse impossible sizes and manage element lifetimes.
 * The raw storage is tested first, since its capacity rule and overflow checks underlie the typed
 * arrays. Typed arrays are then checked for order, clamping and copy counts, and pointer arrays
 * for who deletes the elements. Lifetimes are observed from outside, through a shared_ptr's use
 * count and a live-object counter.
 */
#include "Qel_Array.hpp"
#include "Qel_FixedArray.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

namespace
{

TEST(ArrayStorage, GrowthRuleDoublesThenAddsSixtyFour)
{
    Qel::Array<int> a(nullptr);
    std::vector<int> capacities;
    // 330 elements go past a capacity of 320, which brings out the last step to 384.
    for (int i = 0; i < 330; ++i)
    {
        int before = a.Capacity();
        a.Append(i);
        if (a.Capacity() != before)
        {
            capacities.push_back(a.Capacity());
        }
    }
    // After the first 8, the step equals the current capacity but is capped at 64: 64 grows to
    // 128, then 128 to 192.
    EXPECT_EQ((std::vector<int>{8, 16, 32, 64, 128, 192, 256, 320, 384}), capacities);
    for (int i = 0; i < 330; ++i)
    {
        ASSERT_EQ(i, a[i]);
    }
}

TEST(ArrayStorage, ExpandAndGrowToLength)
{
    Qel::ArrayStorage s(nullptr);
    EXPECT_EQ(nullptr, s.Expand(4, 0)); // nothing to copy from a fresh storage
    EXPECT_EQ(8, s.fCapacity);
    EXPECT_EQ(0, s.fLength);

    Qel::ArrayStorage t(nullptr);
    EXPECT_TRUE(t.GrowToLength(4, 5));
    EXPECT_EQ(5, t.fLength);
    EXPECT_EQ(10, t.fCapacity); // the rule starts from the length: 5 + 5
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(0, static_cast<int*>(t.fStorage)[i]);
    }
    // A shorter length returns false and does not shrink the storage.
    EXPECT_FALSE(t.GrowToLength(4, 3));
    EXPECT_EQ(5, t.fLength);
}

TEST(ArrayStorage, RefusesByteCountsThatOverflow)
{
    // 2^62 times 8 is 2^65, which would wrap to 0 in 64 bits and pass for a tiny request. A
    // negative count is refused as well.
    EXPECT_THROW(Qel::ArrayStorage::ByteCount(size_t(1) << 62, 8), std::bad_alloc);
    EXPECT_THROW(Qel::ArrayStorage::ByteCount(4, -1), std::bad_alloc);
    EXPECT_EQ(size_t(3) * 0x7FFFFFFF, Qel::ArrayStorage::ByteCount(3, 0x7FFFFFFF));
    // Adding a step of 64 to 0x7FFFFFF0 would exceed the largest int.
    EXPECT_THROW(Qel::ArrayStorage::GrowthFor(0x7FFFFFF0, 0), std::bad_alloc);

    // An element size whose byte count does not fit: no short buffer, no write.
    Qel::ArrayStorage s(nullptr);
    // The first capacity of 8 makes this 2^64 bytes. The throw must come before any member
    // changes, so the storage is still empty afterwards.
    EXPECT_THROW(s.Expand(size_t(1) << 61, 0), std::bad_alloc);
    EXPECT_EQ(nullptr, s.fStorage);
    EXPECT_EQ(0, s.fCapacity);
}

TEST(Array, InsertRemoveAndCopy)
{
    Qel::Array<int> a(nullptr);
    for (int v : {1, 2, 4})
    {
        a.Append(v);
    }
    // The list goes from 1,2,4 to 1,2,3,4, then 0 goes in front, and index -1 appends 5.
    a.Insert(2, 3);
    a.Insert(0, 0);
    a.Insert(-1, 5);
    a.Insert(99, 42); // past the end: ignored
    ASSERT_EQ(6, a.Length());
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(i, a[i]);
    }
    a.Remove(1, 2);
    EXPECT_EQ((std::vector<int>{0, 3, 4, 5}), std::vector<int>(a.ReadAccess(), a.ReadAccess() + 4));
    a.Remove(2, 100); // clamped
    EXPECT_EQ(2, a.Length());

    Qel::Array<int> b(nullptr);
    ASSERT_TRUE(b.Copy(a));
    EXPECT_EQ(2, b.Length());
    EXPECT_EQ(3, b[1]);

    // Appending an element of the array itself while it grows.
    Qel::Array<int> c(nullptr);
    for (int i = 0; i < 8; ++i)
    {
        c.Append(i * 10);
    }
    // The array is full at 8, so this append reallocates while its argument still refers into the
    // old buffer. The value must be taken before that buffer is freed.
    c.Append(c[3]);
    EXPECT_EQ(30, c[8]);
}

TEST(Array, NonTrivialElementsAreConstructedAndDestroyed)
{
    auto tracked = std::make_shared<int>(7);
    {
        Qel::Array<std::shared_ptr<int>> a(nullptr);
        for (int i = 0; i < 20; ++i)
        {
            a.Append(tracked);
        }
        // Twenty copies plus the original. Copies left behind in buffers outgrown at 8 and 16
        // would push the count higher.
        EXPECT_EQ(21, tracked.use_count());
        a.Remove(0, 5);
        EXPECT_EQ(16, tracked.use_count());
        EXPECT_EQ(7, *a[14]);
    }
    EXPECT_EQ(1, tracked.use_count());
}

struct Counted
{
    explicit Counted(int* live) : fLive(live) { ++*fLive; }
    ~Counted() { --*fLive; }
    int* fLive;
};

TEST(PtrArray, OwnsItsElementsUnlessLight)
{
    int live = 0;
    {
        Qel::PtrArray<Counted> owning(nullptr);
        Qel::LightPtrArray<Counted> light(nullptr);
        for (int i = 0; i < 4; ++i)
        {
            owning.Append(new Counted(&live));
        }
        light.Append(owning[0]);
        // Deletes elements 1 and 2, leaving two of the four objects alive.
        owning.Remove(1, 2, true);
        EXPECT_EQ(2, live);
        owning.Remove(0, 0, true); // count below 1: nothing
        EXPECT_EQ(2, owning.Length());
        // The light array shares a pointer with the owning one; deleting it here would lead to a
        // second delete when `owning` is destroyed.
        light.Empty();
        EXPECT_EQ(2, live);
    }
    EXPECT_EQ(0, live);
}

TEST(FixedArray, AllocateFillsAndChecksIndexes)
{
    Qel::FixedArray<std::int16_t> f;
    ASSERT_NE(nullptr, f.Allocate(3, -1));
    EXPECT_TRUE(f.IsValidIndex(2));
    EXPECT_FALSE(f.IsValidIndex(3));
    EXPECT_EQ(-1, *f.ItemAt(2));
}

} // namespace
