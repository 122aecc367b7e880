// The network library's pure parts: content types and charsets, URL checks
// for requests and logs, reachability flags and the route monitor's batches.
#include "PosixNetworkRequest.hpp"
#include "Qel_Reachability.hpp"
#include "Qel_RouteMonitor.hpp"

#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace Korvel;

TEST(NetworkContentType, CharsetOfContentType)
{
    const struct
    {
        const char* value;
        const char* charset;
    } cases[] = {
        {"text/plain", ""},
        {"text/plain; charset=ISO-8859-1", "ISO-8859-1"},
        {"text/plain;CHARSET=utf-8", "utf-8"},
        {"text/html; charset=a; q=1; charset=b", "b"},
        {" text/plain ;  charset=koi8-r \r\n", "koi8-r"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(getContentTypeEncoding(c.value), c.charset) << c.value;
    }
}

TEST(NetworkContentType, Predicates)
{
    const struct
    {
        const char* type;
        bool xml, html, text;
    } cases[] = {
        {"text/xml", true, false, true},
        {"application/xml", true, false, true},
        {"application/xhtml+xml", true, true, true},
        {"application/atom+xml", true, false, true},
        {"text/html", false, true, true},
        {"text/plain", false, false, true},
        {"application/json", false, false, true},
        {"application/x-www-form-urlencoded", false, false, true},
        {"application/octet-stream", false, false, false},
        {"image/png", false, false, false},
        {"Text/Plain", false, false, false}, // prefix tests are case-sensitive
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(isContentTypeXML(c.type), c.xml) << c.type;
        EXPECT_EQ(isContentTypeHTML(c.type), c.html) << c.type;
        EXPECT_EQ(isContentTypeText(c.type), c.text) << c.type;
    }
}

TEST(NetworkContentType, SniffsCharsetFromContent)
{
    EXPECT_EQ(getEncodingFromContent("<?xml version='1.0' encoding='ISO-8859-1'?><a/>", "text/xml"),
              "ISO-8859-1");
    EXPECT_EQ(getEncodingFromContent("<HTML><META CHARSET=\"koi8-r\"></HTML>", "text/html"),
              "koi8-r");
    EXPECT_EQ(getEncodingFromContent("<meta http-equiv='Content-Type' "
                                     "content='text/html; charset=windows-1252'>",
                                     "text/html"),
              "windows-1252");
    // Only XML and HTML documents are looked into.
    EXPECT_EQ(getEncodingFromContent("<meta charset='koi8-r'>", "text/plain"), "");
    EXPECT_EQ(getEncodingFromContent("<html>no charset</html>", "text/html"), "");
}

TEST(NetworkContentType, Charsets)
{
    EXPECT_TRUE(IsKnownCharset("UTF-8"));
    EXPECT_TRUE(IsKnownCharset("iso-8859-1"));
    EXPECT_FALSE(IsKnownCharset("no-such-charset"));
    std::string out;
    ASSERT_TRUE(ConvertCharset("caf\xc3\xa9", "UTF-8", "ISO-8859-1", out));
    EXPECT_EQ(out, "caf\xe9");
    EXPECT_FALSE(ConvertCharset("caf\xc3\xa9", "UTF-8", "US-ASCII", out));
}

TEST(NetworkURL, SupportedAndRedacted)
{
    EXPECT_TRUE(IsSupportedURL("http://127.0.0.1:8080/a?b=c"));
    EXPECT_TRUE(IsSupportedURL("HTTPS://example.test/"));
    EXPECT_FALSE(IsSupportedURL("ftp://127.0.0.1/x"));
    EXPECT_FALSE(IsSupportedURL("file:///etc/passwd"));
    EXPECT_FALSE(IsSupportedURL("not a url"));
    EXPECT_FALSE(IsSupportedURL("http://"));
    EXPECT_FALSE(IsSupportedURL(std::string("http://a/\r\nX: y")));

    const struct
    {
        const char* url;
        const char* logged;
    } cases[] = {
        {"http://user:secret@127.0.0.1:1/x?token=abc#frag", "http://127.0.0.1:1/x"},
        {"https://example.test/path", "https://example.test/path"},
        {"gopher://me:pw@host/x?key=1", "gopher://host/x"},
        {"not a url?key=1", "not a url"},
        {"weird://a:b@@c d/e#f", "weird://c d/e"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RedactURL(c.url), c.logged) << c.url;
    }
}

TEST(NetworkURL, HTTPTokens)
{
    EXPECT_TRUE(IsHTTPToken("GET"));
    EXPECT_TRUE(IsHTTPToken("X-Custom_1"));
    EXPECT_FALSE(IsHTTPToken(""));
    EXPECT_FALSE(IsHTTPToken("GET /x"));
    EXPECT_FALSE(IsHTTPToken("X:Y"));
    EXPECT_FALSE(IsHTTPToken(std::string("A\0B", 3)));
}

namespace
{

std::uint32_t sFlags = 0;
std::atomic<int> sReadsOnOtherThreads{0};
std::thread::id sTestThread;
bool FakeFlags(const Qel::Qel_Reachability&, std::uint32_t& flags)
{
    if (std::this_thread::get_id() != sTestThread)
    {
        ++sReadsOnOtherThreads;
    }
    flags = sFlags;
    return true;
}

struct FlagSourceScope
{
    FlagSourceScope()
    {
        sTestThread = std::this_thread::get_id();
        Qel::Qel_Reachability::SetFlagSource(&FakeFlags);
    }
    ~FlagSourceScope() { Qel::Qel_Reachability::SetFlagSource(nullptr); }
};

} // namespace

TEST(NetworkReachability, KindsOfMonitor)
{
    std::unique_ptr<Qel::Qel_Reachability> v4(
        Qel::Qel_Reachability::reachabilityForText("10.1.2.3"));
    ASSERT_TRUE(v4);
    EXPECT_TRUE(v4->IsAddressMonitor());
    EXPECT_EQ(v4->key(), "10.1.2.3");
    std::unique_ptr<Qel::Qel_Reachability> v6(Qel::Qel_Reachability::reachabilityForText("::1"));
    ASSERT_TRUE(v6);
    EXPECT_TRUE(v6->IsAddressMonitor());
    std::unique_ptr<Qel::Qel_Reachability> name(
        Qel::Qel_Reachability::reachabilityForText("localhost"));
    ASSERT_TRUE(name);
    EXPECT_FALSE(name->IsAddressMonitor());
    EXPECT_EQ(name->key(), "localhost");
    EXPECT_EQ(Qel::Qel_Reachability::reachabilityForText(""), nullptr);
}

TEST(NetworkReachability, StatusForFlags)
{
    using R = Qel::Qel_Reachability;
    std::unique_ptr<R> host(R::reachabilityWithHostName("example.test"));
    std::unique_ptr<R> wifi(R::reachabilityForLocalWiFi());
    const struct
    {
        std::uint32_t flags;
        R::NetworkStatus host, localWiFi;
    } cases[] = {
        {0, R::kNotReachable, R::kNotReachable},
        {R::kReachable, R::kReachableViaWiFi, R::kNotReachable},
        {R::kReachable | R::kIsDirect, R::kReachableViaWiFi, R::kReachableViaWiFi},
        {R::kReachable | R::kIsWWAN, R::kReachableViaWWAN, R::kNotReachable},
        {R::kReachable | R::kConnectionRequired | R::kTransientConnection, R::kNotReachable,
         R::kNotReachable},
        {R::kReachable | R::kTransientConnection, R::kReachableViaWiFi, R::kNotReachable},
        {R::kReachable | R::kConnectionRequired, R::kReachableViaWiFi, R::kNotReachable},
        {R::kReachable | R::kConnectionOnTraffic, R::kNotReachable, R::kNotReachable},
        {R::kIsWWAN, R::kNotReachable, R::kNotReachable},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(host->networkStatusForFlags(c.flags), c.host) << std::hex << c.flags;
        EXPECT_EQ(wifi->networkStatusForFlags(c.flags), c.localWiFi) << std::hex << c.flags;
    }

    FlagSourceScope scope;
    sFlags = R::kReachable | R::kIsWWAN;
    EXPECT_TRUE(host->isReachableViaWWAN());
    EXPECT_FALSE(host->isReachableViaWiFi());
    sFlags =
        R::kReachable | R::kConnectionRequired | R::kConnectionOnDemand | R::kInterventionRequired;
    EXPECT_TRUE(host->isConnectionRequired());
    EXPECT_TRUE(host->isConnectionOnDemand());
    EXPECT_TRUE(host->isInterventionRequired());
}

TEST(NetworkReachability, LoopbackIsLocalAndDirect)
{
    // Read from this machine's own routing tables; the loopback route is
    // always there.
    std::unique_ptr<Qel::Qel_Reachability> lo(
        Qel::Qel_Reachability::reachabilityForText("127.0.0.1"));
    const std::uint32_t f = lo->reachabilityFlags();
    EXPECT_TRUE(f & Qel::Qel_Reachability::kReachable);
    EXPECT_TRUE(f & Qel::Qel_Reachability::kIsLocalAddress);
    EXPECT_TRUE(f & Qel::Qel_Reachability::kIsDirect);
    EXPECT_TRUE(lo->isReachableViaWiFi());
}

namespace
{

struct CountingClient : Qel::RouteMonitor::Client
{
    int changes = 0;
    int ticks = 0;
    Qel::RouteMonitor* monitor = nullptr;
    bool leaveOnChange = false;
    void RouteChanged(std::uint32_t) override
    {
        ++changes;
        if (leaveOnChange)
        {
            monitor->RemoveClient(this);
        }
    }
    void Tick() override { ++ticks; }
};

void SendFakeNotification(int fd)
{
    nlmsghdr h{};
    h.nlmsg_len = NLMSG_LENGTH(0);
    h.nlmsg_type = RTM_NEWADDR;
    ASSERT_EQ(send(fd, &h, sizeof(h), 0), static_cast<ssize_t>(sizeof(h)));
}

} // namespace

TEST(NetworkReachability, RouteMonitorTellsEachBatchOnce)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
    Qel::RouteMonitor monitor(fds[0]);
    CountingClient a, b;
    b.monitor = &monitor;
    b.leaveOnChange = true;
    monitor.AddClient(&a);
    monitor.AddClient(&b);

    monitor.Pump();
    EXPECT_EQ(a.changes, 0);
    EXPECT_EQ(a.ticks, 1);

    // Three notifications read in one pump are one change for each client.
    for (int i = 0; i < 3; ++i)
    {
        SendFakeNotification(fds[1]);
    }
    monitor.Pump();
    EXPECT_EQ(a.changes, 1);
    EXPECT_EQ(b.changes, 1);
    EXPECT_FALSE(monitor.HasClients() && b.changes > 1);

    // A client that left during its own call hears nothing more.
    SendFakeNotification(fds[1]);
    monitor.Pump();
    EXPECT_EQ(a.changes, 2);
    EXPECT_EQ(b.changes, 1);
    monitor.RemoveClient(&a);
    close(fds[1]);
}

