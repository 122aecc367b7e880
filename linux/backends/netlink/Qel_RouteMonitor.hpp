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

private:
    void Open();

    int fFd;
    bool fOwnSocket;
    std::vector<Client*> fClients;
};

} // namespace Qel
