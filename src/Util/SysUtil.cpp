// Sequence numbers, GUID texts, time, version and cover-size helpers.
#include "Util/SysUtil.h"

#include <atomic>

#include "base/StrUtil.h"
#include "win/Clock.h"
#include "win/Guid.h"
#include "win/Version.h"

namespace {

constexpr char kGuidFormat[] = "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X";
constexpr char kGuidDashedFormat[] = "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X";
constexpr uint32_t kXpMajorVersion = 5;

std::atomic<int32_t> g_sequence{0};

std::string GuidText(const char* format) {
    win::Guid g;
    if (win::CoCreateGuid(&g) != win::kGuidOk) {
        return std::string();
    }
    return base::StrFormat(format, g.data1, g.data2, g.data3, g.data4[0], g.data4[1], g.data4[2], g.data4[3],
                     g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
}

}  // namespace

int NextSequenceNumber() { return g_sequence.fetch_add(1) + 1; }

std::string NewGuidString() { return GuidText(kGuidFormat); }

std::string NewGuidStringDashed() { return GuidText(kGuidDashedFormat); }

int64_t GetLocalTimeMs() { return win::WallMs(); }

bool IsVistaOrLater() {
    win::OsVersionInfoEx ex;
    if (win::GetVersionEx(&ex)) {
        return ex.majorVersion > kXpMajorVersion;
    }
    win::OsVersionInfo basic;
    if (win::GetVersionEx(&basic)) {
        return basic.majorVersion > kXpMajorVersion;
    }
    return false;
}

CoverSize FitCoverSize(int w, int h, int rw, int rh) {
    if (rw == 0 || rh == 0) {
        return {w, h};
    }
    const int64_t lw = w, lh = h, lrw = rw, lrh = rh;
    if (lrw * lh < lw * lrh) {
        return {w, static_cast<int>(lw * lrh / lrw)};
    }
    return {static_cast<int>(lrw * lh / lrh), h};
}
