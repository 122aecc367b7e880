#include "Qel_StringHash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

TEST(StringHash, TrailingMarkIsIgnoredByLookup)
{
    static const char* const keys[] = {"x#", "y"};
    Qel::StringHash hash(nullptr, keys, 2, 2, 0, 1, __FILE__, __LINE__);
    ASSERT_TRUE(hash.IsValid());
    EXPECT_EQ(0, hash.Lookup("x"));
    EXPECT_EQ(1, hash.Lookup("y"));
    EXPECT_EQ(-1, hash.Lookup("x#"));
    EXPECT_EQ(-1, hash.Lookup(""));
    EXPECT_EQ(-1, hash.Lookup(nullptr));
}

TEST(StringHash, SingleKeyTable)
{
    static const char* const keys[] = {"text"};
    Qel::StringHash hash(nullptr, keys, 1, 1, 1, 1, __FILE__, __LINE__);
    EXPECT_EQ(0, hash.Lookup("text"));
    EXPECT_EQ(-1, hash.Lookup("texts"));
    EXPECT_EQ(-1, hash.Lookup("t"));
}

TEST(StringHash, DisplayObjectKeysAllResolve)
{
    // The shape of a real property list: a long shared prefix on some keys,
    // marked spellings, one-letter keys.
    static const char* const keys[] = {"alpha",
                                       "height",
                                       "isVisible",
                                       "isHitTestable",
                                       "parent",
                                       "rotation",
                                       "contentBounds",
                                       "contentHeight",
                                       "contentWidth",
                                       "width",
                                       "x",
                                       "xScale",
                                       "y",
                                       "yScale",
                                       "maskX",
                                       "maskY",
                                       "maskScaleX",
                                       "maskScaleY",
                                       "maskRotation",
                                       "isHitTestMasked",
                                       "_properties",
                                       "anchorX",
                                       "anchorY",
                                       "blendMode",
                                       "xOrigin#",
                                       "yOrigin#",
                                       "xReference#",
                                       "yReference#",
                                       "stageBounds",
                                       "stageWidth",
                                       "stageHeight",
                                       "name",
                                       "_lastChange",
                                       "_defined",
                                       "anchorChildren"};
    const int count = sizeof(keys) / sizeof(keys[0]);
    Qel::StringHash hash(nullptr, keys, count, count, 0, 1, __FILE__, __LINE__);
    ASSERT_TRUE(hash.IsValid());
    EXPECT_LE(hash.GetSlotCount(), 254u);
    for (int i = 0; i < count; ++i)
    {
        std::string key = keys[i];
        if (key.back() == '#')
        {
            key.pop_back();
        }
        EXPECT_EQ(i, hash.Lookup(key.c_str())) << key;
    }
    for (const char* miss : {"X", "alphas", "anchor", "xOrigin#", "\xff\xfe", "isVisibl"})
    {
        EXPECT_EQ(-1, hash.Lookup(miss)) << miss;
    }
}

TEST(StringHash, SlotTakenByAnotherKeyMisses)
{
    static const char* const keys[] = {"left", "right", "top", "bottom"};
    Qel::StringHash hash(nullptr, keys, 4, 4, 0, 1, __FILE__, __LINE__);
    ASSERT_TRUE(hash.IsValid());
    // Find a string that hashes onto an occupied slot but is not that key.
    int collisions = 0;
    for (char c = 'a'; c <= 'z'; ++c)
    {
        std::string probe(1, c);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(-1, hash.Lookup((probe + keys[k]).c_str()));
            ++collisions;
        }
    }
    EXPECT_GT(collisions, 0);
}

TEST(StringHash, FailedBuildFindsNothing)
{
    // Two keys that no hash can tell apart once their shared prefix is
    // skipped and only one character is hashed... made impossible by a
    // first hash length beyond every key: nothing is tried.
    static const char* const keys[] = {"ab", "cd"};
    Qel::StringHash hash(nullptr, keys, 2, 2, 0, 40, __FILE__, __LINE__);
    EXPECT_FALSE(hash.IsValid());
    for (const char* key : {"ab", "cd", "zz", "a"})
    {
        EXPECT_EQ(-1, hash.Lookup(key)) << key;
    }

    // More keys than slots can hold.
    std::vector<std::string> names;
    std::vector<const char*> many;
    for (int i = 0; i < 248; ++i)
    {
        names.push_back("k" + std::to_string(i));
    }
    for (const std::string& n : names)
    {
        many.push_back(n.c_str());
    }
    Qel::StringHash big(nullptr, many.data(), 248, 248, 0, 1, __FILE__, __LINE__);
    EXPECT_FALSE(big.IsValid());
    EXPECT_EQ(-1, big.Lookup("k7"));
}

TEST(StringHash, KeysShorterThanTheSharedPrefixStayInBounds)
{
    // "a" is shorter than the prefix "abcdef" shared by the others and "#"
    // trims to the empty key: hashing must not read past either terminator
    // (the sanitizer build checks this).
    static const char* const keys[] = {"abcdefX", "abcdefY", "a", "#"};
    Qel::StringHash hash(nullptr, keys, 4, 4, 0, 1, __FILE__, __LINE__);
    ASSERT_TRUE(hash.IsValid());
    EXPECT_EQ(6, hash.GetPrefixLength());
    EXPECT_EQ(0, hash.Lookup("abcdefX"));
    EXPECT_EQ(1, hash.Lookup("abcdefY"));
    EXPECT_EQ(2, hash.Lookup("a"));
    EXPECT_EQ(-1, hash.Lookup("#"));
}

} // namespace
