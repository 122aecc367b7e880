#include "Qel_PlatformStore.hpp"

#include <gtest/gtest.h>

namespace
{

using Qel::PlatformStoreTransaction;

TEST(PlatformStoreTransaction, StateAndErrorNames)
{
    const struct
    {
        int number;
        const char* state;
        const char* error;
    } cases[] = {
        {-1, "undefined", "unknown"},
        {0, "undefined", "none"},
        {1, "purchasing", "unknown"},
        {2, "purchased", "invalidClient"},
        {3, "failed", "cancelled"},
        {4, "restored", "invalidPayment"},
        {5, "cancelled", "paymentNotAllowed"},
        {6, "refunded", "restoreFailed"},
        {7, "undefined", "unknown"},
        {9, "undefined", "unknown"},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.state, PlatformStoreTransaction::StateName(c.number)) << c.number;
        EXPECT_STREQ(c.error, PlatformStoreTransaction::ErrorTypeName(c.number)) << c.number;
    }
}

} // namespace
