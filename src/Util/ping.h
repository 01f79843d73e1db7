// The ICMP echo probe of the network speed test: like the command-line ping, one echo request at a time to one host,
// each waiting at most 500 ms for its reply, a second apart, for about ten seconds. It blocks the calling thread for
// that long: run it off the UI thread.
//
// The callback hears -1 after every request sent, -1 for each datagram read that is not an echo reply of ours (a raw
// socket reads the request itself first when the host is this machine), the echo time (at most 500) when the
// request's reply comes, and 500 when none came within the request's 500 ms; setting its `stop` argument to non-zero
// ends the probe at once. Without an ICMP socket (an ordinary user's datagram socket or a raw one, net/Icmp.h) the
// probe logs the failure and answers 0 without calling back.
//
// Threads: ping on any thread but the UI thread; the callback runs on the calling thread.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "net/Icmp.h"

using PingCallback = std::function<void(int milliseconds, int& stop)>;

// argv[1]: the host name or dotted address. Answers 0 (-1 only where the socket library cannot start, which has no
// meaning here).
int ping(int argc, char** argv, const PingCallback& callback);

namespace pingprobe {

constexpr size_t kRequestSize = 44;
constexpr int kTimeoutMs = 500;
constexpr int kNotOurs = -1;

// The socket the probe speaks through; the real one is an ICMP socket, tests give a scripted one.
class EchoSocket {
public:
    virtual ~EchoSocket() = default;
    // true: replies come without their IPv4 header and with the kernel's identifier (an ICMP datagram socket).
    virtual bool Datagram() const = 0;
    // Bytes sent, or -1 with errno set (EAGAIN/EWOULDBLOCK: the send timed out).
    virtual ssize_t Send(const uint8_t* data, size_t length, uint32_t address) = 0;
    // Bytes received, or -1 with errno set (EAGAIN/EWOULDBLOCK: no reply within the receive time-out).
    virtual ssize_t Receive(uint8_t* data, size_t capacity, uint32_t& sender) = 0;
};

// Opens the probe's socket, or answers null (errno tells why).
using EchoSocketOpener = std::function<std::unique_ptr<EchoSocket>()>;

// The ICMP socket with 500 ms send and receive time-outs; null when neither socket kind may be opened.
std::unique_ptr<EchoSocket> OpenIcmpEchoSocket();
// An opened ICMP socket (owned from now on) with those time-outs; null (socket closed) when they cannot be set.
std::unique_ptr<EchoSocket> IcmpEchoSocketOver(net::IcmpSocket icmp);

// The probe over the socket `open` gives.
int Run(int argc, char** argv, const PingCallback& callback, const EchoSocketOpener& open);

// The echo request: type 8, code 0, identifier = low 16 bits of the process id, `sequence`, `sendTime` (host
// order), 32 bytes 0x16, checksum filled.
std::vector<uint8_t> BuildRequest(uint16_t sequence, uint32_t sendTime);

// A received datagram (IPv4 header first unless `datagram`): the echo time now - its send time (modulo 2^32), or -1
// for a short reply, one that is not an echo reply, or (raw sockets only) another process's.
int ParseReply(const uint8_t* data, size_t length, bool datagram, uint32_t now);

// The clock layer's milliseconds cut to 32 bits.
uint32_t TickCount();

}  // namespace pingprobe
