// The ICMP echo probe: request and reply bytes, the loop over a scripted socket on a manual clock, and a real ping of
// loopback where this user may open an ICMP socket.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <thread>

#include "Util/ping.h"
#include "net/Icmp.h"
#include "support/PollUntil.h"
#include "win/Clock.h"

namespace {

using pingprobe::ParseReply;

uint16_t Pid16() { return static_cast<uint16_t>(getpid() & 0xFFFF); }

// An echo reply (no IP header) with `sendTime` and identifier `id`.
std::vector<uint8_t> Icmp(uint32_t sendTime, uint16_t id = Pid16(), uint8_t type = 0) {
    std::vector<uint8_t> m = pingprobe::BuildRequest(7, sendTime);
    m[0] = type;
    std::memcpy(&m[4], &id, 2);
    return m;
}

std::vector<uint8_t> WithIpHeader(size_t headerBytes, const std::vector<uint8_t>& icmp) {
    std::vector<uint8_t> d(headerBytes, 0);
    d[0] = static_cast<uint8_t>(0x40 | (headerBytes / 4));
    d[9] = 1;
    d.insert(d.end(), icmp.begin(), icmp.end());
    return d;
}

TEST(PingTest, ChecksumsOfFixedVectors) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint16_t stored;  // as read from memory on this little-endian host
    };
    const Case cases[] = {
        {{0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7}, 0x0d22},  // RFC 1071's example: sum 0xddf2
        {{0x01, 0x02, 0x03}, static_cast<uint16_t>(~(0x0201 + 0x03))},
        {{0xff}, 0xff00},
        {{0xff, 0xff, 0xff, 0xff, 0x01, 0x00}, 0xfffe},  // carries fold back in
        {{}, 0xffff},
    };
    for (const Case& c : cases) EXPECT_EQ(net::IcmpChecksum(c.bytes.data(), c.bytes.size()), c.stored);
}

TEST(PingTest, TheRequestIsFortyFourBytesWithTypeIdSequenceTimeAndFiller) {
    const std::vector<uint8_t> p = pingprobe::BuildRequest(0x0102, 0x11223344);
    ASSERT_EQ(p.size(), 44u);
    EXPECT_EQ(p[0], 8);
    EXPECT_EQ(p[1], 0);
    uint16_t id;
    std::memcpy(&id, &p[4], 2);
    EXPECT_EQ(id, Pid16());
    EXPECT_EQ(p[6], 0x02);
    EXPECT_EQ(p[7], 0x01);
    EXPECT_EQ(p[8], 0x44);
    EXPECT_EQ(p[11], 0x11);
    for (size_t i = 12; i < 44; ++i) EXPECT_EQ(p[i], 0x16) << i;
    EXPECT_EQ(net::IcmpChecksum(p.data(), p.size()), 0);
}

TEST(PingTest, RepliesGiveTheirEchoTimeOrMinusOne) {
    const uint32_t now = 100'000;
    const auto good = Icmp(now - 37);
    const auto foreign = Icmp(now - 37, static_cast<uint16_t>(Pid16() + 1));
    const auto framed = WithIpHeader(20, good);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool datagram;
        uint32_t now;
        int expected;
    };
    const Case cases[] = {
        {"raw, 20-byte header", WithIpHeader(20, good), false, now, 37},
        {"raw, 24-byte header", WithIpHeader(24, good), false, now, 37},
        {"datagram, no header", good, true, now, 37},
        {"across the 32-bit wrap", Icmp(0xFFFFFFF0u), true, 0x10, 0x20},
        {"destination unreachable", WithIpHeader(20, Icmp(now, Pid16(), 3)), false, now, -1},
        {"another process's reply", WithIpHeader(20, foreign), false, now, -1},
        {"datagram keeps the kernel's identifier", foreign, true, now, 37},
        {"short: header + 11", std::vector<uint8_t>(framed.begin(), framed.begin() + 31), false, now, -1},
        {"short datagram", std::vector<uint8_t>(good.begin(), good.begin() + 11), true, now, -1},
        {"empty", {}, false, now, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseReply(c.bytes.data(), c.bytes.size(), c.datagram, c.now), c.expected) << c.name;
    }
}

