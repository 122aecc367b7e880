/*
 * Checks null handling, self-overlapping sources, hashing and path editing of the string class and
 * its free functions, then index checks of the string array. A string without text returns null
 * from GetString() and differs from an empty one, so the expected value in a case is deliberately
 * one or the other. Each test builds its own objects.
 */
#include "Qel_String.hpp"
#include "Qel_StringArray.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

TEST(StringFunctions, NullTolerantComparisons)
{
    EXPECT_EQ(-1, Qel_StringCompare(nullptr, "a"));
    EXPECT_EQ(1, Qel_StringCompare("a", nullptr));
    EXPECT_EQ(0, Qel_StringCompare(nullptr, nullptr));
    EXPECT_LT(Qel_StringCompare("a", "b"), 0);
    EXPECT_EQ(0, Qel_StringCompareNoCase("ABC", "abc"));
    // The suffix is longer than the text, so subtracting the lengths without a check would point
    // before the start.
    EXPECT_FALSE(Qel_StringEndsWith("abc", "abcd"));
    EXPECT_TRUE(Qel_StringEndsWith("abc", ""));
    EXPECT_TRUE(Qel_StringEndsWithNoCase("image.PNG", ".png"));
    // A null text has no suffix at all, not even the empty one that "abc" is allowed above.
    EXPECT_FALSE(Qel_StringEndsWith(nullptr, ""));
    EXPECT_TRUE(Qel_StringStartsWith("abc", ""));
    EXPECT_FALSE(Qel_StringStartsWith("abc", nullptr));
    EXPECT_TRUE(Qel_StringIsEmpty(nullptr));
    EXPECT_TRUE(Qel_StringIsEmpty(""));
}

TEST(String, SetFromPartOfItself)
{
    Qel::String s("hello world, long enough to matter");
    // The source lies inside the string's own buffer, so it must be copied before that buffer is
    // freed or overwritten.
    s.Set(s.GetString() + 6);
    EXPECT_STREQ("world, long enough to matter", s.GetString());
    s.Set(s.GetString());
    EXPECT_STREQ("world, long enough to matter", s.GetString());
    s.Set(nullptr);
    EXPECT_EQ(nullptr, s.GetString());

    Qel::String t("abc");
    // Growing may move the buffer that the argument points into, so the source must survive the
    // reallocation.
    t.Append(t.GetString());
    EXPECT_STREQ("abcabc", t.GetString());
}

TEST(String, LiteralIsReadUntilModified)
{
    char borrowed[] = "a/b";
    Qel::String s;
    s.SetLiteral(borrowed);
    // The same pointer comes back, so the caller's array must stay alive until the string is
    // modified.
    EXPECT_EQ(borrowed, s.GetString());
    s.Append("/c");
    EXPECT_STREQ("a/b/c", s.GetString());
    EXPECT_NE(borrowed, s.GetString());
    // The string took its own copy when it was appended to, so this write no longer reaches it.
    borrowed[0] = 'x';
    EXPECT_STREQ("a/b/c", s.GetString());
}

TEST(String, FnvHashes)
{
    EXPECT_EQ(0x811C9DC5u, Qel::String("").GetHash());
    EXPECT_EQ(0x811C9DC5u, Qel::String().GetHash());
    EXPECT_EQ(0xCBF29CE484222325ull, Qel::String().GetHash64());
    // FNV-1 of "a": (basis * prime) ^ 'a'
    EXPECT_EQ((0x811C9DC5u * 16777619u) ^ 0x61u, Qel::String("a").GetHash());
    // Bytes above 0x7F count as negative.
    EXPECT_EQ((0x811C9DC5u * 16777619u) ^ 0xFFFFFFFFu, Qel::String("\xff").GetHash());
    // Sign extension turns 0x80 into 0xFFFFFFFFFFFFFF80 before the XOR. Standard FNV-1 uses
    // unsigned octets, so hashes of non-ASCII text differ from it.
    EXPECT_EQ((0xCBF29CE484222325ull * 0x100000001B3ull) ^ 0xFFFFFFFFFFFFFF80ull,
              Qel::String("\x80").GetHash64());
}

TEST(String, PathOperations)
{
    struct Case
    {
        const char* text;
        const char* component;
        const char* joined;
    };
    // One separator ends up at the joint however many the two sides bring: "a//" and "/b" give
    // "a/b". An empty component still adds it, but an empty text gets none in front.
    for (const Case& c : {Case{"a", "b", "a/b"}, Case{"a/", "b", "a/b"}, Case{"a", "/b", "a/b"},
                          Case{"a//", "/b", "a/b"}, Case{"a", "", "a/"}, Case{"/", "/b", "/b"},
                          Case{"", "b", "b"}, Case{"a/", "", "a/"}})
    {
        Qel::String s(c.text);
        s.AppendPathComponent(c.component);
        EXPECT_STREQ(c.joined, s.GetString()) << c.text << " + " << c.component;
    }

    struct Cut
    {
        const char* text;
        const char* removed;
        const char* last;
    };
    // Trailing separators are skipped before the last component is looked for, so "a/b/c/" yields
    // "c". A lone component has nothing to cut at and stays whole.
    for (const Cut& c :
         {Cut{"a/b/c/", "a/b", "c"}, Cut{"a", "a", "a"}, Cut{"/a", "", "a"}, Cut{"a/b", "a", "b"}})
    {
        Qel::String s(c.text);
        s.RemoveLastPathComponent();
        EXPECT_STREQ(c.removed, s.GetString()) << c.text;
        Qel::String t(c.text);
        EXPECT_STREQ(c.last, t.GetLastPathComponent()) << c.text;
    }
    EXPECT_EQ(nullptr, Qel::String("///").GetLastPathComponent());

    Qel::String w("a:b");
    w.SetSeparators(":");
    w.AppendPathComponent("c");
    EXPECT_STREQ("a:b:c", w.GetString());
}

TEST(String, Trimming)
{
    Qel::String s("///");
    s.TrimRight("/");
    EXPECT_STREQ("", s.GetString());

    Qel::String t("  x y  ");
    t.Trim(" ");
    EXPECT_STREQ("x y", t.GetString());

    Qel::String u("abc");
    // A null set trims nothing, so the next call still finds all three letters.
    u.TrimLeft(nullptr);
    u.TrimLeft("abc");
    EXPECT_STREQ("", u.GetString());
}

TEST(StringArray, IgnoresOutOfRangeIndexes)
{
    Qel::StringArray a(nullptr);
    ASSERT_NE(nullptr, a.Reserve(2));
    // Reserve(2) allows indexes 0 and 1. Slot 0 is never set and reads as null, just like an index
    // out of range.
    a.SetString(1, "one");
    a.SetString(2, "ignored");
    a.SetString(-1, "ignored");
    EXPECT_EQ(nullptr, a.GetString(0));
    EXPECT_STREQ("one", a.GetString(1));
    EXPECT_EQ(nullptr, a.GetString(2));
}

} // namespace
