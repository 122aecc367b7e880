#pragma once

#include <cstdint>
#include <string>

struct sockaddr;

namespace Qel
{

// Reachability of one address or host name, answered from the kernel's
// routing tables (no DNS look-up, no traffic): an address is reachable when a
// route to it exists; a host name when a default route exists.
class Qel_Reachability
{
public:
    // The flag bits of the reachability answers.
    enum Flags : std::uint32_t
    {
        kTransientConnection = 0x1,
        kReachable = 0x2,
        kConnectionRequired = 0x4,
        kConnectionOnTraffic = 0x8,
        kInterventionRequired = 0x10,
        kConnectionOnDemand = 0x20,
        kIsLocalAddress = 0x10000,
        kIsDirect = 0x20000,
        kIsWWAN = 0x40000,
    };
    enum NetworkStatus
    {
        kNotReachable = 0,
        kReachableViaWWAN = 1,
        kReachableViaWiFi = 2,
    };
    // Flags computed elsewhere (tests), or read from the kernel.
    using FlagSource = bool (*)(const Qel_Reachability& self, std::uint32_t& flags);

    static Qel_Reachability* reachabilityWithHostName(const char* hostName);
    // An IPv4 or IPv6 socket address.
    static Qel_Reachability* reachabilityWithAddress(const sockaddr* address);
    static Qel_Reachability* reachabilityForInternetConnection();
    static Qel_Reachability* reachabilityForLocalWiFi();
    static std::string makeAddressKey(const unsigned char ipv4[4]);
    static const char* internetConnectionKey() { return "InternetConnection"; }
    static const char* localWiFiConnectionKey() { return "LocalWiFiConnection"; }
    static const char* reachabilityChangedNotificationKey()
    {
        return "NetworkReachabilityChangedNotification";
    }
    // Parses an IPv6 then an IPv4 literal; null for any other text.
    static Qel_Reachability* reachabilityForText(const char* text);

    const std::string& key() const { return fKey; }
    const std::string& originalKey() const { return fOriginalKey; }
    void setOriginalKey(const std::string& key) { fOriginalKey = key; }
    bool isEqual(const Qel_Reachability& other) const { return fKey == other.fKey; }
    bool IsAddressMonitor() const { return fIsAddress; }

    NetworkStatus networkStatusForFlags(std::uint32_t flags) const;
    NetworkStatus currentReachabilityStatus() const;
    bool isReachable() const;
    bool isConnectionRequired() const;
    bool connectionRequired() const { return isConnectionRequired(); }
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;
    std::uint32_t reachabilityFlags() const;

    // Tests answer with flags of their own.
    static void SetFlagSource(FlagSource source);

private:
    Qel_Reachability() = default;
    bool ReadFlags(std::uint32_t& flags) const;

    std::string fKey;
    std::string fOriginalKey;
    bool fIsAddress = false;
    bool fIsLocalWiFi = false;
    int fFamily = 0;
    unsigned char fAddress[16] = {};
};

} // namespace Qel
