/*
 * Holds text either in a malloc'd buffer the string owns or as a borrowed pointer, and reads
 * through GetString, which prefers the borrowed one. Modifying calls first drop the borrowed text
 * or copy it into the buffer, then swap buffers through Adopt, which frees the old one. The path
 * methods build on the same trimming and appending, guided by a set of separator characters. Null
 * text is accepted throughout and stays distinct from an empty string.
 */
#include "Qel_String.hpp"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{

char* CopyText(const char* text)
{
    // Null stays null, so a string never set does not turn into an empty one. A failed allocation
    // gives null as well.
    if (!text)
    {
        return nullptr;
    }
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy)
    {
        std::memcpy(copy, text, length + 1);
    }
    return copy;
}

bool EndsWith(const char* text, const char* suffix, bool noCase)
{
    if (!text || !suffix)
    {
        return false;
    }
    size_t tl = std::strlen(text);
    size_t sl = std::strlen(suffix);
    if (sl > tl)
    {
        return false;
    }
    // The last sl characters of the text are compared: for "main.lua" and ".lua" the tail starts
    // at 8 - 4 = 4. The length check above keeps this pointer from falling before the text.
    const char* tail = text + tl - sl;
    return (noCase ? strcasecmp(tail, suffix) : std::strcmp(tail, suffix)) == 0;
}

} // namespace

int Qel_StringCompare(const char* a, const char* b)
{
    if (!a || !b)
    {
        // With a null and b "x" this is 0 - 1 = -1, the other way round 1, and 0 for two nulls.
        return (a != nullptr) - (b != nullptr);
    }
    return std::strcmp(a, b);
}

int Qel_StringCompareNoCase(const char* a, const char* b)
{
    if (!a || !b)
    {
        return (a != nullptr) - (b != nullptr);
    }
    return strcasecmp(a, b);
}

bool Qel_StringStartsWith(const char* text, const char* prefix)
{
    // An empty prefix matches any text that is not null, since zero characters are compared.
    return text && prefix && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool Qel_StringEndsWith(const char* text, const char* suffix)
{
    return EndsWith(text, suffix, false);
}

bool Qel_StringEndsWithNoCase(const char* text, const char* suffix)
{
    return EndsWith(text, suffix, true);
}

bool Qel_StringIsEmpty(const char* text)
{
    return !text || text[0] == '\0';
}

namespace Qel
{

String::String() : String(nullptr, nullptr) {}

String::String(Qel_Allocator* allocator) : String(allocator, nullptr) {}

String::String(const char* text) : String(nullptr, text) {}

String::String(Qel_Allocator* allocator, const char* text)
    : fBuffer(CopyText(text)), fLiteral(nullptr), fAllocator(allocator), fSeparators("/")
{
}

// A borrowed text is copied here, so the new string does not depend on its lifetime. The
// separators are shared by pointer and must outlive both strings.
String::String(const String& other)
    : fBuffer(CopyText(other.GetString())), fLiteral(nullptr), fAllocator(other.fAllocator),
      fSeparators(other.fSeparators)
{
}

String::String(String&& other) noexcept
    : fBuffer(other.fBuffer), fLiteral(other.fLiteral), fAllocator(other.fAllocator),
      fSeparators(other.fSeparators)
{
    // Both pointers are cleared so that only one string frees the buffer; the source then reads as
    // never set.
    other.fBuffer = nullptr;
    other.fLiteral = nullptr;
}

// The allocator stays this string's own here, whereas a move takes over the other's.
String& String::operator=(const String& other)
{
    if (this != &other)
    {
        Set(other.GetString());
        fSeparators = other.fSeparators;
    }
    return *this;
}

String& String::operator=(String&& other) noexcept
{
    if (this != &other)
    {
        std::free(fBuffer);
        fBuffer = other.fBuffer;
        fLiteral = other.fLiteral;
        fAllocator = other.fAllocator;
        fSeparators = other.fSeparators;
        other.fBuffer = nullptr;
        other.fLiteral = nullptr;
    }
    return *this;
}

String::~String()
{
    std::free(fBuffer);
}

size_t String::GetLength() const
{
    const char* text = GetString();
    return text ? std::strlen(text) : 0;
}

bool String::IsEmpty() const
{
    return Qel_StringIsEmpty(GetString());
}

void String::Adopt(char* buffer)
{
    std::free(fBuffer);
    fBuffer = buffer;
}

// Turns borrowed text into an owned copy before an edit in place. The buffer may be replaced, so
// callers must fetch fBuffer again afterwards.
void String::MakeOwned()
{
    if (fLiteral && fLiteral != fBuffer)
    {
        Adopt(CopyText(fLiteral));
    }
    fLiteral = nullptr;
}

void String::Set(const char* text)
{
    fLiteral = nullptr;
    // The buffer already holds this text, and freeing it would destroy the source. Null set on a
    // string without a buffer also ends here.
    if (text == fBuffer)
    {
        return;
    }
    // The copy comes first: text may point into the buffer being replaced.
    Adopt(CopyText(text));
}

void String::SetLiteral(const char* text)
{
    std::free(fBuffer);
    fBuffer = nullptr;
    fLiteral = text;
}

void String::Append(const char* text)
{
    MakeOwned();
    if (!text)
    {
        return;
    }
    size_t oldLength = fBuffer ? std::strlen(fBuffer) : 0;
    size_t addLength = std::strlen(text);
    // The joined text is built in a new block before the old one is released, so text may point
    // into this string. If the allocation fails, the old content stays. "ab" and "cd" need 2 + 2 +
    // 1 = 5 bytes.
    char* joined = static_cast<char*>(std::malloc(oldLength + addLength + 1));
    if (!joined)
    {
        return;
    }
    if (oldLength)
    {
        std::memcpy(joined, fBuffer, oldLength);
    }
    std::memcpy(joined + oldLength, text, addLength + 1);
    Adopt(joined);
}

char* String::Reserve(size_t length)
{
    // The old contents are given up even when the allocation fails; the result is then null.
    fLiteral = nullptr;
    char* buffer = static_cast<char*>(std::malloc(length + 1));
    if (buffer)
    {
        buffer[0] = '\0';
    }
    Adopt(buffer);
    return fBuffer;
}

char* String::GetMutableString()
{
    MakeOwned();
    return fBuffer;
}

std::uint32_t String::GetHash() const
{
    // FNV-1 order: multiply, then xor. Characters are sign-extended, so byte 0xE9 is xored as
    // 0xFFFFFFE9 and text beyond ASCII hashes differently from the usual unsigned form. Null and
    // empty text both give the starting value.
    std::uint32_t hash = 0x811C9DC5u;
    if (const char* p = GetString())
    {
        for (; *p; ++p)
        {
            hash *= 16777619u;
            hash ^=
                static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*p)));
        }
    }
    return hash;
}

