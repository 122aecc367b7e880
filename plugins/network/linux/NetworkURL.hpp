#pragma once

// The network library's checks of URLs and HTTP tokens, and the URL as log
// lines show it.

#include <string>

namespace Korvel
{

// The URL for log lines: no user name, password, query or fragment.
std::string RedactURL(const std::string& url);
// True for an absolute http or https URL with a host.
bool IsSupportedURL(const std::string& url);
bool IsHTTPToken(const std::string& text);

} // namespace Korvel
