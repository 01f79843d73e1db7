// GUIDs of the Win32 stand-in, drawn from getrandom.
#include "Guid.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace win {

namespace {

std::atomic<int> g_failNext{0};

bool TakeScriptedFailure() {
    int n = g_failNext.load();
    while (n > 0) {
        if (g_failNext.compare_exchange_weak(n, n - 1)) {
            return true;
        }
    }
    return false;
}

bool FillRandom(uint8_t* bytes, size_t len) {
    size_t got = 0;
    while (got < len) {
        ssize_t r = getrandom(bytes + got, len - got, 0);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        got += static_cast<size_t>(r);
    }
    return true;
}

}  // namespace

int CoCreateGuid(Guid* out) {
    if (out == nullptr) {
        return kGuidFailed;
    }
    *out = Guid{};
    uint8_t bytes[16];
    if (TakeScriptedFailure() || !FillRandom(bytes, sizeof(bytes))) {
        return kGuidFailed;
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    out->data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                 static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    out->data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    out->data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(out->data4, bytes + 8, 8);
    return kGuidOk;
}

void FailNextGuidsForTest(int count) { g_failNext = count; }

}  // namespace win