namespace
{

struct WatchingClient : Qel::RouteMonitor::Client
{
    int changes = 0;
    std::uint32_t flags = 0;
    void RouteChanged(std::uint32_t f) override
    {
        ++changes;
        flags = f;
    }
};

} // namespace

// A client that watches an address has its reachability read by the
// monitor's thread: once when it comes, and again for each change, which
// reaches it on the pumping thread with the new reading.
TEST(NetworkReachability, RouteMonitorReadsTheKernelOffThePumpingThread)
{
    using R = Qel::Qel_Reachability;
    FlagSourceScope scope;
    sReadsOnOtherThreads = 0;
    sFlags = R::kReachable;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
    {
        Qel::RouteMonitor monitor(fds[0]);
        std::unique_ptr<R> address(R::reachabilityForText("10.1.2.3"));
        WatchingClient client;
        monitor.AddClient(&client, address.get());
        address.reset(); // the monitor keeps its own copy

        std::uint32_t flags = 0;
        ASSERT_TRUE(monitor.LatestFlags(&client, flags));
        EXPECT_EQ(flags, R::kReachable);

        sFlags = R::kReachable | R::kIsWWAN;
        SendFakeNotification(fds[1]);
        while (client.changes == 0)
        {
            monitor.Pump(); // tells the change once its reading is in
            std::this_thread::yield();
        }
        EXPECT_EQ(client.changes, 1);
        EXPECT_EQ(client.flags, R::kReachable | R::kIsWWAN);
        EXPECT_EQ(sReadsOnOtherThreads.load(), 2);
        monitor.Pump();
        EXPECT_EQ(client.changes, 1);
        monitor.RemoveClient(&client);
    }
    close(fds[1]);
}

