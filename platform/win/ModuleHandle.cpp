// The loaded-library look-up: the program and kernel32 only.
#include "win/ModuleHandle.h"

#include <strings.h>

#include <cstdint>

namespace win {
namespace {

// Fixed, non-null handles that are never valid addresses of anything.
HMODULE const kProgram = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));
HMODULE const kKernel32 = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x7FF00000));

}  // namespace

HMODULE GetModuleHandle(const char* name) {
    if (name == nullptr) return kProgram;
    if (strcasecmp(name, "kernel32") == 0 || strcasecmp(name, "kernel32.dll") == 0) return kKernel32;
    return nullptr;
}

FARPROC GetProcAddress(HMODULE, const char*) { return nullptr; }

}  // namespace win
