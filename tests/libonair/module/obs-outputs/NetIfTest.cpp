// Local network addresses: the listing over an injected interface source and the parse of address texts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cstring>

#include "libonair/LogCapture.h"
#include "module/obs-outputs/NetIf.h"

namespace {

// A colon in the text selects IPv6, its absence IPv4. The result of inet_pton is not looked at, so
// callers have to pass valid address texts.
netif::InterfaceAddress Address(const char* name, const char* text, bool up = true, bool loopback = false) {
    netif::InterfaceAddress item;
    item.interfaceName = name;
    item.up = up;
    item.loopback = loopback;
    if (std::strchr(text, ':') != nullptr) {
        auto* six = reinterpret_cast<sockaddr_in6*>(&item.address);
        six->sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &six->sin6_addr);
    } else {
        auto* four = reinterpret_cast<sockaddr_in*>(&item.address);
        four->sin_family = AF_INET;
        inet_pton(AF_INET, text, &four->sin_addr);
    }
    return item;
}

// The interface source is shared state of netif, so it is reset after each test and an injected
// list does not reach the next one.
class NetIfTest : public ::testing::Test {
protected:
    void TearDown() override { netif::test::SetInterfaceSource({}); }
    void Use(std::vector<netif::InterfaceAddress> items) {
        // The lambda keeps its own copy of the items, as the source is called after this method
        // has returned.
        netif::test::SetInterfaceSource([items] { return items; });
    }
};

}  // namespace

// An entry's name is "[interface] address", or the bare address when the interface has no name.
// The comparison covers order too, so both addresses of eth0 must come out as they went in.
TEST_F(NetIfTest, InterfacesThatAreDownOrLoopbackListNothing) {
    struct Case {
        const char* what;
        std::vector<netif::InterfaceAddress> items;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Case cases[] = {
        {"down", {Address("eth1", "10.1.2.3", false)}, {}},
        {"loopback", {Address("lo", "127.0.0.1", true, true), Address("lo", "::1", true, true)}, {}},
        {"IPv4 and IPv6 of one interface",
         {Address("eth0", "192.0.2.7"), Address("eth0", "2001:db8::7")},
         {{"[eth0] 192.0.2.7", "192.0.2.7"}, {"[eth0] 2001:db8::7", "2001:db8::7"}}},
        {"no friendly name", {Address("", "198.51.100.1")}, {{"198.51.100.1", "198.51.100.1"}}},
    };
    for (const Case& c : cases) {
        Use(c.items);
        std::vector<std::pair<std::string, std::string>> listed;
        for (const netif::AddressEntry& entry : netif::ListAddresses()) listed.emplace_back(entry.name, entry.address);
        EXPECT_EQ(listed, c.expected) << c.what;
    }
}

TEST_F(NetIfTest, ListLogsOneLinePerEntry) {
    Use({Address("eth0", "192.0.2.7"), Address("eth0", "2001:db8::7")});
    onair_test::LogCapture log;
    netif::LogAddresses(netif::ListAddresses());
    // The searched text starts with two tabs and the bracketed name, so only entry lines are
    // counted and a heading would not be.
    EXPECT_EQ(log.Count("[net if] \t\t[eth0] "), 2u);
}

// After a failure the family and length must both be 0, so a caller can tell that no address is
// set. "1.2.3" is refused because IPv4 needs all four parts, and "localhost" because names are not
// looked up. Code 22 is EINVAL on Linux.
TEST_F(NetIfTest, AddressTextsParseByFamilyAndAWordFails) {
    struct Case {
        const char* text;
        bool ok;
        int family;
        socklen_t length;
    };
    const Case cases[] = {
        {"::1", true, AF_INET6, sizeof(sockaddr_in6)},
        {"127.0.0.1", true, AF_INET, sizeof(sockaddr_in)},
        {"fe80::1", true, AF_INET6, sizeof(sockaddr_in6)},
        {"localhost", false, 0, 0},
        {"1.2.3", false, 0, 0},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the error line of one case out of the check of the
        // next.
        onair_test::LogCapture log;
        netif::BindAddress address;
        EXPECT_EQ(netif::ParseAddress(c.text, address), c.ok) << c.text;
        EXPECT_EQ(address.storage.ss_family, c.family) << c.text;
        EXPECT_EQ(address.length, c.length) << c.text;
        EXPECT_EQ(log.Contains("[net if] Could not parse address, error code: 22"), !c.ok) << c.text;
    }
    netif::BindAddress none;
    onair_test::LogCapture log;
    EXPECT_FALSE(netif::ParseAddress(nullptr, none));
    EXPECT_FALSE(log.Contains("[net if]")) << "no text fails quietly";
}

// No interface source is injected here: the test expects a Linux host whose loopback interface is
// "lo". 772 is the hardware type Linux gives to loopback devices. An empty bind address is
// accepted, while an IPv6 one ends the look-up with no result.
TEST_F(NetIfTest, RouteToLoopbackLeavesByTheLoopbackInterface) {
    const std::optional<netif::RouteInterface> route = netif::FindRouteInterface("127.0.0.1", {});
    ASSERT_TRUE(route);
    EXPECT_EQ(route->name, "lo");
    EXPECT_EQ(route->type, "type 772");
    netif::BindAddress six;
    ASSERT_TRUE(netif::ParseAddress("::1", six));
    EXPECT_FALSE(netif::FindRouteInterface("127.0.0.1", six)) << "a bind address that is not IPv4 stops the look-up";
}