std::uint64_t String::GetHash64() const
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    if (const char* p = GetString())
    {
        for (; *p; ++p)
        {
            hash *= 0x100000001B3ull;
            // Sign extension fills the upper 56 bits for bytes from 0x80 up, as in the 32-bit
            // hash.
            hash ^=
                static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<signed char>(*p)));
        }
    }
    return hash;
}

void String::Trim(const char* set)
{
    TrimLeft(set);
    TrimRight(set);
}

void String::TrimLeft(const char* set)
{
    const char* text = GetString();
    if (Qel_StringIsEmpty(set) || Qel_StringIsEmpty(text))
    {
        return;
    }
    size_t skip = std::strspn(text, set);
    if (skip == 0)
    {
        return;
    }
    // The source lies inside the current text; this works because Set copies before it frees.
    Set(text + skip);
}

void String::TrimRight(const char* set)
{
    const char* text = GetString();
    if (Qel_StringIsEmpty(set) || Qel_StringIsEmpty(text))
    {
        return;
    }
    size_t length = std::strlen(text);
    size_t keep = length;
    while (keep > 0 && std::strchr(set, text[keep - 1]))
    {
        --keep;
    }
    // Leaving early when nothing is cut keeps a borrowed text borrowed.
    if (keep == length)
    {
        return;
    }
    MakeOwned();
    fBuffer[keep] = '\0';
    // A failed shrink leaves the old block valid, so the buffer is replaced only on success.
    if (char* shrunk = static_cast<char*>(std::realloc(fBuffer, keep + 1)))
    {
        fBuffer = shrunk;
    }
}

// Joins with one separator where the two parts meet: with "/" as the set, "a" and "b", "a/" and
// "b", "a" and "/b", and "a/" and "/b" all give "a/b". An empty string simply takes the component,
// with no separator in front.
void String::AppendPathComponent(const char* component)
{
    if (!component)
    {
        return;
    }
    const char* text = GetString();
    if (Qel_StringIsEmpty(text))
    {
        Set(component);
        return;
    }
    const char* separators = fSeparators ? fSeparators : "";
    char last = text[std::strlen(text) - 1];
    char first = component[0];
    bool lastIsSeparator = std::strchr(separators, last) != nullptr;
    // strchr also finds the terminator, so an empty component must be ruled out first. Otherwise
    // it would count as a separator and EnsureTrailingSeparator would not turn "a" into "a/".
    bool firstIsSeparator = first != '\0' && std::strchr(separators, first) != nullptr;
    if (!lastIsSeparator)
    {
        if (!firstIsSeparator && separators[0] != '\0')
        {
            char separator[2] = {separators[0], '\0'};
            Append(separator);
        }
        Append(component);
        return;
    }
    if (firstIsSeparator)
    {
        // The component brings its own separator, so those at the end of the text go.
        TrimRight(separators);
    }
    Append(component);
}

void String::RemoveLastPathComponent()
{
    TrimTrailingSeparators();
    const char* text = GetString();
    if (Qel_StringIsEmpty(text) || Qel_StringIsEmpty(fSeparators))
    {
        return;
    }
    size_t length = std::strlen(text);
    size_t cut = length;
    while (cut > 0 && !std::strchr(fSeparators, text[cut - 1]))
    {
        --cut;
    }
    if (cut == 0)
    {
        return; // no separator: the text stays
    }
    MakeOwned();
    // Cuts at the separator itself: for "a/b/", trimming leaves "a/b", cut stops at 2 and index 1
    // becomes the terminator, giving "a". "/b" becomes empty.
    fBuffer[cut - 1] = '\0';
}

// Changes the string by trimming its end, then returns a pointer into it that holds only until the
// next modification. "a/b/" gives "b", while "/" is trimmed to nothing and gives null.
const char* String::GetLastPathComponent()
{
    TrimTrailingSeparators();
    const char* text = GetString();
    if (Qel_StringIsEmpty(text))
    {
        return nullptr;
    }
    if (Qel_StringIsEmpty(fSeparators))
    {
        return text;
    }
    const char* result = text;
    for (const char* p = text; *p; ++p)
    {
        if (std::strchr(fSeparators, *p))
        {
            result = p + 1;
        }
    }
    return result;
}

} // namespace Qel
