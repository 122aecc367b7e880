/*
 * Answers whether a host, an address or the internet can be reached, by asking the kernel's
 * routing tables over netlink; no packet goes to the target. The factories record what is asked
 * about, ReadFlags turns it into flags through a default route scan or a single route lookup, and
 * networkStatusForFlags reduces the flags to a status. The answers are not cached, so two calls in
 * a row may see different routes. An installed flag source replaces the kernel queries for all
 * objects.
 */
#include "Qel_Reachability.hpp"

#include <arpa/inet.h>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace Qel
{

namespace
{

Qel_Reachability::FlagSource sFlagSource = nullptr;

// The name decides: "wwan0" matches, "wlan0" does not. Index 0 means the route named no output
// link and gives false without a lookup.
bool IsWWANLink(int index)
{
    char name[IF_NAMESIZE] = {};
    return index > 0 && if_indextoname(static_cast<unsigned>(index), name) &&
           std::strncmp(name, "wwan", 4) == 0;
}

// One request and its replies on a socket of its own, so queries are never
// mistaken for notifications. Calls `each` for every reply message.
template <typename F> bool Query(void* request, std::size_t length, F each)
{
    // Returns true only if the request was sent whole and the replies ended without an error or a
    // timeout. Messages already passed to `each` stay handled even when the result is false.
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
    {
        return false;
    }
    // The receive waits at most one second, so a missing reply ends the query with false and does
    // not block the caller for good.
    timeval tv{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    bool ok = sendto(fd, request, length, 0, reinterpret_cast<sockaddr*>(&kernel),
                     sizeof(kernel)) == static_cast<ssize_t>(length);
    std::vector<char> buffer(32768);
    bool done = !ok;
    while (!done)
    {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
        {
            ok = false;
            break;
        }
        unsigned int left = static_cast<unsigned int>(n);
        // One receive may hold several messages; NLMSG_NEXT also lowers `left`, and NLMSG_OK stops
        // at a cut-off header.
        for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left))
        {
            if (h->nlmsg_type == NLMSG_DONE)
            {
                done = true;
                break;
            }
            if (h->nlmsg_type == NLMSG_ERROR)
            {
                const nlmsgerr* err = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
                // An error message with code 0 is an acknowledgement and keeps the result; any
                // other code makes the query fail. Both end it.
                ok = err->error == 0 && ok;
                done = true;
                break;
            }
            each(h);
            // A dump's parts carry NLM_F_MULTI and end with NLMSG_DONE. A single reply has no such
            // flag and no end message, so waiting for more would run into the timeout.
            if (!(h->nlmsg_flags & NLM_F_MULTI))
            {
                done = true;
            }
        }
    }
    close(fd);
    return ok;
}

// A type of -1 means no route was parsed, and an oif of 0 that the route named no output link.
struct RouteInfo
{
    int type = -1;
    int oif = 0;
};

// Reads the fixed route header first, then lets the attributes refine it.
void ParseRoute(const nlmsghdr* h, RouteInfo& info, unsigned char& dstLen, unsigned char& table)
{
    const rtmsg* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
    info.type = rt->rtm_type;
    dstLen = rt->rtm_dst_len;
    table = rt->rtm_table;
    int len = static_cast<int>(RTM_PAYLOAD(h));
    for (const rtattr* a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len))
    {
        if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int))
        {
            // Copied bytewise, as attribute data is raw bytes in the receive buffer.
            std::memcpy(&info.oif, RTA_DATA(a), sizeof(int));
        }
        else if (a->rta_type == RTA_TABLE && RTA_PAYLOAD(a) >= sizeof(std::uint32_t))
        {
            std::uint32_t t = 0;
            std::memcpy(&t, RTA_DATA(a), sizeof(t));
            // The attribute holds the full table number, while the header field has only eight
            // bits. Numbers above 255 become 0: a plain cast would turn table 510 into 254, which
            // is the main table.
            table = static_cast<unsigned char>(t > 255 ? 0 : t);
        }
    }
}

// Dumps the IPv4 and IPv6 routes and merges what both give. A query that fails adds nothing, and
// the function still returns true, so having no default route reads as not reachable, not as an
// error.
bool DefaultRouteFlags(std::uint32_t& flags)
{
    flags = 0;
    for (int family : {AF_INET, AF_INET6})
    {
        struct
        {
            nlmsghdr h;
            rtmsg r;
        } req{};
        req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
        req.h.nlmsg_type = RTM_GETROUTE;
        req.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        req.r.rtm_family = static_cast<unsigned char>(family);
        Query(&req, req.h.nlmsg_len,
              [&](const nlmsghdr* h)
              {
                  if (h->nlmsg_type != RTM_NEWROUTE)
                  {
                      return;
                  }
                  RouteInfo info;
                  // The length starts at 255 so that only a parsed route can pass as a default
                  // one.
                  unsigned char dstLen = 255, table = 0;
                  ParseRoute(h, info, dstLen, table);
                  // A prefix length of 0 is a default route. The unicast test leaves out default
                  // routes that reject or drop traffic, and the table test leaves out those kept
                  // outside the main table.
                  if (dstLen == 0 && table == RT_TABLE_MAIN && info.type == RTN_UNICAST)
                  {
                      flags |= Qel_Reachability::kReachable;
                      if (IsWWANLink(info.oif))
                      {
                          flags |= Qel_Reachability::kIsWWAN;
                      }
                  }
              });
    }
    return true;
}

