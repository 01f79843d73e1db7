// Stands in for GetModuleHandle and GetProcAddress as callers use them to find an optional system library that is
// already loaded, without loading it: the program itself (a null name) and "kernel32" (with or without ".dll", any
// case) answer a handle; every other library, among them "dwmapi.dll", is not loaded here and answers null, so the
// caller's optional step is skipped. No library exports functions by name here: GetProcAddress answers null
// (kernel32's IsWow64Process is found through Wow64.h).
//
// Not provided: LoadLibrary, reference counts, module file names.
//
// Threads: every function is safe from any thread.
#pragma once

namespace win {

using HMODULE = struct HMODULE__*;
using FARPROC = void (*)();

HMODULE GetModuleHandle(const char* name);
FARPROC GetProcAddress(HMODULE module, const char* name);

}  // namespace win
