// Stands in for CoCreateGuid: new random (version 4) GUIDs from the kernel's random source (getrandom).
//
// Not provided: name-based GUIDs, GUID parsing, StringFromGUID2.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>

namespace win {

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

constexpr int kGuidOk = 0;
constexpr int kGuidFailed = -1;  // the random source refused

// Fills `out` with a new GUID. Answers kGuidOk, or kGuidFailed (out zeroed) when there is no randomness or out is
// null.
int CoCreateGuid(Guid* out);

// Test control: the next `count` calls fail as if the random source refused.
void FailNextGuidsForTest(int count);

}  // namespace win
