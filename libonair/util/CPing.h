// The ping probe: ICMP echo requests with per-host minimum, maximum and average round trips for the SDK's latency
// query. It sends over an unprivileged ICMP datagram socket (SOCK_DGRAM, IPPROTO_ICMP: any user whose group
// net.ipv4.ping_group_range admits), else over a raw socket (CAP_NET_RAW); with neither StartPing fails and every call
// answers 17. On a datagram socket the kernel picks the echo identifier and hands back only the replies to this
// socket, without their IPv4 header, and no unreachable notices (those leave the figures as they are).
//
// Threads: Ping, GetResult and RemoveRequester from any thread; StartPing and StopPing on the owner's thread (never
// on the probe's own thread); the probe's thread reads the replies. The targets and the socket are under one lock.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <vector>

#include "libVkLiveSdk/VKLiveThread.h"

namespace VKLIVE_COMMON {

class CPing : public NS_VelkanliveSdk::VKLiveThread {
public:
    static constexpr unsigned kNoRequester = 5;
    static constexpr unsigned kNotStarted = 17;
    static constexpr unsigned kUnanswered = 500;
    static constexpr size_t kRequestSize = 44;
    using RequesterId = std::array<uint8_t, 16>;

    struct Target {
        uint32_t address = 0;
        unsigned minimum = kUnanswered;
        unsigned maximum = kUnanswered;
        unsigned average = kUnanswered;
        unsigned total = 0;
        unsigned count = 0;
        uint32_t lastReplyTick = 0;
        std::list<RequesterId> requesters;
    };

    CPing();
    ~CPing() override;

    // 1 when the socket and the thread run, else 0 (everything undone).
    int StartPing();
    void StopPing();
    // `address` as stored in a socket address (network byte order). Answers the key (the address), 5 without a
    // requester, 17 when not started.
    unsigned Ping(unsigned address, const uint8_t* requester);
    // 0 and the figures (outputs may be null); 1 for an unknown key (outputs untouched); 17 when not started.
    int GetResult(unsigned key, unsigned* minimum, unsigned* maximum, unsigned* average);
    int RemoveRequester(unsigned address, const uint8_t* requester);
    // One received datagram of a raw socket (IPv4 header first): 1 when it was used, 0 when skipped.
    int HandleReply(const uint8_t* data, size_t length, uint32_t sender);
    // One ICMP message (no IPv4 header) from `sender`; `checkId` compares the echo identifier with Identifier() (a
    // datagram socket's replies carry the kernel's identifier and are already this socket's).
    int HandleIcmp(const uint8_t* icmp, size_t length, uint32_t sender, bool checkId);
    // Whether the running probe uses an ICMP datagram socket (false: raw, or not started).
    bool UsesDatagramSocket();

    // The Internet checksum (RFC 1071) of any length, as stored in a packet.
    static uint16_t Checksum(const uint8_t* data, size_t length);
    // An echo request of `length` bytes: type 8, identifier from the process id, "E" from offset 12, tick at 8,
    // checksum filled.
    static std::vector<uint8_t> BuildEchoRequest(uint32_t tick, size_t length = kRequestSize);
    static uint16_t Identifier();
    // The clock layer's monotonic milliseconds cut to 32 bits.
    static uint32_t TickCount();

protected:
    int Run() override;
    // Test seam: runs the probe over an already open socket (no thread).
    void UseSocketForTest(int fd);
    size_t TargetCount();

private:
    int ReadReplies(int fd, bool datagram);
    void SendEcho(uint32_t address);  // mutex_ held

    std::vector<uint8_t> buffer_;
    std::mutex mutex_;
    // Guarded by mutex_.
    int socket_ = -1;
    bool datagram_ = false;
    std::map<uint32_t, Target> targets_;
};

}  // namespace VKLIVE_COMMON