// A socket that records what was sent and answers each receive from a script: given bytes, or a time-out at once
// that moves the manual clock by 500 ms (the socket's receive time-out).
class ScriptedSocket : public pingprobe::EchoSocket {
public:
    struct Record {
        std::vector<std::vector<uint8_t>> sent;
        std::deque<std::optional<std::vector<uint8_t>>> replies;  // empty optional: time-out
        int receives = 0;
        bool datagram = true;  // false: a raw socket (IPv4 header first, every process's echo traffic)
    };
    ScriptedSocket(win::ManualClock& clock, Record& record) : clock_(clock), record_(record) {}
    bool Datagram() const override { return record_.datagram; }
    ssize_t Send(const uint8_t* data, size_t length, uint32_t) override {
        record_.sent.emplace_back(data, data + length);
        return static_cast<ssize_t>(length);
    }
    ssize_t Receive(uint8_t* data, size_t capacity, uint32_t&) override {
        ++record_.receives;
        std::optional<std::vector<uint8_t>> next;
        if (!record_.replies.empty()) {
            next = record_.replies.front();
            record_.replies.pop_front();
        }
        if (!next) {
            clock_.Advance(pingprobe::kTimeoutMs);
            errno = EAGAIN;
            return -1;
        }
        const size_t n = std::min(capacity, next->size());
        std::memcpy(data, next->data(), n);
        return static_cast<ssize_t>(n);
    }

private:
    win::ManualClock& clock_;
    Record& record_;
};

class PingLoopTest : public ::testing::Test {
protected:
    int Run(const PingCallback& callback, const char* host = "127.0.0.1") {
        char program[] = "";
        std::string target = host;
        char* argv[] = {program, target.data()};
        return pingprobe::Run(2, argv, callback, [this] { return std::make_unique<ScriptedSocket>(*clock_, record_); });
    }
    win::ScopedManualClock clock_;
    ScriptedSocket::Record record_;
};

TEST_F(PingLoopTest, AnUnreachableHostReportsFiveHundredPerRequestForTenSeconds) {
    std::vector<int> heard;
    const uint64_t start = win::NowMs();
    EXPECT_EQ(Run([&](int ms, int&) { heard.push_back(ms); }), 0);
    // Twenty requests, each waiting out its 500 ms; the 21st send finds ten seconds passed and stops the probe.
    ASSERT_EQ(record_.sent.size(), 21u);
    EXPECT_EQ(record_.receives, 20);
    EXPECT_EQ(win::NowMs() - start, 10'000u);
    ASSERT_EQ(heard.size(), 41u);
    for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i], i % 2 == 0 ? -1 : 500) << i;
    for (size_t i = 0; i < record_.sent.size(); ++i) {
        uint16_t sequence;
        std::memcpy(&sequence, &record_.sent[i][6], 2);
        EXPECT_EQ(sequence, i);
        EXPECT_EQ(net::IcmpChecksum(record_.sent[i].data(), record_.sent[i].size()), 0);
    }
}

TEST_F(PingLoopTest, AStopEndsTheProbeAtOnce) {
    // Stop in the -1 call after the third request: no receive waits for it.
    int calls = 0;
    Run([&](int ms, int& stop) {
        ++calls;
        if (ms == -1 && record_.sent.size() == 3) stop = 1;
    });
    EXPECT_EQ(record_.sent.size(), 3u);
    EXPECT_EQ(record_.receives, 2);
    EXPECT_EQ(calls, 5);

    // Stop in a time-out call: nothing more is sent.
    record_ = {};
    Run([&](int ms, int& stop) {
        if (ms == 500) stop = 1;
    });
    EXPECT_EQ(record_.sent.size(), 1u);
}

TEST_F(PingLoopTest, RepliesReportTheirEchoTimeCappedAtFiveHundredAndWaitASecondBetweenRequests) {
    // The reply's send time is taken from the request the script answers, 20 ms and then 900 ms earlier.
    std::vector<int> heard;
    std::atomic<bool> done{false};
    record_.replies.push_back(Icmp(pingprobe::TickCount() - 20));
    record_.replies.push_back(Icmp(pingprobe::TickCount() + 1000 - 900));
    record_.replies.push_back(Icmp(pingprobe::TickCount(), Pid16(), 3));
    std::thread probe([&] {
        Run([&](int ms, int& stop) {
            heard.push_back(ms);
            if (heard.size() == 6) stop = 1;
        });
        done = true;
    });
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(clock_->WaitForBlocked(1));
        clock_->Advance(1000);
    }
    probe.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(heard, (std::vector<int>{-1, 20, -1, 500, -1, -1}));
}

