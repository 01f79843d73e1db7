// Stands in for GetVersionEx: the operating-system version the client reads to pick code paths. The answer is a
// fixed, test-settable version (major 10, minor 0 by default), not the kernel's.
//
// Not provided: service-pack texts, product types, suite masks, VerifyVersionInfo.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>

namespace win {

// The basic version record. The caller sets `size` to the size of the record it passes.
struct OsVersionInfo {
    uint32_t size = sizeof(OsVersionInfo);
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t buildNumber = 0;
    uint32_t platformId = 0;
};

// The extended version record: the basic one plus service-pack numbers.
struct OsVersionInfoEx : OsVersionInfo {
    OsVersionInfoEx() { size = sizeof(OsVersionInfoEx); }
    uint16_t servicePackMajor = 0;
    uint16_t servicePackMinor = 0;
};

// Fills `info` and answers true; answers false when `info` is null, its size names neither record, or (test
// control) the extended record is refused.
bool GetVersionEx(OsVersionInfo* info);

// Test controls.
void SetOsVersionForTest(uint32_t major, uint32_t minor = 0);
// When set, GetVersionEx refuses the extended record (as old systems did), so callers fall back to the basic one.
void RefuseExtendedVersionForTest(bool refuse);
// Back to the defaults: 10.0, extended record accepted.
void ResetOsVersionForTest();

}  // namespace win
