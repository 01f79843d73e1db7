// The ping probe: checksums, the request layout, crafted replies and errors, and a real ping where allowed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "util/CPing.h"
#include "win/Clock.h"

using VKLIVE_COMMON::CPing;

namespace {

// Tests the ping probe mostly without a network: replies and errors are built byte by byte and
// handed to HandleReply or HandleIcmp, and GetResult shows what they did to a target's figures.
// TestPing supplies a plain UDP socket so that Ping accepts targets, and a manual clock holds the
// tick still, which makes round-trip times exact. A target without an answer shows 500. Two
// further tests ping loopback for real, one as an ordinary user in a forked child and one with a
// raw socket, and skip where the system forbids it.
const uint8_t kRequester[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The result is in network byte order, as the header fields and CPing's target keys want it.
uint32_t Addr(const char* text) { return inet_addr(text); }

// An IPv4 header of 20 bytes (protocol ICMP) from `source` to `destination`.
std::vector<uint8_t> IpHeader(uint32_t source, uint32_t destination) {
    std::vector<uint8_t> h(20, 0);
    // Version 4 and a header of 5 words, 5 * 4 = 20 bytes. Byte 9 is the protocol. Fields left at
    // zero, such as length and checksum, are not filled in.
    h[0] = 0x45;
    h[9] = 1;
    std::memcpy(&h[12], &source, 4);
    std::memcpy(&h[16], &destination, 4);
    return h;
}

std::vector<uint8_t> EchoReply(uint32_t from, uint32_t tick, uint16_t id = CPing::Identifier()) {
    std::vector<uint8_t> d = IpHeader(from, Addr("127.0.0.1"));
    // A reply has the layout of the request, so the request is reused with type 0 instead of 8.
    // The checksum is not worked out again after the changes. With the IP header this makes 20 +
    // 44 = 64 bytes.
    std::vector<uint8_t> icmp = CPing::BuildEchoRequest(tick);
    icmp[0] = 0;  // echo reply
    std::memcpy(&icmp[4], &id, 2);
    d.insert(d.end(), icmp.begin(), icmp.end());
    return d;
}

// A destination-unreachable message about an echo request of ours (or of `id`) sent to `target`.
std::vector<uint8_t> Unreachable(uint32_t target, uint16_t id = CPing::Identifier()) {
    // The outer header names a router as sender. The target appears only in the quoted IP header,
    // which is followed by the first 8 bytes of the request, the part that holds the identifier:
    // 20 + 8 + 20 + 8 = 56 bytes.
    std::vector<uint8_t> d = IpHeader(Addr("10.0.0.1"), Addr("127.0.0.1"));
    std::vector<uint8_t> icmp(8, 0);
    icmp[0] = 3;
    icmp[1] = 1;
    d.insert(d.end(), icmp.begin(), icmp.end());
    std::vector<uint8_t> original = IpHeader(Addr("127.0.0.1"), target);
    d.insert(d.end(), original.begin(), original.end());
    std::vector<uint8_t> request = CPing::BuildEchoRequest(0);
    std::memcpy(&request[4], &id, 2);
    d.insert(d.end(), request.begin(), request.begin() + 8);
    return d;
}

// The probe over a plain UDP socket: Ping and GetResult work, the echo requests go nowhere, no thread.
class TestPing : public CPing {
public:
    TestPing() { UseSocketForTest(socket(AF_INET, SOCK_DGRAM, 0)); }
    size_t Targets() { return TargetCount(); }
};

struct Figures {
    // Starting at 1 makes a figure that GetResult did not write stand out from both 0 and 500.
    unsigned min = 1, max = 1, avg = 1;
};

Figures Result(CPing& ping, unsigned key) {
    Figures f;
    EXPECT_EQ(ping.GetResult(key, &f.min, &f.max, &f.avg), 0);
    return f;
}

TEST(CPingTest, ChecksumVectors) {
    const uint8_t rfc[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};  // RFC 1071: sum 0xddf2
    // The words add up to 0x2ddf0; folding the carry gives 0xddf2, and its complement is 0x220d.
    // Comparing the stored bytes checks the order they have in a packet.
    uint16_t sum = CPing::Checksum(rfc, sizeof(rfc));
    uint8_t stored[2];
    std::memcpy(stored, &sum, 2);
    EXPECT_EQ(stored[0], 0x22);
    EXPECT_EQ(stored[1], 0x0d);
    const uint8_t odd[] = {0x01, 0x02, 0x03};
    // The odd last byte is added as if a zero followed it: 0x0201 + 0x03 = 0x0204, complement
    // 0xfdfb. These words are in little-endian order.
    EXPECT_EQ(CPing::Checksum(odd, 3), static_cast<uint16_t>(~(0x0201 + 0x03)));
}

TEST(CPingTest, RequestLayout) {
    std::vector<uint8_t> p = CPing::BuildEchoRequest(0x11223344);
    // 8 bytes of ICMP header, 4 of tick and 32 of filler.
    ASSERT_EQ(p.size(), 44u);
    EXPECT_EQ(p[0], 8);
    EXPECT_EQ(p[1], 0);
    uint16_t id;
    std::memcpy(&id, &p[4], 2);
    EXPECT_EQ(id, static_cast<uint16_t>(getpid() & 0xFFFF));
    EXPECT_EQ(p[6], 0);
    EXPECT_EQ(p[7], 0);
    EXPECT_EQ(p[8], 0x44);  // little-endian tick
    EXPECT_EQ(p[11], 0x11);
    for (size_t i = 12; i < 44; ++i) EXPECT_EQ(p[i], 'E');
    EXPECT_EQ(CPing::Checksum(p.data(), p.size()), 0);  // a correct checksum sums to zero
}

TEST(CPingTest, CraftedRepliesGiveMinimumMaximumAndAverage) {
    win::ScopedManualClock clock;
    TestPing ping;
    const uint32_t host = Addr("192.0.2.7");
    ASSERT_EQ(ping.Ping(host, kRequester), host);
    Figures f = Result(ping, host);
    EXPECT_EQ(f.avg, 500u);
    const uint32_t now = CPing::TickCount();
    // The reply carries the tick at which its request was sent, so a tick 23 before the halted
    // clock gives exactly 23.
    auto first = EchoReply(host, now - 23);
    EXPECT_EQ(ping.HandleReply(first.data(), first.size(), host), 1);
    f = Result(ping, host);
    EXPECT_EQ(f.min, 23u);
    EXPECT_EQ(f.max, 23u);
    EXPECT_EQ(f.avg, 23u);

    clock->Advance(5);  // a new cycle restarts the figures
    ASSERT_EQ(ping.Ping(host, kRequester), host);
    auto a = EchoReply(host, CPing::TickCount() - 20);
    auto b = EchoReply(host, CPing::TickCount() - 40);
    ping.HandleReply(a.data(), a.size(), host);
    ping.HandleReply(b.data(), b.size(), host);
    f = Result(ping, host);
    EXPECT_EQ(f.min, 20u);
    EXPECT_EQ(f.max, 40u);
    // (20 + 40) / 2. Had the 23 of the earlier cycle been kept, the average would be 27.
    EXPECT_EQ(f.avg, 30u);
}

TEST(CPingTest, ForeignRepliesRequestsAndOthersErrorsChangeNothing) {
    win::ScopedManualClock clock;
    TestPing ping;
    const uint32_t host = Addr("192.0.2.7");
    ping.Ping(host, kRequester);
    auto foreign = EchoReply(host, CPing::TickCount() - 10, static_cast<uint16_t>(CPing::Identifier() + 1));
    EXPECT_EQ(ping.HandleReply(foreign.data(), foreign.size(), host), 0);
    std::vector<uint8_t> request = IpHeader(host, Addr("127.0.0.1"));
    auto echo = CPing::BuildEchoRequest(CPing::TickCount());
    // Type 8 is a request, not an answer, even though it carries our identifier; pinging loopback
    // with a raw socket can deliver such packets.
    request.insert(request.end(), echo.begin(), echo.end());
    EXPECT_EQ(ping.HandleReply(request.data(), request.size(), host), 0);
    auto others = Unreachable(host, static_cast<uint16_t>(CPing::Identifier() + 1));
    EXPECT_EQ(ping.HandleReply(others.data(), others.size(), host), 0);
    auto shortOne = EchoReply(host, 0);
    // 20 bytes of IP header and 7 of ICMP, one short of a full ICMP header.
    EXPECT_EQ(ping.HandleReply(shortOne.data(), 27, host), 0);
    EXPECT_EQ(Result(ping, host).avg, 500u);

    auto reply = EchoReply(host, CPing::TickCount() - 9);
    ping.HandleReply(reply.data(), reply.size(), host);
    // Repeated once a real answer is stored: another process's error must not turn the 9 back into
    // 500.
    ping.HandleReply(others.data(), others.size(), host);
    EXPECT_EQ(Result(ping, host).avg, 9u);
}

TEST(CPingTest, UnreachableErrorMarksOnlyTheTargetItNames) {
    win::ScopedManualClock clock;
    TestPing ping;
    const uint32_t small = Addr("1.1.1.1");
    const uint32_t large = Addr("200.1.1.1");
    // On a little-endian machine the last octet weighs most, then the first decides: 0x01010101 <
    // 0x010101c8. The error names the larger key, so marking simply the first target would be
    // noticed.
    ASSERT_LT(small, large);
    ping.Ping(small, kRequester);
    ping.Ping(large, kRequester);
    auto r1 = EchoReply(small, CPing::TickCount() - 11);
    auto r2 = EchoReply(large, CPing::TickCount() - 12);
    ping.HandleReply(r1.data(), r1.size(), small);
    ping.HandleReply(r2.data(), r2.size(), large);
    auto error = Unreachable(large);
    // The address passed is the router's, so the target has to come from the quoted header. Its
    // figures go from 12 to 500 while the other target keeps 11.
    EXPECT_EQ(ping.HandleReply(error.data(), error.size(), Addr("10.0.0.1")), 1);
    EXPECT_EQ(Result(ping, small).avg, 11u);
    Figures f = Result(ping, large);
    EXPECT_EQ(f.min, 500u);
    EXPECT_EQ(f.max, 500u);
    EXPECT_EQ(f.avg, 500u);
}

TEST(CPingTest, CodesWithoutRequesterOrSocketOrKey) {
    CPing stopped;
    unsigned a = 7, b = 8, c = 9;
    // A null requester is reported before the absent socket: 5 here, 17 with a requester.
    EXPECT_EQ(stopped.Ping(Addr("127.0.0.1"), nullptr), 5u);
    EXPECT_EQ(stopped.Ping(Addr("127.0.0.1"), kRequester), 17u);
    EXPECT_EQ(stopped.GetResult(1, &a, &b, &c), 17);
    EXPECT_EQ(stopped.RemoveRequester(1, nullptr), 5);
    EXPECT_EQ(stopped.RemoveRequester(1, kRequester), 17);
    TestPing ping;
    // An unknown key gives 1 and leaves the caller's variables as they were.
    EXPECT_EQ(ping.GetResult(Addr("198.51.100.1"), &a, &b, &c), 1);
    EXPECT_EQ(a, 7u);
    EXPECT_EQ(b, 8u);
    EXPECT_EQ(c, 9u);
    ping.Ping(Addr("198.51.100.1"), kRequester);
    EXPECT_EQ(ping.RemoveRequester(Addr("198.51.100.1"), kRequester), 0);
    // The result can still be asked for after its requester was removed, and null output pointers
    // are accepted.
    EXPECT_EQ(ping.GetResult(Addr("198.51.100.1"), nullptr, nullptr, nullptr), 0);
}

// Exit codes of the ordinary-user child below.
constexpr int kChildSkipped = 77;
// These must differ from 0, the code for success. The parent's failure message spells out 10, 11
// and 12, so change them together.
constexpr int kChildNoStart = 10;
constexpr int kChildRawSocket = 11;
constexpr int kChildNoAnswer = 12;

// Linux decides this by the group range in net.ipv4.ping_group_range, so opening a socket is the
// direct way to find out.
bool DatagramIcmpAllowed() {
    const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// In the forked child: when running as root, a private network namespace whose ping_group_range admits every group
// (the machine's own setting stays untouched), with its loopback up; then the user "nobody", without CAP_NET_RAW.
bool BecomeOrdinaryUser() {
    if (geteuid() == 0) {
        // A failure in here is not fatal; the attempt at the end decides whether the test can run.
        if (unshare(CLONE_NEWNET) == 0) {
            const int range = open("/proc/sys/net/ipv4/ping_group_range", O_WRONLY);
            if (range >= 0) {
                const char text[] = "0 2147483647";
                (void)!write(range, text, sizeof(text) - 1);
                close(range);
            }
            // A new network namespace starts with its loopback down. The flags are read first so
            // that only IFF_UP changes.
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            ifreq request{};
            std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
            if (fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
                request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
                ioctl(fd, SIOCSIFFLAGS, &request);
            }
            if (fd >= 0) close(fd);
        }
        // The order matters: after setuid the process no longer has the right to change its
        // groups. Leaving user 0 also drops the capabilities.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return false;
    }
    return DatagramIcmpAllowed();
}

int PingLoopbackAsOrdinaryUser() {
    if (!BecomeOrdinaryUser()) return kChildSkipped;
    CPing ping;
    if (ping.StartPing() != 1) return kChildNoStart;
    if (!ping.UsesDatagramSocket()) return kChildRawSocket;
    const uint32_t loopback = Addr("127.0.0.1");
    ping.Ping(loopback, kRequester);
    unsigned avg = CPing::kUnanswered;
    // Polls for about 5 seconds at most, and stops as soon as an answer replaces the unanswered
    // value.
    for (int i = 0; i < 5000 && avg == CPing::kUnanswered; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ping.GetResult(loopback, nullptr, nullptr, &avg);
    }
    ping.StopPing();
    return avg < CPing::kUnanswered ? 0 : kChildNoAnswer;
}

TEST(CPingTest, AnOrdinaryUserPingsLoopbackOverAnIcmpDatagramSocket) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The fork keeps the changed user and namespace out of the test process. _exit ends the child
    // without running the exit handlers it inherited.
    if (child == 0) _exit(PingLoopbackAsOrdinaryUser());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kChildSkipped) {
        GTEST_SKIP() << "this user's group may not open ICMP datagram sockets (net.ipv4.ping_group_range), and no "
                        "private network namespace could be made to allow it";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the probe did not start; 11: it took a raw socket; 12: no answer";
}

TEST(CPingTest, DatagramRepliesComeWithoutIpHeaderAndTheKernelsIdentifier) {
    TestPing ping;
    ASSERT_EQ(ping.Ping(Addr("127.0.0.1"), kRequester), Addr("127.0.0.1"));
    std::vector<uint8_t> icmp = CPing::BuildEchoRequest(CPing::TickCount());
    icmp[0] = 0;  // echo reply
    // The kernel puts its own identifier into requests sent on such a socket, so a reply need not
    // carry ours. The last argument of HandleIcmp says whether the identifier has to match: the
    // same packet is refused with true and taken with false.
    const uint16_t kernelId = static_cast<uint16_t>(CPing::Identifier() + 1);
    std::memcpy(&icmp[4], &kernelId, 2);
    EXPECT_EQ(ping.HandleIcmp(icmp.data(), icmp.size(), Addr("127.0.0.1"), true), 0);
    EXPECT_EQ(ping.HandleIcmp(icmp.data(), icmp.size(), Addr("127.0.0.1"), false), 1);
    EXPECT_LT(Result(ping, Addr("127.0.0.1")).avg, CPing::kUnanswered);
    // One byte less than an ICMP header is refused even without the identifier check.
    EXPECT_EQ(ping.HandleIcmp(icmp.data(), 7, Addr("127.0.0.1"), false), 0);
}

TEST(CPingTest, RealPingOfLoopbackWithRawSockets) {
    // Opened only to learn whether raw sockets are permitted.
    int probe = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (probe < 0) GTEST_SKIP() << "no CAP_NET_RAW: raw ICMP sockets are refused";
    close(probe);
    CPing ping;
    for (int round = 0; round < 2; ++round) {  // stop then start works again
        ASSERT_EQ(ping.StartPing(), 1);
        const uint32_t loopback = Addr("127.0.0.1");
        ASSERT_EQ(ping.Ping(loopback, kRequester), loopback);
        // Reset in each round, so that the second one also has to see an answer below 500.
        unsigned avg = 500;
        for (int i = 0; i < 2000 && avg == 500; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ping.GetResult(loopback, nullptr, nullptr, &avg);
        }
        EXPECT_LT(avg, 500u);
        ping.StopPing();
    }
}

}  // namespace
