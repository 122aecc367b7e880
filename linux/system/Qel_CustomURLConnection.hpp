#pragma once

// The platform's own HTTP requests (MPlatform::HttpRequest and HttpDownload):
// one transfer on the host's curl pump that reports its outcome to a Lua
// listener as a "networkRequest" event.

#include "Qel_CurlPump.hpp"

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct curl_slist;

namespace Qel
{

class LuaResource;

// What MPlatform's HTTP operations hand back: the started connection, owned
// by the platform until it ends.
class PlatformConnection
{
public:
    virtual ~PlatformConnection() = default;
};

// A request that remembers its own time-out.
struct CustomMutableURLRequest
{
    std::string fURL;
    std::string fMethod = "GET";
    std::vector<std::pair<std::string, std::string>> fHeaders;
    std::string fBody;
    bool fHasBody = false;
    double fTimeout = 30.0;
    // Set when a header or the method cannot be sent as given.
    std::string fInvalid;

    double timeout() const { return fTimeout; }
    void setTimeoutInterval(double seconds) { fTimeout = seconds; }
};

class CustomURLConnection;

// Deletes a connection once it has ended.
class CustomURLConnectionOwner
{
public:
    virtual ~CustomURLConnectionOwner() = default;
    virtual void ConnectionEnded(CustomURLConnection* connection) = 0;
};

class CustomURLConnection : public PlatformConnection, public CurlTransfer
{
public:
    CustomURLConnection(const CustomMutableURLRequest& request, LuaResource* resource,
                        const char* filePath, CurlPump& pump, CustomURLConnectionOwner& owner);
    ~CustomURLConnection() override;

    void start();
    // True when a local timer limits the whole request (requests with a body
    // and a time-out above 0).
    bool HasLocalTimer() const { return fTimeout > 0; }
    const std::string& url() const { return fUrl; }

    // CurlTransfer
    void Deliver() override;
    void Finished(int code, const char* message) override;

    std::size_t OnHeader(const char* data, std::size_t size);
    std::size_t OnData(const char* data, std::size_t size);
    std::size_t OnRead(char* buffer, std::size_t size);

private:
    void dispatchError(const std::string& message);
    void deliverResult();
    void End();

    CustomMutableURLRequest fRequest;
    std::string fUrl;
    std::unique_ptr<LuaResource> fResource;
    std::string fData;
    std::string fFilePath;
    bool fHasFilePath;
    long fStatus = 0;
    bool fHasResponse = false;
    double fTimeout = 0;
    double fDeadline = 0;
    CurlPump& fPump;
    CustomURLConnectionOwner& fOwner;
    CURL* fEasy = nullptr;
    curl_slist* fHeaderList = nullptr;
    std::size_t fBodyOffset = 0;
    bool fRunning = false;
    bool fEnded = false;
};

} // namespace Qel