// Asks the kernel which route it would use for one address. The address must be 4 bytes for
// AF_INET and 16 otherwise, in network order.
bool AddressFlags(int family, const unsigned char* address, std::uint32_t& flags)
{
    flags = 0;
    struct
    {
        nlmsghdr h;
        rtmsg r;
        char attrs[64];
    } req{};
    const std::size_t addrLen = family == AF_INET ? 4 : 16;
    req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    req.h.nlmsg_type = RTM_GETROUTE;
    req.h.nlmsg_flags = NLM_F_REQUEST;
    req.r.rtm_family = static_cast<unsigned char>(family);
    // The full length, 32 or 128 bits, asks about this exact address and not a network.
    req.r.rtm_dst_len = static_cast<unsigned char>(addrLen * 8);
    rtattr* a =
        reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req) + NLMSG_ALIGN(req.h.nlmsg_len));
    a->rta_type = RTA_DST;
    a->rta_len = static_cast<unsigned short>(RTA_LENGTH(addrLen));
    std::memcpy(RTA_DATA(a), address, addrLen);
    // The attribute follows the aligned header, so the total grows in step. For IPv4 it is 28 + 8
    // = 36 bytes, for IPv6 28 + 20 = 48; both fit the space attrs reserves.
    req.h.nlmsg_len = NLMSG_ALIGN(req.h.nlmsg_len) + RTA_ALIGN(a->rta_len);
    RouteInfo info;
    const bool ok = Query(&req, req.h.nlmsg_len,
                          [&](const nlmsghdr* h)
                          {
                              if (h->nlmsg_type == RTM_NEWROUTE)
                              {
                                  unsigned char dstLen = 0, table = 0;
                                  ParseRoute(h, info, dstLen, table);
                              }
                          });
    if (!ok)
    {
        return true; // no route: not reachable
    }
    // A local route means the address belongs to this machine. Other types, such as unreachable,
    // and a reply with no route leave the flags at 0.
    if (info.type == RTN_LOCAL)
    {
        flags = Qel_Reachability::kReachable | Qel_Reachability::kIsLocalAddress |
                Qel_Reachability::kIsDirect;
    }
    else if (info.type == RTN_UNICAST)
    {
        flags = Qel_Reachability::kReachable;
    }
    if (flags && IsWWANLink(info.oif))
    {
        flags |= Qel_Reachability::kIsWWAN;
    }
    return true;
}

} // namespace

void Qel_Reachability::SetFlagSource(FlagSource source)
{
    sFlagSource = source;
}

// The name is stored but never resolved, here or in ReadFlags. As with the other factories, the
// caller owns the returned object; a null or empty name gives null.
Qel_Reachability* Qel_Reachability::reachabilityWithHostName(const char* hostName)
{
    if (!hostName || !*hostName)
    {
        return nullptr;
    }
    Qel_Reachability* r = new Qel_Reachability();
    r->fKey = hostName;
    return r;
}

Qel_Reachability* Qel_Reachability::reachabilityWithAddress(const sockaddr* address)
{
    if (!address)
    {
        return nullptr;
    }
    Qel_Reachability* r = new Qel_Reachability();
    r->fIsAddress = true;
    // The port is not kept. The family decides how many bytes of the address count; families other
    // than IPv4 and IPv6 give null.
    r->fFamily = address->sa_family;
    if (address->sa_family == AF_INET)
    {
        const sockaddr_in* in = reinterpret_cast<const sockaddr_in*>(address);
        std::memcpy(r->fAddress, &in->sin_addr, 4);
        r->fKey = makeAddressKey(r->fAddress);
    }
    else if (address->sa_family == AF_INET6)
    {
        const sockaddr_in6* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        std::memcpy(r->fAddress, &in6->sin6_addr, 16);
        // The key is made from the first four bytes, as for IPv4.
        r->fKey = makeAddressKey(r->fAddress);
    }
    else
    {
        delete r;
        return nullptr;
    }
    return r;
}

Qel_Reachability* Qel_Reachability::reachabilityForInternetConnection()
{
    sockaddr_in any{};
    any.sin_family = AF_INET;
    Qel_Reachability* r = reachabilityWithAddress(reinterpret_cast<sockaddr*>(&any));
    r->fKey = internetConnectionKey();
    return r;
}

