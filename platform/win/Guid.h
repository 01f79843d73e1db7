// Stands in for CoCreateGuid: new random (version 4) GUIDs, made by the base library's GUID maker.
//
// Not provided: name-based GUIDs, GUID parsing, StringFromGUID2.
//
// Threads: every function is safe from any thread.
#pragma once

#include "base/Guid.h"

namespace win {

using Guid = base::Guid;

constexpr int kGuidOk = 0;
constexpr int kGuidFailed = -1;  // the random source refused

// Fills `out` with a new GUID. Answers kGuidOk, or kGuidFailed (out zeroed) when there is no randomness or out is
// null.
int CoCreateGuid(Guid* out);

// Test control: the next `count` calls fail as if the random source refused (base::FailNextGuidsForTest: GUID texts
// made through the base library fail too).
void FailNextGuidsForTest(int count);

}  // namespace win
