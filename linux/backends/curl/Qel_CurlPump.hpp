#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

typedef void CURL;
typedef void CURLM;

namespace Qel
{

// One transfer driven by a CurlPump. Curl's own callbacks only record what
// happened; the pump calls Deliver and Finished after curl has returned, so
// both may run scripts that start or cancel transfers.
class CurlTransfer
{
public:
    virtual ~CurlTransfer() = default;
    // Reports what arrived since the last call (headers, progress).
    virtual void Deliver() = 0;
    // The transfer is over; `code` is curl's result. The pump has already
    // removed the handle.
    virtual void Finished(int code, const char* message) = 0;
};

// Something else the main loop waits on together with the transfers (the
// route monitor's socket).
class CurlPumpWatcher
{
public:
    virtual ~CurlPumpWatcher() = default;
    virtual int FileDescriptor() const = 0;
    // Called on every pump, whether or not the descriptor is readable.
    virtual void Pump() = 0;
};

// A libcurl multi handle driven by the host between frames: Pump runs curl
// and delivers what happened; Wait blocks until a transfer or a watcher has
// something to do, or until a time limit. No threads. Connections are
// bounded in total and per host (from the open-file limit); transfers above
// the bound wait in curl's queue.
class CurlPump
{
public:
    // The process's soft limit on open files; -1 when there is none.
    static long OpenFileLimit();
    // The connection bounds for an open-file limit (-1: none).
    static void ConnectionLimits(long openFileLimit, long& total, long& perHost);

    CurlPump();
    ~CurlPump();
    CurlPump(const CurlPump&) = delete;
    CurlPump& operator=(const CurlPump&) = delete;

    // Starts a configured easy handle; false when curl refuses it. The pump
    // owns no handle: Remove (or the Finished call) gives it back.
    bool Add(CURL* easy, CurlTransfer* owner);
    // Stops a transfer silently; no callback of its owner follows.
    void Remove(CURL* easy);
    // The game is ending: every transfer stops at once, silently, in one
    // step whatever their number (curl looks each removed transfer up in its
    // queue of waiting ones, so removing tens of thousands one by one is
    // quadratic). The owners keep their handles (a later Remove of one does
    // nothing); the next Add makes a fresh multi handle.
    void DropAll();

    bool HasTransfers() const { return !fTransfers.empty(); }
    bool IsIdle() const { return fTransfers.empty() && fWatchers.empty(); }
    std::size_t TransferCount() const { return fTransfers.size(); }

    void AddWatcher(CurlPumpWatcher* watcher);
    void RemoveWatcher(CurlPumpWatcher* watcher);

    // Runs curl, then tells the owners what happened. Does nothing when idle.
    void Pump();
    // Waits up to `milliseconds` for activity of a transfer or a watcher.
    // Without transfers it returns at once (watchers alone never hold a
    // frame back).
    void Wait(int milliseconds);

private:
    CURLM* NewMulti();

    static constexpr long kLargeReadBuffer = 512L * 1024L;
    long fMaxConnections = 0;
    // Made by the first Add: a game that never reaches the network never
    // initialises curl (nor the TLS library under it).
    CURLM* fMulti = nullptr;
    std::uint64_t fNextId = 1;
    std::map<std::uint64_t, std::pair<CURL*, CurlTransfer*>> fTransfers;
    std::vector<CurlPumpWatcher*> fWatchers;
    std::vector<CurlPumpWatcher*> fPumpingWatchers;
    bool fPumping = false;
};

} // namespace Qel
