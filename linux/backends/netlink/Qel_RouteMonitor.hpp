#pragma once

#include "Qel_CurlPump.hpp"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Qel
{

class Qel_Reachability;

// Watches the kernel's routing tables through a non-blocking NETLINK_ROUTE
// socket (links, IPv4 and IPv6 addresses and routes). The host pumps it with
// the network transfers; every batch of notifications read in one pump is
// one change, told once to every client.
//
// A client may watch an address or host name: a thread of the monitor then
// reads its reachability from the kernel (when the client comes and at every
// change), so the routing tables are never read on the pumping thread. A
// change reaches such clients, on the pumping thread, once its reading is
// in, with the flags read for it.
class RouteMonitor : public CurlPumpWatcher
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        // `flags`: the reachability read for this change (0 for a client
        // that watches nothing).
        virtual void RouteChanged(std::uint32_t flags) = 0;
        // Called on every pump, after any change.
        virtual void Tick() {}
    };

    // `fd` < 0 opens the netlink socket on first use; otherwise the monitor
    // reads notifications from the given descriptor (tests), which it owns.
    explicit RouteMonitor(int fd = -1);
    ~RouteMonitor() override;
    RouteMonitor(const RouteMonitor&) = delete;
    RouteMonitor& operator=(const RouteMonitor&) = delete;

    // `watched` (may be null) is copied: the monitor's thread reads its
    // flags from then on.
    void AddClient(Client* client, const Qel_Reachability* watched = nullptr);
    void RemoveClient(Client* client);
    bool HasClients() const { return !fClients.empty(); }

    // The latest flags read for a watching client. When none is in yet, it
    // waits for the reading under way (a few milliseconds; at most
    // kLongestWaitMs); false when there is still none.
    bool LatestFlags(const Client* client, std::uint32_t& flags);

    // The internet's reachability flags (the any-address's, as
    // Qel_Reachability reads them). Read from the routing tables when first
    // asked and again only after a change the monitor has pumped: between
    // changes a caller gets the reading it keeps. Without a source of
    // changes (no netlink socket) every call reads them.
    std::uint32_t InternetFlags();

    int FileDescriptor() const override { return fFd; }
    void Pump() override;

    // From now on reads notifications from a local socket pair instead of
    // the kernel, and writes one route notification into it: the next pump
    // reports it as a change. The input player's "routeChange" line uses it,
    // so a test sees a route change without privileges or real links.
    // Such a scripted change is told in the pump that reads it: that pump
    // waits for its reading.
    void InjectChange();
    // Switches to the local socket pair (closing the kernel socket) without
    // writing anything; later changes come only from InjectChange.
    void UseLocalSource();

    static constexpr int kLongestWaitMs = 3000;

private:
    struct Entry
    {
        Client* client;
        std::uint64_t serial;
        std::shared_ptr<const Qel_Reachability> watched;
        std::uint32_t flags = 0;
        bool hasFlags = false;
    };
    // What the reading thread shares with the pumping thread (under fMutex).
    struct Reading
    {
        std::uint64_t serial;
        std::shared_ptr<const Qel_Reachability> watched;
        std::uint32_t flags = 0;
    };

    void Open();
    // Asks the thread for a new reading of every watched client; returns
    // the number of that reading.
    std::uint64_t RequestReading();
    // Takes the readings done so far into the entries (pumping thread).
    void TakeReadings();
    // Waits until reading `generation` is done, at most kLongestWaitMs.
    void WaitForReading(std::uint64_t generation);
    void ReadLoop();
    Entry* Find(const Client* client);

    int fFd;
    bool fOwnSocket;
    int fLocalWriter = -1;
    std::vector<Entry> fClients;
    std::uint64_t fNextSerial = 1;
    std::uint64_t fPendingChange = 0; // the reading a change waits for, 0: none
    std::uint32_t fInternetFlags = 0;
    bool fHasInternetFlags = false; // fInternetFlags holds since the last change

    std::mutex fMutex;
    std::condition_variable fWake; // the thread: work or stop
    std::condition_variable fDone; // the pumping thread: a reading is done
    std::vector<Reading> fJob;     // what the next reading covers
    std::vector<Reading> fResults; // the last reading done
    std::uint64_t fRequested = 0;
    std::uint64_t fCompleted = 0;
    std::uint64_t fTaken = 0;
    bool fStop = false;
    std::thread fThread;
};

} // namespace Qel
