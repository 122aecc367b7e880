#include "Qel_Text.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace Qel::Text;

TEST(Text, LowerTouchesAsciiLettersOnlyWhateverTheLocale)
{
    // A Latin-1 locale would lower 0xC9 through tolower(); UTF-8 text must
    // come through byte for byte.
    const char* saved = std::setlocale(LC_CTYPE, nullptr);
    const std::string before = saved ? saved : "C";
    std::setlocale(LC_CTYPE, "C.UTF-8");
    EXPECT_EQ("content-type: \xC3\x89t\xC3\xa9 [z]", Lower("Content-TYPE: \xC3\x89T\xC3\xa9 [Z]"));
    EXPECT_EQ("\xC9", Lower("\xC9"));
    std::setlocale(LC_CTYPE, before.c_str());
}

TEST(Text, TrimDropsSpaceTabAndLineEndsAtTheEnds)
{
    const struct
    {
        const char* in;
        const char* both;
        const char* right;
    } cases[] = {
        {"  a b \t\r\n", "a b", "  a b"}, {"\t\n", "", ""}, {"", "", ""}, {"x", "x", "x"},
        {"\va\v", "\va\v", "\va\v"}, // a vertical tab is not one of them
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.both, Trim(c.in)) << '"' << c.in << '"';
        EXPECT_EQ(c.right, TrimRight(c.in)) << '"' << c.in << '"';
    }
}

TEST(Text, Utf8IsCheckedAsRfc3629Says)
{
    const struct
    {
        std::string text;
        bool valid;
    } cases[] = {
        {"plain ascii", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xEF\xBF\xBF", true},
        {"\xF4\x8F\xBF\xBF", true},     // U+10FFFF
        {std::string("a\0b", 3), true}, // NUL is a character
        {"\xFF\xFE", false},            // never a lead byte
        {"\xC0\xAF", false},            // overlong '/'
        {"\xE0\x80\xAF", false},        // overlong, three bytes
        {"\xF0\x80\x80\xAF", false},    // overlong, four bytes
        {"\xED\xA0\x80", false},        // a surrogate
        {"\xF4\x90\x80\x80", false},    // past U+10FFFF
        {"\xC3", false},                // cut short
        {"\xE2\x82", false},            // cut short
        {"\x80", false},                // a lone continuation
        {"\xC3\x28", false},            // no continuation
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.valid, IsValidUtf8(c.text)) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(3u, Utf8SequenceLength("a\xE2\x82\xAC", 1));
    EXPECT_EQ(0u, Utf8SequenceLength("a", 1));
}
