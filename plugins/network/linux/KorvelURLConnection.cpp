/*
 * Runs one HTTP request on a curl handle and reports it to a Lua callback in phases. Build makes
 * the handle, start enters the connection with the manager and the pump, and curl then calls back
 * into the On methods. Those store data and set pending flags; Deliver turns the flags into
 * "began" and "progress" calls, and Finished ends the request through Fail or FinishBody. The body
 * collects in fData, a memory file or a temporary file. A listener may cancel from inside its
 * call, so the methods that reach it hold a shared reference and test fEnded.
 */
#include "PosixNetworkRequest.hpp"

#include "NetworkText.hpp"
#include "NetworkURL.hpp"
#include "Qel_CurlRequest.hpp"
#include "Qel_Log.hpp"

#include "Qel_CurlLibrary.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvel
{

namespace
{
namespace KorvelURLConnectionLocal
{

// The attribute lets the compiler check the arguments against the format, as it does for printf.
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    char* text = nullptr;
    const int n = Qel_VASPrintf(&text, format, ap);
    va_end(ap);
    if (n >= 0 && text)
    {
        Qel_LogPrintf("ERROR: network: %s", text);
    }
    free(text);
}

// The user pointer is the connection set in Build. Curl takes a return value other than the byte
// count it offered as a failure, so the 0 that OnHeader and OnData return on a local error stops
// the transfer.
std::size_t HeaderCallback(char* data, std::size_t size, std::size_t n, void* user)
{
    return static_cast<KorvelURLConnection*>(user)->OnHeader(data, size * n);
}

std::size_t WriteCallback(char* data, std::size_t size, std::size_t n, void* user)
{
    return static_cast<KorvelURLConnection*>(user)->OnData(data, size * n);
}

std::size_t ReadCallback(char* buffer, std::size_t size, std::size_t n, void* user)
{
    return static_cast<KorvelURLConnection*>(user)->OnRead(buffer, size * n);
}

int ProgressCallback(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    static_cast<KorvelURLConnection*>(user)->OnProgress(dlnow, ulnow);
    // A non-zero result would abort the transfer.
    return 0;
}

// Other methods are sent without a body even when the parameters hold one. The comparison ignores
// case.
bool IsBodyMethod(const std::string& method)
{
    const std::string m = Lower(method);
    return m == "put" || m == "post" || m == "patch";
}

// First writes to fresh memory fault a page at a time, and on a virtual
// machine each fault is dear: ask for huge pages under a large body's buffer
// (a hint; the kernel may decline).
void AdviseHugePages(std::string& buffer)
{
    const std::size_t kHuge = 2u << 20;
    // From 4 MiB up, a buffer holds at least one whole aligned 2 MiB block wherever it starts;
    // smaller ones may not.
    if (buffer.capacity() < 2 * kHuge)
    {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    // The start is rounded up and the end down, so only whole blocks inside the buffer are
    // advised. A 5 MiB buffer starting 1 MiB past a boundary ends on the boundary at 6 MiB, so the
    // range is 2 to 6 MiB.
    const std::uintptr_t from = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = (start + buffer.capacity()) & ~(kHuge - 1);
    if (to > from)
    {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
}

} // namespace KorvelURLConnectionLocal
} // namespace

// The state is filled from the member, since the argument has been moved from by then. That
// requires fRequestParameters to be declared before fState in the class.
KorvelURLConnection::KorvelURLConnection(std::unique_ptr<NetworkRequestParameters> parameters,
                                         ConnectionManager& manager, Qel::CurlPump* pump)
    : fRequestParameters(std::move(parameters)), fConnectionManager(&manager),
      fState(fRequestParameters->fRequestURL, fRequestParameters->fIsDebug), fPump(pump)
{
}

KorvelURLConnection::~KorvelURLConnection()
{
    // Only a handle the pump still holds is removed, and this must come before the handle is
    // cleaned up below.
    if (fPump && fEasy && fStarted && !fEnded)
    {
        fPump->Remove(fEasy);
    }
    DiscardTempFile();
    DiscardMemoryFile();
    if (fBodyFile)
    {
        fclose(fBodyFile);
    }
    if (fEasy)
    {
        Qel::Curl().easy_cleanup(fEasy);
    }
    // Freed after the handle, because curl does not copy the header list it was given. A null list
    // is accepted.
    Qel::Curl().slist_free_all(fHeaderList);
}

bool KorvelURLConnection::Build(std::string& error)
{
    using namespace KorvelURLConnectionLocal;
    NetworkRequestParameters& p = *fRequestParameters;
    // A text body's Content-Type names its charset.
    Qel::CurlHeaders headers;
    headers.reserve(p.fRequestHeaders.size());
    for (const auto& h : p.fRequestHeaders)
    {
        headers.push_back(h);
        if (Lower(h.first) == "content-type" && p.fIsBodyTypeText &&
            getContentTypeEncoding(h.second).empty())
        {
            // A text body sent as "text/plain" goes out as "text/plain; charset=UTF-8". A charset
            // that is already named is left alone.
            headers.back().second += "; charset=UTF-8";
        }
    }
    Qel::CurlRequestSetup setup;
    setup.url = p.fRequestURL.c_str();
    setup.method = p.fMethod;
    setup.followRedirects = p.fHandleRedirects;
    setup.idleSeconds = p.fTimeout;
    setup.hasBody = IsBodyMethod(p.fMethod) && p.fBodyKind != NetworkRequestParameters::kNoBody;
    setup.bodySize = p.fRequestBodySize;
    setup.headers = &headers;
    setup.header = &HeaderCallback;
    setup.write = &WriteCallback;
    setup.read = &ReadCallback;
    setup.user = this;
    fEasy = Qel::CurlNewRequest(setup, fHeaderList);
    if (!fEasy)
    {
        error = "The request could not be created.";
        return false;
    }
    Qel::Curl().easy_setopt(fEasy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    Qel::Curl().easy_setopt(fEasy, CURLOPT_XFERINFODATA, this);
    // Curl calls the progress function only when this option is off.
    Qel::Curl().easy_setopt(fEasy, CURLOPT_NOPROGRESS, 0L);
    if (setup.hasBody && p.fBodyKind == NetworkRequestParameters::kFileBody)
    {
        // The body file is checked before anything is sent: one that cannot
        // be read is the request's failure, and the request never goes out
        // (curl refuses the empty URL at once, so the failure comes on the
        // next pump like any other).
        fBodyFile = fopen(p.fBodyFile.fFullPath.c_str(), "rbe");
        struct stat st
        {
        };
        if (!fBodyFile)
        {
            fLocalError = Qel::FileErrorMessage(errno);
        }
        else if (fstat(fileno(fBodyFile), &st) != 0 || !S_ISREG(st.st_mode))
        {
            // Opening a directory for reading succeeds on Linux, so the type is checked
            // separately. If fstat itself fails, st is still zeroed, S_ISDIR is false and the
            // message is the one for EINVAL.
            fLocalError = Qel::FileErrorMessage(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        }
        if (!fLocalError.empty())
        {
            Qel::Curl().easy_setopt(fEasy, CURLOPT_URL, "");
        }
    }
    return true;
}

void KorvelURLConnection::start()
{
    using namespace KorvelURLConnectionLocal;
    // Keeps the object alive to the end of start, even if the "began" listener cancels and the
    // manager drops its reference.
    auto self = shared_from_this();
    fConnectionManager->onStartConnection(self);
    auto canceller = std::make_shared<RequestCanceller>();
    canceller->fConnection = self;
    fState.fRequestCanceller = canceller;
    fData.clear();
    // An upload reports "began" here, before a byte is sent, with the request body's size as the
    // estimate. A download reports it once the final response headers are in.
    if (fRequestParameters->fProgressDirection == NetworkRequestParameters::kUpload)
    {
        fState.fBytesEstimated = fRequestParameters->fRequestBodySize;
        fState.fPhase = "began";
        Call();
        if (fEnded)
        {
            return; // cancelled from its own "began": never starts
        }
    }
    if (!fPump || !fPump->Add(fEasy, this))
    {
        LogError("network request could not be started: %s", RedactURL(fState.fRequestURL).c_str());
        end();
        return;
    }
    // From here on, cancel and the destructor must take the handle off the pump.
    fStarted = true;
}

void KorvelURLConnection::cancel()
{
    if (fEnded)
    {
        return;
    }
    // end makes the manager drop its reference, which may be the last one besides this.
    auto self = shared_from_this();
    if (fPump && fStarted)
    {
        // The handle leaves the pump first, so no curl callback can write to a body that is being
        // discarded. No event is sent for a cancel.
        fPump->Remove(fEasy);
    }
    DiscardTempFile();
    DiscardMemoryFile();
    end();
}

void KorvelURLConnection::invalidate()
{
    if (fRequestParameters && fRequestParameters->fLuaCallback)
    {
        fRequestParameters->fLuaCallback->invalidate();
    }
}

void KorvelURLConnection::Call()
{
    if (fRequestParameters && fRequestParameters->fLuaCallback)
    {
        fRequestParameters->fLuaCallback->callWithNetworkRequestState(fState);
    }
}

void KorvelURLConnection::end()
{
    if (fEnded)
    {
        return;
    }
    // Set before anything is released, so a second call to end or cancel returns at once.
    fEnded = true;
    if (fState.fRequestCanceller)
    {
        // Cuts the link from the canceller, which the state may keep in use after the connection
        // has ended.
        fState.fRequestCanceller->fConnection.reset();
    }
    if (fBodyFile)
    {
        fclose(fBodyFile);
        fBodyFile = nullptr;
    }
    fData.clear();
    fData.shrink_to_fit();
    // Last: the manager may hold the last reference (callers keep their own).
    fConnectionManager->onEndConnection(this);
}

// Curl hands over one header line at a time, including the status line and the blank line that
// closes each block.
std::size_t KorvelURLConnection::OnHeader(const char* data, std::size_t size)
{
    std::string line(data, size);
    if (StartsWith(line, "HTTP/"))
    {
        // A status line starts a new response: only the last one counts.
        const std::size_t sp = line.find(' ');
        // In "HTTP/1.1 200 OK" the space is at index 8 and the number is read from index 9, giving
        // 200. A line without a space gives 0.
        fHeaderStatus =
            sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
        fPendingHeaders.clear();
        fExpectedLength = -1;
        fContentType.clear();
        return size;
    }
    const std::string trimmed = Trim(line);
    if (trimmed.empty())
    {
        // Decides whether another response follows: after a 1xx, or after a redirect that is being
        // followed and names a Location. A 302 without Location is therefore final, and so is a
        // 304.
        bool more = fHeaderStatus >= 100 && fHeaderStatus < 200;
        if (fRequestParameters->fHandleRedirects &&
            (fHeaderStatus == 301 || fHeaderStatus == 302 || fHeaderStatus == 303 ||
             fHeaderStatus == 307 || fHeaderStatus == 308))
        {
            for (const auto& kv : fPendingHeaders)
            {
                if (Lower(kv.first) == "location")
                {
                    more = true;
                }
            }
        }
        if (!more)
        {
            HeadersComplete();
            if (!fLocalError.empty())
            {
                // HeadersComplete could not set up the place for the body. Returning 0 makes curl
                // stop, and Finished then reports fLocalError.
                return 0;
            }
        }
        return size;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0)
    {
        return size; // not a header: ignored
    }
    const std::string name = Trim(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1));
    if (name.empty())
    {
        return size;
    }
    const std::string lower = Lower(name);
    if (lower == "content-length")
    {
        char* end = nullptr;
        const long long n = std::strtoll(value.c_str(), &end, 10);
        // -1 stands for an unknown length. It is used when no digits can be read or the number is
        // negative.
        fExpectedLength = (end != value.c_str() && n >= 0) ? n : -1;
    }
    else if (lower == "content-type")
    {
        fContentType = value;
    }
    for (auto& kv : fPendingHeaders)
    {
        // Repeated headers are joined in order of arrival, so values "a" and "b" become "a, b".
        // The names are compared with case, unlike the lookups above.
        if (kv.first == name)
        {
            kv.second += ", " + value;
            return size;
        }
    }
    fPendingHeaders.emplace_back(name, value);
    return size;
}

void KorvelURLConnection::HeadersComplete()
{
    using namespace KorvelURLConnectionLocal;
    NetworkRequestParameters& p = *fRequestParameters;
    fHaveFinalResponse = true;
    fState.fHasResponseHeaders = true;
    fState.fResponseHeaders = fPendingHeaders;
    // For an upload the byte counts describe the request body and must not be overwritten by the
    // response's length.
    if (p.fProgressDirection != NetworkRequestParameters::kUpload)
    {
        fState.fBytesEstimated = fExpectedLength;
        fState.fBytesTransferred = 0;
    }
    fReceived = 0;
    if (p.fProgressDirection == NetworkRequestParameters::kDownload)
    {
        fState.fStatus = fHeaderStatus;
        fBeganPending = true;
    }
    // Whatever an earlier response may have left is dropped, so that the counters and the body
    // start from nothing together.
    DiscardTempFile();
    DiscardMemoryFile();
    fData.clear();
    fWriteBuffered = 0;
    fWritten = 0;
    fSyncedTo = 0;
    // Only a 200 is written to the file the caller named. The body of a 404, for example, is kept
    // in memory, so an error page does not replace the target.
    const bool toFile = fHeaderStatus == 200 && p.fResponse && p.fResponse->fHasFullPath;
    if (!toFile && fExpectedLength >= static_cast<std::int64_t>(kMemoryFileBodySize) &&
        MoveBodyToMemoryFile())
    {
        // A large body goes into a memory file: the kernel's pages, filled
        // by large writes, mapped at the end for the one copy into Lua.
    }
    else if (!toFile && fExpectedLength > 0)
    {
        // A smaller body kept in memory is sized once from its announced
        // length, rather than grown by doubling. A refused reservation only
        // means growing as before.
        try
        {
            fData.reserve(static_cast<std::size_t>(fExpectedLength));
            AdviseHugePages(fData);
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    if (toFile)
    {
        // The body goes into a new file beside the target and replaces it
        // only when the whole body has arrived.
        fTempFile.Open(p.fResponse->fFullPath, fLocalError);
    }
}

std::size_t KorvelURLConnection::OnData(const char* data, std::size_t size)
{
    // The body of a response that is not final, such as a redirect's, is accepted and dropped.
    // Returning less than size would make curl fail the request.
    if (!fHaveFinalResponse)
    {
        return size;
    }
    // Moves a body out of fData before this piece would take it over the limit. A failed move
    // stops the transfer only if it set fLocalError; otherwise the bytes go on collecting in
    // fData.
    if (fBodyFd < 0 && !fTempFile.IsOpen() && fData.size() + size > kMemoryFileBodySize &&
        !MoveBodyToMemoryFile() && !fLocalError.empty())
    {
        return 0; // a body longer than announced, or unannounced, and no room
    }
    if (BodyFd() >= 0)
    {
        if (!WriteBody(data, size))
        {
            return 0;
        }
    }
    else
    {
        fData.append(data, size);
    }
    fReceived += static_cast<std::int64_t>(size);
    if (fRequestParameters->fProgressDirection != NetworkRequestParameters::kUpload)
    {
        fState.fBytesTransferred = fReceived;
    }
    if (fRequestParameters->fProgressDirection == NetworkRequestParameters::kDownload)
    {
        // Only a flag is set, so several pieces arriving between two calls of Deliver make one
        // "progress" event with the latest total.
        fProgressPending = true;
    }
    return size;
}

std::size_t KorvelURLConnection::OnRead(char* buffer, std::size_t size)
{
    const NetworkRequestParameters& p = *fRequestParameters;
    if (!fLocalError.empty())
    {
        return CURL_READFUNC_ABORT;
    }
    if (p.fBodyKind == NetworkRequestParameters::kFileBody)
    {
        if (!fBodyFile)
        {
            return CURL_READFUNC_ABORT;
        }
        const std::size_t n = fread(buffer, 1, size, fBodyFile);
        if (n == 0 && ferror(fBodyFile))
        {
            fLocalError = Qel::FileErrorMessage(errno);
            return CURL_READFUNC_ABORT;
        }
        return n;
    }
    // Hands the body out in slices: 100000 bytes read through a 65536-byte buffer go as 65536,
    // then 34464, then 0, which tells curl that the body is complete.
    const std::size_t left = p.fRequestBody.size() - fBodyOffset;
    const std::size_t n = std::min(left, size);
    std::memcpy(buffer, p.fRequestBody.data() + fBodyOffset, n);
    fBodyOffset += n;
    return n;
}

void KorvelURLConnection::OnProgress(std::int64_t, std::int64_t ulnow)
{
    // Curl also calls when nothing has moved, so only a changed count makes a "progress" event.
    if (fRequestParameters->fProgressDirection == NetworkRequestParameters::kUpload &&
        ulnow != fSent)
    {
        fSent = ulnow;
        fState.fBytesTransferred = ulnow;
        fProgressPending = true;
    }
}

void KorvelURLConnection::Deliver()
{
    if (fEnded)
    {
        return;
    }
    auto self = shared_from_this();
    if (fBeganPending)
    {
        fBeganPending = false;
        // Data may have arrived since the headers did. "began" still shows 0 bytes, and the real
        // count is put back for the "progress" that follows.
        const std::int64_t transferred = fState.fBytesTransferred;
        fState.fBytesTransferred = 0;
        fState.fPhase = "began";
        Call();
        fState.fBytesTransferred = transferred;
        // The listener may have cancelled during "began"; no "progress" may follow then.
        if (fEnded)
        {
            return;
        }
    }
    if (fProgressPending)
    {
        fProgressPending = false;
        fState.fPhase = "progress";
        Call();
    }
}

// Discards the partial body and sends "ended" with the message as a text response and status -1.
// The code appears in the log line only.
void KorvelURLConnection::Fail(const std::string& message, int code)
{
    DiscardTempFile();
    DiscardMemoryFile();
    // The listener gets the failure: the log notes it once, as a warning.
    Qel_LogPrintf("WARNING: network: network request failed: %s [%d: %s]",
                  RedactURL(fState.fRequestURL).c_str(), code, message.c_str());
    fState.setDebugValue("errorMessage", message);
    fState.fIsError = true;
    fState.fResponseKind = NetworkRequestState::kTextResponse;
    fState.fResponse = message;
    fState.fResponseType = "text";
    fState.fStatus = -1;
    fState.fPhase = "ended";
    Call();
    end();
}

void KorvelURLConnection::Finished(int code, const char* message)
{
    if (fEnded)
    {
        return;
    }
    auto self = shared_from_this();
    // Cleared before a listener runs: one that cancels during "ended" would otherwise remove a
    // handle the pump no longer holds.
    fStarted = false; // the pump has let the handle go
    if (!fLocalError.empty())
    {
        // A local error comes first because curl's own code then shows only the consequence, such
        // as a callback that stopped or the empty URL from Build. Those without a useful curl code
        // are logged as -1.
        Fail(fLocalError, code == CURLE_OK || code == CURLE_URL_MALFORMAT ? -1 : code);
        return;
    }
    if (code == CURLE_OPERATION_TIMEDOUT)
    {
        Fail("The request timed out.", code);
        return;
    }
    long osError = 0;
    if (code != CURLE_OK &&
        Qel::Curl().easy_getinfo(fEasy, CURLINFO_OS_ERRNO, &osError) == CURLE_OK &&
        (osError == EMFILE || osError == ENFILE))
    {
        // Not the server: this process ran out of descriptors. Say so.
        Fail(Qel::FileErrorMessage(static_cast<int>(osError)), code);
        return;
    }
    if (code != CURLE_OK)
    {
        Fail(message ? message : "The request failed.", code);
        return;
    }
    FinishBody();
}

void KorvelURLConnection::FinishBody()
{
    NetworkRequestParameters& p = *fRequestParameters;
    if (fTempFile.IsOpen())
    {
        // Buffered bytes must reach the file before it is committed. If the flush fails, Commit is
        // skipped and the target is left alone.
        bool ok = FlushBody();
        std::string failure = fLocalError;
        // The rename replaces the old file in one step: on failure it is kept.
        if (ok && !fTempFile.Commit(failure))
        {
            ok = false;
        }
        if (ok)
        {
            fState.fResponseKind = NetworkRequestState::kFileResponse;
            fState.fResponseFile = *p.fResponse;
            fState.fResponseType = "binary";
        }
        else
        {
            DiscardTempFile();
            fState.fIsError = true;
            fState.fResponseKind = NetworkRequestState::kTextResponse;
            fState.fResponse = failure;
            fState.fResponseType = "text";
            fState.setDebugValue("errorMessage", failure);
        }
    }
    else
    {
        // The body: fData, or the memory file mapped.
        std::shared_ptr<const MappedBody> mapped;
        // A view into fData, or later into the mapping. It must not be read after keepBody has
        // moved the storage away.
        std::string_view body = fData;
        if (fBodyFd >= 0)
        {
            if (!FlushBody())
            {
                Fail(fLocalError, -1);
                return;
            }
            // An empty body is not mapped and takes the fData path.
            if (fWritten > 0)
            {
                // The file's length covers the string's ending NUL.
                const std::size_t length =
                    Qel::LuaContext::kStringHeader + static_cast<std::size_t>(fWritten) + 1;
                void* view =
                    ftruncate(fBodyFd, static_cast<off_t>(length)) == 0
                        ? mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fBodyFd, 0)
                        : MAP_FAILED;
                if (view == MAP_FAILED)
                {
                    Fail(Qel::FileErrorMessage(errno), -1);
                    return;
                }
                mapped = std::make_shared<MappedBody>(static_cast<char*>(view), length,
                                                      static_cast<std::size_t>(fWritten));
                body = std::string_view(mapped->fData, mapped->fSize);
            }
            DiscardMemoryFile(); // the mapping keeps the pages
        }
        // The body as it arrived becomes the response: kept, not copied.
        auto keepBody = [&](NetworkRequestState::ResponseKind kind, const char* type)
        {
            fState.fResponseKind = kind;
            fState.fResponseType = type;
            if (mapped)
            {
                fState.fMappedResponse = std::move(mapped);
            }
            else
            {
                fState.fResponse = std::move(fData);
            }
        };
        // "Text/HTML; charset=x" gives "text/html". Without a semicolon, find returns npos and the
        // whole value is used.
        std::string mime = Lower(Trim(fContentType.substr(0, fContentType.find(';'))));
        std::string charset = getContentTypeEncoding(fContentType);
        std::string source = "protocol";
        bool binary = false;
        // Content that names no charset and is not a text type skips decoding and is delivered as
        // bytes.
        if (charset.empty() && !isContentTypeText(mime))
        {
            binary = true;
        }
        else
        {
            if (charset.empty())
            {
                // Read as 7-bit text: bytes past ASCII cannot spell a charset.
                std::string head(body.substr(0, 1000));
                // Only this copy of the first 1000 bytes is altered; the body itself is untouched.
                for (char& c : head)
                {
                    if (static_cast<unsigned char>(c) >= 0x80)
                    {
                        c = '?';
                    }
                }
                charset = getEncodingFromContent(head, mime);
                source = "content";
                if (charset.empty())
                {
                    charset = "UTF-8";
                    source = "implicit";
                }
            }
            fState.setDebugValue("charset", charset);
            fState.setDebugValue("charsetSource", source);
            // A charset the converter does not know is read as UTF-8, while the debug value keeps
            // the name that was found.
            const std::string from = IsKnownCharset(charset) ? charset : "UTF-8";
            const bool isUTF8 = Lower(from) == "utf-8" || Lower(from) == "utf8";
            if (isUTF8 && Qel::Text::IsValidUtf8(body))
            {
                // Valid UTF-8 is the text itself.
                keepBody(NetworkRequestState::kTextResponse, "text");
            }
            else if (std::string text; !isUTF8 && ConvertCharset(body, from.c_str(), "UTF-8", text))
            {
                fState.fResponseKind = NetworkRequestState::kTextResponse;
                fState.fResponse = std::move(text);
                fState.fResponseType = "text";
            }
            else
            {
                binary = true;
            }
        }
        if (binary)
        {
            keepBody(NetworkRequestState::kBytesResponse, "binary");
        }
    }
    // The HTTP status is reported as received, so a 404 ends here as a normal response without
    // fIsError.
    fState.fStatus = fHeaderStatus;
    fState.fPhase = "ended";
    Call();
    end();
}

} // namespace Korvel
