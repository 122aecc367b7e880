/*
 * Turns route, link and address notifications into RouteChanged calls on the pumping thread. Pump
 * drains the descriptor without parsing a message, then tells the clients at once or, when one of
 * them watches an address, first has ReadLoop read the flags on its own thread. Readings are
 * numbered: fRequested is the newest asked for, fCompleted the newest done and fTaken the newest
 * copied into fClients, so fTaken <= fCompleted <= fRequested. fMutex guards what the two threads
 * share; fClients and the descriptors have no lock and belong to the pumping thread.
 */
#include "Qel_RouteMonitor.hpp"

#include "Qel_Reachability.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace Qel
{

// A negative fd defers the netlink socket to Open, which AddClient and InternetFlags call. With a
// given descriptor fOwnSocket is false, so Open leaves it alone.
RouteMonitor::RouteMonitor(int fd) : fFd(fd), fOwnSocket(fd < 0)
{
    if (fFd >= 0)
    {
        fcntl(fFd, F_SETFL, fcntl(fFd, F_GETFL) | O_NONBLOCK);
    }
}

RouteMonitor::~RouteMonitor()
{
    if (fThread.joinable())
    {
        {
            // Set under the lock: otherwise the thread could test its wait condition, miss the
            // flag and then sleep through the notify.
            std::lock_guard<std::mutex> lock(fMutex);
            fStop = true;
        }
        fWake.notify_one();
        // ReadLoop looks at fStop only at its wait, so this lasts until a reading under way has
        // finished. The mutex and the vectors must outlive the thread.
        fThread.join();
    }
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
    // The pair is made before the old descriptor is closed, so a failure here leaves the current
    // source in place.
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
    // The kept flags were tied to the old source of changes, so the next InternetFlags call reads
    // them again.
    fHasInternetFlags = false;
}

void RouteMonitor::InjectChange()
{
    UseLocalSource();
    if (fLocalWriter < 0)
    {
        return;
    }
    // A netlink header with a zeroed route body. Pump looks only at the number of bytes received,
    // so the contents do not affect it.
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
    // On failure fFd stays negative, and the next call of Open tries again.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
    {
        close(fd);
        return;
    }
    fFd = fd;
}

RouteMonitor::Entry* RouteMonitor::Find(const Client* client)
{
    for (Entry& e : fClients)
    {
        if (e.client == client)
        {
            return &e;
        }
    }
    return nullptr;
}

void RouteMonitor::AddClient(Client* client, const Qel_Reachability* watched)
{
    if (!client || Find(client))
    {
        return;
    }
    // Readings are matched to entries by serial, not by pointer: a client removed and added again
    // gets a new serial, and a reading begun for its old entry does not reach the new one.
    Entry entry{client, fNextSerial++, nullptr};
    if (watched)
    {
        entry.watched = std::make_shared<const Qel_Reachability>(*watched);
    }
    // The entry must be in the list before RequestReading builds its job from it. Open comes first
    // too, so a route that changes during the first reading still leaves a notification.
    fClients.push_back(std::move(entry));
    Open();
    if (watched)
    {
        // Its first reading, so its first report has its answers ready.
        RequestReading();
    }
}

void RouteMonitor::RemoveClient(Client* client)
{
    fClients.erase(std::remove_if(fClients.begin(), fClients.end(),
                                  [client](const Entry& e) { return e.client == client; }),
                   fClients.end());
}

// The new job replaces one not yet started. With reading 3 under way, requests 4 and 5 lead to a
// single further reading, numbered 5, which also satisfies a wait for 4.
std::uint64_t RouteMonitor::RequestReading()
{
    std::vector<Reading> job;
    for (const Entry& e : fClients)
    {
        if (e.watched)
        {
            job.push_back({e.serial, e.watched});
        }
    }
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fJob = std::move(job);
        generation = ++fRequested;
        if (!fThread.joinable())
        {
            // The thread starts with the first request. It blocks on fMutex until this scope ends,
            // then finds fCompleted < fRequested and does not need the notify.
            fThread = std::thread(&RouteMonitor::ReadLoop, this);
        }
    }
    fWake.notify_one();
    return generation;
}

