/*
 * Runs one HTTP transfer per KorvelURLConnection and reports it to a Lua listener as "began",
 * "progress" and "ended". Build prepares the curl handle and start gives it to the pump. The curl
 * callbacks store headers and body and only mark events as pending; Deliver makes those Lua calls,
 * and Finished completes the request through FinishBody or Fail. Finished, failed and cancelled
 * requests meet in end(), which acts once and takes the connection off the ConnectionManager's
 * list. A listener may cancel its own request, so code after a Call checks fEnded or goes straight
 * to end().
 */
#include "PosixNetworkRequest.hpp"

#include "KorvelLua.h"
#include "Qel_Log.hpp"
#include "Qel_Lua.hpp"
#include "Qel_Text.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iconv.h>
#include <new>
#include <regex>
#include <sys/mman.h>
#include <unistd.h>

namespace Korvel
{

namespace
{

using Qel::Text::Lower;
using Qel::Text::Trim;

bool StartsWith(const std::string& s, const char* prefix)
{
    // compare clips the range to the string's length, so a string shorter than the prefix is
    // simply unequal.
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

bool EndsWith(const std::string& s, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    // The size test has to come first: s.size() - n would wrap around for a string shorter than
    // the suffix.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Uses the monotonic clock, so setting the system time cannot stretch or shorten the gap between
// notifications.
double MonotonicSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Declared apart from the definition because GCC does not accept the attribute after a
// definition's declarator; with it, arguments are checked against the format.
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Null at first, so the free below has no effect when formatting yields no buffer.
    char* text = nullptr;
    const int n = Qel_VASPrintf(&text, format, ap);
    va_end(ap);
    if (n >= 0 && text)
    {
        Qel_LogPrintf("ERROR: network: %s", text);
    }
    free(text);
}

} // namespace

// ---------------------------------------------------------------- content types

std::string getContentTypeEncoding(const std::string& contentType)
{
    std::string result;
    std::size_t start = 0;
    while (start <= contentType.size())
    {
        // The last part has no ';' after it and runs to the end of the value; "text/plain" alone
        // is therefore one part and yields no charset.
        std::size_t end = contentType.find(';', start);
        if (end == std::string::npos)
        {
            end = contentType.size();
        }
        const std::string part = Trim(contentType.substr(start, end - start));
        if (StartsWith(Lower(part), "charset="))
        {
            // Cut from part and not from its lower-case copy, so the charset keeps its own
            // spelling. The 8 is the length of "charset=".
            result = part.substr(8);
        }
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
    // XHTML is counted here and in isContentTypeXML, which lets getEncodingFromContent look for
    // both kinds of declaration.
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
    // Catches types such as "application/rss+xml", recognised by their ending rather than by a
    // prefix.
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
    if (isContentTypeXML(mimeType))
    {
        // Being static, each pattern is compiled once, on first use; building a std::regex is
        // costly compared with a search of a short head.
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
        // Matches a quoted charset attribute of its own, as in a meta tag with charset="utf-8".
        // The http-equiv form has no quote after "charset=" and falls through to the next step.
        if (std::regex_search(content, m, metaCharset))
        {
            return m[1];
        }
        static const regex httpEquiv(R"(<meta\b[^>]*\bhttp-equiv=['"](?:Content-Type)['"][^>]*>)",
                                     flags);
        static const regex charset(R"(\bcharset=([a-zA-Z0-9_\-]+)\b)", flags);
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
    // Opening a converter is the test itself: iconv_open returns -1 cast to iconv_t for a name it
    // does not know.
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
    {
        return false;
    }
    iconv_close(cd);
    return true;
}

// Works through a 4096-byte buffer. 3000 Latin-1 bytes that each become two UTF-8 bytes need 6000:
// the first round delivers 4096 and stops with E2BIG, the second delivers the other 1904.
bool ConvertCharset(std::string_view input, const char* from, const char* to, std::string& output)
{
    output.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
    {
        return false;
    }
    std::vector<char> in(input.begin(), input.end());
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char buffer[4096];
    bool ok = true;
    while (true)
    {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof(buffer);
        // With no input left the input pointer is passed as null, which iconv takes as a reset, so
        // an empty input succeeds with an empty output.
        const std::size_t r = iconv(cd, inLeft ? &inPtr : nullptr, &inLeft, &outPtr, &outLeft);
        output.append(buffer, sizeof(buffer) - outLeft);
        if (r == static_cast<std::size_t>(-1))
        {
            if (errno == E2BIG)
            {
                continue;
            }
            // Reached for bytes that are invalid or incomplete in the source charset, or that the
            // target cannot hold. Output keeps what was converted before them, so callers should
            // use it only on true.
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
        // The test for 0 is needed because strchr treats the NUL that ends its set as a match.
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
    CURLU* u = curl_url();
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
    {
        // Setting a part to null removes it from the handle, so the URL read back below is built
        // without it.
        curl_url_set(u, CURLUPART_USER, nullptr, 0);
        curl_url_set(u, CURLUPART_PASSWORD, nullptr, 0);
        curl_url_set(u, CURLUPART_OPTIONS, nullptr, 0);
        curl_url_set(u, CURLUPART_QUERY, nullptr, 0);
        curl_url_set(u, CURLUPART_FRAGMENT, nullptr, 0);
        char* text = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK && text)
        {
            result = text;
            curl_free(text);
            curl_url_cleanup(u);
            return result;
        }
    }
    if (u)
    {
        curl_url_cleanup(u);
    }
    // Not a URL curl understands: cut the same parts out of the text.
    result = url.substr(0, url.find_first_of("?#"));
    const std::size_t scheme = result.find("://");
    const std::size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t slash = result.find('/', authority);
    // The last '@' before the path is taken: a password that contains '@' is cut whole, while an
    // '@' inside the path stays.
    const std::size_t at = result.rfind('@', slash == std::string::npos ? result.size() : slash);
    if (at != std::string::npos && at >= authority)
    {
        result.erase(authority, at + 1 - authority);
    }
    return result;
}

bool IsSupportedURL(const std::string& url)
{
    // Refused before parsing because c_str() would end at an embedded NUL, and a line break has no
    // place in a request line. The length 4 keeps that NUL in the set.
    if (url.find_first_of(std::string("\r\n\0 ", 4)) != std::string::npos)
    {
        return false;
    }
    CURLU* u = curl_url();
    if (!u)
    {
        return false;
    }
    bool ok = false;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK)
    {
        // Both begin as null, since a failed first lookup skips the second and the frees below run
        // either way.
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host)
        {
            const std::string s = Lower(scheme ? scheme : "");
            ok = s == "http" || s == "https";
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(u);
    return ok;
}

// ---------------------------------------------------------------- state

NetworkRequestState::NetworkRequestState(const std::string& url, bool isDebug) : fRequestURL(url)
{
    if (isDebug)
    {
        fHasDebugValues = true;
        fDebugValues.emplace_back("isDebug", "true");
    }
}

void NetworkRequestState::setDebugValue(const char* key, const std::string& value)
{
    // Without isDebug at construction the values are dropped, so no "debug" table appears in the
    // event.
    if (!fHasDebugValues)
    {
        return;
    }
    for (auto& kv : fDebugValues)
    {
        if (kv.first == key)
        {
            kv.second = value;
            return;
        }
    }
    fDebugValues.emplace_back(key, value);
}

MappedBody::~MappedBody()
{
    // While fAdopted is false the mapping is still this object's to unmap. Once the flag is set,
    // unmapping here would pull memory from under the Lua string made of it.
    if (!fAdopted)
    {
        munmap(fMapping, fMappedLength);
    }
}

void MappedBody::PushTo(lua_State* L) const
{
    // The mapping can be handed over once. A second push of the same body gives an empty string
    // and does not touch the memory again.
    if (fAdopted)
    {
        lua_pushliteral(L, "");
        return;
    }
    Qel::LuaContext::PushStringInPlace(L, fMapping, fMappedLength, fSize, fAdopted);
}

void NetworkRequestState::pushToLuaState(lua_State* L) const
{
    // Kept as an absolute index because the nested tables below move the top; with a relative one,
    // fields would land in the wrong table.
    const int t = lua_gettop(L);
    lua_pushboolean(L, fIsError);
    lua_setfield(L, t, "isError");
    lua_pushstring(L, "networkRequest");
    lua_setfield(L, t, "name");
    lua_pushstring(L, fPhase.c_str());
    lua_setfield(L, t, "phase");
    if (fHasResponseHeaders)
    {
        lua_createtable(L, 0, static_cast<int>(fResponseHeaders.size()));
        for (const auto& kv : fResponseHeaders)
        {
            lua_pushlstring(L, kv.second.data(), kv.second.size());
            lua_setfield(L, -2, kv.first.c_str());
        }
        lua_setfield(L, t, "responseHeaders");
    }
    // Three shapes share the "response" field: a table describing the file, a string made from the
    // mapping, or a copy of fResponse. With kNoResponse, neither it nor "responseType" is set.
    if (fResponseKind != kNoResponse)
    {
        lua_pushstring(L, fResponseType.c_str());
        lua_setfield(L, t, "responseType");
        if (fResponseKind == kFileResponse)
        {
            lua_createtable(L, 0, 3);
            lua_pushstring(L, fResponseFile.fFilename.c_str());
            lua_setfield(L, -2, "filename");
            lua_pushlightuserdata(L, fResponseFile.fBaseDirectory);
            lua_setfield(L, -2, "baseDirectory");
            lua_pushstring(L, fResponseFile.fFullPath.c_str());
            lua_setfield(L, -2, "fullPath");
        }
        else if (fMappedResponse)
        {
            fMappedResponse->PushTo(L);
        }
        else
        {
            lua_pushlstring(L, fResponse.data(), fResponse.size());
        }
        lua_setfield(L, t, "response");
    }
    lua_pushnumber(L, static_cast<lua_Number>(fStatus));
    lua_setfield(L, t, "status");
    lua_pushlstring(L, fRequestURL.data(), fRequestURL.size());
    lua_setfield(L, t, "url");
    if (fRequestCanceller)
    {
        // Wraps the canceller in a new userdata on each event; its __eq makes the requestId values
        // of one request compare equal.
        RequestCanceller::pushToLuaState(L, fRequestCanceller);
        lua_setfield(L, t, "requestId");
    }
    lua_pushnumber(L, static_cast<lua_Number>(fBytesTransferred));
    lua_setfield(L, t, "bytesTransferred");
    lua_pushnumber(L, static_cast<lua_Number>(fBytesEstimated));
    lua_setfield(L, t, "bytesEstimated");
    if (fHasDebugValues)
    {
        lua_createtable(L, 0, static_cast<int>(fDebugValues.size()));
        for (const auto& kv : fDebugValues)
        {
            lua_pushlstring(L, kv.second.data(), kv.second.size());
            lua_setfield(L, -2, kv.first.c_str());
        }
        lua_setfield(L, t, "debug");
    }
}

// ---------------------------------------------------------------- callback

LuaCallback::LuaCallback(lua_State* L, KorvelLuaRef reference)
    : fLuaState(L ? (KorvelLuaGetKorvelThread(L) ? KorvelLuaGetKorvelThread(L) : L) : nullptr),
      fLuaReference(reference)
{
}

LuaCallback::~LuaCallback()
{
    // After invalidate() both members are null, so the reference is not deleted a second time.
    if (fLuaState && fLuaReference)
    {
        KorvelLuaDeleteRef(fLuaState, fLuaReference);
    }
}

void LuaCallback::invalidate()
{
    // Still allowed while the state closes: the registry outlives finalizers.
    if (fLuaState && fLuaReference)
    {
        KorvelLuaDeleteRef(fLuaState, fLuaReference);
    }
    // Cleared so that the destructor has nothing left to do and later notifications find no
    // listener.
    fLuaReference = nullptr;
    fLuaState = nullptr;
}

namespace
{

// Lives on the C++ stack of callWithNetworkRequestState and reaches the thunk as a light userdata.
// That works because lua_pcall returns before the struct goes out of scope.
struct DispatchArgs
{
    const NetworkRequestState* state;
    KorvelLuaRef reference;
};

// Runs under lua_pcall, so that a Lua error while building or dispatching the event comes back as
// a result code and does not jump over C++ frames.
int DispatchThunk(lua_State* L)
{
    const DispatchArgs* args = static_cast<const DispatchArgs*>(lua_touserdata(L, 1));
    // args points to C++ memory, not to the Lua stack, so clearing the stack leaves it valid. The
    // event table can then be on top, where pushToLuaState expects its target.
    lua_settop(L, 0);
    KorvelLuaNewEvent(L, "networkRequest");
    args->state->pushToLuaState(L);
    KorvelLuaDispatchEvent(L, args->reference, 0);
    return 0;
}

} // namespace

// Returns false when the event was held back because of cancellation or the interval. True means
// it was let through, even if no listener was left or the listener raised an error.
bool LuaCallback::callWithNetworkRequestState(const NetworkRequestState& state)
{
    if (state.fRequestCanceller && state.fRequestCanceller->fIsCancelled)
    {
        return false;
    }
    const double now = MonotonicSeconds();
    // Limits repeats of the same phase only; a change of phase passes at once, so "ended" is not
    // lost behind a recent "progress". With an interval of 1000, a "progress" at 5.4 s after one
    // at 5.0 s is dropped, as 5.4 < 6.0.
    if (state.fPhase == fLastNotificationPhase &&
        now < fLastNotificationTime + static_cast<double>(fMinNotificationIntervalMs / 1000))
    {
        return false;
    }
    // Updated only for events that pass; counting dropped ones would let a rapid stream push the
    // next notification back for ever.
    fLastNotificationPhase = state.fPhase;
    fLastNotificationTime = now;
    lua_State* L = fLuaState;
    if (L && fLuaReference)
    {
        DispatchArgs args{&state, fLuaReference};
        const int top = lua_gettop(L);
        lua_pushcfunction(L, &DispatchThunk);
        lua_pushlightuserdata(L, &args);
        if (lua_pcall(L, 1, 0, 0) != 0)
        {
            Qel_LogPrintf("ERROR: network: %s", lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        }
        // Removes the error message a failed call leaves, so the shared Lua stack is as high as
        // before.
        lua_settop(L, top);
    }
    return true;
}

// ---------------------------------------------------------------- canceller

namespace
{

using CancellerBox = std::shared_ptr<RequestCanceller>;

// Lua frees the userdata's block but knows nothing of the C++ object in it; running the destructor
// by hand gives up the shared reference.
int CancellerGC(lua_State* L)
{
    CancellerBox* box = static_cast<CancellerBox*>(lua_touserdata(L, 1));
    if (box)
    {
        box->~CancellerBox();
    }
    return 0;
}

int CancellerEq(lua_State* L)
{
    const CancellerBox a = RequestCanceller::checkWithLuaState(L, 1);
    const CancellerBox b = RequestCanceller::checkWithLuaState(L, 2);
    // Each push creates a separate userdata, so identity is decided by the RequestCanceller behind
    // it. The test of a keeps two values that are not cancellers from comparing equal as null.
    lua_pushboolean(L, a && a == b);
    return 1;
}

} // namespace

// Has to run before the first pushToLuaState; without the metatable a pushed canceller would have
// no __gc and its reference would leak.
void RequestCanceller::registerClassWithLuaState(lua_State* L)
{
    luaL_newmetatable(L, metatableName());
    lua_pushcfunction(L, &CancellerEq);
    lua_setfield(L, -2, "__eq");
    lua_pushcfunction(L, &CancellerGC);
    lua_setfield(L, -2, "__gc");
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
}

int RequestCanceller::pushToLuaState(lua_State* L, const std::shared_ptr<RequestCanceller>& c)
{
    void* block = lua_newuserdata(L, sizeof(CancellerBox));
    // Constructed in place in Lua's block; a plain assignment would treat the raw bytes as an
    // existing shared_ptr and try to release it.
    new (block) CancellerBox(c);
    luaL_getmetatable(L, metatableName());
    lua_setmetatable(L, -2);
    return 1;
}

// Gives null, not a Lua error, for a value of another type, so callers have to test the result.
std::shared_ptr<RequestCanceller> RequestCanceller::checkWithLuaState(lua_State* L, int index)
{
    void* block = Qel::Lua::TestUserdata(L, index, metatableName());
    if (!block || lua_objlen(L, index) != sizeof(CancellerBox))
    {
        return nullptr;
    }
    return *static_cast<CancellerBox*>(lua_touserdata(L, index));
}

// The connection is held weakly, so a canceller kept by Lua does not prolong a request. After
// end() has cut the link, lock() gives null and this does nothing.
void RequestCanceller::cancel()
{
    std::shared_ptr<KorvelURLConnection> connection = fConnection.lock();
    if (connection && !fIsCancelled)
    {
        // Set before the connection is told, so that from here on callWithNetworkRequestState
        // refuses events for this request.
        fIsCancelled = true;
        connection->cancel();
    }
}

// ---------------------------------------------------------------- manager

void ConnectionManager::onStartConnection(const std::shared_ptr<KorvelURLConnection>& connection)
{
    fConnectionList.push_back(connection);
}

// A connection that is not in the list is ignored, which is the normal case during
// cancelAllConnections.
void ConnectionManager::onEndConnection(KorvelURLConnection* connection)
{
    for (auto it = fConnectionList.begin(); it != fConnectionList.end(); ++it)
    {
        if (it->get() == connection)
        {
            // Erasing can destroy the connection and invalidates the iterator, hence the immediate
            // return.
            fConnectionList.erase(it);
            return;
        }
    }
}

void ConnectionManager::cancelAllConnections()
{
    std::vector<std::shared_ptr<KorvelURLConnection>> list;
    // The list is taken over first: each cancel() leads back to onEndConnection, which would
    // otherwise erase from the vector being walked. The local copy also keeps the connections
    // alive until the loop is done.
    list.swap(fConnectionList);
    // Goes from the newest to the oldest. Invalidating before cancelling drops the Lua reference
    // first, so no listener runs.
    for (auto it = list.rbegin(); it != list.rend(); ++it)
    {
        (*it)->invalidate();
        (*it)->cancel();
    }
}

// ---------------------------------------------------------------- connection

namespace
{

// libcurl passes back the connection that Build registered. A result other than size * n makes it
// abort the transfer, which is how OnHeader and OnData stop it by returning 0.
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
    // Anything but 0 would abort the transfer.
    return 0;
}

// Ignores case, so "post" and "POST" both may carry a body.
bool IsBodyMethod(const std::string& method)
{
    const std::string m = Lower(method);
    return m == "put" || m == "post" || m == "patch";
}

// Body bytes are written to files in pieces of this size (curl hands them
// over in much smaller ones).
const std::size_t kWriteBufferSize = 1u << 20;
// A download's file is handed to the disk in steps of this size as it comes.
const std::int64_t kWriteBackStep = 8ll << 20;
// A body kept in memory moves to a memory file from this size on.
const std::size_t kMemoryFileBody = 8u << 20;

// First writes to fresh memory fault a page at a time, and on a virtual
// machine each fault is dear: ask for huge pages under a large body's buffer
// (a hint; the kernel may decline).
void AdviseHugePages(std::string& buffer)
{
    // From twice this size on, a buffer contains at least one whole aligned 2 MiB page wherever it
    // starts; smaller ones are left alone.
    const std::size_t kHuge = 2u << 20;
    if (buffer.capacity() < 2 * kHuge)
    {
        return;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
    // The start is rounded up and the end down, so the advice stays within the buffer. A 5 MiB
    // buffer that begins 1 MiB and 16 bytes past a 2 MiB boundary gets 4 MiB advised, from the
    // next boundary on.
    const std::uintptr_t from = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t to = (start + buffer.capacity()) & ~(kHuge - 1);
    if (to > from)
    {
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
}

} // namespace

// fState is initialised from the member fRequestParameters, since the argument has been moved from
// by then; this needs fRequestParameters to be declared before fState. The manager is held by
// plain pointer and must outlive the connection.
KorvelURLConnection::KorvelURLConnection(std::unique_ptr<NetworkRequestParameters> parameters,
                                         ConnectionManager& manager, Qel::CurlPump* pump)
    : fRequestParameters(std::move(parameters)), fConnectionManager(&manager),
      fState(fRequestParameters->fRequestURL, fRequestParameters->fIsDebug), fPump(pump)
{
}

// A handle still with the pump has to leave it before curl_easy_cleanup; cleaning up a handle that
// is in a running transfer is not allowed.
KorvelURLConnection::~KorvelURLConnection()
{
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
        curl_easy_cleanup(fEasy);
    }
    // Freed after the handle, because curl keeps a pointer to the list and does not copy it.
    curl_slist_free_all(fHeaderList);
}

// Has to succeed before start(). It returns false only when no handle can be made; a body file
// that will not open is kept in fLocalError and surfaces later as a failed request.
bool KorvelURLConnection::Build(std::string& error)
{
    NetworkRequestParameters& p = *fRequestParameters;
    fEasy = curl_easy_init();
    if (!fEasy)
    {
        error = "The request could not be created.";
        return false;
    }
    CURL* e = fEasy;
    curl_easy_setopt(e, CURLOPT_URL, p.fRequestURL.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Set separately from the protocols above, so that a redirect too cannot lead to a scheme
    // other than http or https.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // With redirects off, a 3xx answer is itself the final response and is delivered to Lua.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, p.fHandleRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // Larger reads: fewer write calls for big bodies.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 512L * 1024L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // A timeout below 1 falls back to 30 seconds.
    const long timeout = p.fTimeout >= 1 ? p.fTimeout : 30L;
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, timeout);
    // Together with the next option this limits silence, not total time: the transfer ends when it
    // stays under 1 byte per second for the whole timeout. A slow but steady download may take
    // longer than the timeout.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    // The progress callback is not called unless this is 0.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);

    // A body given with another method, such as GET, is not sent.
    const bool hasBody =
        IsBodyMethod(p.fMethod) && p.fBodyKind != NetworkRequestParameters::kNoBody;
    // Compared in exact case: "post" goes to the last branch and is sent as spelled.
    const std::string upper = p.fMethod;
    if (upper == "GET")
    {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    else if (upper == "HEAD")
    {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    }
    else if (upper == "POST")
    {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
    }
    else
    {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, p.fMethod.c_str());
    }
    if (hasBody)
    {
        if (upper != "POST")
        {
            // PUT and PATCH use curl's POST machinery to send the body, while
            // CURLOPT_CUSTOMREQUEST above keeps their own name in the request line.
            curl_easy_setopt(e, CURLOPT_POST, 1L);
        }
        curl_easy_setopt(e, CURLOPT_READFUNCTION, &ReadCallback);
        curl_easy_setopt(e, CURLOPT_READDATA, this);
        // A known size lets curl send a Content-Length; the bytes themselves come from OnRead.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(p.fRequestBodySize));
        if (p.fBodyKind == NetworkRequestParameters::kFileBody)
        {
            fBodyFile = fopen(p.fBodyFile.fFullPath.c_str(), "rb");
            if (!fBodyFile)
            {
                // Reported as the request's failure; never sent as an empty body.
                fLocalError = std::strerror(errno);
            }
        }
    }
    else if (upper == "POST")
    {
        // An explicit empty body; without it curl would ask its default read function, which reads
        // from stdin.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    }

    bool contentTypeGiven = false;
    for (const auto& h : p.fRequestHeaders)
    {
        std::string value = h.second;
        if (Lower(h.first) == "content-type")
        {
            contentTypeGiven = true;
            // A text body without a charset is labelled UTF-8: "text/plain" becomes "text/plain;
            // charset=UTF-8". A charset the caller gave is left as it is.
            if (p.fIsBodyTypeText && getContentTypeEncoding(value).empty())
            {
                value += "; charset=UTF-8";
            }
        }
        // An empty value needs curl's "Name;" form, or curl drops the header.
        const std::string line = value.empty() ? h.first + ";" : h.first + ": " + value;
        fHeaderList = curl_slist_append(fHeaderList, line.c_str());
    }
    // Curl's own defaults that the caller did not ask for.
    if (!contentTypeGiven)
    {
        // A name with nothing after the colon removes the header; curl would otherwise add a form
        // type to a POST.
        fHeaderList = curl_slist_append(fHeaderList, "Content-Type:");
    }
    // Turns off "Expect: 100-continue", with which curl can hold a larger body back while it waits
    // for the server's consent.
    fHeaderList = curl_slist_append(fHeaderList, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, fHeaderList);
    return true;
}

void KorvelURLConnection::start()
{
    auto self = shared_from_this();
    // The manager's list keeps the connection alive while it runs; the pump is given only a plain
    // pointer.
    fConnectionManager->onStartConnection(self);
    auto canceller = std::make_shared<RequestCanceller>();
    // This direction is weak and the state's is shared; two shared links would form a cycle and
    // neither object would be freed.
    canceller->fConnection = self;
    fState.fRequestCanceller = canceller;
    fData.clear();
    if (fRequestParameters->fProgressDirection == NetworkRequestParameters::kUpload)
    {
        // An upload's size is known in advance, so "began" is sent here, before the transfer. A
        // download waits for its headers to learn the length.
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
        // Ends with a log line and without an "ended" event.
        end();
        return;
    }
    fStarted = true;
}

// Stops the transfer and drops any partial body without notifying Lua. A second call, or one after
// the end, does nothing.
void KorvelURLConnection::cancel()
{
    if (fEnded)
    {
        return;
    }
    // end() may drop the manager's reference, so this one keeps the object alive until the method
    // returns.
    auto self = shared_from_this();
    // Not yet true while the upload's own "began" runs, because the handle has not been added at
    // that point.
    if (fPump && fStarted)
    {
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

// Each of its steps is meant for a single run, so fEnded is tested and set before anything else;
// Fail and FinishBody can call this even after their listener cancelled.
void KorvelURLConnection::end()
{
    if (fEnded)
    {
        return;
    }
    fEnded = true;
    if (fState.fRequestCanceller)
    {
        // A requestId that Lua still holds stays usable as a value, but its cancel() finds no
        // connection any more.
        fState.fRequestCanceller->fConnection.reset();
    }
    if (fBodyFile)
    {
        fclose(fBodyFile);
        fBodyFile = nullptr;
    }
    fData.clear();
    // clear() alone would keep the capacity, and the object can live on through other references.
    fData.shrink_to_fit();
    // Last: the manager may hold the last reference (callers keep their own).
    fConnectionManager->onEndConnection(this);
}

void KorvelURLConnection::DiscardMemoryFile()
{
    if (fBodyFd >= 0)
    {
        close(fBodyFd);
        fBodyFd = -1;
    }
}

// Empties the write buffer into the current body file. Until this has run, fWritten lacks the
// buffered tail, so FinishBody flushes before it relies on the file or its length.
bool KorvelURLConnection::FlushBody()
{
    const int fd = BodyFd();
    std::size_t done = 0;
    while (done < fWriteBuffered)
    {
        const ssize_t n = write(fd, fWriteBuffer.data() + done, fWriteBuffered - done);
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            fLocalError = std::strerror(errno);
            return false;
        }
        // write may take fewer bytes than offered; the loop then offers the rest.
        done += static_cast<std::size_t>(n);
    }
    fWritten += static_cast<std::int64_t>(fWriteBuffered);
    fWriteBuffered = 0;
    // Applies to downloads into a named file only. With flushes of 1 MiB, every eighth one starts
    // a write-back; the result is not checked because the later fsync decides.
    if (fTempFd >= 0 && fWritten - fSyncedTo >= kWriteBackStep)
    {
        // Start writing the file back now, without waiting: the fsync before
        // the rename then finds little left to do.
        sync_file_range(fTempFd, fSyncedTo, fWritten - fSyncedTo, SYNC_FILE_RANGE_WRITE);
        fSyncedTo = fWritten;
    }
    return true;
}

// Collects curl's pieces until the buffer is full. Two pieces of 600 KiB: the second gives 424 KiB
// to complete 1 MiB, which is flushed, and its last 176 KiB start the next round.
bool KorvelURLConnection::WriteBody(const char* data, std::size_t size)
{
    // Allocated on the first use, so small bodies kept in fData do not cost this megabyte.
    if (fWriteBuffer.empty())
    {
        fWriteBuffer.resize(kWriteBufferSize);
    }
    while (size > 0)
    {
        const std::size_t n = std::min(size, fWriteBuffer.size() - fWriteBuffered);
        std::memcpy(fWriteBuffer.data() + fWriteBuffered, data, n);
        fWriteBuffered += n;
        data += n;
        size -= n;
        if (fWriteBuffered == fWriteBuffer.size() && !FlushBody())
        {
            return false;
        }
    }
    return true;
}

// A false result has two meanings, told apart by fLocalError. If it is empty, no memory file could
// be set up and fData is untouched, so the body can stay in memory; if it is set, writing failed
// and the request has to fail.
bool KorvelURLConnection::MoveBodyToMemoryFile()
{
    const int fd = memfd_create("korvel-response", MFD_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    // The body goes after room for a Lua string's header, so that the file
    // mapped at the end can become the string's block as it is.
    if (lseek(fd, static_cast<off_t>(Qel::LuaContext::kStringHeader), SEEK_SET) < 0)
    {
        close(fd);
        return false;
    }
    // Stored before WriteBody, since a full buffer is flushed at once and needs its target.
    fBodyFd = fd;
    fWritten = 0;
    fWriteBuffered = 0;
    if (!WriteBody(fData.data(), fData.size()))
    {
        return false;
    }
    // The swap releases the old capacity, which clear() would keep next to the copy in the file.
    std::string().swap(fData);
    return true;
}

// Closes and deletes an unfinished download. With an empty path it deletes nothing, which
// FinishBody uses to keep a file it has renamed.
void KorvelURLConnection::DiscardTempFile()
{
    if (fTempFd >= 0)
    {
        close(fTempFd);
        fTempFd = -1;
    }
    if (!fTempFilePath.empty())
    {
        unlink(fTempFilePath.c_str());
        fTempFilePath.clear();
    }
}

// Receives one header line per call and decides at the blank line whether the response is final.
// Returning 0 makes curl abort, with the reason in fLocalError.
std::size_t KorvelURLConnection::OnHeader(const char* data, std::size_t size)
{
    std::string line(data, size);
    if (StartsWith(line, "HTTP/"))
    {
        // A status line starts a new response: only the last one counts.
        const std::size_t sp = line.find(' ');
        // In "HTTP/1.1 404 Not Found" the first space is at index 8, and strtol reads 404 from
        // index 9 up to the next space.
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
        // More responses follow after a 1xx, and after a redirect that curl will follow. A
        // redirect status without a Location leads nowhere, so it counts as final.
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
        // -1 stands for an unknown length, used when the value has no leading number or is
        // negative.
        fExpectedLength = (end != value.c_str() && n >= 0) ? n : -1;
    }
    else if (lower == "content-type")
    {
        fContentType = value;
    }
    // Repeated headers are joined in order of arrival: "a" and then "b" under one name become "a,
    // b". The name has to match in its exact spelling.
    for (auto& kv : fPendingHeaders)
    {
        if (kv.first == name)
        {
            kv.second += ", " + value;
            return size;
        }
    }
    fPendingHeaders.emplace_back(name, value);
    return size;
}

// Runs when the final response's headers are complete and chooses where its body goes: a temporary
// file, a memory file or fData.
void KorvelURLConnection::HeadersComplete()
{
    NetworkRequestParameters& p = *fRequestParameters;
    fHaveFinalResponse = true;
    fState.fHasResponseHeaders = true;
    fState.fResponseHeaders = fPendingHeaders;
    // For an upload the counters keep describing the bytes sent, not the answer to it.
    if (p.fProgressDirection != NetworkRequestParameters::kUpload)
    {
        fState.fBytesEstimated = fExpectedLength;
        fState.fBytesTransferred = 0;
    }
    fReceived = 0;
    if (p.fProgressDirection == NetworkRequestParameters::kDownload)
    {
        fState.fStatus = fHeaderStatus;
        // Only marked here, because this runs inside a curl callback; Deliver sends the event.
        fBeganPending = true;
    }
    // Storage and counters start afresh, so bytes of an earlier response cannot mix with this
    // body.
    DiscardTempFile();
    DiscardMemoryFile();
    fData.clear();
    fWriteBuffered = 0;
    fWritten = 0;
    fSyncedTo = 0;
    // Exactly 200 is required, so an error page or a partial answer goes to memory and leaves the
    // target file alone.
    const bool toFile = fHeaderStatus == 200 && p.fResponse && p.fResponse->fHasFullPath;
    if (!toFile && fExpectedLength >= static_cast<std::int64_t>(kMemoryFileBody) &&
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
        const std::string& target = p.fResponse->fFullPath;
        // The same directory is used so that the rename stays within one file system, where it can
        // replace the target in one step. For "/a/b.zip" the pattern is "/a/download-XXXXXX".
        const std::size_t slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
        std::string pattern = dir + "/download-XXXXXX";
        // mkstemp writes the chosen name over the X's, so it needs a writable array with its own
        // NUL.
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back('\0');
        const int fd = mkstemp(path.data());
        if (fd < 0)
        {
            // OnHeader sees the message after this returns and aborts the transfer.
            fLocalError = std::strerror(errno);
            return;
        }
        fTempFd = fd;
        fTempFilePath = path.data();
    }
}

std::size_t KorvelURLConnection::OnData(const char* data, std::size_t size)
{
    // The body of a redirect or interim response is swallowed: reporting it as taken keeps the
    // transfer going.
    if (!fHaveFinalResponse)
    {
        return size;
    }
    // Catches bodies whose length was not announced. With 8,388,000 bytes held, a piece of 16,384
    // would pass the limit of 8,388,608, so the body moves first. If no memory file can be made,
    // it goes on growing in fData.
    if (fBodyFd < 0 && fTempFd < 0 && fData.size() + size > kMemoryFileBody &&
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
        fProgressPending = true;
    }
    return size;
}

// Supplies the request body to curl piece by piece; returning 0 tells curl that the body is
// complete.
std::size_t KorvelURLConnection::OnRead(char* buffer, std::size_t size)
{
    const NetworkRequestParameters& p = *fRequestParameters;
    // A body file that Build could not open stops the request here, and Finished then reports the
    // stored message.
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
        // fread returns 0 both at the end of the file and on an error, and only ferror tells them
        // apart.
        if (n == 0 && ferror(fBodyFile))
        {
            fLocalError = std::strerror(errno);
            return CURL_READFUNC_ABORT;
        }
        return n;
    }
    // With a body of 10 bytes and room for 4, successive calls give 4, 4, 2 and then 0.
    const std::size_t left = p.fRequestBody.size() - fBodyOffset;
    const std::size_t n = std::min(left, size);
    std::memcpy(buffer, p.fRequestBody.data() + fBodyOffset, n);
    fBodyOffset += n;
    return n;
}

void KorvelURLConnection::OnProgress(std::int64_t, std::int64_t ulnow)
{
    // curl also calls this when nothing has moved, so an unchanged count raises no event.
    // Downloads are counted in OnData.
    if (fRequestParameters->fProgressDirection == NetworkRequestParameters::kUpload &&
        ulnow != fSent)
    {
        fSent = ulnow;
        fState.fBytesTransferred = ulnow;
        fProgressPending = true;
    }
}

// Sends the events that the callbacks marked. Many pieces that arrive between two calls are merged
// into one "progress" carrying the latest count.
void KorvelURLConnection::Deliver()
{
    if (fEnded)
    {
        return;
    }
    // The listener may cancel, which can drop the manager's reference while this method is still
    // running.
    auto self = shared_from_this();
    if (fBeganPending)
    {
        fBeganPending = false;
        // Data may have arrived before "began" goes out; the event reports 0, and the real count
        // is put back for the "progress" that follows.
        const std::int64_t transferred = fState.fBytesTransferred;
        fState.fBytesTransferred = 0;
        fState.fPhase = "began";
        Call();
        fState.fBytesTransferred = transferred;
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

// Ends the request with an "ended" event whose response is the error text. Callers keep their own
// reference and return right afterwards, since end() can release the manager's.
void KorvelURLConnection::Fail(const std::string& message, int code)
{
    DiscardTempFile();
    DiscardMemoryFile();
    LogError("network request failed: %s [%d: %s]", RedactURL(fState.fRequestURL).c_str(), code,
             message.c_str());
    fState.setDebugValue("errorMessage", message);
    fState.fIsError = true;
    fState.fResponseKind = NetworkRequestState::kTextResponse;
    fState.fResponse = message;
    fState.fResponseType = "text";
    // -1 replaces any HTTP status already received.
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
    fStarted = false; // the pump has let the handle go
    // Checked before curl's code: when a callback aborts, curl only reports a generic read or
    // write error, while fLocalError holds the actual cause.
    if (!fLocalError.empty())
    {
        Fail(fLocalError, code == CURLE_OK ? -1 : code);
        return;
    }
    if (code == CURLE_OPERATION_TIMEDOUT)
    {
        Fail("The request timed out.", code);
        return;
    }
    if (code != CURLE_OK)
    {
        Fail(message ? message : "The request failed.", code);
        return;
    }
    FinishBody();
}

// Runs only after curl succeeded. HTTP errors such as 404 arrive here too and are not marked as
// errors; Lua sees them in the status.
void KorvelURLConnection::FinishBody()
{
    NetworkRequestParameters& p = *fRequestParameters;
    if (!fTempFilePath.empty())
    {
        bool ok = FlushBody();
        std::string failure = fLocalError;
        const int fd = fTempFd;
        // The descriptor is closed below whatever happens, and clearing the member keeps
        // DiscardTempFile from closing it again.
        fTempFd = -1;
        // The data has to be on disk before the rename, or a crash could leave the new name with
        // missing content. EINVAL is let pass, as it means the file does not support syncing.
        if (ok && fsync(fd) != 0 && errno != EINVAL)
        {
            ok = false;
            failure = std::strerror(errno);
        }
        if (close(fd) != 0 && ok)
        {
            ok = false;
            failure = std::strerror(errno);
        }
        // rename(2) replaces the old file in one step: on failure it is kept.
        if (ok && rename(fTempFilePath.c_str(), p.fResponse->fFullPath.c_str()) != 0)
        {
            ok = false;
            failure = std::strerror(errno);
        }
        if (ok)
        {
            // The temporary name no longer exists; clearing it keeps later cleanup from trying to
            // delete it.
            fTempFilePath.clear();
            fState.fResponseKind = NetworkRequestState::kFileResponse;
            fState.fResponseFile = *p.fResponse;
            fState.fResponseType = "binary";
        }
        else
        {
            DiscardTempFile();
            // Unlike in Fail, the event keeps the server's status, because the transfer itself
            // went well and only storing the file failed.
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
        std::string_view body = fData;
        if (fBodyFd >= 0)
        {
            if (!FlushBody())
            {
                Fail(fLocalError, -1);
                return;
            }
            // A large length can be announced with no bytes following, as in the answer to a HEAD
            // request. Nothing is mapped then, and the response is the empty fData.
            if (fWritten > 0)
            {
                // The file's length covers the string's ending NUL.
                const std::size_t length =
                    Qel::LuaContext::kStringHeader + static_cast<std::size_t>(fWritten) + 1;
                // The file grows by one zero byte, the string's NUL. For 10,000,000 body bytes the
                // length is kStringHeader + 10,000,001.
                void* view =
                    ftruncate(fBodyFd, static_cast<off_t>(length)) == 0
                        ? mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fBodyFd, 0)
                        : MAP_FAILED;
                if (view == MAP_FAILED)
                {
                    Fail(std::strerror(errno), -1);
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
            // A mapped body is passed on as it is; otherwise fData is moved. The view in body must
            // not be read after the move.
            if (mapped)
            {
                fState.fMappedResponse = std::move(mapped);
            }
            else
            {
                fState.fResponse = std::move(fData);
            }
        };
        // "Text/HTML; charset=x" becomes "text/html", the lower-case form the type tests need.
        // Without a ';' the whole value is used.
        std::string mime = Lower(Trim(fContentType.substr(0, fContentType.find(';'))));
        std::string charset = getContentTypeEncoding(fContentType);
        std::string source = "protocol";
        bool binary = false;
        // A charset in the header makes any type text; without one the type decides, and an empty
        // type counts as binary.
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
            // An unknown charset is tried as UTF-8, while the debug values still show the name
            // that was declared.
            const std::string from = IsKnownCharset(charset) ? charset : "UTF-8";
            const bool isUTF8 = Lower(from) == "utf-8" || Lower(from) == "utf8";
            // UTF-8 needs a check but no conversion, so a large mapped body can go to Lua without
            // being copied here.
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
                // Text that is not valid in its charset is delivered as the bytes that arrived,
                // without replacement characters.
                binary = true;
            }
        }
        if (binary)
        {
            keepBody(NetworkRequestState::kBytesResponse, "binary");
        }
    }
    fState.fStatus = fHeaderStatus;
    fState.fPhase = "ended";
    // Sent before end(), while the canceller still leads to this connection. If the listener
    // cancels here, the end() below finds fEnded set and returns.
    Call();
    end();
}

} // namespace Korvel
