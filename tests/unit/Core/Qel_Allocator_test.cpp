#include "Qel_Allocator.hpp"

#include <gtest/gtest.h>

namespace
{

TEST(Allocator, AcquisitionsShareOneRecordUntilTheLastRelease)
{
    Qel_Allocator* a = Qel_AllocatorCreate();
    Qel_Allocator* b = Qel_AllocatorCreate();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, b);
    Qel_AllocatorRelease(b);
    EXPECT_EQ(a, Qel_AllocatorCreate()); // still held: the same record
    Qel_AllocatorRelease(a);
    Qel_AllocatorRelease(a); // the last release frees it (the sanitizer build checks)

    Qel_Allocator* again = Qel_AllocatorCreate();
    EXPECT_NE(nullptr, again);
    Qel_AllocatorRelease(again);

    EXPECT_NE(nullptr, Qel_AllocatorSystem());
    EXPECT_EQ(Qel_AllocatorSystem(), Qel_AllocatorSystem());
}

} // namespace
