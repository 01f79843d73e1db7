// The ICMP echo probe: requests, reply parsing and the ten-second loop.
#include "Util/ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "Util/Log.h"
#include "net/Icmp.h"
#include "win/Clock.h"

namespace pingprobe {

namespace {

constexpr uint8_t kEchoReply = 0;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kFiller = 0x16;
// The send time sits directly behind the 8-byte ICMP header; BuildRequest writes it there and
// ParseReply reads it back from the same place.
constexpr size_t kSendTimeOffset = 8;
constexpr size_t kBufferSize = 1024;
constexpr uint64_t kProbeMs = 10000;
constexpr uint64_t kIntervalMs = 1000;

bool TimedOut(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

uint16_t Identifier() { return static_cast<uint16_t>(getpid() & 0xFFFF); }

// Owns the descriptor and closes it on destruction. Send and Receive pass the system call's result
// through, leaving errno for Run to tell a time-out from a failure.
class IcmpEchoSocket : public EchoSocket {
public:
    IcmpEchoSocket(int fd, bool datagram) : fd_(fd), datagram_(datagram) {}
    ~IcmpEchoSocket() override { close(fd_); }

    bool Datagram() const override { return datagram_; }

    ssize_t Send(const uint8_t* data, size_t length, uint32_t address) override {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = address;
        return sendto(fd_, data, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }

    ssize_t Receive(uint8_t* data, size_t capacity, uint32_t& sender) override {
        sockaddr_in from{};
        socklen_t size = sizeof(from);
        const ssize_t n = recvfrom(fd_, data, capacity, 0, reinterpret_cast<sockaddr*>(&from), &size);
        sender = from.sin_addr.s_addr;
        return n;
    }

private:
    int fd_;
    bool datagram_;
};

// The host's IPv4 address (network order): by name, else as a dotted address; false when neither.
bool Resolve(const char* host, uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
        freeaddrinfo(found);
        return true;
    }
    if (found) freeaddrinfo(found);
    address = inet_addr(host);
    return address != INADDR_NONE;
}

std::string AddressText(uint32_t address) {
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof(text));
    return text;
}

}  // namespace

// The cut value wraps after about 49.7 days; ParseReply's unsigned subtraction copes with that.
uint32_t TickCount() { return static_cast<uint32_t>(win::NowMs()); }

std::vector<uint8_t> BuildRequest(uint16_t sequence, uint32_t sendTime) {
    std::vector<uint8_t> packet(kRequestSize, kFiller);
    packet[0] = kEchoRequest;
    packet[1] = 0;
    // The checksum field must be zero while the sum is computed over the packet; the result is
    // stored into it last, so any field changed after that would invalidate it.
    packet[2] = packet[3] = 0;
    const uint16_t id = Identifier();
    std::memcpy(&packet[4], &id, sizeof(id));
    std::memcpy(&packet[6], &sequence, sizeof(sequence));
    std::memcpy(&packet[kSendTimeOffset], &sendTime, sizeof(sendTime));
    const uint16_t sum = net::IcmpChecksum(packet.data(), packet.size());
    std::memcpy(&packet[2], &sum, sizeof(sum));
    return packet;
}

int ParseReply(const uint8_t* data, size_t length, bool datagram, uint32_t now) {
    // The low four bits of the first IPv4 byte count the header in 32-bit words: 0x45 gives 5 * 4
    // = 20 bytes. A zero length is caught first so that data[0] is not read from an empty
    // datagram.
    const size_t ipHeader = datagram || length == 0 ? 0 : static_cast<size_t>(data[0] & 0x0F) * 4;
    // Guards the fixed-offset reads below: a raw reply with a 20-byte IP header needs at least 32
    // bytes, a datagram reply 12.
    if (length < ipHeader + kSendTimeOffset + sizeof(uint32_t)) {
        VKLOG_INFO("", "Too few bytes from reply: %zu\n", length);
        return kNotOurs;
    }
    const uint8_t* icmp = data + ipHeader;
    if (icmp[0] != kEchoReply) {
        VKLOG_INFO("", "non-echo type %d recvd\n", icmp[0]);
        return kNotOurs;
    }
    uint16_t id;
    std::memcpy(&id, icmp + 4, sizeof(id));
    // A datagram socket's replies carry the kernel's identifier and are this socket's by construction.
    if (!datagram && id != Identifier()) {
        VKLOG_INFO("", "someone else's packet!\n");
        return kNotOurs;
    }
    uint16_t sequence;
    std::memcpy(&sequence, icmp + 6, sizeof(sequence));
    uint32_t sent;
    std::memcpy(&sent, icmp + kSendTimeOffset, sizeof(sent));
    // Unsigned subtraction stays right across a wrap of the clock: sent 0xFFFFFFF0 and now 0x10
    // give 32 ms.
    const uint32_t echo = now - sent;
    VKLOG_INFO("", "send timestamp : %u  recv timestamp : %u\n", sent, now);
    VKLOG_INFO("", "%zu bytes icmp_seq = %d.  time: %u ms \n", length, sequence, echo);
    // Without the cap a huge difference would turn negative in the cast and look like kNotOurs to
    // Run.
    return static_cast<int>(std::min<uint32_t>(echo, INT_MAX));
}

std::unique_ptr<EchoSocket> OpenIcmpEchoSocket() { return IcmpEchoSocketOver(net::OpenIcmpSocket()); }

std::unique_ptr<EchoSocket> IcmpEchoSocketOver(net::IcmpSocket icmp) {
    if (icmp.fd < 0) return nullptr;
    // The second field is in microseconds and must stay below one million: 500 ms gives 500000. A
    // time-out of a second or more would have to fill the seconds field as well.
    const timeval timeout{0, kTimeoutMs * 1000};
    if (setsockopt(icmp.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout)) != 0) {
        // Logging and closing may overwrite errno, so it is saved and put back for the caller,
        // which reports it.
        const int error = errno;
        VKLOG_ERROR("", "failed to set recv timeout: %d\n", error);
        close(icmp.fd);
        errno = error;
        return nullptr;
    }
    if (setsockopt(icmp.fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0) {
        const int error = errno;
        VKLOG_ERROR("", "failed to set send timeout: %d\n", error);
        close(icmp.fd);
        errno = error;
        return nullptr;
    }
    return std::make_unique<IcmpEchoSocket>(icmp.fd, icmp.datagram);
}

// Each path answers 0, so the caller learns the outcome through the callback alone. One turn of
// the loop sends a request, waits for its reply, reports and pauses.
int Run(int argc, char** argv, const PingCallback& callback, const EchoSocketOpener& open) {
    // The socket library needs no start-up here: the probe can always begin.
    const std::unique_ptr<EchoSocket> socket = open ? open() : nullptr;
    if (!socket) {
        VKLOG_ERROR("", "WSASocket() failed: %d\n", errno);
        return 0;
    }
    const char* host = argc > 1 && argv[1] ? argv[1] : "";
    uint32_t address = 0;
    if (!Resolve(host, address)) {
        VKLOG_ERROR("", "Unable to resolve %s\n", host);
        return 0;
    }
    const std::string target = AddressText(address);
    VKLOG_INFO("", "Pinging %s ....\n\n", target.c_str());

    std::vector<uint8_t> reply(kBufferSize, 0);
    const uint64_t start = win::NowMs();
    auto elapsed = [start] { return win::NowMs() - start; };
    uint16_t sequence = 0;
    int sent = 0;
    int received = 0;
    int stop = 0;
    while (true) {
        // The number advances even when the send times out, so a retry goes out as a new request
        // with a fresh send time.
        const std::vector<uint8_t> request = BuildRequest(sequence++, TickCount());
        const ssize_t wrote = socket->Send(request.data(), request.size(), address);
        if (wrote < 0) {
            if (!TimedOut(errno)) {
                VKLOG_ERROR("", "sendto failed: %d\n", errno);
                break;
            }
            VKLOG_INFO("", "sendto  Request timed out.\n");
            // Sends that keep timing out end with the probe's time, not never.
            if (elapsed() >= kProbeMs) break;
            continue;
        }
        // Counted once the socket took the request, even in part; a send that timed out is not in
        // the loss figures.
        ++sent;
        if (static_cast<size_t>(wrote) < request.size()) {
            VKLOG_INFO("", "Wrote %zd bytes  raw size %zu bytes\n", wrote, request.size());
        }
        callback(-1, stop);
        // Leaving here skips the wait for the request just sent, which then counts as lost in the
        // statistics.
        if (stop || elapsed() >= kProbeMs) break;

        // Reads until this request's echo reply comes or its time-out passes. What is not ours is reported (-1) and
        // skipped: a raw socket also reads the request itself when the host is this machine, ahead of its reply,
        // and other processes' echo traffic.
        const uint64_t sentAt = win::NowMs();
        int echo = kNotOurs;
        bool failed = false;
        while (!stop) {
            uint32_t sender = 0;
            const ssize_t got = socket->Receive(reply.data(), reply.size(), sender);
            if (got < 0) {
                // A time-out leaves `failed` false and `echo` negative, which leads to the
                // time-out report below; another error ends the probe without one.
                failed = !TimedOut(errno);
                if (failed) VKLOG_ERROR("", "recvfrom failed: %d\n", errno);
                break;
            }
            echo = ParseReply(reply.data(), static_cast<size_t>(got), socket->Datagram(), TickCount());
            if (echo >= 0) break;
            callback(kNotOurs, stop);
            // Each receive has its own 500 ms time-out, so steady foreign traffic would keep this
            // loop alive without a check against the time of sending.
            if (win::NowMs() - sentAt >= static_cast<uint64_t>(kTimeoutMs)) break;
        }
        if (failed || stop) break;
        if (echo < 0) {
            VKLOG_INFO("", "recvfrom Request timed out.\n");
            // The wait has already used up the time-out, so the next request follows without the
            // one-second pause. The probe's total time is checked after that send.
            callback(kTimeoutMs, stop);
            if (stop) break;
            continue;
        }
        ++received;
        // The cap matters because the wait can overrun: a foreign datagram at 490 ms starts
        // another receive, and a reply at 700 ms is then reported as 500.
        callback(std::min(echo, kTimeoutMs), stop);
        if (stop) break;
        const uint64_t now = win::NowMs();
        // Checked before the pause, so a probe whose time is up does not sleep another second
        // first.
        if (now - start >= kProbeMs) break;
        // The pause runs from the handling of the reply, not from the send: with an echo of 40 ms,
        // requests leave about 1040 ms apart.
        win::SleepUntilMs(now + kIntervalMs);
    }
    const int lost = sent - received;
    VKLOG_INFO("", "/nPing statistics for %s \n", target.c_str());
    // With nothing sent the percentage is given as 0 to avoid dividing by zero; 10 sent and 9
    // received give 10%.
    VKLOG_INFO("", "    Packets: Sent = %d,Received = %d, Lost = %d (%2.0f%% loss)\n", sent, received, lost,
               sent > 0 ? 100.0 * lost / sent : 0.0);
    return 0;
}

}  // namespace pingprobe

int ping(int argc, char** argv, const PingCallback& callback) {
    return pingprobe::Run(argc, argv, callback, pingprobe::OpenIcmpEchoSocket);
}
