// The thread execution state: stands in for SetThreadExecutionState. Keeping the machine awake and the display on has
// no meaning here; the call records its flags so that tests can see what a capture thread asked for, and does
// nothing else.
//
// Not provided: any effect on power management or the screen saver.
//
// Threads: any thread; the record is shared by all threads.
#pragma once

#include <cstdint>
#include <vector>

namespace win {

constexpr uint32_t ES_SYSTEM_REQUIRED = 0x00000001;
constexpr uint32_t ES_DISPLAY_REQUIRED = 0x00000002;
constexpr uint32_t ES_USER_PRESENT = 0x00000004;
constexpr uint32_t ES_AWAYMODE_REQUIRED = 0x00000040;
constexpr uint32_t ES_CONTINUOUS = 0x80000000;

// Records `flags`; answers the flags of the previous call (0 before the first), as the real call answers the
// previous state.
uint32_t SetThreadExecutionState(uint32_t flags);

// Test control: the flags of every call so far, oldest first, and forgetting them.
std::vector<uint32_t> ExecutionStateCalls();
void ClearExecutionStateCalls();

}  // namespace win
