/*
 * Runs one HTTP transfer on the shared curl pump and reports its outcome to a Lua listener. After
 * start, curl's callbacks collect status and body in the connection, and the pump calls Finished
 * when the transfer is over, or Deliver notices that the local deadline has passed. Both paths
 * dispatch their event first and then call End, which tells the owner that the connection may be
 * deleted. Nothing may touch the object after End.
 */
#include "system/Qel_CustomURLConnection.hpp"

#include "PosixNetworkRequest.hpp"
#include "Qel_CurlRequest.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_LuaResource.hpp"
#include "Qel_ReplacementFile.hpp"
#include "Qel_ServiceEvents.hpp"
#include "Qel_Text.hpp"

#include "Qel_CurlLibrary.hpp"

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

// Monotonic time, so setting the system clock neither shortens nor stretches a deadline.
double TransferClockSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::size_t CustomHeaderCallback(char* data, std::size_t size, std::size_t n, void* user)
{
    return static_cast<CustomURLConnection*>(user)->OnHeader(data, size * n);
}

std::size_t CustomWriteCallback(char* data, std::size_t size, std::size_t n, void* user)
{
    return static_cast<CustomURLConnection*>(user)->OnData(data, size * n);
}

std::size_t CustomReadCallback(char* buffer, std::size_t size, std::size_t n, void* user)
{
    return static_cast<CustomURLConnection*>(user)->OnRead(buffer, size * n);
}

} // namespace

CustomURLConnection::CustomURLConnection(const CustomMutableURLRequest& request,
                                         LuaResource* resource, const char* filePath,
                                         CurlPump& pump, CustomURLConnectionOwner& owner)
    : fRequest(request), fUrl(request.fURL), fResource(resource),
      fFilePath(filePath ? filePath : ""), fHasFilePath(filePath != nullptr), fPump(pump),
      fOwner(owner)
{
    // fUrl is only what events report. The transfer itself uses fRequest.fURL, so an empty URL
    // still fails, but its event carries the file path.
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
    // The handle must leave the pump before it is cleaned up. The header list is freed last
    // because curl does not copy it and the handle refers to it until then.
    if (fRunning)
    {
        fPump.Remove(fEasy);
    }
    if (fEasy)
    {
        Qel::Curl().easy_cleanup(fEasy);
    }
    Qel::Curl().slist_free_all(fHeaderList);
}

void CustomURLConnection::start()
{
    CurlRequestSetup setup;
    // A request that cannot be sent as asked fails on the next pump, with
    // its own message: curl refuses an empty URL at once.
    setup.url = fRequest.fInvalid.empty() ? fRequest.fURL.c_str() : "";
    setup.method = fRequest.fMethod;
    setup.idleSeconds = LuaNumber::Clamp<long>(fRequest.timeout(), 0, 1000000, 0);
    setup.hasBody = fRequest.fHasBody;
    setup.bodySize = static_cast<std::int64_t>(fRequest.fBody.size());
    setup.headers = &fRequest.fHeaders;
    setup.header = &CustomHeaderCallback;
    setup.write = &CustomWriteCallback;
    setup.read = &CustomReadCallback;
    setup.user = this;
    fEasy = CurlNewRequest(setup, fHeaderList);
    if (!fEasy)
    {
        return;
    }
    if (fTimeout > 0)
    {
        // fTimeout is nonzero only for requests with a body, so the others never get a deadline.
        fDeadline = TransferClockSeconds() + fTimeout;
    }
    fRunning = fPump.Add(fEasy, this);
}

std::size_t CustomURLConnection::OnHeader(const char* data, std::size_t size)
{
    // Curl passes one header line per call, and a status line starts each response, for example an
    // interim or redirect one. In "HTTP/1.1 404 Not Found" the first space precedes the code, so
    // strtol reads 404 and stops at the next space.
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
    // Returning any other count than the one received would make curl abort the transfer.
    return size;
}

std::size_t CustomURLConnection::OnData(const char* data, std::size_t size)
{
    fData.append(data, size);
    return size;
}

std::size_t CustomURLConnection::OnRead(char* buffer, std::size_t size)
{
    // Hands out the body piece by piece: 10 bytes through a 4-byte buffer go as 4, 4 and 2, and
    // the next call returns 0, which tells curl the upload is complete.
    const std::size_t n = std::min(size, fRequest.fBody.size() - fBodyOffset);
    std::memcpy(buffer, fRequest.fBody.data() + fBodyOffset, n);
    fBodyOffset += n;
    return n;
}

void CustomURLConnection::Deliver()
{
    if (fTimeout > 0 && TransferClockSeconds() >= fDeadline)
    {
        // The pump is still running this transfer, so it is taken off here. Clearing fRunning
        // keeps the destructor from removing it again.
        fPump.Remove(fEasy);
        fRunning = false;
        dispatchError("The request timed out.");
        End();
    }
}

void CustomURLConnection::Finished(int code, const char* message)
{
    fRunning = false;
    // Checked before the code, because an invalid request was started with an empty URL and curl's
    // own error would hide the real reason.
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
        // The body is written whatever the HTTP status was; the listener has to look at the status
        // to tell an error page from the wanted file.
        std::string error;
        if (!ReplacementFile::WriteWhole(fFilePath, fData, error))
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
        // A body that is not valid UTF-8 is not passed on: the event gets a null response but
        // still carries the status.
        hasResponse = false;
    }
    // -1 stands for a transfer that succeeded without a usable HTTP status line.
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
    // fEnded makes sure the owner is told once. The owner may delete this object during the call,
    // so it stays the last statement.
    if (!fEnded)
    {
        fEnded = true;
        fOwner.ConnectionEnded(this);
    }
}

} // namespace Qel
