// The version answer of the Win32 stand-in: a process-wide, test-settable version.
#include "Version.h"

#include <atomic>

namespace win {

namespace {

// Answers a version query in the form chosen by the size the caller stored in the struct: plain or
// extended, with any other size refused and nothing written. Major and minor come from
// process-wide atomics that tests can change, while build and platform are fixed.
constexpr uint32_t kDefaultMajor = 10;
constexpr uint32_t kDefaultMinor = 0;
constexpr uint32_t kDefaultBuild = 19045;
constexpr uint32_t kPlatformNt = 2;

std::atomic<uint32_t> g_major{kDefaultMajor};
std::atomic<uint32_t> g_minor{kDefaultMinor};
std::atomic<bool> g_refuseExtended{false};

}  // namespace

bool GetVersionEx(OsVersionInfo* info) {
    if (info == nullptr) {
        return false;
    }
    const bool extended = info->size == sizeof(OsVersionInfoEx);
    if (!extended && info->size != sizeof(OsVersionInfo)) {
        return false;
    }
    // Only the extended form can be refused, so a caller may still ask again with the plain size.
    if (extended && g_refuseExtended.load()) {
        return false;
    }
    info->majorVersion = g_major.load();
    info->minorVersion = g_minor.load();
    info->buildNumber = kDefaultBuild;
    info->platformId = kPlatformNt;
    if (extended) {
        // The size is the only sign that the object is the larger type, so it must match the real
        // object.
        auto* ex = static_cast<OsVersionInfoEx*>(info);
        ex->servicePackMajor = 0;
        ex->servicePackMinor = 0;
    }
    return true;
}

void SetOsVersionForTest(uint32_t major, uint32_t minor) {
    g_major = major;
    g_minor = minor;
}

void RefuseExtendedVersionForTest(bool refuse) { g_refuseExtended = refuse; }

// Lifts the refusal as well, so that one test's settings do not reach the next.
void ResetOsVersionForTest() {
    g_major = kDefaultMajor;
    g_minor = kDefaultMinor;
    g_refuseExtended = false;
}

}  // namespace win
