// ICMP echo: the socket an ordinary user may open for it and the Internet checksum (RFC 1071), shared by every probe
// that measures echo times.
//
// OpenIcmpSocket tries an unprivileged ICMP datagram socket first (SOCK_DGRAM, IPPROTO_ICMP: admitted for the
// groups of net.ipv4.ping_group_range), then a raw socket (needs CAP_NET_RAW). On a datagram socket the kernel puts
// its own echo identifier into every request, hands back only this socket's replies, and strips their IPv4 header.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

struct IcmpSocket {
    int fd = -1;            // -1: neither kind could be opened (errno tells why)
    bool datagram = false;  // true: ICMP datagram socket; false: raw socket
};

// A close-on-exec ICMP socket, datagram where allowed, else raw.
IcmpSocket OpenIcmpSocket();

// The Internet checksum of `length` bytes (any length; an odd last byte counts as the low byte of a word), as it is
// stored into the packet: a packet with a correct checksum field sums to 0.
uint16_t IcmpChecksum(const uint8_t* data, size_t length);

}  // namespace net
