#include "Qel_CurlPump.hpp"

#include "Qel_CurlLibrary.hpp"

#include <algorithm>
#include <sys/resource.h>
#include <utility>

namespace Qel
{

long CurlPump::OpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    {
        return -1;
    }
    return static_cast<long>(limit.rlim_cur);
}

void CurlPump::ConnectionLimits(long openFileLimit, long& total, long& perHost)
{
    // Each connection holds a socket and a download its file as well; the
    // engine keeps kReservedFiles for its own (GL, sound, fonts, databases).
    const long kReservedFiles = 40;
    const long kMaxTotal = 128;
    const long kMaxPerHost = 32;
    total = openFileLimit < 0 ? kMaxTotal
                              : std::clamp((openFileLimit - kReservedFiles) / 2, 1L, kMaxTotal);
    perHost = std::min(total, kMaxPerHost);
}

CURLM* CurlPump::NewMulti()
{
    CURLM* multi = Qel::Curl().multi_init();
    if (multi)
    {
        // Transfers above the limits wait in curl's queue, holding no socket.
        long perHost = 0;
        ConnectionLimits(OpenFileLimit(), fMaxConnections, perHost);
        Qel::Curl().multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, fMaxConnections);
        Qel::Curl().multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, perHost);
    }
    return multi;
}

CurlPump::CurlPump() = default;

CurlPump::~CurlPump()
{
    for (auto& entry : fTransfers)
    {
        Qel::Curl().multi_remove_handle(fMulti, entry.second.first);
    }
    fTransfers.clear();
    if (fMulti)
    {
        Qel::Curl().multi_cleanup(fMulti);
    }
}

bool CurlPump::Add(CURL* easy, CurlTransfer* owner)
{
    if (!easy || !owner)
    {
        return false;
    }
    if (!fMulti)
    {
        fMulti = NewMulti();
        if (!fMulti)
        {
            return false;
        }
    }
    if (fTransfers.size() < static_cast<std::size_t>(fMaxConnections))
    {
        // Larger reads (fewer calls for big bodies) for a transfer that gets
        // a connection at once; one that waits in curl's queue keeps curl's
        // small buffer, so tens of thousands queued cost little memory to
        // make and to free.
        Qel::Curl().easy_setopt(easy, CURLOPT_BUFFERSIZE, kLargeReadBuffer);
    }
    const std::uint64_t id = fNextId++;
    Qel::Curl().easy_setopt(easy, CURLOPT_PRIVATE,
                            reinterpret_cast<char*>(static_cast<uintptr_t>(id)));
    if (Qel::Curl().multi_add_handle(fMulti, easy) != CURLM_OK)
    {
        return false;
    }
    fTransfers[id] = std::make_pair(easy, owner);
    return true;
}

void CurlPump::Remove(CURL* easy)
{
    // The handle carries its id: no walk over the transfers (ending tens of
    // thousands of them one by one stays linear).
    char* priv = nullptr;
    if (!easy || Qel::Curl().easy_getinfo(easy, CURLINFO_PRIVATE, &priv) != CURLE_OK)
    {
        return;
    }
    auto it = fTransfers.find(static_cast<std::uint64_t>(reinterpret_cast<uintptr_t>(priv)));
    if (it != fTransfers.end() && it->second.first == easy)
    {
        Qel::Curl().multi_remove_handle(fMulti, easy);
        fTransfers.erase(it);
    }
}

void CurlPump::DropAll()
{
    if (fTransfers.empty())
    {
        return;
    }
    // curl_multi_cleanup lets go of every easy handle still in it in one
    // walk, closing their connections; the handles stay their owners'.
    Qel::Curl().multi_cleanup(fMulti);
    fTransfers.clear();
    fMulti = nullptr;
}

void CurlPump::AddWatcher(CurlPumpWatcher* watcher)
{
    if (watcher && std::find(fWatchers.begin(), fWatchers.end(), watcher) == fWatchers.end())
    {
        fWatchers.push_back(watcher);
    }
}

void CurlPump::RemoveWatcher(CurlPumpWatcher* watcher)
{
    fWatchers.erase(std::remove(fWatchers.begin(), fWatchers.end(), watcher), fWatchers.end());
}

void CurlPump::Pump()
{
    if (fPumping || IsIdle())
    {
        return;
    }
    fPumping = true;
    if (!fTransfers.empty())
    {
        int running = 0;
        Qel::Curl().multi_perform(fMulti, &running);

        // Collect the finished transfers first: the owners' callbacks may add
        // and remove handles, which changes curl's message queue.
        std::vector<std::pair<std::uint64_t, CURLcode>> done;
        int left = 0;
        while (CURLMsg* msg = Qel::Curl().multi_info_read(fMulti, &left))
        {
            if (msg->msg != CURLMSG_DONE)
            {
                continue;
            }
            char* priv = nullptr;
            Qel::Curl().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &priv);
            done.emplace_back(static_cast<std::uint64_t>(reinterpret_cast<uintptr_t>(priv)),
                              msg->data.result);
        }

        std::vector<std::uint64_t> ids;
        ids.reserve(fTransfers.size());
        for (const auto& entry : fTransfers)
        {
            ids.push_back(entry.first);
        }
        for (std::uint64_t id : ids)
        {
            auto it = fTransfers.find(id);
            if (it != fTransfers.end())
            {
                it->second.second->Deliver();
            }
        }
        for (const auto& d : done)
        {
            auto it = fTransfers.find(d.first);
            if (it == fTransfers.end())
            {
                continue; // cancelled meanwhile
            }
            CURL* easy = it->second.first;
            CurlTransfer* owner = it->second.second;
            Qel::Curl().multi_remove_handle(fMulti, easy);
            fTransfers.erase(it);
            owner->Finished(static_cast<int>(d.second), Qel::Curl().easy_strerror(d.second));
        }
    }
    // A watcher may add or remove watchers while it pumps: walk a copy, kept
    // between pumps so that a steady frame allocates nothing.
    fPumpingWatchers.assign(fWatchers.begin(), fWatchers.end());
    for (CurlPumpWatcher* w : fPumpingWatchers)
    {
        if (std::find(fWatchers.begin(), fWatchers.end(), w) != fWatchers.end())
        {
            w->Pump();
        }
    }
    fPumping = false;
}

void CurlPump::Wait(int milliseconds)
{
    if (fTransfers.empty() || milliseconds <= 0)
    {
        return;
    }
    std::vector<curl_waitfd> extra;
    for (CurlPumpWatcher* w : fWatchers)
    {
        const int fd = w->FileDescriptor();
        if (fd >= 0)
        {
            curl_waitfd wfd{};
            wfd.fd = fd;
            wfd.events = CURL_WAIT_POLLIN;
            extra.push_back(wfd);
        }
    }
    int numfds = 0;
    Qel::Curl().multi_poll(fMulti, extra.empty() ? nullptr : extra.data(),
                           static_cast<unsigned int>(extra.size()), milliseconds, &numfds);
}

} // namespace Qel