TEST_F(PingLoopTest, WhatIsNotOursIsSkippedAndTheRequestsOwnReplyGivesItsEchoTime) {
    // As a raw socket on loopback reads them: the request itself, another process's reply, then the request's reply
    // 3 ms after it was sent.
    std::vector<int> heard;
    std::atomic<bool> done{false};
    record_.datagram = false;
    record_.replies.push_back(WithIpHeader(20, pingprobe::BuildRequest(0, pingprobe::TickCount())));
    record_.replies.push_back(WithIpHeader(20, Icmp(pingprobe::TickCount(), static_cast<uint16_t>(Pid16() + 1))));
    record_.replies.push_back(WithIpHeader(20, Icmp(pingprobe::TickCount() - 3)));
    std::thread probe([&] {
        Run([&](int ms, int& stop) {
            heard.push_back(ms);
            if (ms >= 0 || heard.size() == 8) stop = 1;
        });
        done = true;
    });
    // The probe waits a second between requests: time moves on only while it waits.
    ASSERT_TRUE(vktest::PollUntil(
        [&] {
            if (clock_->BlockedCount() > 0) clock_->Advance(1000);
            return done.load();
        },
        10'000));
    probe.join();
    EXPECT_EQ(heard, (std::vector<int>{-1, -1, -1, 3}));
    EXPECT_EQ(record_.sent.size(), 1u);
}

TEST_F(PingLoopTest, ARefusedSocketOrAnUnknownHostNeverCallsBack) {
    int calls = 0;
    char program[] = "";
    char host[] = "127.0.0.1";
    char* argv[] = {program, host};
    EXPECT_EQ(pingprobe::Run(
                  2, argv, [&](int, int&) { ++calls; },
                  [] {
                      errno = EPERM;
                      return std::unique_ptr<pingprobe::EchoSocket>();
                  }),
              0);
    EXPECT_EQ(Run([&](int, int&) { ++calls; }, "no-such-host.invalid"), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(record_.sent.empty());
}

constexpr int kChildSkipped = 77;

bool DatagramIcmpAllowed() {
    const net::IcmpSocket s = net::OpenIcmpSocket();
    if (s.fd < 0) return false;
    close(s.fd);
    return s.datagram;
}

// In the forked child: as root, a private network namespace whose ping_group_range admits every group (the
// machine's own setting stays untouched) with its loopback up, then the user "nobody", without CAP_NET_RAW.
bool BecomeOrdinaryUser() {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNET) == 0) {
            const int range = open("/proc/sys/net/ipv4/ping_group_range", O_WRONLY);
            if (range >= 0) {
                const char text[] = "0 2147483647";
                (void)!write(range, text, sizeof(text) - 1);
                close(range);
            }
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            ifreq request{};
            std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
            if (fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0) {
                request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
                ioctl(fd, SIOCSIFFLAGS, &request);
            }
            if (fd >= 0) close(fd);
        }
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return false;
    }
    return DatagramIcmpAllowed();
}

// 0: an echo time of at least 0 (and below 500) came back; 1: none did.
int PingLoopback() {
    int best = -1;
    char program[] = "";
    char host[] = "127.0.0.1";
    char* argv[] = {program, host};
    ping(2, argv, [&](int ms, int& stop) {
        if (ms >= 0 && ms < pingprobe::kTimeoutMs) {
            best = ms;
            stop = 1;
        }
    });
    return best >= 0 ? 0 : 1;
}

TEST(PingLiveTest, AnOrdinaryUserPingsLoopback) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(BecomeOrdinaryUser() ? PingLoopback() : kChildSkipped);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kChildSkipped) {
        GTEST_SKIP() << "this user's group may not open ICMP datagram sockets (net.ipv4.ping_group_range), and no "
                        "private network namespace could be made to allow it";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no echo time came back from 127.0.0.1";
}

TEST(PingLiveTest, ARawSocketPingsLoopback) {
    const int raw = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (raw < 0) GTEST_SKIP() << "no CAP_NET_RAW: raw ICMP sockets are refused";
    // A raw socket also reads the request itself (type 8, reported -1) before its reply: the reply still gives the
    // loopback's echo time, well under the 500 of a time-out.
    int best = -1;
    char program[] = "";
    char host[] = "127.0.0.1";
    char* argv[] = {program, host};
    pingprobe::Run(
        2, argv,
        [&](int ms, int& stop) {
            if (ms >= 0) {
                best = ms;
                stop = 1;
            }
        },
        [raw] {
            return pingprobe::IcmpEchoSocketOver({raw, false});
        });
    EXPECT_GE(best, 0);
    EXPECT_LT(best, pingprobe::kTimeoutMs);
}

}  // namespace
