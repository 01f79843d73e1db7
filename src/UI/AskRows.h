// What the two on-stage request windows share: the request row's look, the seconds left of a confirmation, the short
// name of the busy texts, and the one-second step of a confirmation count-down.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <string>

class MemAskData;
namespace toolkit {
class SWindow;
}

namespace askrows {

// The longest wait shown (seconds), and the row pages of a request: deciding, waiting for the other side, timed out,
// confirmed.
constexpr int kConfirmSeconds = 15;
constexpr int kPageDecide = 0;
constexpr int kPageWaiting = 1;
constexpr int kPageTimedOut = 2;
constexpr int kPageConfirmed = 3;

// (tick minus now) / 1000 in signed 64-bit arithmetic, truncated toward zero.
int64_t SecondsLeft(uint64_t tick);
// The name as a wide string; longer than 6 characters: its first 6 and "...".
std::wstring ShortName(const std::string& utf8);
// Shows `text` in the control `name` under `scope` (missing controls are skipped).
void SetText(toolkit::SWindow* scope, const char* name, const std::wstring& text);
// Fills a request row: avatar (`avatarName`), name, the switch `switchName` on page `state` (kept in the record) and,
// while waiting, the seconds left clamped to 0..15. Answers whether the row waits for the other side.
bool FillRequestRow(MemAskData* row, toolkit::SWindow* panel, const char* switchName, const char* avatarName);
// Puts `row` (state 1, deadline in `tick`) on its waiting page with the seconds left, when it has a switch.
void ShowWaiting(MemAskData* row);
// One step of the count-down of `row` (the confirming row): answers true while it keeps counting; false when the
// count-down ended (the row then shows "对方确认超时" if it was still waiting).
bool StepConfirmation(MemAskData* row);

}  // namespace askrows
