/*
 * Turns a CurlRequestSetup into an easy handle that is ready to start, without starting it.
 * CurlNewRequest applies the common options, then the method and body, and last the header lines
 * built by CurlHeaderList. The handle only points at that list, so the caller receives both and
 * must keep the list for as long as the handle uses it. The header, write and read callbacks share
 * the one setup.user pointer.
 */
#include "Qel_CurlRequest.hpp"

#include "Qel_CurlLibrary.hpp"

#include <strings.h>

namespace Qel
{

curl_slist* CurlHeaderList(const CurlHeaders& headers)
{
    curl_slist* list = nullptr;
    bool contentType = false;
    for (const auto& h : headers)
    {
        // Header names ignore case, so "content-type" counts as given too.
        contentType = contentType || strcasecmp(h.first.c_str(), "Content-Type") == 0;
        // ("Accept", "text/html") becomes "Accept: text/html"; ("Accept", "") becomes "Accept;".
        const std::string line = h.second.empty() ? h.first + ";" : h.first + ": " + h.second;
        list = Qel::Curl().slist_append(list, line.c_str());
    }
    if (!contentType)
    {
        // A name with a bare colon removes curl's own header; a POST would otherwise be labelled
        // as a URL-encoded form.
        list = Qel::Curl().slist_append(list, "Content-Type:");
    }
    // Without this curl may announce a large body with "Expect: 100-continue" and pause for the
    // server's answer before sending it.
    return Qel::Curl().slist_append(list, "Expect:");
}

CURL* CurlNewRequest(const CurlRequestSetup& setup, curl_slist*& headerList)
{
    // Cleared first, so the caller holds a null list when no handle can be made.
    headerList = nullptr;
    CURL* e = Qel::Curl().easy_init();
    if (!e)
    {
        return nullptr;
    }
    // curl copies string options such as this one, so setup.url need not outlive the call.
    Qel::Curl().easy_setopt(e, CURLOPT_URL, setup.url ? setup.url : "");
    Qel::Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    Qel::Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Qel::Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, setup.followRedirects ? 1L : 0L);
    Qel::Curl().easy_setopt(e, CURLOPT_MAXREDIRS, 16L);
    Qel::Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Stopping a transfer whose host name is still being looked up never
    // waits for the look-up: its thread is left to finish on its own.
    Qel::Curl().easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    Qel::Curl().easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    Qel::Curl().easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    Qel::Curl().easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // A time-out of 0 keeps the default idle limit: curl's 0 would mean never.
    const long idle = setup.idleSeconds >= 1 ? setup.idleSeconds : 30L;
    // No limit is set on the whole transfer: a long download goes on while bytes keep arriving.
    Qel::Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT, idle);
    Qel::Curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Qel::Curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, idle);
    if (setup.header)
    {
        Qel::Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, setup.header);
        Qel::Curl().easy_setopt(e, CURLOPT_HEADERDATA, setup.user);
    }
    if (setup.write)
    {
        Qel::Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, setup.write);
        Qel::Curl().easy_setopt(e, CURLOPT_WRITEDATA, setup.user);
    }

    const std::string& m = setup.method;
    if (m == "GET")
    {
        Qel::Curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    else if (m == "HEAD")
    {
        // NOBODY also tells curl to expect no response body; merely renaming the method to HEAD
        // would leave it waiting for one.
        Qel::Curl().easy_setopt(e, CURLOPT_NOBODY, 1L);
    }
    else if (m == "POST")
    {
        Qel::Curl().easy_setopt(e, CURLOPT_POST, 1L);
    }
    else
    {
        // This replaces only the word on the request line. For a PUT with a body, the POST option
        // below does the upload and the request still says PUT.
        Qel::Curl().easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    if (setup.hasBody)
    {
        // The body is read as it goes; the method stays the one asked for.
        Qel::Curl().easy_setopt(e, CURLOPT_POST, 1L);
        Qel::Curl().easy_setopt(e, CURLOPT_READFUNCTION, setup.read);
        Qel::Curl().easy_setopt(e, CURLOPT_READDATA, setup.user);
        // curl is told this size in advance, so the read callback has to supply exactly that many
        // bytes.
        Qel::Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                                static_cast<curl_off_t>(setup.bodySize));
    }
    else if (m == "POST")
    {
        // A POST without a body says so: "Content-Length: 0".
        Qel::Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        // curl keeps this pointer without copying the data; a literal outlives every transfer.
        Qel::Curl().easy_setopt(e, CURLOPT_POSTFIELDS, "");
    }
    // Null headers still pass through CurlHeaderList, so the lines that suppress curl's defaults
    // are present.
    static const CurlHeaders kNone;
    headerList = CurlHeaderList(setup.headers ? *setup.headers : kNone);
    Qel::Curl().easy_setopt(e, CURLOPT_HTTPHEADER, headerList);
    return e;
}

} // namespace Qel
