// Recorded keyboard-layout requests.
#include "KeyboardLayout.h"

#include <mutex>

namespace win {

namespace {
// Requests from all threads go into one list under this mutex, while each thread's current layout
// is thread-local and needs no lock.
std::mutex g_mutex;
std::vector<test::KeyboardLayoutRequest>& Requests() {
    // Never deleted, so a thread still running during static destruction can record a request.
    static auto* r = new std::vector<test::KeyboardLayoutRequest>;
    return *r;
}
thread_local uintptr_t t_layout = 0;
}  // namespace

uintptr_t ActivateKeyboardLayout(uintptr_t layout, uint32_t flags) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        Requests().push_back({layout, flags});
    }
    uintptr_t previous = t_layout;
    // On a new thread, activating 5 answers 0, and activating 7 next answers 5.
    t_layout = layout;
    return previous;
}

uintptr_t GetKeyboardLayout() { return t_layout; }

namespace test {
std::vector<KeyboardLayoutRequest> KeyboardLayoutRequests() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Requests();
}
void ClearKeyboardLayoutRequests() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Requests().clear();
}
}  // namespace test

}  // namespace win
