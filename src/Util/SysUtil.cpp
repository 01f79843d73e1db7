// Sequence numbers, GUID texts, time, version and cover-size helpers.
#include "Util/SysUtil.h"

#include <atomic>

#include "base/Guid.h"
#include "win/Clock.h"
#include "win/Version.h"

namespace {

constexpr uint32_t kXpMajorVersion = 5;

std::atomic<int32_t> g_sequence{0};

}  // namespace

// fetch_add answers the value before the addition, so adding 1 gives each caller the number it
// just reserved.
int NextSequenceNumber() { return g_sequence.fetch_add(1) + 1; }

std::string NewGuidString() { return base::NewGuidText(base::GuidForm::kDigits32); }

std::string NewGuidStringDashed() { return base::NewGuidText(base::GuidForm::kDashed8_4_4_4_12); }

int64_t GetLocalTimeMs() { return win::WallMs(); }

bool IsVistaOrLater() {
    win::OsVersionInfoEx ex;
    if (win::GetVersionEx(&ex)) {
        return ex.majorVersion > kXpMajorVersion;
    }
    // The basic structure is a second try for when the extended query fails; if both fail the
    // answer is false.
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
    // Compares rw/rh with w/h by cross-multiplying, in 64 bits so the products cannot overflow.
    // For a 160 by 90 box and 4:3, 360 < 480 keeps the width and gives 160 by 120.
    if (lrw * lh < lw * lrh) {
        return {w, static_cast<int>(lw * lrh / lrw)};
    }
    return {static_cast<int>(lrw * lh / lrh), h};
}
