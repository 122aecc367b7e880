/*
 * Stores a preference as a type tag with a cell for booleans and numbers or a shared string for
 * text, and converts it between types with range checks. FromLua makes a boolean, double or string
 * value from a Lua stack slot. The numeric conversions run through the ToInteger and ToReal
 * templates, and a refusal comes back as a failed result with a message. ToValueType for one type
 * dispatches to these conversions, while its type-set overload tries the accepted types in a fixed
 * order and keeps the first success. The numeric order of the type tags is relied on by the name
 * table, the set masks and the range tests.
 */
#include "Qel_PreferenceValue.hpp"

#include <lua.hpp>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <type_traits>

namespace Qel
{

namespace
{

// Indexed by the type tag, so the order must follow the enumeration. The names end up in the error
// messages below.
const char* const kPreferenceTypeNames[] = {
    "boolean",
    "8-bit signed integer",
    "16-bit signed integer",
    "32-bit signed integer",
    "64-bit signed integer",
    "8-bit unsigned integer",
    "16-bit unsigned integer",
    "32-bit unsigned integer",
    "64-bit unsigned integer",
    "single precision float",
    "double precision float",
    "string",
};

// Signed then unsigned for each width, narrowest first: the order in which a
// value looks for an integer type that can hold it.
const PreferenceValue::Type kIntegerOrder[] = {
    PreferenceValue::kTypeSignedInt8,  PreferenceValue::kTypeUnsignedInt8,
    PreferenceValue::kTypeSignedInt16, PreferenceValue::kTypeUnsignedInt16,
    PreferenceValue::kTypeSignedInt32, PreferenceValue::kTypeUnsignedInt32,
    PreferenceValue::kTypeSignedInt64, PreferenceValue::kTypeUnsignedInt64,
};

// Takes an int so that a tag cast from elsewhere can be tested before it indexes the name table or
// becomes a shift count.
bool IsValidType(int type)
{
    return type >= PreferenceValue::kTypeBoolean && type <= PreferenceValue::kTypeString;
}

// Works because the eight integer tags are contiguous, from signed 8-bit to unsigned 64-bit.
bool IsIntegerType(int type)
{
    return type >= PreferenceValue::kTypeSignedInt8 && type <= PreferenceValue::kTypeUnsignedInt64;
}

// For text that does not read as the target, for example "Preference's string value cannot be
// converted to boolean."
SharedPtr<std::string> TextMessage(int type)
{
    return SharedPtr<std::string>(
        new std::string(std::string("Preference's string value cannot be converted to ") +
                        PreferenceValue::GetTypeName(type) + "."));
}

// For a number outside the target's range, for example "Cannot convert to 8-bit signed integer.
// Preference value exceeds its bounds."
SharedPtr<std::string> BoundsMessage(int type)
{
    return SharedPtr<std::string>(new std::string(std::string("Cannot convert to ") +
                                                  PreferenceValue::GetTypeName(type) +
                                                  ". Preference value exceeds its bounds."));
}

// Used by the default branches of the conversions, which a value reaches when its own tag matches
// no case.
SharedPtr<std::string> TypeMessage(int type)
{
    return SharedPtr<std::string>(new std::string(std::string("Cannot convert to ") +
                                                  PreferenceValue::GetTypeName(type) +
                                                  ". Preference value type is unknown."));
}

// The white space of the classic locale, fixed here so that the process locale cannot change what
// is skipped.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A plain comparison also handles bytes above 127, which may be negative where char is signed.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// `word` must be lower case, because only `text` is folded. Folding covers ASCII letters, and
// surrounding spaces are not trimmed, so " true" does not match.
bool EqualsIgnoringCase(const std::string& text, const char* word)
{
    const size_t length = std::strlen(word);
    if (text.size() != length)
    {
        return false;
    }
    for (size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i])
        {
            return false;
        }
    }
    return true;
}

