// Local network addresses over getifaddrs, inet_ntop and inet_pton, and the route's interface from sysfs.
#include "module/obs-outputs/NetIf.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

#include "util/OnairLog.h"

// Lists the machine's usable addresses for display, parses the address a user chose to bind to,
// and finds out which interface leads to a host. The listing can draw on a replaceable source
// guarded by a mutex, while the route lookup reads the system's interfaces directly. That lookup
// lets the kernel choose a local address through a connected UDP socket, matches it against the
// interface list and reads the details from sysfs. Failures give empty results or false instead of
// exceptions.
#define LOG_PARSE_FAILED "[net if] Could not parse address, error code: %d"
#define LOG_ENTRY "[net if] \t\t%s"

namespace netif {

namespace {

// Room for the longest IPv6 text, which takes 46 bytes with its terminator.
constexpr size_t kAddressTextMax = 64;
constexpr size_t kHostNameMax = 254;
constexpr char kSysNet[] = "/sys/class/net/";
constexpr char kEthernet[] = "ethernet";
constexpr char kWireless[] = "802.11";
// Connecting needs some port; no packet is sent to it.
constexpr uint16_t kProbePort = 1935;

std::mutex g_sourceMutex;
InterfaceSource g_source;

std::vector<InterfaceAddress> SystemInterfaces() {
    std::vector<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // getifaddrs lists interfaces without an address too, with a null pointer here.
        if (it->ifa_addr == nullptr) continue;
        const int family = it->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        InterfaceAddress entry;
        entry.interfaceName = it->ifa_name != nullptr ? it->ifa_name : "";
        entry.up = (it->ifa_flags & IFF_UP) != 0;
        entry.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        // The size follows the family, so no bytes beyond the system's own record are read. Being
        // a copy, the entry stays valid after the list is freed.
        std::memcpy(&entry.address, it->ifa_addr, family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        out.push_back(entry);
    }
    freeifaddrs(list);
    return out;
}

std::vector<InterfaceAddress> Interfaces() {
    InterfaceSource source;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        // Copied under the lock and called outside it, so a slow source blocks nobody and one that
        // calls SetInterfaceSource does not deadlock.
        source = g_source;
    }
    return source ? source() : SystemInterfaces();
}

std::string AddressText(const sockaddr_storage& address) {
    char text[kAddressTextMax] = {};
    const void* raw = nullptr;
    if (address.ss_family == AF_INET) {
        raw = &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr;
    } else if (address.ss_family == AF_INET6) {
        raw = &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
    } else {
        return {};
    }
    if (inet_ntop(address.ss_family, raw, text, sizeof(text)) == nullptr) return {};
    return text;
}

// Gives the first line of the interface's sysfs file, or an empty string when it cannot be read.
std::string ReadSysValue(const std::string& name, const char* file) {
    std::ifstream in(std::string(kSysNet) + name + "/" + file);
    std::string value;
    std::getline(in, value);
    return value;
}

// Compares IPv4 addresses without their ports; an IPv6 entry does not match.
bool SameAddress(const sockaddr_storage& a, const sockaddr_in& b) {
    return a.ss_family == AF_INET && reinterpret_cast<const sockaddr_in*>(&a)->sin_addr.s_addr == b.sin_addr.s_addr;
}

}  // namespace

std::vector<AddressEntry> ListAddresses() {
    std::vector<AddressEntry> entries;
    for (const InterfaceAddress& item : Interfaces()) {
        if (!item.up || item.loopback) continue;
        const std::string address = AddressText(item.address);
        if (address.empty()) continue;
        // The label is the interface name in brackets before the address, such as "[wlan0] " and
        // then the address. An interface with several addresses gives one entry for each.
        const std::string name = item.interfaceName.empty() ? address : "[" + item.interfaceName + "] " + address;
        entries.push_back({name, address});
    }
    return entries;
}

