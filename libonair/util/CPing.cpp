// The ping probe over an ICMP datagram socket, or a raw one.
#include "util/CPing.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "net/Icmp.h"
#include "util/OnairLog.h"
#include "win/Clock.h"

namespace VKLIVE_COMMON {

namespace {

constexpr size_t kBufferSize = 8192;
constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kUnreachable = 3;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kTimeExceeded = 11;
constexpr uint8_t kProtocolIcmp = 1;
constexpr uint8_t kFill = 'E';
// The 8-byte ICMP header plus the 4-byte send tick; filler starts behind them.
constexpr size_t kFillOffset = 12;
constexpr long kSendTimeoutMs = 1000;
constexpr char kDatagramSocket[] = "ICMP datagram";
constexpr char kRawSocket[] = "raw ICMP";

// memcpy because the field may be unaligned in the packet. The bytes are not swapped:
// BuildEchoRequest stores the identifier and tick the same way, so they compare equal as they
// stand.
uint16_t Read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

}  // namespace

CPing::CPing() = default;

// The thread uses this object's members, so it has to end before they are destroyed.
CPing::~CPing() { StopPing(); }

uint16_t CPing::Checksum(const uint8_t* data, size_t length) { return net::IcmpChecksum(data, length); }

// The low 16 bits of the process id: 70000 gives 4464. Every CPing in one process shares it, so
// targets_ must still decide whether a reply concerns this object.
uint16_t CPing::Identifier() { return static_cast<uint16_t>(getpid() & 0xFFFF); }

// Cut to 32 bits, the tick wraps around. Use it only for equality and unsigned differences.
uint32_t CPing::TickCount() { return static_cast<uint32_t>(win::NowMs()); }

// Lengths below 12 are raised to 12, so header and tick always fit. Code and sequence number stay
// 0.
std::vector<uint8_t> CPing::BuildEchoRequest(uint32_t tick, size_t length) {
    std::vector<uint8_t> packet(std::max<size_t>(length, kFillOffset), 0);
    packet[0] = kEchoRequest;
    uint16_t id = Identifier();
    std::memcpy(&packet[4], &id, sizeof(id));
    std::memcpy(&packet[8], &tick, sizeof(tick));
    std::fill(packet.begin() + kFillOffset, packet.end(), kFill);
    // The checksum field must still be zero while the sum is taken; it is filled in afterwards.
    uint16_t sum = Checksum(packet.data(), packet.size());
    std::memcpy(&packet[2], &sum, sizeof(sum));
    return packet;
}

// Answers 1 when the thread runs, 0 otherwise. The buffer and socket_ are set before Start because
// Run copies the socket as soon as it begins.
int CPing::StartPing() {
    // Ordinary users: an ICMP datagram socket; a raw socket where only CAP_NET_RAW allows ICMP.
    const net::IcmpSocket icmp = net::OpenIcmpSocket();
    const int fd = icmp.fd;
    const bool datagram = icmp.datagram;
    if (fd < 0) {
        ONAIR_LOGE("create ping socket failed. ");
    } else {
        timeval sendTimeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
        int flags = fcntl(fd, F_GETFL, 0);
        // ReadReplies reads until the socket would block. On a blocking socket it would hang in
        // recvfrom after the last packet and miss the stop event.
        if (flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
            buffer_.assign(kBufferSize, 0);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                socket_ = fd;
                datagram_ = datagram;
            }
            ONAIR_LOGI("ping socket:%s", datagram ? kDatagramSocket : kRawSocket);
            if (Start(true, nullptr)) return 1;
            ONAIR_LOGE("start ping thread failed. ");
        } else {
            // socket_ does not hold this descriptor yet, so StopPing below could not close it.
            close(fd);
        }
    }
    ONAIR_LOGE("start ping manager failed,error = %d. ", errno);
    StopPing();
    return 0;
}

// Also serves as clean-up after a failed start, and does no harm when nothing was started. All
// targets and their results are dropped.
void CPing::StopPing() {
    ONAIR_LOGI("Stoping ping. ");
    int fd = -1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fd = socket_;
    }
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    // Called without mutex_, which the thread itself takes while handling a reply. The descriptor
    // is closed only after this, since the thread polls its own copy and the number could be
    // reused; buffer_, which the thread fills without the lock, is released afterwards for the
    // same reason.
    Stop();
    {
        // Once the socket is marked gone no caller uses it: it is closed outside the lock.
        std::lock_guard<std::mutex> lock(mutex_);
        fd = socket_;
        socket_ = -1;
        datagram_ = false;
        targets_.clear();
    }
    if (fd >= 0) close(fd);
    buffer_.clear();
    buffer_.shrink_to_fit();
    ONAIR_LOGI("Ping Stoped. ");
}

