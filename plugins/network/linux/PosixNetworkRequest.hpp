#pragma once

// One request of the network library over libcurl: the parsed parameters, the
// state reported to Lua, the listener with its throttle, the connection that
// runs the transfer, the list of connections in flight and the request id.

#include "NetworkText.hpp"
#include "NetworkURL.hpp"
#include "Qel_CurlPump.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_ReplacementFile.hpp"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct curl_slist;
typedef struct KorvelLuaRefRecord* KorvelLuaRef;

namespace Korvel
{

// ---------------------------------------------------------------- parameters

// A file named from Lua.
struct KorvelFileSpec
{
    bool fIsResourceFile = false;
    std::string fFilename;
    void* fBaseDirectory = nullptr;
    std::string fFullPath;
    bool fHasFullPath = false;
};

class LuaCallback;

class NetworkRequestParameters
{
public:
    enum ProgressDirection
    {
        kUnrecognized = 0,
        kUpload = 1,
        kDownload = 2,
        kNone = 3,
    };
    enum BodyKind
    {
        kNoBody,
        kStringBody,
        kFileBody,
    };

    // Reads (url, [method], [listener], [params]) from the stack; problems are
    // logged, and leave the parameters invalid.
    bool initWithLuaState(lua_State* L);

    bool fIsBodyTypeText = true;
    bool fIsDebug = false;
    bool fIsValid = false;
    bool fHandleRedirects = true;
    int fProgressDirection = kNone;
    int fTimeout = 0;
    std::string fRequestURL;
    std::string fMethod = "GET";
    bool fHasHeaders = false;
    std::vector<std::pair<std::string, std::string>> fRequestHeaders;
    BodyKind fBodyKind = kNoBody;
    std::string fRequestBody; // a string body, already in the charset it is sent in
    KorvelFileSpec fBodyFile;
    std::int64_t fRequestBodySize = 0;
    std::unique_ptr<KorvelFileSpec> fResponse;
    std::shared_ptr<LuaCallback> fLuaCallback;

private:
    void Invalid(lua_State* L, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void ReadHeaders(lua_State* L, int index, bool& contentTypeGiven, std::string& bodyCharset);
    bool ReadFileSpec(lua_State* L, int index, const char* role, KorvelFileSpec& spec,
                      bool isResponse);
};

// ---------------------------------------------------------------- state and callback

class RequestCanceller;

// A large response body kept in an anonymous memory file, mapped with room
// before it for a Lua string's header: the event that hands it to Lua makes
// the mapping the string's own block when it can, and else copies it.
struct MappedBody
{
    MappedBody(char* mapping, std::size_t mappedLength, std::size_t size)
        : fMapping(mapping), fMappedLength(mappedLength),
          fData(mapping + Qel::LuaContext::kStringHeader), fSize(size)
    {
    }
    ~MappedBody();
    MappedBody(const MappedBody&) = delete;
    MappedBody& operator=(const MappedBody&) = delete;
    // Pushes the body as a Lua string, which takes over the mapping when it
    // can: the body is then Lua's and is pushed no more.
    void PushTo(lua_State* L) const;

    char* fMapping; // the body's Lua string header room, the body, its NUL
    std::size_t fMappedLength;
    const char* fData;
    std::size_t fSize;
    mutable bool fAdopted = false;
};

class NetworkRequestState
{
public:
    NetworkRequestState(const std::string& url, bool isDebug);
    void setDebugValue(const char* key, const std::string& value);
    // Fills the event table on the top of the stack.
    void pushToLuaState(lua_State* L) const;

    enum ResponseKind
    {
        kNoResponse,
        kTextResponse,
        kBytesResponse,
        kFileResponse,
    };

    bool fIsError = false;
    std::string fPhase = "began";
    std::int64_t fStatus = -1;
    std::string fRequestURL;
    bool fHasResponseHeaders = false;
    std::vector<std::pair<std::string, std::string>> fResponseHeaders;
    std::string fResponseType = "text";
    ResponseKind fResponseKind = kNoResponse;
    std::string fResponse;
    std::shared_ptr<const MappedBody> fMappedResponse; // replaces fResponse when set
    KorvelFileSpec fResponseFile;
    std::shared_ptr<RequestCanceller> fRequestCanceller;
    std::int64_t fBytesTransferred = 0;
    std::int64_t fBytesEstimated = 0;
    bool fHasDebugValues = false;
    std::vector<std::pair<std::string, std::string>> fDebugValues;
};

// The listener of one request. Events go to the runtime's main Lua thread;
// once invalidated it never touches Lua again.
class LuaCallback
{
public:
    LuaCallback(lua_State* L, KorvelLuaRef reference);
    ~LuaCallback();
    LuaCallback(const LuaCallback&) = delete;
    LuaCallback& operator=(const LuaCallback&) = delete;

