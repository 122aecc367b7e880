/*
 * Checks the JSON text produced for strings, for numbers and for nested containers. The first two
 * tests call static helpers directly, while the last chains calls on one writer and compares the
 * finished text.
 */
#include "Qel_JsonWriter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using Qel::JsonWriter;

TEST(JsonWriter, StringsAreEscapedAndBadBytesBecomeReplacementCharacters)
{
    const struct
    {
        // A std::string keeps the zero byte in the middle of a case, where a plain literal would
        // end.
        std::string in;
        const char* out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\n\r\t\b\x1f", "\"\\n\\r\\t\\u0008\\u001f\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"\xFF", "\"\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // a surrogate, byte by byte
        {"\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""}, // overlong
        {"x\xC3", "\"x\xEF\xBF\xBD\""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.out, JsonWriter::Quote(c.in)) << testing::PrintToString(c.in);
    }
}

TEST(JsonWriter, Numbers)
{
    // Whole values print without point or exponent. Others get 17 significant digits, enough to
    // read back the same double. JSON has no infinity or NaN, so both become null.
    const struct
    {
        double in;
        const char* out;
    } cases[] = {
        {0, "0"},
        {-3, "-3"},
        {1e14, "100000000000000"},
        {0.1, "0.10000000000000001"},
        {1e300, "1.0000000000000001e+300"},
        {std::numeric_limits<double>::infinity(), "null"},
        {std::nan(""), "null"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.out, JsonWriter::NumberText(c.in)) << c.in;
    }
}

TEST(JsonWriter, ContainersPlaceTheirCommasAndColons)
{
    JsonWriter w;
    // The integer is -(2^53 + 1), which a double cannot hold, so it must not pass through one. A
    // value after a key takes no comma, but an item after a closed container does.
    w.BeginObject()
        .Key("a")
        .Integer(-9007199254740993LL)
        .Key("list")
        .BeginArray()
        .Boolean(true)
        .Null()
        .BeginObject()
        .EndObject()
        .BeginArray()
        .EndArray()
        .String("s")
        .EndArray()
        .Key("n")
        .Number(2.5)
        .EndObject();
    EXPECT_EQ("{\"a\":-9007199254740993,\"list\":[true,null,{},[],\"s\"],\"n\":2.5}", w.Text());
}