// The descriptor passes to this object: StopPing shuts it down and closes it. Packets read from it
// are expected to start with an IPv4 header, as on a raw socket.
void CPing::UseSocketForTest(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    socket_ = fd;
    datagram_ = false;
}

bool CPing::UsesDatagramSocket() {
    std::lock_guard<std::mutex> lock(mutex_);
    return socket_ >= 0 && datagram_;
}

int CPing::Run() {
    ONAIR_LOGI("Ping thread running. ");
    int fd = -1;
    bool datagram = false;
    {
        // Copied once, so a socket set later is not noticed by a running thread.
        std::lock_guard<std::mutex> lock(mutex_);
        fd = socket_;
        datagram = datagram_;
    }
    for (;;) {
        pollfd fds[2] = {{stopEvent()->Fd(), POLLIN, 0}, {fd, POLLIN, 0}};
        // Waits without a time limit; the stop event in the first slot is what wakes an idle
        // thread.
        int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if ((fds[0].revents & POLLIN) || stopRequested()) break;
        if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
        if ((fds[1].revents & POLLIN) && ReadReplies(fd, datagram) == 0) break;
    }
    ONAIR_LOGI("Ping thread quit. ");
    return 0;
}

// Drains the socket. 1 means nothing is left or a stop was requested, 0 an error that ends the
// thread.
int CPing::ReadReplies(int fd, bool datagram) {
    while (!stopRequested()) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof(from);
        ssize_t n = recvfrom(fd, buffer_.data(), buffer_.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ETIMEDOUT) return 1;
            if (errno == EINTR) continue;
            // A pending network error is reported once by the socket; the probe goes on.
            if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH || errno == EHOSTDOWN) continue;
            return 0;
        }
        const size_t length = static_cast<size_t>(n);
        if (datagram) {
            // A datagram socket delivers the ICMP message without the IPv4 header. The kernel puts
            // its own identifier into outgoing requests and hands over only matching replies, so
            // comparing with Identifier() would reject them.
            HandleIcmp(buffer_.data(), length, from.sin_addr.s_addr, false);
        } else {
            HandleReply(buffer_.data(), length, from.sin_addr.s_addr);
        }
    }
    return 1;
}

int CPing::HandleReply(const uint8_t* data, size_t length, uint32_t sender) {
    if (data == nullptr || length == 0) return 0;
    // The low four bits of the first byte give the header length in 32-bit words: 0x45 means 5 * 4
    // = 20 bytes, so at least 28 must have arrived.
    const size_t headerLength = static_cast<size_t>(data[0] & 15) * 4;
    if (length < headerLength + 8) return 0;
    return HandleIcmp(data + headerLength, length - headerLength, sender, true);
}

