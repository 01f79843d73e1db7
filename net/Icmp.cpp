// ICMP sockets and the Internet checksum.
#include "net/Icmp.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace net {

// Opens the socket for ICMP echo and computes the checksum of its packets; the two functions share
// no state.
IcmpSocket OpenIcmpSocket() {
    IcmpSocket s;
    s.fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    s.datagram = s.fd >= 0;
    if (s.fd < 0) s.fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    return s;
}

uint16_t IcmpChecksum(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) {
        uint16_t word;
        std::memcpy(&word, data + i, sizeof(word));
        sum += word;
    }
    if (i < length) sum += data[i];
    // Folds the carries back in twice: 0x1FFFF gives 0x1 + 0xFFFF = 0x10000, whose own carry the
    // next line adds, leaving 1 in the low 16 bits.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

}  // namespace net