Qel_Reachability* Qel_Reachability::reachabilityForLocalWiFi()
{
    sockaddr_in linkLocal{};
    linkLocal.sin_family = AF_INET;
    linkLocal.sin_addr.s_addr = htonl(0xA9FE0000u); // 169.254.0.0
    Qel_Reachability* r = reachabilityWithAddress(reinterpret_cast<sockaddr*>(&linkLocal));
    r->fKey = localWiFiConnectionKey();
    // Changes how flags are judged later: networkStatusForFlags then demands kIsDirect and does
    // not report WWAN.
    r->fIsLocalWiFi = true;
    return r;
}

std::string Qel_Reachability::makeAddressKey(const unsigned char b[4])
{
    char text[32];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

Qel_Reachability* Qel_Reachability::reachabilityForText(const char* text)
{
    if (!text || !*text)
    {
        return nullptr;
    }
    sockaddr_in6 in6{};
    if (inet_pton(AF_INET6, text, &in6.sin6_addr) == 1)
    {
        in6.sin6_family = AF_INET6;
        return reachabilityWithAddress(reinterpret_cast<sockaddr*>(&in6));
    }
    sockaddr_in in{};
    if (inet_pton(AF_INET, text, &in.sin_addr) == 1)
    {
        in.sin_family = AF_INET;
        return reachabilityWithAddress(reinterpret_cast<sockaddr*>(&in));
    }
    return reachabilityWithHostName(text);
}

bool Qel_Reachability::ReadFlags(std::uint32_t& flags) const
{
    if (sFlagSource)
    {
        return sFlagSource(*this, flags);
    }
    // The any-address stands for the internet, as a host name does.
    static const unsigned char kZero[16] = {};
    // The comparison covers 16 bytes, so an IPv4 address counts as the any-address only if the
    // twelve bytes it does not fill are zero too. A host name takes this path whatever it says, so
    // it reads as reachable whenever a default route exists.
    if (!fIsAddress || (!fIsLocalWiFi && std::memcmp(fAddress, kZero, 16) == 0))
    {
        return DefaultRouteFlags(flags);
    }
    return AddressFlags(fFamily, fAddress, flags);
}

std::uint32_t Qel_Reachability::reachabilityFlags() const
{
    std::uint32_t flags = 0;
    // A failed read gives 0, the same as nothing reachable.
    return ReadFlags(flags) ? flags : 0;
}

// The order of tests matters: no kReachable ends it, then the local WiFi rule, then WWAN, and only
// then the connection flags.
Qel_Reachability::NetworkStatus Qel_Reachability::networkStatusForFlags(std::uint32_t f) const
{
    if (!(f & kReachable))
    {
        return kNotReachable;
    }
    if (fIsLocalWiFi)
    {
        return (f & kIsDirect) ? kReachableViaWiFi : kNotReachable;
    }
    if (f & kIsWWAN)
    {
        return kReachableViaWWAN;
    }
    // Drops the flags already dealt with. A route with kReachable, kIsLocalAddress and kIsDirect
    // leaves g at 0 and counts as WiFi.
    const std::uint32_t g = f & ~(kReachable | kIsLocalAddress | kIsDirect | kIsWWAN);
    // This is an exact match: transient plus required alone is not reachable, but with
    // kConnectionOnDemand added it falls to the next test and counts as WiFi.
    if (g == (kTransientConnection | kConnectionRequired))
    {
        return kNotReachable;
    }
    if (f & kTransientConnection)
    {
        return kReachableViaWiFi;
    }
    if (g == 0)
    {
        return kReachableViaWiFi;
    }
    // Reached with leftover flags but no transient one. kInterventionRequired alone gives not
    // reachable; together with kConnectionRequired it gives WiFi.
    return (f & kConnectionRequired) ? kReachableViaWiFi : kNotReachable;
}

Qel_Reachability::NetworkStatus Qel_Reachability::currentReachabilityStatus() const
{
    std::uint32_t flags = 0;
    return ReadFlags(flags) ? networkStatusForFlags(flags) : kNotReachable;
}

bool Qel_Reachability::isReachable() const
{
    return currentReachabilityStatus() != kNotReachable;
}

// The kernel queries never set the connection flags, so this and the next two can be true only
// through a flag source.
bool Qel_Reachability::isConnectionRequired() const
{
    return (reachabilityFlags() & kConnectionRequired) != 0;
}

bool Qel_Reachability::isConnectionOnDemand() const
{
    const std::uint32_t f = reachabilityFlags();
    // Either flag will do, but kConnectionRequired must be set as well.
    return (f & kConnectionRequired) && (f & (kConnectionOnTraffic | kConnectionOnDemand));
}

bool Qel_Reachability::isInterventionRequired() const
{
    const std::uint32_t f = reachabilityFlags();
    return (f & kConnectionRequired) && (f & kInterventionRequired);
}

bool Qel_Reachability::isReachableViaWWAN() const
{
    // Judged by status, not by the raw flag, so a local WiFi object gives false even when kIsWWAN
    // is set.
    return currentReachabilityStatus() == kReachableViaWWAN;
}

bool Qel_Reachability::isReachableViaWiFi() const
{
    return currentReachabilityStatus() == kReachableViaWiFi;
}

} // namespace Qel
