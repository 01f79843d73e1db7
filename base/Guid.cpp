// GUIDs drawn from getrandom, and their texts.
#include "base/Guid.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/StrUtil.h"

namespace base {

namespace {

// Draws 16 random bytes from the kernel, stamps the version and variant bits on them and packs
// them into a Guid, which a printf format then turns into text. A shared counter of scripted
// failures is consulted first, so a test can make the next draws fail without touching the random
// source. A failed draw leaves the Guid zeroed, and the text call answers it with an empty string.
constexpr char kDigits32Format[] = "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X";
constexpr char kDashed8_4_4_4_12Format[] = "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X";
constexpr char kDashed8_4_4_16Format[] = "%08X-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X";

std::atomic<int> g_failNext{0};

bool TakeScriptedFailure() {
    int n = g_failNext.load();
    // A failed exchange reloads n, so the loop decides again on the fresh count. With a count of
    // 2, two calls in total fail, however many threads ask at once.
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
        const ssize_t r = getrandom(bytes + got, len - got, 0);
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // getrandom may give fewer bytes than asked, so the next round asks for the rest behind
        // those already stored.
        got += static_cast<size_t>(r);
    }
    return true;
}

const char* FormatOf(GuidForm form) {
    switch (form) {
        case GuidForm::kDashed8_4_4_4_12:
            return kDashed8_4_4_4_12Format;
        case GuidForm::kDashed8_4_4_16:
            return kDashed8_4_4_16Format;
        case GuidForm::kDigits32:
            break;
    }
    return kDigits32Format;
}

}  // namespace

bool NewGuid(Guid& out) {
    // Cleared before anything can fail, so a refused draw cannot leave the caller's old value in
    // place.
    out = Guid{};
    uint8_t bytes[16];
    if (TakeScriptedFailure() || !FillRandom(bytes, sizeof(bytes))) {
        return false;
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    out.data1 = static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
                static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
    out.data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
    out.data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
    std::memcpy(out.data4, bytes + 8, 8);
    return true;
}

std::string GuidToText(const Guid& g, GuidForm form) {
    return StrFormat(FormatOf(form), g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                     g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

std::string NewGuidText(GuidForm form) {
    Guid guid;
    if (!NewGuid(guid)) {
        return std::string();
    }
    return GuidToText(guid, form);
}

void FailNextGuidsForTest(int count) { g_failNext = count; }

}  // namespace base
