// Stands in for kernel32's IsWow64Process as a caller finds it (GetModuleHandle("kernel32") + GetProcAddress): whether
// a process is a 32-bit process on 64-bit Windows. The build is a native 64-bit program, so by default the function
// is present and answers "no" for every process; tests script a missing function, a failing call or a 32-bit process.
//
// Not provided: IsWow64Process2, the machine types, other processes than by id.
//
// Threads: every function is safe from any thread.
#pragma once

#include <cstdint>

#include "win/Message.h"

namespace win {

// IsWow64Process(process, &wow64): nonzero on success with `*wow64` set.
using IsWow64ProcessFn = BOOL (*)(uint32_t processId, BOOL* wow64);

// The exported function, or null when the system lacks it.
IsWow64ProcessFn FindIsWow64Process();

namespace test {
enum class Wow64Script { Native64, Wow64, Missing, CallFails };
void ScriptWow64(Wow64Script script);  // Native64 is the default
}  // namespace test

}  // namespace win
