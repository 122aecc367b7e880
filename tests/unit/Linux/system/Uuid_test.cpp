/*
 * Checks the text form of random UUIDs twice: fixed bytes pin down the exact formatting, and fresh
 * ids are tested for shape and uniqueness.
 */
#include "system/Qel_Uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

TEST(Uuid, FormatSetsVersionAndVariantAndWritesUpperCase)
{
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i)
    {
        // Byte 6 is 0xF6 and prints as 46, byte 8 is 0xF8 and prints as B8: only the version and
        // variant bits are replaced.
        bytes[i] = std::uint8_t(0xF0 | i);
    }
    EXPECT_EQ("F0F1F2F3-F4F5-46F7-B8F9-FAFBFCFDFEFF", Qel::Uuid::FormatRandom(bytes));
    std::uint8_t zeros[16] = {};
    EXPECT_EQ("00000000-0000-4000-8000-000000000000", Qel::Uuid::FormatRandom(zeros));
}

TEST(Uuid, NewOnesAreVersionFourAndDiffer)
{
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        const std::string id = Qel::Uuid::NewRandom();
        EXPECT_TRUE(std::regex_match(id, shape)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(64u, seen.size());
}