void LogAddresses(const std::vector<AddressEntry>& entries) {
    for (const AddressEntry& entry : entries) ONAIR_LOGI(LOG_ENTRY, entry.name.c_str());
}

// A colon decides for IPv6, as IPv4 text has none. On failure the result is reset, and its length
// of 0 is what FindRouteInterface reads as no bind address.
bool ParseAddress(const char* text, BindAddress& out) {
    out = BindAddress{};
    if (text == nullptr) return false;
    if (std::strchr(text, ':') != nullptr) {
        auto* six = reinterpret_cast<sockaddr_in6*>(&out.storage);
        if (inet_pton(AF_INET6, text, &six->sin6_addr) == 1) {
            // The family is set only after the text has parsed, so a filled family goes with a
            // valid address.
            six->sin6_family = AF_INET6;
            out.length = sizeof(sockaddr_in6);
            return true;
        }
    } else {
        auto* four = reinterpret_cast<sockaddr_in*>(&out.storage);
        if (inet_pton(AF_INET, text, &four->sin_addr) == 1) {
            four->sin_family = AF_INET;
            out.length = sizeof(sockaddr_in);
            return true;
        }
    }
    out = BindAddress{};
    // inet_pton does not set errno for malformed text, so a fixed code is logged.
    ONAIR_LOGW(LOG_PARSE_FAILED, EINVAL);
    return false;
}

std::optional<RouteInterface> FindRouteInterface(const std::string& host, const BindAddress& bind) {
    if (host.empty() || host.size() > kHostNameMax) return std::nullopt;
    // The lookup is IPv4 only, so an IPv6 bind address can have no answer here.
    if (bind.length != 0 && bind.storage.ss_family != AF_INET) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // May block while the name is resolved, so keep it off threads that must not wait.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    sockaddr_in target{};
    // Takes the first result and copies it before the list is freed; the hints restrict results to
    // IPv4, so the size fits.
    std::memcpy(&target, found->ai_addr, sizeof(target));
    freeaddrinfo(found);
    target.sin_port = htons(kProbePort);

    // A connected UDP socket sends nothing; the kernel picks the route and its local address.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    sockaddr_in local{};
    socklen_t localLength = sizeof(local);
    // The order counts: bind first, so that the route respects the chosen address, then connect,
    // which makes the kernel fill in the local address, then read it. The chain stops at the first
    // failure, and the socket is closed either way.
    const bool routed =
        (bind.length == 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&bind.storage), bind.length) == 0) &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0;
    ::close(fd);
    if (!routed) return std::nullopt;

    for (const InterfaceAddress& item : SystemInterfaces()) {
        if (!SameAddress(item.address, local)) continue;
        RouteInterface route;
        route.name = item.interfaceName;
        const unsigned long arpType = std::strtoul(ReadSysValue(item.interfaceName, "type").c_str(), nullptr, 10);
        // Tested before the ARP type, because Wi-Fi interfaces usually report the Ethernet type as
        // well.
        if (!ReadSysValue(item.interfaceName, "wireless").empty() ||
            std::ifstream(std::string(kSysNet) + item.interfaceName + "/wireless").good()) {
            route.type = kWireless;
        } else if (arpType == ARPHRD_ETHER) {
            route.type = kEthernet;
        } else {
            route.type = "type " + std::to_string(arpType);
        }
        const long speed = std::strtol(ReadSysValue(item.interfaceName, "speed").c_str(), nullptr, 10);
        // An unreadable file parses as 0 and an unknown speed can read as -1; both become 0.
        route.speedMbps = speed > 0 ? static_cast<unsigned long>(speed) : 0;
        return route;
    }
    // Reached when no listed interface holds the local address, for instance because it went away
    // in between.
    return std::nullopt;
}

namespace test {

// An empty function brings back the system's interfaces. FindRouteInterface is not affected by the
// source.
void SetInterfaceSource(InterfaceSource source) {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_source = std::move(source);
}

}  // namespace test

}  // namespace netif
