#include "system/Qel_CustomURLConnection.hpp"

#include "PosixNetworkRequest.hpp"
#include "Qel_LuaResource.hpp"
#include "Qel_ServiceEvents.hpp"
#include "Qel_Text.hpp"

#include <curl/curl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace Qel
{

namespace
{

double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::size_t HeaderCallback(char* data, std::size_t size, std::size_t n, void* user)
{
    return static_cast<CustomURLConnection*>(user)->OnHeader(data, size * n);
}

std::size_t WriteCallback(char* data, std::size_t size, std::size_t n, void* user)
{
    return static_cast<CustomURLConnection*>(user)->OnData(data, size * n);
}

std::size_t ReadCallback(char* buffer, std::size_t size, std::size_t n, void* user)
{
    return static_cast<CustomURLConnection*>(user)->OnRead(buffer, size * n);
}

// Writes the whole file beside its target, then renames it into place.
bool WriteAtomically(const std::string& path, const std::string& data, std::string& error)
{
    if (path.empty())
    {
        error = std::strerror(ENOENT);
        return false;
    }
    const std::size_t slash = path.rfind('/');
    std::string pattern = (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) +
                          "/download-XXXXXX";
    std::vector<char> tmp(pattern.begin(), pattern.end());
    tmp.push_back('\0');
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < data.size())
    {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        ok = n > 0;
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    if (!ok)
    {
        error = std::strerror(errno);
    }
    if (close(fd) != 0 && ok)
    {
        ok = false;
        error = std::strerror(errno);
    }
    if (ok && rename(tmp.data(), path.c_str()) != 0)
    {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok)
    {
        unlink(tmp.data());
    }
    return ok;
}

} // namespace

CustomURLConnection::CustomURLConnection(const CustomMutableURLRequest& request,
                                         LuaResource* resource, const char* filePath,
                                         CurlPump& pump, CustomURLConnectionOwner& owner)
    : fRequest(request), fUrl(request.fURL), fResource(resource),
      fFilePath(filePath ? filePath : ""), fHasFilePath(filePath != nullptr), fPump(pump),
      fOwner(owner)
{
    if (fUrl.empty())
    {
        fUrl = fFilePath;
    }
    // Only requests with a body get a timer of their own; the others rely on
    // the transfer's idle limit.
    if (fRequest.fHasBody)
    {
        fTimeout = fRequest.timeout();
    }
}

CustomURLConnection::~CustomURLConnection()
{
    if (fRunning)
    {
        fPump.Remove(fEasy);
    }
    if (fEasy)
    {
        curl_easy_cleanup(fEasy);
    }
    curl_slist_free_all(fHeaderList);
}

void CustomURLConnection::start()
{
    fEasy = curl_easy_init();
    if (!fEasy)
    {
        return;
    }
    CURL* e = fEasy;
    // A request that cannot be sent as asked fails on the next pump, with
    // its own message: curl refuses an empty URL at once.
    curl_easy_setopt(e, CURLOPT_URL, fRequest.fInvalid.empty() ? fRequest.fURL.c_str() : "");
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // A time-out of 0 keeps the default idle limit: curl's 0 would mean never.
    const long idle = fRequest.timeout() >= 1 ? static_cast<long>(fRequest.timeout()) : 30L;
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, idle);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, idle);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    const std::string& m = fRequest.fMethod;
    if (m == "GET")
    {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    else if (m == "HEAD")
    {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    }
    else
    {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
    }
    if (fRequest.fHasBody)
    {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &ReadCallback);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(fRequest.fBody.size()));
        if (m != "POST")
        {
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m.c_str());
        }
    }
    bool contentType = false;
    for (const auto& h : fRequest.fHeaders)
    {
        contentType = contentType || strcasecmp(h.first.c_str(), "Content-Type") == 0;
        const std::string line = h.second.empty() ? h.first + ";" : h.first + ": " + h.second;
        fHeaderList = curl_slist_append(fHeaderList, line.c_str());
    }
    if (!contentType)
    {
        fHeaderList = curl_slist_append(fHeaderList, "Content-Type:");
    }
    fHeaderList = curl_slist_append(fHeaderList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, fHeaderList);
    if (fTimeout > 0)
    {
        fDeadline = Now() + fTimeout;
    }
    fRunning = fPump.Add(fEasy, this);
}

std::size_t CustomURLConnection::OnHeader(const char* data, std::size_t size)
{
    if (size >= 5 && std::memcmp(data, "HTTP/", 5) == 0)
    {
        // A response arrived: the local timer is off, and what came with an
        // earlier response is dropped.
        const char* sp = static_cast<const char*>(std::memchr(data, ' ', size));
        fStatus = sp ? std::strtol(sp + 1, nullptr, 10) : 0;
        fHasResponse = true;
        fTimeout = 0;
        fData.clear();
    }
    return size;
}

std::size_t CustomURLConnection::OnData(const char* data, std::size_t size)
{
    fData.append(data, size);
    return size;
}

std::size_t CustomURLConnection::OnRead(char* buffer, std::size_t size)
{
    const std::size_t n = std::min(size, fRequest.fBody.size() - fBodyOffset);
    std::memcpy(buffer, fRequest.fBody.data() + fBodyOffset, n);
    fBodyOffset += n;
    return n;
}

void CustomURLConnection::Deliver()
{
    if (fTimeout > 0 && Now() >= fDeadline)
    {
        fPump.Remove(fEasy);
        fRunning = false;
        dispatchError("The request timed out.");
        End();
    }
}

void CustomURLConnection::Finished(int code, const char* message)
{
    fRunning = false;
    if (!fRequest.fInvalid.empty())
    {
        dispatchError(fRequest.fInvalid);
    }
    else if (code == CURLE_OPERATION_TIMEDOUT)
    {
        dispatchError("The request timed out.");
    }
    else if (code != CURLE_OK)
    {
        dispatchError(message ? message : "The request failed.");
    }
    else
    {
        deliverResult();
    }
    End();
}

void CustomURLConnection::deliverResult()
{
    if (!fResource)
    {
        return;
    }
    std::string response;
    bool hasResponse = true;
    if (fHasFilePath)
    {
        std::string error;
        if (!WriteAtomically(fFilePath, fData, error))
        {
            // The file is not there: say so, never hand out its path.
            dispatchError(error);
            return;
        }
        response = fFilePath;
    }
    else if (Text::IsValidUtf8(fData))
    {
        response = fData;
    }
    else
    {
        hasResponse = false;
    }
    const int status = fHasResponse && fStatus > 0 ? static_cast<int>(fStatus) : -1;
    NetworkRequestEvent event(fUrl.c_str(), hasResponse ? response.c_str() : nullptr, status,
                              nullptr);
    fResource->DispatchEvent(event);
}

void CustomURLConnection::dispatchError(const std::string& message)
{
    if (!fResource)
    {
        return;
    }
    NetworkRequestEvent event(fUrl.c_str(), message.c_str());
    fResource->DispatchEvent(event);
}

void CustomURLConnection::End()
{
    if (!fEnded)
    {
        fEnded = true;
        fOwner.ConnectionEnded(this);
    }
}

} // namespace Qel
