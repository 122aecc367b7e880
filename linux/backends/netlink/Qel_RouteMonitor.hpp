#pragma once

#include "Qel_CurlPump.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{

// Watches the kernel's routing tables through a non-blocking NETLINK_ROUTE
// socket (links, IPv4 and IPv6 addresses and routes). The host pumps it with
// the network transfers; every batch of notifications read in one pump is
// one change, told once to every client.
class RouteMonitor : public CurlPumpWatcher
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        virtual void RouteChanged() = 0;
        // Called on every pump, after any change.
        virtual void Tick() {}
    };

    // `fd` < 0 opens the netlink socket on first use; otherwise the monitor
    // reads notifications from the given descriptor (tests), which it owns.
    explicit RouteMonitor(int fd = -1);
    ~RouteMonitor() override;
    RouteMonitor(const RouteMonitor&) = delete;
    RouteMonitor& operator=(const RouteMonitor&) = delete;

    void AddClient(Client* client);
    void RemoveClient(Client* client);
    bool HasClients() const { return !fClients.empty(); }

    int FileDescriptor() const override { return fFd; }
    void Pump() override;

    // From now on reads notifications from a local socket pair instead of
    // the kernel, and writes one route notification into it: the next pump
    // reports it as a change. The input player's "routeChange" line uses it,
    // so a test sees a route change without privileges or real links.
    void InjectChange();
    // Switches to the local socket pair (closing the kernel socket) without
    // writing anything; later changes come only from InjectChange.
    void UseLocalSource();

private:
    void Open();

    int fFd;
    bool fOwnSocket;
    int fLocalWriter = -1;
    std::vector<Client*> fClients;
};

} // namespace Qel
