/*
 * Checks URLs and HTTP tokens, and shortens URLs for the log. Both URL functions let curl's URL
 * parser do the splitting and release its handle on each path; RedactURL falls back to cutting the
 * text by hand when the parser refuses it.
 */
#include "NetworkURL.hpp"

#include "NetworkText.hpp"

#include "Qel_CurlLibrary.hpp"

#include <cstring>

namespace Korvel
{

bool IsHTTPToken(const std::string& text)
{
    if (text.empty())
    {
        return false;
    }
    for (unsigned char c : text)
    {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                        (c >= 'A' && c <= 'Z') || std::strchr("!#$%&'*+-.^_`|~", c);
        // strchr also finds the terminating NUL of its set, so a zero byte has to be refused
        // separately.
        if (!ok || c == 0)
        {
            return false;
        }
    }
    return true;
}

std::string RedactURL(const std::string& url)
{
    std::string result;
    CURLU* u = Qel::Curl().url();
    // The flag lets the parser take schemes curl cannot transfer, so those URLs are redacted by
    // parts too.
    if (u &&
        Qel::Curl().url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
    {
        Qel::Curl().url_set(u, CURLUPART_USER, nullptr, 0);
        Qel::Curl().url_set(u, CURLUPART_PASSWORD, nullptr, 0);
        Qel::Curl().url_set(u, CURLUPART_OPTIONS, nullptr, 0);
        Qel::Curl().url_set(u, CURLUPART_QUERY, nullptr, 0);
        Qel::Curl().url_set(u, CURLUPART_FRAGMENT, nullptr, 0);
        char* text = nullptr;
        if (Qel::Curl().url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text)
        {
            result = text;
            Qel::Curl().free(text);
            Qel::Curl().url_cleanup(u);
            return result;
        }
    }
    if (u)
    {
        Qel::Curl().url_cleanup(u);
    }
    // Not a URL curl understands: cut the same parts out of the text.
    result = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = result.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t slash = result.find('/', authority);
    const std::size_t at = result.rfind('@', slash == std::string::npos ? result.size() : slash);
    if (at != std::string::npos && at >= authority)
    {
        // With "://" at index 1 the authority starts at 4; an '@' at 7 then removes the 4
        // characters from index 4 up to and including the '@'.
        result.erase(authority, at + 1 - authority);
    }
    return result;
}

bool IsSupportedURL(const std::string& url)
{
    // The explicit length 4 keeps the NUL in the set; without it the literal would end there and
    // the space would be lost.
    if (url.find_first_of(std::string("\r\n\0 ", 4)) != std::string::npos)
    {
        return false;
    }
    CURLU* u = Qel::Curl().url();
    if (!u)
    {
        return false;
    }
    bool ok = false;
    if (Qel::Curl().url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
    {
        // Null from the start, because the host is not asked for when the scheme lookup fails, yet
        // both are freed below.
        char* scheme = nullptr;
        char* host = nullptr;
        if (Qel::Curl().url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            Qel::Curl().url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host)
        {
            const std::string s = Lower(scheme ? scheme : "");
            ok = s == "http" || s == "https";
        }
        Qel::Curl().free(scheme);
        Qel::Curl().free(host);
    }
    Qel::Curl().url_cleanup(u);
    return ok;
}

} // namespace Korvel
