// Keyboard layouts: stands in for ActivateKeyboardLayout. The request is recorded and the layout becomes the calling
// thread's current one; no input method changes.
//
// Not provided: loading layouts, layout lists, input-language notifications.
//
// Threads: any thread; the current layout is per thread.
#pragma once

#include <cstdint>
#include <vector>

namespace win {

constexpr uint32_t KLF_REPLACELANG = 0x10;

// Answers the thread's previous layout (0 at first).
uintptr_t ActivateKeyboardLayout(uintptr_t layout, uint32_t flags);
uintptr_t GetKeyboardLayout();

namespace test {
struct KeyboardLayoutRequest {
    uintptr_t layout = 0;
    uint32_t flags = 0;
};
std::vector<KeyboardLayoutRequest> KeyboardLayoutRequests();
void ClearKeyboardLayoutRequests();
}  // namespace test

}  // namespace win
