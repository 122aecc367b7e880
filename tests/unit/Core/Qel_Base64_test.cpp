/*
 * Checks Base64 decoding and encoding against fixed vectors and by round trip, then the
 * conversions from absolute time. The two helpers copy each heap buffer into a std::string and
 * free it at once, so the tests can compare plain values.
 */
#include "Qel_Base64.hpp"
#include "Qel_Time.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

std::string Decode(const std::string& text)
{
    // The junk start value makes the comparison fail if the decoder does not write the length.
    size_t length = 12345;
    void* bytes = Qel_NewBase64Decode(text.data(), text.size(), &length);
    std::string out(static_cast<char*>(bytes), length);
    std::free(bytes);
    return out;
}

std::string Encode(const std::string& bytes, bool lines, size_t* length = nullptr)
{
    char* text = Qel_NewBase64Encode(bytes.data(), bytes.size(), lines, length);
    std::string out(text);
    std::free(text);
    return out;
}

TEST(Base64, DecodesRfc4648Vectors)
{
    struct Case
    {
        const char* text;
        const char* bytes;
    };
    // Five characters such as "Zm9vY" give "foo": the fifth carries only six bits, too few for a
    // byte, and is dropped.
    for (const Case& c :
         {Case{"", ""}, Case{"Zg==", "f"}, Case{"Zm8=", "fo"}, Case{"Zm9v", "foo"},
          Case{"Zm9vYg==", "foob"}, Case{"Zm9vYmE=", "fooba"}, Case{"Zm9vYmFy", "foobar"},
          Case{"Zm9vYmFy\r\n", "foobar"}, Case{"Zm9v\nYmFy!!", "foobar"}, Case{"Zg", "f"},
          Case{"Zm8", "fo"}, Case{"Zm9vY", "foo"}, Case{"\xc3\xa9Zg==", "f"}})
    {
        EXPECT_EQ(c.bytes, Decode(c.text)) << c.text;
    }
    // A length of (size_t)-1 reads up to the terminator.
    size_t n = 0;
    void* p = Qel_NewBase64Decode("Zm9vYmFy", static_cast<size_t>(-1), &n);
    EXPECT_EQ(6u, n);
    std::free(p);
}

TEST(Base64, EncodesWithOptionalLineBreaks)
{
    size_t n = 99;
    EXPECT_EQ("", Encode("", true, &n));
    EXPECT_EQ(0u, n);
    EXPECT_EQ("Zm9vYmE=", Encode("fooba", false));
    EXPECT_EQ("Zg==", Encode("f", true));

    std::string block(48, 'x');
    // 48 bytes are 16 groups of three, so 64 characters: exactly one full line, with no break
    // after it.
    std::string one = Encode(block, true, &n);
    EXPECT_EQ(64u, n);
    EXPECT_EQ(std::string::npos, one.find('\n'));

    std::string two = Encode(block + "y", true, &n);
    // 64 characters, two for the line break and four for the last byte make 70.
    EXPECT_EQ(70u, n);
    EXPECT_EQ("\r\n", two.substr(64, 2));
    EXPECT_EQ("eQ==", two.substr(66));
    EXPECT_EQ(block + "y", Decode(two));

    std::string flat = Encode(std::string(200, '\x01'), false);
    EXPECT_EQ(std::string::npos, flat.find('\r'));
}

TEST(Base64, RoundTripsEveryByte)
{
    std::string all;
    for (int i = 0; i < 256; ++i)
    {
        all.push_back(static_cast<char>(i));
    }
    // Lengths 256 down to 252 leave remainders 1, 0 and 2 modulo three, which covers each padding
    // form.
    for (size_t cut = 0; cut < 5; ++cut)
    {
        std::string bytes = all.substr(cut);
        EXPECT_EQ(bytes, Decode(Encode(bytes, true)));
    }
}

TEST(Time, ConversionsAreWholeAndMonotonic)
{
    EXPECT_EQ(0u, Qel_AbsoluteToMilliseconds(0));
    EXPECT_EQ(3u, Qel_AbsoluteToMilliseconds(3000000));
    // The remainder is cut off, not rounded: 2.999999 gives 2.
    EXPECT_EQ(2u, Qel_AbsoluteToMilliseconds(2999999));
    EXPECT_EQ(1500u, Qel_AbsoluteToMicroseconds(1500000));
    std::uint64_t a = Qel_GetAbsoluteTime();
    std::uint64_t b = Qel_GetAbsoluteTime();
    EXPECT_LE(a, b);
}

} // namespace
