#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Qel
{
namespace Text
{

// ASCII letters in lower case; every other byte (UTF-8 included) as it is,
// whatever the C locale says.
std::string Lower(std::string text);

// Without the spaces, tabs, carriage returns and line feeds at either end.
std::string Trim(std::string_view text);
// Without them at the end only.
std::string TrimRight(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts at text[at]
// (1 for ASCII), 0 when none does. Well-formed as RFC 3629 says: no overlong
// forms, no surrogates, nothing past U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// True when every sequence in text is well-formed.
bool IsValidUtf8(std::string_view text);

} // namespace Text
} // namespace Qel
