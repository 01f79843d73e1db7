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

// Records `flags`; answers the previous state, as the real call does: the flags of the previous call, ES_CONTINUOUS
// before the first. A scripted answer (below) replaces the answer of the next call once; 0 is a refused request,
// which leaves the state as it was.
uint32_t SetThreadExecutionState(uint32_t flags);

// Test controls: the flags of every call so far, oldest first (refused ones included); forgetting them (which also
// resets the state to ES_CONTINUOUS and drops a scripted answer); the answer of the next call.
std::vector<uint32_t> ExecutionStateCalls();
void ClearExecutionStateCalls();
void ScriptNextExecutionState(uint32_t answer);

}  // namespace win
