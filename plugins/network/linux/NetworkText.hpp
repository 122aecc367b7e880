#pragma once

// Text of the network library: content types and their charsets, charset
// conversion, and the small string helpers its files share.

#include "Qel_Text.hpp"

#include <cstring>
#include <string>
#include <string_view>

namespace Korvel
{

using Qel::Text::Lower;
using Qel::Text::Trim;

inline bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

inline bool EndsWith(const std::string& s, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// The charset named by a Content-Type value (the last "charset=" part), or "".
std::string getContentTypeEncoding(const std::string& contentType);
bool isContentTypeXML(const std::string& mimeType);
bool isContentTypeHTML(const std::string& mimeType);
bool isContentTypeText(const std::string& mimeType);
// A charset declared inside the first bytes of a document, or "".
std::string getEncodingFromContent(const std::string& content, const std::string& mimeType);
// True when iconv knows the charset.
bool IsKnownCharset(const std::string& charset);
// Converts between charsets; false when a byte cannot be converted.
bool ConvertCharset(std::string_view input, const char* from, const char* to, std::string& output);

} // namespace Korvel