// A decimal integer read the way formatted stream extraction reads one in
// the classic locale: white space skipped, optional sign, digits, the rest
// ignored. An unsigned target takes a minus sign as negation modulo 2^N.
template <typename T> bool ReadInteger(const std::string& text, T& out)
{
    using Limits = std::numeric_limits<T>;
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
    {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        negative = text[i] == '-';
        ++i;
    }
    // At least one digit is required after the sign: "", "-" and "abc" fail, while "12abc" goes on
    // and gives 12.
    if (i >= text.size() || !IsDigit(text[i]))
    {
        return false;
    }
    std::uint64_t limit;
    if (Limits::is_signed)
    {
        // The negative side reaches one further: for 16 bits the limit is 32767, or 32768 after a
        // minus sign.
        limit = static_cast<std::uint64_t>(Limits::max()) + (negative ? 1u : 0u);
    }
    else
    {
        limit = static_cast<std::uint64_t>(Limits::max());
    }
    std::uint64_t magnitude = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
    {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests before multiplying, so the magnitude cannot overflow. With limit 32767, "32768"
        // arrives at 3276 and digit 8; (32767 - 8) / 10 is 3275, so it fails. With limit 32768 the
        // quotient is 3276 and "-32768" passes.
        if (magnitude > (limit - digit) / 10)
        {
            return false;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (Limits::is_signed)
    {
        // Two's complement: negating the magnitude 2^(N-1) gives the minimum.
        out = static_cast<T>(negative ? static_cast<std::int64_t>(0 - magnitude)
                                      : static_cast<std::int64_t>(magnitude));
    }
    else
    {
        // The negation wraps in the target's width: "-1" read as an unsigned 16-bit number gives
        // 65535.
        out = static_cast<T>(negative ? static_cast<T>(0 - static_cast<T>(magnitude))
                                      : static_cast<T>(magnitude));
    }
    return true;
}

// The 8-bit targets read the text as the 16-bit type of their signedness.
template <typename T> bool ReadIntegerText(const std::string& text, T& out)
{
    if (sizeof(T) == 1)
    {
        using Wide = typename std::conditional<std::numeric_limits<T>::is_signed, std::int16_t,
                                               std::uint16_t>::type;
        // The wider read is followed by a range check. "300" reads as 300 and is refused for both
        // 8-bit types; "-1" for the unsigned one reads as 65535 and is refused as well.
        Wide wide = 0;
        if (!ReadInteger(text, wide) || wide < std::numeric_limits<T>::min() ||
            wide > std::numeric_limits<T>::max())
        {
            return false;
        }
        out = static_cast<T>(wide);
        return true;
    }
    return ReadInteger(text, out);
}

// A floating-point number at the start of the text (after white space), read
// in the classic locale. Overflow and underflow of the target precision fail.
bool ReadReal(const std::string& text, bool single, double& out)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
    {
        ++i;
    }
    // The scan below finds where the number ends, so that the stream is given exactly that piece.
    // Text without a leading digit or point, such as "inf" or "nan", fails here, and "0x10" reads
    // as 0.
    const size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    {
        ++i;
    }
    bool digits = false;
    // Remembers whether the mantissa has a digit other than zero, so that a true zero can be told
    // from a number too small to represent.
    bool nonZero = false;
    for (; i < text.size() && IsDigit(text[i]); ++i)
    {
        digits = true;
        nonZero = nonZero || text[i] != '0';
    }
    if (i < text.size() && text[i] == '.')
    {
        for (++i; i < text.size() && IsDigit(text[i]); ++i)
        {
            digits = true;
            nonZero = nonZero || text[i] != '0';
        }
    }
    // Digits on either side of the point are enough: "5." and ".5" pass, "." does not.
    if (!digits)
    {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        // An exponent counts only when a digit follows it. In "2e" or "2e+" the index stays before
        // the letter and the number read is 2.
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
        {
            ++j;
        }
        if (j < text.size() && IsDigit(text[j]))
        {
            while (j < text.size() && IsDigit(text[j]))
            {
                ++j;
            }
            i = j;
        }
    }
    std::istringstream stream(text.substr(start, i - start));
    // Keeps '.' as the decimal point whatever the global C++ locale is.
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    if (stream.fail() || !std::isfinite(value))
    {
        return false;
    }
    const double magnitude = std::fabs(value);
    const double largest = single ? static_cast<double>(FLT_MAX) : DBL_MAX;
    const double smallest = single ? static_cast<double>(FLT_MIN) : DBL_MIN;
    // For single precision "1e39" is above FLT_MAX and "1e-39" below FLT_MIN, so both fail, though
    // both are fine as doubles. "0.0" is not caught by the lower bound, because nonZero is false.
    if (magnitude > largest || (nonZero && magnitude < smallest))
    {
        return false;
    }
    out = value;
    return true;
}

// Converting a finite double beyond the range of float is undefined in C++, so such a value is
// mapped to the infinity of its sign first: 1e39 becomes +infinity. NaN and infinities go through
// the cast.
float NarrowToSingle(double value)
{
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(FLT_MAX))
    {
        return value > 0 ? std::numeric_limits<float>::infinity()
                         : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// Writes an integer with the stream rules of the locale, which may include digit grouping. 8-bit
// values have to be widened by the caller, since a stream prints them as characters.
template <typename T>
ValueResult<SharedPtr<std::string>> Format(const T& value, const std::locale& locale)
{
    std::ostringstream stream;
    stream.imbue(locale);
    stream << value;
    return ValueResult<SharedPtr<std::string>>::SucceededWith(
        SharedPtr<std::string>(new std::string(stream.str())));
}

// The shortest %g text, from `fewest` significant digits up to `most`, that
// reads back as the same number, so 1234567 stays "1234567" and 0.1 stays
// "0.1". The decimal point is the locale's.
template <typename T>
ValueResult<SharedPtr<std::string>> FormatReal(T value, int fewest, int most,
                                               const std::locale& locale)
{
    // Ample room: the longest text at 17 digits, such as "-1.7976931348623157e+308", has 24
    // characters.
    char text[64];
    // For the float 1234567, six digits give "1.23457e+06", which reads back as 1234570, so the
    // loop goes on; seven give "1234567", which matches and ends it.
    for (int precision = fewest; precision <= most; ++precision)
    {
        std::snprintf(text, sizeof(text), "%.*g", precision, static_cast<double>(value));
        // NaN and infinity need no precision search, and a NaN would never compare equal to
        // itself. The last precision is accepted without reading it back.
        if (!std::isfinite(value) || precision == most)
        {
            break;
        }
        // strtod reads with the same C library locale that snprintf wrote with.
        const T back = std::is_same<T, float>::value ? static_cast<T>(std::strtof(text, nullptr))
                                                     : static_cast<T>(std::strtod(text, nullptr));
        if (back == value)
        {
            break;
        }
    }
    std::string result(text);
    const char point = std::use_facet<std::numpunct<char>>(locale).decimal_point();
    // Only the point is replaced. No digit grouping is added, unlike for integers, which go
    // through Format.
    if (point != '.')
    {
        const size_t dot = result.find('.');
        if (dot != std::string::npos)
        {
            result[dot] = point;
        }
    }
    return ValueResult<SharedPtr<std::string>>::SucceededWith(
        SharedPtr<std::string>(new std::string(result)));
}

} // namespace

// ---------------------------------------------------------------- type sets

void PreferenceValue::TypeSet::Add(Type type)
{
    // An invalid tag is ignored, as shifting by it could hit an unrelated bit or be undefined.
    if (IsValidType(type))
    {
        fMask |= 1u << type;
    }
}

void PreferenceValue::TypeSet::Remove(Type type)
{
    if (IsValidType(type))
    {
        fMask &= ~(1u << type);
    }
}

bool PreferenceValue::TypeSet::Contains(Type type) const
{
    return IsValidType(type) && (fMask & (1u << type)) != 0;
}

int PreferenceValue::TypeSet::GetCount() const
{
    int count = 0;
    // Clearing the lowest set bit each round makes one round per member: binary 1010 becomes 1000,
    // then 0, giving 2.
    for (std::uint32_t mask = fMask; mask; mask &= mask - 1)
    {
        ++count;
    }
    return count;
}

bool PreferenceValue::TypeSet::ContainsIntegerType() const
{
    // Bits 1 to 8, the integer tags. The mask has to change if the tags are ever renumbered.
    return (fMask & 0x1FEu) != 0;
}

bool PreferenceValue::TypeSet::ContainsFloatingPointType() const
{
    // Bits 9 and 10, the single and double precision tags.
    return (fMask & 0x600u) != 0;
}

ValueResult<PreferenceValue::Type> PreferenceValue::TypeSet::GetByIndex(int index) const
{
    if (index >= 0)
    {
        int position = 0;
        // Walks the tags in ascending order, so the index follows tag order and not the order of
        // adding. A set given string and then boolean has boolean at index 0 and string at 1.
        for (int type = kTypeBoolean; type <= kTypeString; ++type)
        {
            if (fMask & (1u << type))
            {
                if (position == index)
                {
                    return ValueResult<Type>::SucceededWith(static_cast<Type>(type));
                }
                ++position;
            }
        }
    }
    return ValueResult<Type>::FailedWith("Index out of range.");
}

// ---------------------------------------------------------------- construction

PreferenceValue::PreferenceValue() : PreferenceValue(false) {}

PreferenceValue::PreferenceValue(bool value) : fType(kTypeBoolean), fCell()
{
    // Clears the cell before the boolean is stored, so the wide field does not start out
    // undefined.
    fCell.fUInt64 = 0;
    fCell.fBoolean = value;
}

// Generates one constructor per numeric type. The clearing has to come before the assignment: for
// std::uint64_t both write the same field, and the reverse order would lose the value.
#define QEL_PREFERENCE_VALUE_CONSTRUCTOR(CType, Tag, Field)                                        \
    PreferenceValue::PreferenceValue(CType value) : fType(Tag), fCell()                            \
    {                                                                                              \
        fCell.fUInt64 = 0;                                                                         \
        fCell.Field = value;                                                                       \
    }

// The tag and the field in a line must belong together, because every later read picks the field
// by the tag.
QEL_PREFERENCE_VALUE_CONSTRUCTOR(std::int8_t, kTypeSignedInt8, fInt8)
QEL_PREFERENCE_VALUE_CONSTRUCTOR(std::int16_t, kTypeSignedInt16, fInt16)
QEL_PREFERENCE_VALUE_CONSTRUCTOR(std::int32_t, kTypeSignedInt32, fInt32)
QEL_PREFERENCE_VALUE_CONSTRUCTOR(std::int64_t, kTypeSignedInt64, fInt64)
QEL_PREFERENCE_VALUE_CONSTRUCTOR(std::uint8_t, kTypeUnsignedInt8, fUInt8)
QEL_PREFERENCE_VALUE_CONSTRUCTOR(std::uint16_t, kTypeUnsignedInt16, fUInt16)
QEL_PREFERENCE_VALUE_CONSTRUCTOR(std::uint32_t, kTypeUnsignedInt32, fUInt32)
QEL_PREFERENCE_VALUE_CONSTRUCTOR(std::uint64_t, kTypeUnsignedInt64, fUInt64)
QEL_PREFERENCE_VALUE_CONSTRUCTOR(float, kTypeFloatSingle, fFloat)
QEL_PREFERENCE_VALUE_CONSTRUCTOR(double, kTypeFloatDouble, fDouble)

#undef QEL_PREFERENCE_VALUE_CONSTRUCTOR

PreferenceValue::PreferenceValue(const char* text)
    : fType(kTypeString), fCell(), fString(new std::string(text ? text : ""))
{
    // The cell is unused for text. Both text constructors leave fString non-null, replacing null
    // by an empty string, and the string cases below dereference it without a check.
    fCell.fUInt64 = 0;
}

PreferenceValue::PreferenceValue(const SharedPtr<std::string>& text)
    : fType(kTypeString), fCell(),
      fString(text.NotNull() ? text : SharedPtr<std::string>(new std::string()))
{
    fCell.fUInt64 = 0;
}

const char* PreferenceValue::GetTypeName(int type)
{
    // The fallback "type" keeps a message readable for a bad tag: "Cannot convert to type."
    return IsValidType(type) ? kPreferenceTypeNames[type] : "type";
}

// ---------------------------------------------------------------- equality

bool PreferenceValue::Equals(const PreferenceValue& other) const
{
    if (this == &other)
    {
        return true;
    }
    // No conversion takes place: a signed 8-bit 5 and a signed 32-bit 5 are different values.
    if (fType != other.fType)
    {
        return false;
    }
    switch (fType)
    {
    case kTypeBoolean:
        return fCell.fBoolean == other.fCell.fBoolean;
    case kTypeSignedInt8:
        return fCell.fInt8 == other.fCell.fInt8;
    case kTypeSignedInt16:
        return fCell.fInt16 == other.fCell.fInt16;
    case kTypeSignedInt32:
        return fCell.fInt32 == other.fCell.fInt32;
    case kTypeSignedInt64:
        return fCell.fInt64 == other.fCell.fInt64;
    case kTypeUnsignedInt8:
        return fCell.fUInt8 == other.fCell.fUInt8;
    case kTypeUnsignedInt16:
        return fCell.fUInt16 == other.fCell.fUInt16;
    case kTypeUnsignedInt32:
        return fCell.fUInt32 == other.fCell.fUInt32;
    case kTypeUnsignedInt64:
        return fCell.fUInt64 == other.fCell.fUInt64;
    case kTypeFloatSingle:
        // The tolerance is absolute, not scaled to the numbers: 0.00000001 and 0.00000002 count as
        // equal, while large neighbouring floats differ by far more than it.
        return std::fabs(fCell.fFloat - other.fCell.fFloat) <= FLT_EPSILON;
    case kTypeFloatDouble:
        return std::fabs(fCell.fDouble - other.fCell.fDouble) <= DBL_EPSILON;
    case kTypeString:
        // Values sharing one string match without comparing the text; otherwise the comparison is
        // exact, including case.
        return fString.Get() == other.fString.Get() || *fString == *other.fString;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- conversions

ValueResult<bool> PreferenceValue::ToBoolean() const
{
    using Result = ValueResult<bool>;
    switch (fType)
    {
    case kTypeBoolean:
        return Result::SucceededWith(fCell.fBoolean);
    case kTypeSignedInt8:
        return Result::SucceededWith(fCell.fInt8 != 0);
    case kTypeSignedInt16:
        return Result::SucceededWith(fCell.fInt16 != 0);
    case kTypeSignedInt32:
        return Result::SucceededWith(fCell.fInt32 != 0);
    case kTypeSignedInt64:
        return Result::SucceededWith(fCell.fInt64 != 0);
    case kTypeUnsignedInt8:
        return Result::SucceededWith(fCell.fUInt8 != 0);
    case kTypeUnsignedInt16:
        return Result::SucceededWith(fCell.fUInt16 != 0);
    case kTypeUnsignedInt32:
        return Result::SucceededWith(fCell.fUInt32 != 0);
    case kTypeUnsignedInt64:
        return Result::SucceededWith(fCell.fUInt64 != 0);
    case kTypeFloatSingle:
        // A NaN compares false and stays false; infinities are true.
        return Result::SucceededWith(std::fabs(fCell.fFloat) > FLT_EPSILON);
    case kTypeFloatDouble:
        // The same rule at double precision: a magnitude up to DBL_EPSILON counts as zero and
        // gives false.
        return Result::SucceededWith(std::fabs(fCell.fDouble) > DBL_EPSILON);
    case kTypeString:
        // Just these four words are understood, in any mix of case. Numeric text such as "1"
        // fails, and so does empty text, although the numeric conversions take empty text as 0.
        if (EqualsIgnoringCase(*fString, "true") || EqualsIgnoringCase(*fString, "yes"))
        {
            return Result::SucceededWith(true);
        }
        if (EqualsIgnoringCase(*fString, "false") || EqualsIgnoringCase(*fString, "no"))
        {
            return Result::SucceededWith(false);
        }
        return Result::FailedWith(TextMessage(kTypeBoolean));
    default:
        return Result::FailedWith(TypeMessage(kTypeBoolean));
    }
}

// Common body of the integer conversions. The switch loads the value into a signed, unsigned or
// real variable, and the checks after it compare that one against the range of T. `target` must be
// the tag of T; it serves the error messages.
template <typename T> ValueResult<T> PreferenceValue::ToInteger(Type target) const
{
    using Result = ValueResult<T>;
    using Limits = std::numeric_limits<T>;
    bool isSigned = false;
    std::int64_t s = 0;
    std::uint64_t u = 0;
    double real = 0.0;
    bool isReal = false;
    switch (fType)
    {
    case kTypeBoolean:
        // A boolean fits every integer type, so it skips the range checks.
        return Result::SucceededWith(static_cast<T>(fCell.fBoolean ? 1 : 0));
    case kTypeSignedInt8:
        isSigned = true, s = fCell.fInt8;
        break;
    case kTypeSignedInt16:
        isSigned = true, s = fCell.fInt16;
        break;
    case kTypeSignedInt32:
        isSigned = true, s = fCell.fInt32;
        break;
    case kTypeSignedInt64:
        isSigned = true, s = fCell.fInt64;
        break;
    case kTypeUnsignedInt8:
        u = fCell.fUInt8;
        break;
    case kTypeUnsignedInt16:
        u = fCell.fUInt16;
        break;
    case kTypeUnsignedInt32:
        u = fCell.fUInt32;
        break;
    case kTypeUnsignedInt64:
        u = fCell.fUInt64;
        break;
    case kTypeFloatSingle:
        isReal = true, real = fCell.fFloat;
        break;
    case kTypeFloatDouble:
        isReal = true, real = fCell.fDouble;
        break;
    case kTypeString:
    {
        // Empty text means 0, although ReadIntegerText would refuse it for lack of a digit.
        if (fString->empty())
        {
            return Result::SucceededWith(0);
        }
        T value = 0;
        if (!ReadIntegerText(*fString, value))
        {
            return Result::FailedWith(TextMessage(target));
        }
        return Result::SucceededWith(value);
    }
    default:
        return Result::FailedWith(TypeMessage(target));
    }
    if (isReal)
    {
        // NaN has to be caught here, since both range comparisons below are false for it and the
        // cast would be undefined.
        if (!std::isfinite(real))
        {
            return Result::FailedWith(BoundsMessage(target));
        }
        // Halves away from zero; the bounds are powers of two, exact in a double.
        const double rounded = std::round(real);
        const double low = static_cast<double>(Limits::min());
        // The upper bound is exclusive because the largest 64-bit integers are not exact in a
        // double. For signed 8-bit it is 2^7 = 128: 127.4 rounds to 127 and passes, 127.5 rounds
        // to 128 and fails.
        const double highPlusOne = std::ldexp(1.0, Limits::digits);
        // The test is on the rounded number, so for an unsigned target -0.4 becomes 0 and passes,
        // while -0.5 becomes -1 and fails.
        if (rounded < low || rounded >= highPlusOne)
        {
            return Result::FailedWith(BoundsMessage(target));
        }
        return Result::SucceededWith(static_cast<T>(rounded));
    }
    // Negative numbers are settled on their own, so the comparison below can be made unsigned
    // without a sign wrapping into a huge magnitude.
    if (isSigned && s < 0)
    {
        // An unsigned target refuses every negative number. For signed 8-bit, -128 passes and -129
        // fails.
        if (!Limits::is_signed || s < static_cast<std::int64_t>(Limits::min()))
        {
            return Result::FailedWith(BoundsMessage(target));
        }
        return Result::SucceededWith(static_cast<T>(s));
    }
    // From here on the value is not negative and both kinds share one check: 200 is refused for
    // signed 8-bit (maximum 127) and accepted for unsigned 8-bit (maximum 255).
    const std::uint64_t magnitude = isSigned ? static_cast<std::uint64_t>(s) : u;
    if (magnitude > static_cast<std::uint64_t>(Limits::max()))
    {
        return Result::FailedWith(BoundsMessage(target));
    }
    return Result::SucceededWith(static_cast<T>(magnitude));
}

ValueResult<std::int8_t> PreferenceValue::ToInt8() const
{
    return ToInteger<std::int8_t>(kTypeSignedInt8);
}

ValueResult<std::int16_t> PreferenceValue::ToInt16() const
{
    return ToInteger<std::int16_t>(kTypeSignedInt16);
}

ValueResult<std::int32_t> PreferenceValue::ToInt32() const
{
    return ToInteger<std::int32_t>(kTypeSignedInt32);
}

ValueResult<std::int64_t> PreferenceValue::ToInt64() const
{
    return ToInteger<std::int64_t>(kTypeSignedInt64);
}

ValueResult<std::uint8_t> PreferenceValue::ToUInt8() const
{
    return ToInteger<std::uint8_t>(kTypeUnsignedInt8);
}

ValueResult<std::uint16_t> PreferenceValue::ToUInt16() const
{
    return ToInteger<std::uint16_t>(kTypeUnsignedInt16);
}

ValueResult<std::uint32_t> PreferenceValue::ToUInt32() const
{
    return ToInteger<std::uint32_t>(kTypeUnsignedInt32);
}

ValueResult<std::uint64_t> PreferenceValue::ToUInt64() const
{
    return ToInteger<std::uint64_t>(kTypeUnsignedInt64);
}

template <typename T> ValueResult<T> PreferenceValue::ToReal(Type target) const
{
    using Result = ValueResult<T>;
    const bool single = target == kTypeFloatSingle;
    // The widest integers a target takes: six decimal digits for single
    // precision, fifteen for double.
    const std::int64_t limit = single ? 999999 : 999999999999999LL;
    switch (fType)
    {
    case kTypeBoolean:
        return Result::SucceededWith(fCell.fBoolean ? T(1) : T(0));
    // Values of 8 and 16 bits have at most five digits, so they fit either precision unchecked.
    case kTypeSignedInt8:
        return Result::SucceededWith(static_cast<T>(fCell.fInt8));
    case kTypeSignedInt16:
        return Result::SucceededWith(static_cast<T>(fCell.fInt16));
    case kTypeUnsignedInt8:
        return Result::SucceededWith(static_cast<T>(fCell.fUInt8));
    case kTypeUnsignedInt16:
        return Result::SucceededWith(static_cast<T>(fCell.fUInt16));
    case kTypeSignedInt32:
        // A 32-bit integer has at most ten digits, which a double holds. Single precision takes
        // 999999 and refuses 1000000.
        if (!single)
        {
            return Result::SucceededWith(static_cast<T>(fCell.fInt32));
        }
        if (fCell.fInt32 < -limit || fCell.fInt32 > limit)
        {
            return Result::FailedWith(BoundsMessage(target));
        }
        return Result::SucceededWith(static_cast<T>(fCell.fInt32));
    case kTypeUnsignedInt32:
        if (!single)
        {
            return Result::SucceededWith(static_cast<T>(fCell.fUInt32));
        }
        if (fCell.fUInt32 > static_cast<std::uint64_t>(limit))
        {
            return Result::FailedWith(BoundsMessage(target));
        }
        return Result::SucceededWith(static_cast<T>(fCell.fUInt32));
    case kTypeSignedInt64:
        // 64-bit integers are checked for both precisions, since they can exceed even the fifteen
        // digits allowed for double.
        if (fCell.fInt64 < -limit || fCell.fInt64 > limit)
        {
            return Result::FailedWith(BoundsMessage(target));
        }
        return Result::SucceededWith(static_cast<T>(fCell.fInt64));
    case kTypeUnsignedInt64:
        if (fCell.fUInt64 > static_cast<std::uint64_t>(limit))
        {
            return Result::FailedWith(BoundsMessage(target));
        }
        return Result::SucceededWith(static_cast<T>(fCell.fUInt64));
    case kTypeFloatSingle:
        return Result::SucceededWith(static_cast<T>(fCell.fFloat));
    case kTypeFloatDouble:
        // A double too large for single precision becomes an infinity here and does not fail,
        // unlike text holding the same number.
        return Result::SucceededWith(single ? static_cast<T>(NarrowToSingle(fCell.fDouble))
                                            : static_cast<T>(fCell.fDouble));
    case kTypeString:
    {
        if (fString->empty())
        {
            return Result::SucceededWith(T(0));
        }
        double value = 0.0;
        // Text is checked for range but not against the digit limit: "1234567" converts to single
        // precision, while the integer 1234567 does not.
        if (!ReadReal(*fString, single, value))
        {
            return Result::FailedWith(TextMessage(target));
        }
        return Result::SucceededWith(static_cast<T>(value));
    }
    default:
        return Result::FailedWith(TypeMessage(target));
    }
}

ValueResult<float> PreferenceValue::ToFloat() const
{
    return ToReal<float>(kTypeFloatSingle);
}

ValueResult<double> PreferenceValue::ToDouble() const
{
    return ToReal<double>(kTypeFloatDouble);
}

ValueResult<SharedPtr<std::string>> PreferenceValue::ToString() const
{
    // The classic locale gives the same text on every device, which matters for text that is read
    // back later.
    return ToString(std::locale::classic());
}

ValueResult<SharedPtr<std::string>> PreferenceValue::ToString(const std::locale& locale) const
{
    using Result = ValueResult<SharedPtr<std::string>>;
    switch (fType)
    {
    case kTypeBoolean:
        return Result::SucceededWith(
            SharedPtr<std::string>(new std::string(fCell.fBoolean ? "true" : "false")));
    case kTypeSignedInt8:
        // Widened to int, because a stream would write the 8-bit type as a character: 65 would
        // come out as "A".
        return Format(static_cast<int>(fCell.fInt8), locale);
    case kTypeSignedInt16:
        return Format(fCell.fInt16, locale);
    case kTypeSignedInt32:
        return Format(fCell.fInt32, locale);
    case kTypeSignedInt64:
        return Format(fCell.fInt64, locale);
    case kTypeUnsignedInt8:
        return Format(static_cast<unsigned>(fCell.fUInt8), locale);
    case kTypeUnsignedInt16:
        return Format(fCell.fUInt16, locale);
    case kTypeUnsignedInt32:
        return Format(fCell.fUInt32, locale);
    case kTypeUnsignedInt64:
        return Format(fCell.fUInt64, locale);
    case kTypeFloatSingle:
        // Six digits are the fewest worth trying for single precision and nine always read back
        // exactly; for double the pair is 15 and 17.
        return FormatReal(fCell.fFloat, 6, 9, locale);
    case kTypeFloatDouble:
        return FormatReal(fCell.fDouble, 15, 17, locale);
    case kTypeString:
        // Returns the value's own shared string, so the caller and this value refer to the same
        // text.
        return Result::SucceededWith(fString);
    default:
        return Result::FailedWith(TypeMessage(kTypeString));
    }
}

namespace
{

// Carries a typed result over to a PreferenceValueResult. The constructor is chosen by T, so the
// new value's tag matches the conversion made; a failure keeps its message.
template <typename T> PreferenceValueResult Wrap(const ValueResult<T>& result)
{
    if (result.HasFailed())
    {
        return PreferenceValueResult::FailedWith(result.GetMessageString());
    }
    return PreferenceValueResult::SucceededWith(PreferenceValue(result.GetValue()));
}

} // namespace

PreferenceValueResult PreferenceValue::ToValueType(Type type) const
{
    switch (type)
    {
    case kTypeBoolean:
        return Wrap(ToBoolean());
    case kTypeSignedInt8:
        return Wrap(ToInt8());
    case kTypeSignedInt16:
        return Wrap(ToInt16());
    case kTypeSignedInt32:
        return Wrap(ToInt32());
    case kTypeSignedInt64:
        return Wrap(ToInt64());
    case kTypeUnsignedInt8:
        return Wrap(ToUInt8());
    case kTypeUnsignedInt16:
        return Wrap(ToUInt16());
    case kTypeUnsignedInt32:
        return Wrap(ToUInt32());
    case kTypeUnsignedInt64:
        return Wrap(ToUInt64());
    case kTypeFloatSingle:
        return Wrap(ToFloat());
    case kTypeFloatDouble:
        return Wrap(ToDouble());
    case kTypeString:
        // Uses the overload without a locale, so the stored text does not depend on the user's
        // settings.
        return Wrap(ToString());
    default:
        return PreferenceValueResult::FailedWith(
            "PreferenceValue::ToValueType() method was given an unknown type to convert to.");
    }
}

// Picks one accepted type for the value. The order is the type itself, then close relatives, then
// string, and last the floating-point types. The order decides the outcome when several types
// would do, so moving an attempt changes what gets stored.
PreferenceValueResult PreferenceValue::ToValueType(const TypeSet& types) const
{
    if (types.GetCount() <= 0)
    {
        return PreferenceValueResult::FailedWith("Given an empty type set.");
    }
    // An accepted type is returned unconverted. A string value therefore gets past this point just
    // when the set has no string type.
    if (types.Contains(GetType()))
    {
        return PreferenceValueResult::SucceededWith(*this);
    }
    // Starts out failed so that the first attempt is allowed to run. The message is null because
    // the final failure below supplies its own.
    PreferenceValueResult result =
        PreferenceValueResult::FailedWith(static_cast<const char*>(nullptr));
    // An attempt at a type replaces a failed result; a success stays.
    auto attempt = [&](const PreferenceValue& value, Type type)
    {
        if (result.HasFailed() && types.Contains(type))
        {
            result = value.ToValueType(type);
        }
    };
    switch (fType)
    {
    case kTypeBoolean:
        // Takes the narrowest accepted integer, which holds 0 or 1 in any case.
        for (Type type : kIntegerOrder)
        {
            attempt(*this, type);
        }
        break;
    // Integers first try their own width in both signs; the wider search follows after the switch.
    case kTypeSignedInt8:
    case kTypeUnsignedInt8:
        attempt(*this, kTypeSignedInt8);
        attempt(*this, kTypeUnsignedInt8);
        break;
    case kTypeSignedInt16:
    case kTypeUnsignedInt16:
        attempt(*this, kTypeSignedInt16);
        attempt(*this, kTypeUnsignedInt16);
        break;
    case kTypeSignedInt32:
    case kTypeUnsignedInt32:
        attempt(*this, kTypeSignedInt32);
        attempt(*this, kTypeUnsignedInt32);
        break;
    case kTypeSignedInt64:
    case kTypeUnsignedInt64:
        attempt(*this, kTypeSignedInt64);
        attempt(*this, kTypeUnsignedInt64);
        break;
    case kTypeFloatSingle:
    case kTypeFloatDouble:
        // Single precision is left for the end, after string: a double offered string and single
        // precision becomes text and keeps its digits.
        attempt(*this, kTypeFloatDouble);
        break;
    case kTypeString:
    {
        // Boolean comes first so that "yes" or "false" is not lost to the numeric readings; other
        // text fails here and moves on.
        attempt(*this, kTypeBoolean);
        if (result.HasSucceeded())
        {
            break;
        }
        const std::string& text = *fString;
        // Without a point or an exponent letter the text is taken as a whole number, and integer
        // types go ahead of floating-point ones.
        if (text.find_first_of(".eE") == std::string::npos)
        {
            const bool negative = text.find('-') != std::string::npos;
            for (Type type : kIntegerOrder)
            {
                const bool isUnsigned = type >= kTypeUnsignedInt8;
                // Unsigned types are passed over for text with a minus sign, because ReadInteger
                // would wrap it: "-1" would be stored as 65535 in an unsigned 16-bit type.
                if (!(negative && isUnsigned))
                {
                    // Narrowest first: with both 8-bit types and signed 32-bit accepted, "200"
                    // fails as signed 8-bit and is taken as unsigned 8-bit.
                    attempt(*this, type);
                }
            }
            attempt(*this, kTypeFloatSingle);
            attempt(*this, kTypeFloatDouble);
        }
        else
        {
            // Fractions and exponents go to the floating-point types first, as an integer could
            // drop part of the number.
            attempt(*this, kTypeFloatSingle);
            attempt(*this, kTypeFloatDouble);
            if (result.HasFailed())
            {
                // "3.7" for an integer set: the number, rounded, not the text.
                ValueResult<double> number = ToDouble();
                if (number.HasSucceeded())
                {
                    const PreferenceValue real(number.GetValue());
                    for (Type type : kIntegerOrder)
                    {
                        // Converting the number and not the text also matters for exponents: "1e3"
                        // becomes 1000 here, whereas reading the text as an integer would stop at
                        // the letter and give 1.
                        attempt(real, type);
                    }
                }
            }
        }
        break;
    }
    default:
        break;
    }
    // Neither sign at the value's own width was accepted or fitted, so the other widths are
    // searched. A signed 32-bit 300 with signed 8-bit and 16-bit accepted fails the first and
    // becomes a 16-bit 300.
    if (IsIntegerType(fType))
    {
        for (Type type : kIntegerOrder)
        {
            attempt(*this, type);
        }
    }
    if (result.HasSucceeded())
    {
        return result;
    }
    // Text is preferred to a floating-point type here because it keeps every digit of an integer.
    if (types.Contains(kTypeString))
    {
        return ToValueType(kTypeString);
    }
    // The last resort, single before double. The integer 5 becomes a float when both are accepted;
    // 1000000 exceeds the six digits of single precision and becomes a double.
    attempt(*this, kTypeFloatSingle);
    attempt(*this, kTypeFloatDouble);
    if (result.HasSucceeded())
    {
        return result;
    }
    // Replaces the message of the last failed attempt, which would name just one of the accepted
    // types.
    return PreferenceValueResult::FailedWith(
        "Failed to convert preference value to an accepted type.");
}

// ---------------------------------------------------------------- from Lua

PreferenceValueResult PreferenceValue::FromLua(lua_State* L, int index)
{
    if (!L)
    {
        return PreferenceValueResult::FailedWith("Lua state pointer is null.");
    }
    // Tests the actual type and not whether the value could be converted, so the Lua string "12"
    // stays a string. The stack is left unchanged.
    switch (lua_type(L, index))
    {
    case LUA_TNONE:
        return PreferenceValueResult::FailedWith("Invalid Lua stack index.");
    case LUA_TNIL:
        return PreferenceValueResult::FailedWith("You cannot store nil to a preference.");
    case LUA_TBOOLEAN:
        return PreferenceValueResult::SucceededWith(PreferenceValue(lua_toboolean(L, index) != 0));
    case LUA_TNUMBER:
        // Lua numbers become doubles, whole ones included; narrowing them is left to ToValueType.
        return PreferenceValueResult::SucceededWith(
            PreferenceValue(static_cast<double>(lua_tonumber(L, index))));
    case LUA_TSTRING:
    {
        size_t length = 0;
        // The slot already holds a string, so lua_tolstring does not convert it in place. Copying
        // by length keeps embedded zero bytes, and the copy outlives the Lua string.
        const char* bytes = lua_tolstring(L, index, &length);
        return PreferenceValueResult::SucceededWith(
            PreferenceValue(SharedPtr<std::string>(new std::string(bytes, length))));
    }
    case LUA_TTABLE:
        return PreferenceValueResult::FailedWith("You cannot store a Lua table to a preference.");
    case LUA_TFUNCTION:
        return PreferenceValueResult::FailedWith(
            "You cannot store a Lua function to a preference.");
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
        return PreferenceValueResult::FailedWith(
            "You cannot store Lua \"user data\" to a preference.");
    case LUA_TTHREAD:
        return PreferenceValueResult::FailedWith("You cannot store a Lua thread to a preference.");
    default:
        return PreferenceValueResult::FailedWith(
            "Unknown Lua value type cannot be stored to a preference.");
    }
}

} // namespace Qel
