/*
 * Pins down how a typed preference value converts between booleans, integers, floats and text, and
 * what message a refused conversion carries. The table-driven tests send each source value through
 * a conversion and let Describe flatten the result into one string, so successes and failures
 * compare alike. The other tests call the type set, equality, string sharing, locale formatting
 * and the Lua entry point directly. Each test builds its own values, so none depends on the order
 * in which they run.
 */
#include "Qel_PreferenceValue.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale>
#include <string>

using Qel::PreferenceValue;
using Qel::PreferenceValueResult;
using Type = PreferenceValue::Type;

namespace
{

// Expected when a number is out of range. A string holding an out-of-range number gets the other
// message instead: integer 70000 gives this one, while text "70000" gives kTextInt16.
const char kBoundsInt16[] =
    "!Cannot convert to 16-bit signed integer. Preference value exceeds its bounds.";
const char kTextInt16[] =
    "!Preference's string value cannot be converted to 16-bit signed integer.";

// What a conversion gave: the value in the classic locale, or "!" and the
// failure message.
std::string Describe(const PreferenceValueResult& result, int wantedType = -1)
{
    // Failure has to be tested before the value is looked at, because a failed result still holds
    // a value that would print as an ordinary "0" or "false".
    if (result.HasFailed())
    {
        return std::string("!") + result.GetMessage();
    }
    // A negative wantedType turns this check off. With it on, an int16 12 and a double 12 are told
    // apart, although both print as "12".
    if (wantedType >= 0 && result.GetValue().GetType() != wantedType)
    {
        return "wrong type " + std::to_string(result.GetValue().GetType());
    }
    return *result.GetValue().ToString().GetValue();
}

// One row of the conversion table. The first character of expected decides how the row is checked:
// "!" means the conversion must fail with the message that follows.
struct Conversion
{
    const char* label;
    PreferenceValue from;
    Type to;
    const char* expected;
};

// Text rules the rows fix: empty text is zero for numbers but no boolean, while blanks alone are
// refused. Leading blanks and trailing junk are ignored, so " 12abc" gives 12. Only words work as
// booleans, in any of the letter cases tried, and "1" is refused. A minus sign wraps for unsigned
// targets: "-1" becomes 4294967295 as uint32, but for uint8 it is read as uint16 65535, which is
// above 255 and fails.
TEST(PreferenceValue, ConvertsBetweenTypesWithTheirBoundsAndMessages)
{
    // NaN compares false with everything, itself included, so it needs rows of its own: as an
    // integer it is out of bounds, as a boolean it is false.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Number rules the rows fix: halves round away from zero, and bounds apply after rounding, so
    // 32767.4 fits int16 as 32767 while 32767.5 becomes 32768 and fails. 2^63 is one above the
    // int64 maximum. Integers turn into floats only below a decimal limit: 999999 passes for
    // single and 1000000 does not, and for double the limit is 10^15. A double too large for
    // single becomes inf, yet text too large for single is an error.
    const Conversion cases[] = {
        {"empty text to integer", PreferenceValue(""), PreferenceValue::kTypeSignedInt16, "0"},
        {"empty text to double", PreferenceValue(""), PreferenceValue::kTypeFloatDouble, "0"},
        {"empty text to boolean", PreferenceValue(""), PreferenceValue::kTypeBoolean,
         "!Preference's string value cannot be converted to boolean."},
        {"spaces to integer", PreferenceValue("   "), PreferenceValue::kTypeSignedInt16,
         kTextInt16},
        {"spaces to single", PreferenceValue(" "), PreferenceValue::kTypeFloatSingle,
         "!Preference's string value cannot be converted to single precision float."},
        {"Yes", PreferenceValue("Yes"), PreferenceValue::kTypeBoolean, "true"},
        {"TRUE", PreferenceValue("TRUE"), PreferenceValue::kTypeBoolean, "true"},
        {"No", PreferenceValue("No"), PreferenceValue::kTypeBoolean, "false"},
        {"text 1 to boolean", PreferenceValue("1"), PreferenceValue::kTypeBoolean,
         "!Preference's string value cannot be converted to boolean."},
        {"12abc to int8", PreferenceValue("12abc"), PreferenceValue::kTypeSignedInt8, "12"},
        {"12abc to uint64", PreferenceValue(" 12abc"), PreferenceValue::kTypeUnsignedInt64, "12"},
        {"text 70000 to int16", PreferenceValue("70000"), PreferenceValue::kTypeSignedInt16,
         kTextInt16},
        {"integer 70000 to int16", PreferenceValue(std::int32_t(70000)),
         PreferenceValue::kTypeSignedInt16, kBoundsInt16},
        {"uint32 40000 to int16", PreferenceValue(std::uint32_t(40000)),
         PreferenceValue::kTypeSignedInt16, kBoundsInt16},
        {"text -1 to uint32", PreferenceValue("-1"), PreferenceValue::kTypeUnsignedInt32,
         "4294967295"},
        {"text -1 to uint8 reads as uint16 first", PreferenceValue("-1"),
         PreferenceValue::kTypeUnsignedInt8,
         "!Preference's string value cannot be converted to 8-bit unsigned integer."},
        {"integer -1 to uint64", PreferenceValue(std::int32_t(-1)),
         PreferenceValue::kTypeUnsignedInt64,
         "!Cannot convert to 64-bit unsigned integer. Preference value exceeds its bounds."},
        {"int64 minimum as text", PreferenceValue("-9223372036854775808"),
         PreferenceValue::kTypeSignedInt64, "-9223372036854775808"},
        {"int64 overflow as text", PreferenceValue("9223372036854775808"),
         PreferenceValue::kTypeSignedInt64,
         "!Preference's string value cannot be converted to 64-bit signed integer."},
        {"uint64 maximum as text", PreferenceValue("18446744073709551615"),
         PreferenceValue::kTypeUnsignedInt64, "18446744073709551615"},
        {"single 2.5 rounds up", PreferenceValue(2.5f), PreferenceValue::kTypeSignedInt32, "3"},
        {"single -2.5 rounds down", PreferenceValue(-2.5f), PreferenceValue::kTypeSignedInt32,
         "-3"},
        {"double -0.4 to uint16", PreferenceValue(-0.4), PreferenceValue::kTypeUnsignedInt16, "0"},
        {"double 2^63 to int64", PreferenceValue(9223372036854775808.0),
         PreferenceValue::kTypeSignedInt64,
         "!Cannot convert to 64-bit signed integer. Preference value exceeds its bounds."},
        {"double 32767.4 to int16", PreferenceValue(32767.4), PreferenceValue::kTypeSignedInt16,
         "32767"},
        {"double 32767.5 to int16", PreferenceValue(32767.5), PreferenceValue::kTypeSignedInt16,
         kBoundsInt16},
        {"NaN to integer", PreferenceValue(nan), PreferenceValue::kTypeSignedInt16, kBoundsInt16},
        {"NaN to boolean", PreferenceValue(nan), PreferenceValue::kTypeBoolean, "false"},
        {"tiny double to boolean", PreferenceValue(1e-17), PreferenceValue::kTypeBoolean, "false"},
        {"int32 1000000 to single", PreferenceValue(std::int32_t(1000000)),
         PreferenceValue::kTypeFloatSingle,
         "!Cannot convert to single precision float. Preference value exceeds its bounds."},
        {"int32 999999 to single", PreferenceValue(std::int32_t(999999)),
         PreferenceValue::kTypeFloatSingle, "999999"},
        {"int64 10^15 to double", PreferenceValue(std::int64_t(1000000000000000LL)),
         PreferenceValue::kTypeFloatDouble,
         "!Cannot convert to double precision float. Preference value exceeds its bounds."},
        {"int64 10^15-1 to double", PreferenceValue(std::int64_t(999999999999999LL)),
         PreferenceValue::kTypeFloatDouble, "999999999999999"},
        {"double 1e300 to single", PreferenceValue(1e300), PreferenceValue::kTypeFloatSingle,
         "inf"},
        {"text overflowing single", PreferenceValue("1e39"), PreferenceValue::kTypeFloatSingle,
         "!Preference's string value cannot be converted to single precision float."},
        {"text underflowing double", PreferenceValue("1e-400"), PreferenceValue::kTypeFloatDouble,
         "!Preference's string value cannot be converted to double precision float."},
        {"text with trailing junk", PreferenceValue("  4.25kg"), PreferenceValue::kTypeFloatDouble,
         "4.25"},
        {"int8 65 to text", PreferenceValue(std::int8_t(65)), PreferenceValue::kTypeString, "65"},
        {"text 65 to int8", PreferenceValue("65"), PreferenceValue::kTypeSignedInt8, "65"},
        {"double to text", PreferenceValue(1234567.0), PreferenceValue::kTypeString, "1234567"},
        {"boolean to double", PreferenceValue(true), PreferenceValue::kTypeFloatDouble, "1"},
        {"unknown target", PreferenceValue(true), static_cast<Type>(42),
         "!PreferenceValue::ToValueType() method was given an unknown type to convert to."},
    };
    for (const Conversion& c : cases)
    {
        // The type is checked only for rows that should succeed. The unknown target 42 is such a
        // failing row, so its tag is never compared with a real one.
        EXPECT_EQ(c.expected, Describe(c.from.ToValueType(c.to), c.expected[0] == '!' ? -1 : c.to))
            << c.label;
    }
}

TEST(PreferenceValue, FailedConversionsHoldTheZeroValue)
{
    // Failure leaves a zero in the result, so a caller that reads the value without asking
    // HasFailed gets 0 and not an undefined number.
    auto result = PreferenceValue("nope").ToInt32();
    EXPECT_TRUE(result.HasFailed());
    EXPECT_EQ(0, result.GetValue());
    // With an unknown target there is no wanted type to build a zero of, so the failed result
    // holds a boolean, although the source was an int32.
    auto text = PreferenceValue(std::int32_t(5)).ToValueType(static_cast<Type>(-1));
    EXPECT_EQ(PreferenceValue::kTypeBoolean, text.GetValue().GetType());
}

// One row of the type set table: the source, the tags it may become, and the text and tag it
// should end up with.
struct SetConversion
{
    const char* label;
    PreferenceValue from;
    // An initializer_list only refers to its elements. Filling the row as an aggregate keeps those
    // elements alive as long as the table; a constructor that took the list and stored it would
    // leave it dangling.
    std::initializer_list<Type> set;
    const char* expected;
    // Not compared in rows that expect a failure, where it is only a filler.
    Type type;
};

// A type is accepted only if the value survives it in a sensible way, otherwise the next tag is
// tried. Text "300" is too big for int8 and lands in int32; "200" passes int8's 127 and fits
// uint8; "-5" is not wrapped into uint8 but becomes a double. Text "3.7" reaches int16 as 4, by
// way of a double and rounding. A value whose own type is in the set keeps it, and 2.5 is not
// squeezed into a boolean.
TEST(PreferenceValue, PicksTheFirstAcceptableTypeOfASet)
{
    const SetConversion cases[] = {
        {"true to int16",
         PreferenceValue(true),
         {PreferenceValue::kTypeSignedInt16},
         "1",
         PreferenceValue::kTypeSignedInt16},
        {"text 300 to int16",
         PreferenceValue("300"),
         {PreferenceValue::kTypeSignedInt16},
         "300",
         PreferenceValue::kTypeSignedInt16},
        {"text 3.7 to int16 through a double",
         PreferenceValue("3.7"),
         {PreferenceValue::kTypeSignedInt16},
         "4",
         PreferenceValue::kTypeSignedInt16},
        {"int32 7 to single",
         PreferenceValue(std::int32_t(7)),
         {PreferenceValue::kTypeFloatSingle},
         "7",
         PreferenceValue::kTypeFloatSingle},
        {"text 300 skips int8",
         PreferenceValue("300"),
         {PreferenceValue::kTypeSignedInt8, PreferenceValue::kTypeSignedInt32},
         "300",
         PreferenceValue::kTypeSignedInt32},
        {"text 200 goes unsigned",
         PreferenceValue("200"),
         {PreferenceValue::kTypeSignedInt8, PreferenceValue::kTypeUnsignedInt8},
         "200",
         PreferenceValue::kTypeUnsignedInt8},
        {"negative text skips unsigned",
         PreferenceValue("-5"),
         {PreferenceValue::kTypeUnsignedInt8, PreferenceValue::kTypeFloatDouble},
         "-5",
         PreferenceValue::kTypeFloatDouble},
        {"own type kept",
         PreferenceValue(2.5),
         {PreferenceValue::kTypeFloatDouble, PreferenceValue::kTypeString},
         "2.5",
         PreferenceValue::kTypeFloatDouble},
        {"falls back to text",
         PreferenceValue(2.5),
         {PreferenceValue::kTypeString},
         "2.5",
         PreferenceValue::kTypeString},
        {"yes to boolean first",
         PreferenceValue("yes"),
         {PreferenceValue::kTypeBoolean, PreferenceValue::kTypeSignedInt32},
         "true",
         PreferenceValue::kTypeBoolean},
        {"nothing fits",
         PreferenceValue(2.5),
         {PreferenceValue::kTypeBoolean},
         "!Failed to convert preference value to an accepted type.",
         PreferenceValue::kTypeBoolean},
        {"empty set",
         PreferenceValue(true),
         {},
         "!Given an empty type set.",
         PreferenceValue::kTypeBoolean},
    };
    for (const SetConversion& c : cases)
    {
        // Built afresh for each row, so no tag carries over. The set sorts its tags itself, so the
        // order written in a row does not set the order of trial.
        PreferenceValue::TypeSet set;
        for (Type t : c.set)
        {
            set.Add(t);
        }
        EXPECT_EQ(c.expected, Describe(c.from.ToValueType(set), c.expected[0] == '!' ? -1 : c.type))
            << c.label;
    }
}

TEST(PreferenceValue, TypeSetKeepsTagsOnceInAscendingOrder)
{
    PreferenceValue::TypeSet set;
    set.Add(PreferenceValue::kTypeString);
    set.Add(PreferenceValue::kTypeSignedInt8);
    // Adding a tag twice must not count twice: the count below stays at 2.
    set.Add(PreferenceValue::kTypeString);
    EXPECT_EQ(2, set.GetCount());
    // The int8 tag was added second but comes first, since the order is by tag value and not by
    // time of adding.
    EXPECT_EQ(PreferenceValue::kTypeSignedInt8, set.GetByIndex(0).GetValue());
    EXPECT_EQ(PreferenceValue::kTypeString, set.GetByIndex(1).GetValue());
    // With two tags the valid indexes are 0 and 1, so 2 is the first one past the end. Both this
    // and a negative index give a failed result.
    EXPECT_STREQ("Index out of range.", set.GetByIndex(2).GetMessage());
    EXPECT_TRUE(set.GetByIndex(-1).HasFailed());
    EXPECT_TRUE(set.ContainsIntegerType());
    EXPECT_FALSE(set.ContainsFloatingPointType());
    // Swapping the integer tag for a float tag must flip both answers. The string tag stays in the
    // set throughout and counts as neither kind.
    set.Remove(PreferenceValue::kTypeSignedInt8);
    set.Add(PreferenceValue::kTypeFloatSingle);
    EXPECT_FALSE(set.ContainsIntegerType());
    EXPECT_TRUE(set.ContainsFloatingPointType());
    set.Clear();
    EXPECT_EQ(0, set.GetCount());
}

TEST(PreferenceValue, EqualityFollowsTypeAndTolerance)
{
    const PreferenceValue nan(std::numeric_limits<double>::quiet_NaN());
    // The two literals are neighbouring floats, about 0.00000012 apart, and count as equal; a gap
    // of 0.001 is too wide.
    EXPECT_EQ(PreferenceValue(1.0f), PreferenceValue(1.0000001f));
    EXPECT_NE(PreferenceValue(1.0f), PreferenceValue(1.001f));
    // A const char* ends at its first zero byte, so only "a" arrives here. The shared string below
    // carries its length, so all three bytes are kept and compared, and "a\0b" differs from
    // "a\0c".
    EXPECT_EQ(PreferenceValue(std::string("a\0b", 3).c_str()), PreferenceValue("a"));
    EXPECT_EQ(PreferenceValue(Qel::SharedPtr<std::string>(new std::string("a\0b", 3))),
              PreferenceValue(Qel::SharedPtr<std::string>(new std::string("a\0b", 3))));
    EXPECT_NE(PreferenceValue(Qel::SharedPtr<std::string>(new std::string("a\0b", 3))),
              PreferenceValue(Qel::SharedPtr<std::string>(new std::string("a\0c", 3))));
    // Values of different types are unequal even when the numbers agree.
    EXPECT_NE(PreferenceValue(std::int32_t(1)), PreferenceValue(std::int64_t(1)));
    // Two separate NaN values are unequal, as in ordinary arithmetic, but an object still equals
    // itself.
    EXPECT_NE(nan, PreferenceValue(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_TRUE(nan.Equals(nan));
}

TEST(PreferenceValue, CopiesShareTheStringAndToStringReturnsIt)
{
    PreferenceValue text("hello");
    PreferenceValue copy = text;
    // Compares the addresses, not the characters: copying a text value and asking for its text
    // must both hand out the one shared string.
    EXPECT_EQ(text.ToString().GetValue().Get(), copy.ToString().GetValue().Get());
    // A null shared string becomes an empty text value, so callers can dereference what ToString
    // returns. The same holds for a null const char*, where the cast picks the constructor.
    PreferenceValue empty{Qel::SharedPtr<std::string>()};
    EXPECT_EQ(PreferenceValue::kTypeString, empty.GetType());
    EXPECT_EQ("", *empty.ToString().GetValue());
    EXPECT_EQ("", *PreferenceValue(static_cast<const char*>(nullptr)).ToString().GetValue());
}

// Swaps the classic separators, so that output using the given locale cannot be mistaken for the
// default.
struct GroupedComma : std::numpunct<char>
{
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The byte value 3, not the digit '3', which would mean groups of 51. The last group size
    // repeats, so 1234567 is split as 1.234.567.
    std::string do_grouping() const override { return "\3"; }
};

TEST(PreferenceValue, FormatsNumbersWithAGivenLocale)
{
    // The locale takes ownership of the facet and deletes it with its last copy, so the bare new
    // needs no delete.
    const std::locale german(std::locale::classic(), new GroupedComma);
    EXPECT_EQ("1.234.567", *PreferenceValue(std::int32_t(1234567)).ToString(german).GetValue());
    EXPECT_EQ("2,5", *PreferenceValue(2.5).ToString(german).GetValue());
    EXPECT_EQ("true", *PreferenceValue(true).ToString(german).GetValue());
    // Without a locale argument the digits stay ungrouped, which keeps stored text independent of
    // the user's settings.
    EXPECT_EQ("1234567", *PreferenceValue(std::int32_t(1234567)).ToString().GetValue());
}

// Numbers as text keep every digit that tells them apart, and no more.
TEST(PreferenceValue, NumbersReadAsTextReadBackAsTheSameNumber)
{
    // The shortest text that reads back is expected: 0.1 stays "0.1", while 0.1 + 0.2 needs 17
    // digits to differ from 0.3. A float is judged at its own precision, so 0.1f is also "0.1".
    // 16777217 is 2^24 + 1, which a float cannot hold, so the literal is already 16777216.
    const struct
    {
        PreferenceValue value;
        const char* text;
    } cases[] = {
        {PreferenceValue(1234567.0), "1234567"},
        {PreferenceValue(1000000.0), "1000000"},
        {PreferenceValue(0.1), "0.1"},
        {PreferenceValue(-2.5), "-2.5"},
        {PreferenceValue(123456789012.0), "123456789012"},
        {PreferenceValue(1e21), "1e+21"},
        {PreferenceValue(1.0 / 3.0), "0.3333333333333333"},
        {PreferenceValue(0.1 + 0.2), "0.30000000000000004"},
        {PreferenceValue(1e-7), "1e-07"},
        {PreferenceValue(0.1f), "0.1"},
        {PreferenceValue(16777217.0f), "16777216"},
        {PreferenceValue(1.0f / 3.0f), "0.33333334"},
        {PreferenceValue(std::numeric_limits<double>::infinity()), "inf"},
    };
    for (const auto& c : cases)
    {
        const std::string text = *c.value.ToString().GetValue();
        EXPECT_EQ(c.text, text);
        // Only doubles are read back here. The text of 0.1f parsed as a double is 0.1, which is
        // not the float's value widened to double.
        if (c.value.GetType() == PreferenceValue::kTypeFloatDouble)
        {
            EXPECT_EQ(c.value.ToDouble().GetValue(), std::strtod(text.c_str(), nullptr)) << text;
        }
    }
    const std::locale german(std::locale::classic(), new GroupedComma);
    // Fractional numbers take the locale's decimal comma but no thousands separators, unlike the
    // int32 1234567, which is grouped.
    EXPECT_EQ("1234567,5", *PreferenceValue(1234567.5).ToString(german).GetValue());
}

TEST(PreferenceValue, MadeFromLuaValues)
{
    lua_State* L = luaL_newstate();
    lua_pushnil(L);                                     // 1
    lua_pushboolean(L, 1);                              // 2
    lua_pushnumber(L, 3);                               // 3
    // The explicit length keeps the zero byte, which lua_pushstring would treat as the end.
    lua_pushlstring(L, "a\0b", 3);                      // 4
    lua_newtable(L);                                    // 5
    lua_pushcfunction(L, [](lua_State*) { return 0; }); // 6
    lua_newuserdata(L, 4);                              // 7
    // Any pointer serves here; the state's own is at hand. Light and full user data are different
    // Lua types but share one message.
    lua_pushlightuserdata(L, L);                        // 8
    lua_newthread(L);                                   // 9
    // Remembered so the end of the test can show that FromLua leaves the stack as it found it.
    const int top = lua_gettop(L);
    // Slot 4 is left out because expected is a plain C string and could not hold the zero byte; it
    // is checked by itself below. Index 20 lies above the nine pushed values.
    struct
    {
        int index;
        const char* expected;
        int type;
    } cases[] = {
        {1, "!You cannot store nil to a preference.", -1},
        {2, "true", PreferenceValue::kTypeBoolean},
        {3, "3", PreferenceValue::kTypeFloatDouble},
        {5, "!You cannot store a Lua table to a preference.", -1},
        {6, "!You cannot store a Lua function to a preference.", -1},
        {7, "!You cannot store Lua \"user data\" to a preference.", -1},
        {8, "!You cannot store Lua \"user data\" to a preference.", -1},
        {9, "!You cannot store a Lua thread to a preference.", -1},
        {20, "!Invalid Lua stack index.", -1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.expected, Describe(PreferenceValue::FromLua(L, c.index), c.type)) << c.index;
    }
    PreferenceValueResult bytes = PreferenceValue::FromLua(L, 4);
    EXPECT_EQ(std::string("a\0b", 3), *bytes.GetValue().ToString().GetValue());
    EXPECT_EQ(top, lua_gettop(L));
    // A null state is reported as a failure before any Lua call could dereference it.
    EXPECT_STREQ("Lua state pointer is null.", PreferenceValue::FromLua(nullptr, 1).GetMessage());
    lua_close(L);
}

} // namespace
