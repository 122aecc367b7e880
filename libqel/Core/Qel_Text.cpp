/*
 * Byte-level text helpers that never consult the C locale: lower-casing, trimming and UTF-8
 * checks. The trimming functions share one set of blanks and return their own copies, so a result
 * outlives the view passed in. IsValidUtf8 steps through a text by the lengths Utf8SequenceLength
 * returns, which keeps the decoding rules in one place.
 */
#include "Qel_Text.hpp"

#include <cstdint>

namespace Qel
{
namespace Text
{

namespace
{

const char kSpace[] = " \t\r\n";

} // namespace

std::string Lower(std::string text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string Trim(std::string_view text)
{
    const std::size_t begin = text.find_first_not_of(kSpace);
    if (begin == std::string_view::npos)
    {
        return std::string();
    }
    const std::size_t end = text.find_last_not_of(kSpace);
    // For " ab " begin is 1 and end is 2, so two bytes are copied; end is the index of a kept
    // byte, hence the + 1.
    return std::string(text.substr(begin, end - begin + 1));
}

std::string TrimRight(std::string_view text)
{
    const std::size_t end = text.find_last_not_of(kSpace);
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::size_t Utf8SequenceLength(std::string_view text, std::size_t at)
{
    if (at >= text.size())
    {
        return 0;
    }
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80)
    {
        return 1;
    }
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // 0xC0 and 0xC1 could only start overlong forms, so they end in the final else with stray
    // continuation bytes.
    if (c >= 0xC2 && c <= 0xDF)
    {
        n = 2;
        cp = c & 0x1F;
    }
    else if (c >= 0xE0 && c <= 0xEF)
    {
        n = 3;
        cp = c & 0x0F;
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        n = 4;
        cp = c & 0x07;
    }
    else
    {
        return 0;
    }
    if (text.size() - at < n)
    {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k)
    {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
        {
            return 0;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // The bytes E0 80 80 pass the loop but decode to 0, which is below 0x800 and so overlong.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
    {
        return 0;
    }
    return n;
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();)
    {
        const std::size_t n = Utf8SequenceLength(text, at);
        if (n == 0)
        {
            return false;
        }
        at += n;
    }
    return true;
}

} // namespace Text
} // namespace Qel
