/*
 * Finds the charset that a Content-Type value or a document's own markup declares, sorts media
 * types into XML, HTML and text, and converts bytes through iconv. The type tests compare prefixes
 * in exact case, so they expect a type already in lower case. IsKnownCharset lets a caller probe a
 * name before it is passed to ConvertCharset.
 */
#include "NetworkText.hpp"

#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <regex>
#include <vector>

namespace Korvel
{

std::string getContentTypeEncoding(const std::string& contentType)
{
    std::string result;
    std::size_t start = 0;
    while (start <= contentType.size())
    {
        std::size_t end = contentType.find(';', start);
        if (end == std::string::npos)
        {
            end = contentType.size();
        }
        // For "text/html; charset=ISO-8859-1" the second part trims to "charset=ISO-8859-1", and
        // dropping its first 8 characters leaves "ISO-8859-1".
        const std::string part = Trim(contentType.substr(start, end - start));
        if (StartsWith(Lower(part), "charset="))
        {
            result = part.substr(8);
        }
        // After the last part this becomes size + 1, which ends the loop; an empty value still
        // gets one round.
        start = end + 1;
    }
    return result;
}

bool isContentTypeXML(const std::string& t)
{
    return StartsWith(t, "text/xml") || StartsWith(t, "application/xml") ||
           StartsWith(t, "application/xhtml") ||
           (StartsWith(t, "application/") && EndsWith(t, "+xml"));
}

bool isContentTypeHTML(const std::string& t)
{
    return StartsWith(t, "text/html") || StartsWith(t, "application/xhtml");
}

bool isContentTypeText(const std::string& t)
{
    static const char* const kPrefixes[] = {
        "text/html",
        "application/xhtml",
        "text/",
        "application/json",
        "application/javascript",
        "application/x-javascript",
        "application/ecmascript",
        "application/x-www-form-urlencoded",
    };
    // Asked separately because "+xml" is a suffix, as in "application/atom+xml", which the prefix
    // table cannot express.
    if (isContentTypeXML(t))
    {
        return true;
    }
    for (const char* p : kPrefixes)
    {
        if (StartsWith(t, p))
        {
            return true;
        }
    }
    return false;
}

std::string getEncodingFromContent(const std::string& content, const std::string& mimeType)
{
    using std::regex;
    const auto flags = regex::ECMAScript | regex::icase;
    std::smatch m;
    // application/xhtml passes both type tests, so its XML declaration is tried first and its meta
    // tags after that.
    if (isContentTypeXML(mimeType))
    {
        static const regex xmlDecl(R"(<\?xml\b[^>]*\bencoding=['"]([a-zA-Z0-9_\-]+)['"].*[^>]*?>)",
                                   flags);
        if (std::regex_search(content, m, xmlDecl))
        {
            return m[1];
        }
    }
    if (isContentTypeHTML(mimeType))
    {
        static const regex metaCharset(R"(<meta\b[^>]*\bcharset=['"]([a-zA-Z0-9_\-]+)['"][^>]*>)",
                                       flags);
        if (std::regex_search(content, m, metaCharset))
        {
            return m[1];
        }
        static const regex httpEquiv(R"(<meta\b[^>]*\bhttp-equiv=['"](?:Content-Type)['"][^>]*>)",
                                     flags);
        static const regex charset(R"(\bcharset=([a-zA-Z0-9_\-]+)\b)", flags);
        // Covers the older form, where the charset is unquoted inside the content attribute: the
        // whole tag is matched first, then searched for "charset=".
        if (std::regex_search(content, m, httpEquiv))
        {
            const std::string tag = m[0];
            std::smatch c;
            if (std::regex_search(tag, c, charset))
            {
                return c[1];
            }
        }
    }
    return "";
}

bool IsKnownCharset(const std::string& charset)
{
    if (charset.empty())
    {
        return false;
    }
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
    {
        return false;
    }
    iconv_close(cd);
    return true;
}

bool ConvertCharset(std::string_view input, const char* from, const char* to, std::string& output)
{
    output.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
    {
        return false;
    }
    // A private copy, because iconv takes a pointer to non-const input and moves it forward.
    std::vector<char> in(input.begin(), input.end());
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char buffer[4096];
    bool ok = true;
    while (true)
    {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof(buffer);
        const std::size_t r = iconv(cd, inLeft ? &inPtr : nullptr, &inLeft, &outPtr, &outLeft);
        output.append(buffer, sizeof(buffer) - outLeft);
        if (r == static_cast<std::size_t>(-1))
        {
            // E2BIG means only that the buffer is full: its bytes are already in output and inPtr
            // has advanced, so the next round continues from there.
            if (errno == E2BIG)
            {
                continue;
            }
            // An invalid or cut-off sequence ends the conversion; output then holds just the part
            // before it.
            ok = false;
            break;
        }
        if (inLeft == 0)
        {
            // Flush any shift state.
            outPtr = buffer;
            outLeft = sizeof(buffer);
            iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
            output.append(buffer, sizeof(buffer) - outLeft);
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

} // namespace Korvel