namespace
{

int sInternetReads = 0;
bool CountedFlags(const Qel::Qel_Reachability&, std::uint32_t& flags)
{
    ++sInternetReads;
    flags = sFlags;
    return true;
}

} // namespace

TEST(NetworkReachability, InternetFlagsAreReadAgainOnlyAfterAChange)
{
    using R = Qel::Qel_Reachability;
    R::SetFlagSource(&CountedFlags);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, fds), 0);
    {
        Qel::RouteMonitor monitor(fds[0]);
        sInternetReads = 0;
        sFlags = R::kReachable;
        EXPECT_EQ(monitor.InternetFlags(), R::kReachable);
        // No change pumped: the kept reading, however often it is asked.
        sFlags = R::kReachable | R::kIsWWAN;
        monitor.Pump();
        EXPECT_EQ(monitor.InternetFlags(), R::kReachable);
        EXPECT_EQ(monitor.InternetFlags(), R::kReachable);
        EXPECT_EQ(sInternetReads, 1);
        // A change: the next call reads the new state, once.
        SendFakeNotification(fds[1]);
        monitor.Pump();
        EXPECT_EQ(monitor.InternetFlags(), R::kReachable | R::kIsWWAN);
        EXPECT_EQ(monitor.InternetFlags(), R::kReachable | R::kIsWWAN);
        EXPECT_EQ(sInternetReads, 2);
    }
    close(fds[1]);
    R::SetFlagSource(nullptr);
}
