#include "Qel_RouteMonitor.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Qel
{

RouteMonitor::RouteMonitor(int fd) : fFd(fd), fOwnSocket(fd < 0)
{
    if (fFd >= 0)
    {
        fcntl(fFd, F_SETFL, fcntl(fFd, F_GETFL) | O_NONBLOCK);
    }
}

RouteMonitor::~RouteMonitor()
{
    if (fFd >= 0)
    {
        close(fFd);
    }
    if (fLocalWriter >= 0)
    {
        close(fLocalWriter);
    }
}

void RouteMonitor::UseLocalSource()
{
    if (fLocalWriter >= 0)
    {
        return;
    }
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
    {
        return;
    }
    if (fFd >= 0)
    {
        close(fFd);
    }
    fFd = fds[0];
    fOwnSocket = false;
    fLocalWriter = fds[1];
}

void RouteMonitor::InjectChange()
{
    UseLocalSource();
    if (fLocalWriter < 0)
    {
        return;
    }
    nlmsghdr h{};
    h.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    h.nlmsg_type = RTM_NEWROUTE;
    char message[NLMSG_SPACE(sizeof(rtmsg))] = {};
    std::memcpy(message, &h, sizeof(h));
    // A full local buffer already holds a change the next pump will report.
    (void)send(fLocalWriter, message, sizeof(message), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void RouteMonitor::Open()
{
    if (fFd >= 0 || !fOwnSocket)
    {
        return;
    }
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
    {
        return;
    }
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                     RTMGRP_IPV6_ROUTE;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
    {
        close(fd);
        return;
    }
    fFd = fd;
}

void RouteMonitor::AddClient(Client* client)
{
    if (client && std::find(fClients.begin(), fClients.end(), client) == fClients.end())
    {
        fClients.push_back(client);
        Open();
    }
}

void RouteMonitor::RemoveClient(Client* client)
{
    fClients.erase(std::remove(fClients.begin(), fClients.end(), client), fClients.end());
}

void RouteMonitor::Pump()
{
    bool changed = false;
    if (fFd >= 0)
    {
        char buffer[8192];
        while (true)
        {
            const ssize_t n = recv(fFd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n > 0)
            {
                changed = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
            {
                continue;
            }
            // ENOBUFS (the kernel dropped notifications) still means change.
            if (n < 0 && errno == ENOBUFS)
            {
                changed = true;
                continue;
            }
            break;
        }
    }
    // Clients may come and go while they are told: walk a copy, and skip
    // any that left meanwhile.
    const std::vector<Client*> clients = fClients;
    if (changed)
    {
        for (Client* c : clients)
        {
            if (std::find(fClients.begin(), fClients.end(), c) != fClients.end())
            {
                c->RouteChanged();
            }
        }
    }
    const std::vector<Client*> now = fClients;
    for (Client* c : now)
    {
        if (std::find(fClients.begin(), fClients.end(), c) != fClients.end())
        {
            c->Tick();
        }
    }
}

} // namespace Qel