void RouteMonitor::ReadLoop()
{
    std::unique_lock<std::mutex> lock(fMutex);
    while (true)
    {
        fWake.wait(lock, [this] { return fStop || fCompleted < fRequested; });
        if (fStop)
        {
            return;
        }
        // The newest request covers every older one.
        const std::uint64_t generation = fRequested;
        // A copy, because RequestReading may replace fJob while the lock is released. The shared
        // pointers keep the watched objects alive even if their clients are removed meanwhile.
        std::vector<Reading> job = fJob;
        lock.unlock();
        for (Reading& r : job)
        {
            r.flags = r.watched->reachabilityFlags(); // the kernel, outside the lock
        }
        lock.lock();
        fResults = std::move(job);
        fCompleted = generation;
        fDone.notify_all();
    }
}

void RouteMonitor::WaitForReading(std::uint64_t generation)
{
    std::unique_lock<std::mutex> lock(fMutex);
    fDone.wait_for(lock, std::chrono::milliseconds(kLongestWaitMs),
                   [this, generation] { return fCompleted >= generation; });
}

void RouteMonitor::TakeReadings()
{
    std::vector<Reading> results;
    {
        std::lock_guard<std::mutex> lock(fMutex);
        if (fCompleted == fTaken)
        {
            return;
        }
        fTaken = fCompleted;
        // Copied under the lock and matched after it, so the reading thread is not held up by the
        // walk over the clients.
        results = fResults;
    }
    for (const Reading& r : results)
    {
        for (Entry& e : fClients)
        {
            if (e.serial == r.serial)
            {
                e.flags = r.flags;
                e.hasFlags = true;
            }
        }
    }
}

// A client without flags waits for the newest request, which includes its own because AddClient
// made one. A client that watches nothing gets false without waiting.
bool RouteMonitor::LatestFlags(const Client* client, std::uint32_t& flags)
{
    TakeReadings();
    Entry* e = Find(client);
    if (e && e->watched && !e->hasFlags)
    {
        std::uint64_t requested = 0;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            requested = fRequested;
        }
        WaitForReading(requested);
        TakeReadings();
        e = Find(client);
    }
    if (!e || !e->hasFlags)
    {
        return false;
    }
    flags = e->flags;
    return true;
}

std::uint32_t RouteMonitor::InternetFlags()
{
    Open();
    if (!fHasInternetFlags)
    {
        std::unique_ptr<Qel_Reachability> internet(
            Qel_Reachability::reachabilityForInternetConnection());
        // Read on the calling thread, unlike the flags of watching clients.
        fInternetFlags = internet ? internet->reachabilityFlags() : 0;
        // Kept only while a change would reach the monitor.
        fHasInternetFlags = fFd >= 0;
    }
    return fInternetFlags;
}

void RouteMonitor::Pump()
{
    bool changed = false;
    if (fFd >= 0)
    {
        char buffer[8192];
        while (true)
        {
            // Reads until the queue is empty, so a burst of notifications counts as one change.
            // EAGAIN, another error or an empty read ends the loop.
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
    bool tell = false;
    if (changed)
    {
        fHasInternetFlags = false;
        const bool watching = std::any_of(fClients.begin(), fClients.end(),
                                          [](const Entry& e) { return e.watched != nullptr; });
        if (watching)
        {
            // The change is told once its reading is in; changes meanwhile
            // join it.
            fPendingChange = RequestReading();
            if (fLocalWriter >= 0)
            {
                // A scripted change is told in the frame that made it.
                WaitForReading(fPendingChange);
            }
        }
        else
        {
            tell = true;
        }
    }
    TakeReadings();
    // Compared with >= because a later request, such as one from AddClient, may have replaced the
    // awaited one: waiting for 4 is over when 5 is taken.
    if (fPendingChange && fTaken >= fPendingChange)
    {
        fPendingChange = 0;
        tell = true;
    }
    // Clients may come and go while they are told: walk a copy, and skip
    // any that left meanwhile. A client that came after the reading began
    // has none yet: its first report comes by itself.
    std::vector<std::uint64_t> serials;
    serials.reserve(fClients.size());
    for (const Entry& e : fClients)
    {
        serials.push_back(e.serial);
    }
    // Looks each serial up again before the call, since a callback may add or remove clients and
    // so move the elements of fClients.
    auto each = [this, &serials](auto call)
    {
        for (std::uint64_t serial : serials)
        {
            auto it = std::find_if(fClients.begin(), fClients.end(),
                                   [serial](const Entry& e) { return e.serial == serial; });
            if (it != fClients.end())
            {
                call(*it);
            }
        }
    };
    if (tell)
    {
        each(
            [](Entry& e)
            {
                if (!e.watched || e.hasFlags)
                {
                    e.client->RouteChanged(e.flags);
                }
            });
    }
    each([](Entry& e) { e.client->Tick(); });
}

} // namespace Qel
