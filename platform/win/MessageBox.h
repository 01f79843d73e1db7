// The system message box: stands in for MessageBoxW. The box is not shown: its text, caption and style are recorded
// for tests and written to stderr, and it answers IDOK at once.
//
// Not provided: other answers than IDOK, owner windows, modality.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win {

constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;

// `owner` is accepted and not used. Texts are UTF-8.
int MessageBox(uintptr_t owner, const std::string& text, const std::string& caption, uint32_t type);

namespace test {
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    uint32_t type = 0;
};
std::vector<MessageBoxRecord> MessageBoxes();
void ClearMessageBoxes();
}  // namespace test

}  // namespace win
