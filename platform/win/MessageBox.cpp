// Message boxes recorded and written to stderr.
#include "MessageBox.h"

#include <cstdio>
#include <mutex>

namespace win {

namespace {
// Guards the one list of boxes that MessageBox appends to from any thread and the test functions
// copy or clear.
std::mutex g_mutex;
std::vector<test::MessageBoxRecord>& Records() {
    // Never deleted, so a box raised during static destruction can still be recorded.
    static auto* records = new std::vector<test::MessageBoxRecord>;
    return *records;
}
}  // namespace

int MessageBox(uintptr_t /*owner*/, const std::string& text, const std::string& caption, uint32_t type) {
    {
        // The lock covers only the recording, so a slow stderr does not hold up other threads'
        // records.
        std::lock_guard<std::mutex> lock(g_mutex);
        Records().push_back({text, caption, type});
    }
    std::fprintf(stderr, "[message box] %s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return IDOK;
}

namespace test {
std::vector<MessageBoxRecord> MessageBoxes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Records();
}
void ClearMessageBoxes() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Records().clear();
}
}  // namespace test

}  // namespace win
