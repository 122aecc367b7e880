#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

typedef void CURL;
struct curl_slist;

namespace Qel
{

using CurlHeaders = std::vector<std::pair<std::string, std::string>>;
using CurlDataCallback = std::size_t (*)(char* data, std::size_t size, std::size_t n, void* user);

// What every HTTP transfer of the engine sets on its easy handle: http and
// https only (redirects too), at most 16 redirects, no proxy for this
// machine, no signals, an idle limit (the connect time-out, and less than
// a byte a second for that long), the method with its body, and the header
// list.
struct CurlRequestSetup
{
    const char* url = "";
    std::string method = "GET";
    bool followRedirects = true;
    long idleSeconds = 0; // below 1: 30 seconds
    // A body of bodySize bytes, handed to curl by `read`.
    bool hasBody = false;
    std::int64_t bodySize = 0;
    const CurlHeaders* headers = nullptr;
    CurlDataCallback header = nullptr;
    CurlDataCallback write = nullptr;
    CurlDataCallback read = nullptr;
    void* user = nullptr; // given to the callbacks
};

// The header lines for curl: "Name: value" for each header ("Name;" for an
// empty value, which curl would otherwise drop), then "Content-Type:" unless
// one was given and "Expect:": curl's own defaults the caller did not ask
// for are not sent.
curl_slist* CurlHeaderList(const CurlHeaders& headers);

// A new easy handle with the setup applied, or null. `headerList` receives
// the list the handle uses: free it with curl_slist_free_all once the handle
// is cleaned up.
CURL* CurlNewRequest(const CurlRequestSetup& setup, curl_slist*& headerList);

} // namespace Qel