// Handles echo replies and the two error types that concern a target. Answers 1 for a message
// accepted as ours, even a reply from an address not in targets_, and 0 for an ignored one.
int CPing::HandleIcmp(const uint8_t* icmp, size_t length, uint32_t sender, bool checkId) {
    if (icmp == nullptr || length < 8) return 0;
    const uint8_t type = icmp[0];
    if (type != kEchoReply) {
        ONAIR_LOGI("icmphdr->i_type=%d", type);
        if (type != kUnreachable && type != kTimeExceeded)
            return 0;  // our own echo requests, and other messages that report nothing about a target
        // An error carries the original IPv4 header and the first 8 bytes of the original ICMP message.
        const uint8_t* original = icmp + 8;
        const size_t left = length - 8;
        if (left < 20) return 0;
        const size_t originalHeader = static_cast<size_t>(original[0] & 15) * 4;
        if (originalHeader < 20 || left < originalHeader + 8 || original[9] != kProtocolIcmp) return 0;
        const uint8_t* originalIcmp = original + originalHeader;
        if (originalIcmp[0] != kEchoRequest || Read16(originalIcmp + 4) != Identifier())
            return 0;  // about someone else's datagram
        // The error usually comes from a router, so the target is found by the destination in the
        // quoted header, not by `sender`. The value stays in network byte order, like the keys of
        // targets_.
        const uint32_t destination = Read32(original + 16);
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = targets_.find(destination);
        if (it == targets_.end()) return 0;
        // count and total are left alone. Once Ping has zeroed count, the next reply overwrites
        // these three marks.
        it->second.minimum = it->second.maximum = it->second.average = kUnanswered;
        return 1;
    }
    // A raw socket also receives replies to other programs' pings.
    if (checkId && Read16(icmp + 4) != Identifier()) return 0;
    const uint32_t now = TickCount();
    // Unsigned subtraction stays right across a wrap: sent at 4294967291 and received at 5 gives
    // 10.
    const unsigned roundTrip = now - Read32(icmp + 8);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = targets_.find(sender);
    if (it == targets_.end()) return 1;
    Target& t = it->second;
    ++t.count;
    t.total += roundTrip;
    // Ping zeroes count with each new echo, so the first reply after it starts fresh figures. If
    // two echoes were out and the replies took 10 and 30, the second makes total 40, count 2 and
    // average 20.
    if (t.count == 1) {
        t.minimum = t.maximum = t.average = roundTrip;
    } else {
        t.minimum = std::min(t.minimum, roundTrip);
        t.maximum = std::max(t.maximum, roundTrip);
        t.average = t.total / t.count;
    }
    t.lastReplyTick = now;
    // One reply answers everyone who was waiting for this address.
    t.requesters.clear();
    return 1;
}

// `address` is in network byte order, and `requester` must point to as many bytes as a RequesterId
// holds. On success the address comes back as the key for GetResult.
unsigned CPing::Ping(unsigned address, const uint8_t* requester) {
    if (requester == nullptr) return kNoRequester;
    RequesterId id;
    std::memcpy(id.data(), requester, id.size());
    const uint32_t now = TickCount();
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ < 0) return kNotStarted;
    auto it = targets_.find(address);
    if (it == targets_.end()) {
        Target t;
        t.address = address;
        t.requesters.push_back(id);
        targets_.emplace(address, std::move(t));
        // mutex_ stays held during the send, so StopPing cannot take the socket away and close it
        // meanwhile.
        SendEcho(address);
    } else if (it->second.lastReplyTick != now) {
        it->second.total = 0;
        it->second.count = 0;
        it->second.requesters.push_back(id);
        SendEcho(address);
    }
    return address;
}

// The caller must hold mutex_. A failed send is only logged; the target stays, and a later Ping
// tries again.
void CPing::SendEcho(uint32_t address) {
    std::vector<uint8_t> packet = BuildEchoRequest(TickCount());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    ssize_t n = sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    if (n <= 0) ONAIR_LOGW("Ping sendto failed,DestIP = %u. ", address);
}

// 0 says only that the address has been pinged, not that it answered; 1 means it is unknown. Null
// output pointers are skipped.
int CPing::GetResult(unsigned key, unsigned* minimum, unsigned* maximum, unsigned* average) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ < 0) return static_cast<int>(kNotStarted);
    auto it = targets_.find(key);
    if (it == targets_.end()) return 1;
    if (minimum != nullptr) *minimum = it->second.minimum;
    if (maximum != nullptr) *maximum = it->second.maximum;
    if (average != nullptr) *average = it->second.average;
    return 0;
}

int CPing::RemoveRequester(unsigned address, const uint8_t* requester) {
    if (requester == nullptr) return static_cast<int>(kNoRequester);
    std::lock_guard<std::mutex> lock(mutex_);
    if (socket_ < 0) return static_cast<int>(kNotStarted);
    auto it = targets_.find(address);
    if (it == targets_.end()) return 0;
    auto& list = it->second.requesters;
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const RequesterId& id) { return std::memcmp(id.data(), requester, id.size()) == 0; });
    // Removes one entry only. Ping appends without checking for duplicates, so a requester that
    // asked twice before a reply is still listed once. The target and its figures stay, even with
    // no requester left.
    if (found != list.end()) list.erase(found);
    return 0;
}

// Grows with each new address; entries go only when StopPing clears them all.
size_t CPing::TargetCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_.size();
}

}  // namespace VKLIVE_COMMON
