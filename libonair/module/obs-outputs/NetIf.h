// The machine's local network addresses, for choosing the address an RTMP push binds to: the usable IPv4 and IPv6
// addresses of interfaces that are up and not loopback (getifaddrs; the interface name is its friendly name), the
// parse of a configured address text, and the interface the route to a host leaves by.
//
// Threads: any thread. The interface source that tests install is process-wide; install it before the calls it serves.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace netif {

// One entry of the address list: display name "[<interface>] <address>" (the address alone when the interface has no
// name) and the address.
struct AddressEntry {
    std::string name;
    std::string address;
};

// One address of one interface, as the system lists it.
struct InterfaceAddress {
    std::string interfaceName;
    bool up = false;
    bool loopback = false;
    sockaddr_storage address{};
};

using InterfaceSource = std::function<std::vector<InterfaceAddress>()>;

// A socket address for binding; length 0 means none.
struct BindAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

std::vector<AddressEntry> ListAddresses();
// Logs "[net if] \t\t<name>" once per entry at INFO.
void LogAddresses(const std::vector<AddressEntry>& entries);
// IPv6 when the text holds ':', else IPv4. Failure logs "[net if] Could not parse address, error code: %d" (EINVAL);
// no text fails quietly.
bool ParseAddress(const char* text, BindAddress& out);

// The interface the route from `bind` (or any address) to `host` leaves by: its name, "ethernet", "802.11" or
// "type <ARP type>", and its speed in Mbit/s (0 when unknown). None when any step fails, when the host has no IPv4
// address or when the bind address is not IPv4.
struct RouteInterface {
    std::string name;
    std::string type;
    unsigned long speedMbps = 0;
};
std::optional<RouteInterface> FindRouteInterface(const std::string& host, const BindAddress& bind);

namespace test {
// Replaces getifaddrs as the source of interfaces; an empty function restores it.
void SetInterfaceSource(InterfaceSource source);
}  // namespace test

}  // namespace netif