    // Delivers the state as a "networkRequest" event; false when it was
    // dropped (cancelled, throttled).
    bool callWithNetworkRequestState(const NetworkRequestState& state);
    // Drops the listener now; no event follows.
    void invalidate();
    bool IsValid() const { return fLuaState != nullptr; }

private:
    std::string fLastNotificationPhase;
    std::int64_t fMinNotificationIntervalMs = 1000;
    double fLastNotificationTime = 0;
    lua_State* fLuaState;
    KorvelLuaRef fLuaReference;
};

// ---------------------------------------------------------------- connections

class ConnectionManager;

class KorvelURLConnection : public Qel::CurlTransfer,
                            public std::enable_shared_from_this<KorvelURLConnection>
{
public:
    KorvelURLConnection(std::unique_ptr<NetworkRequestParameters> parameters,
                        ConnectionManager& manager, Qel::CurlPump* pump);
    ~KorvelURLConnection() override;

    // Builds the transfer; false with a message when it cannot be made.
    bool Build(std::string& error);
    // Registers the connection, sends an upload's "began", then starts it.
    void start();
    // Stops it without an event, unless it has ended.
    void cancel();
    void invalidate();
    const std::shared_ptr<RequestCanceller>& Canceller() const { return fState.fRequestCanceller; }

    // CurlTransfer
    void Deliver() override;
    void Finished(int code, const char* message) override;

    // Curl callbacks (no Lua).
    std::size_t OnHeader(const char* data, std::size_t size);
    std::size_t OnData(const char* data, std::size_t size);
    std::size_t OnRead(char* buffer, std::size_t size);
    void OnProgress(std::int64_t dlnow, std::int64_t ulnow);

private:
    void Call();
    void end();
    void Fail(const std::string& message, int code);
    void FinishBody();
    void DiscardTempFile();
    void DiscardMemoryFile();
    // Writes body bytes to the temporary file or the memory file through a
    // buffer (large writes, whatever size curl hands over); false with
    // fLocalError set when the system refuses.
    bool WriteBody(const char* data, std::size_t size);
    bool FlushBody();
    int BodyFd() const { return fTempFile.IsOpen() ? fTempFile.Descriptor() : fBodyFd; }
    // A body kept in memory moves to a memory file from this size on.
    static constexpr std::size_t kMemoryFileBodySize = 8u << 20;

    // Moves a body kept in fData into a new memory file; false when none
    // can be made (the body then stays in fData).
    bool MoveBodyToMemoryFile();
    void HeadersComplete();

    std::unique_ptr<NetworkRequestParameters> fRequestParameters;
    ConnectionManager* fConnectionManager;
    NetworkRequestState fState;
    Qel::CurlPump* fPump;
    CURL* fEasy = nullptr;
    curl_slist* fHeaderList = nullptr;
    bool fStarted = false;
    bool fEnded = false;

    // What curl's callbacks recorded.
    long fHeaderStatus = 0;
    std::vector<std::pair<std::string, std::string>> fPendingHeaders;
    bool fHaveFinalResponse = false;
    std::int64_t fExpectedLength = -1;
    std::string fContentType;
    bool fBeganPending = false;
    bool fProgressPending = false;
    std::int64_t fReceived = 0;
    std::int64_t fSent = 0;
    std::string fData;
    Qel::ReplacementFile fTempFile; // a download's new file, beside its target
    int fBodyFd = -1;               // a large body kept in memory: an anonymous memory file
    std::vector<char> fWriteBuffer;
    std::size_t fWriteBuffered = 0;
    std::int64_t fWritten = 0;  // bytes written to the file so far
    std::int64_t fSyncedTo = 0; // the temporary file's write-back started up to here
    std::string fLocalError;    // a failure of ours (file system) that ends the transfer
    FILE* fBodyFile = nullptr;
    std::size_t fBodyOffset = 0;

    // Its place in the manager's list while it is there.
    friend class ConnectionManager;
    std::list<std::shared_ptr<KorvelURLConnection>>::iterator fManagerEntry;
    bool fInManager = false;
};

class ConnectionManager
{
public:
    using List = std::list<std::shared_ptr<KorvelURLConnection>>;

    void onStartConnection(const std::shared_ptr<KorvelURLConnection>& connection);
    void onEndConnection(KorvelURLConnection* connection);
    // Ends every connection, the latest first, without an event; linear in
    // their number.
    void cancelAllConnections();
    std::size_t Count() const { return fConnectionList.size(); }

private:
    // In start order; each connection keeps its place, so ending one is
    // one step.
    List fConnectionList;
};

// The request id handed to Lua.
class RequestCanceller
{
public:
    static const char* metatableName() { return "luaL_RequestCanceller"; }
    static void registerClassWithLuaState(lua_State* L);
    // Pushes a new userdata for the canceller.
    static int pushToLuaState(lua_State* L, const std::shared_ptr<RequestCanceller>& canceller);
    // The canceller of a request id at index, or null when it is none.
    static std::shared_ptr<RequestCanceller> checkWithLuaState(lua_State* L, int index);

    void cancel();
    bool fIsCancelled = false;
    std::weak_ptr<KorvelURLConnection> fConnection;
};

} // namespace Korvel
