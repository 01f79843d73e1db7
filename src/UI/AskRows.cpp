/*
 * Draws a request row and advances its confirmation count-down for both on-stage windows.
 * FillRequestRow stores the row's tab control in the record, and ShowWaiting and StepConfirmation
 * reach the screen through that pointer, so filling comes first. The deadline stays in the
 * record's tick and is compared with the clock at each step, so a late timer does not stretch the
 * wait.
 */
#include "UI/AskRows.h"

#include <algorithm>

#include "Service/ChatRoom/MemAskData.h"
#include "UI/AvatarView.h"
#include "base/TextConv.h"
#include "toolkit/SStockControls.h"
#include "toolkit/SWindow.h"
#include "win/Clock.h"

namespace askrows {

namespace {

constexpr size_t kShortNameChars = 6;
constexpr const char* kConfirmTime = "confirm_time";
constexpr int kWaitingState = 1;
constexpr int kTimedOutState = 2;

}  // namespace

// Truncation makes 0 cover 999 ms on either side of the deadline: 900 ms late gives -900 / 1000 =
// 0, so a one-second tick can still meet it.
int64_t SecondsLeft(uint64_t tick) { return (static_cast<int64_t>(tick) - static_cast<int64_t>(win::NowMs())) / 1000; }

std::wstring ShortName(const std::string& utf8) {
    std::wstring name = base::Utf8ToWide(utf8);
    if (name.size() > kShortNameChars) name = name.substr(0, kShortNameChars) + L"...";
    return name;
}

void SetText(toolkit::SWindow* scope, const char* name, const std::wstring& text) {
    if (toolkit::SWindow* w = scope ? scope->FindChildByName(name) : nullptr) w->SetWindowText(text);
}

bool FillRequestRow(MemAskData* row, toolkit::SWindow* panel, const char* switchName, const char* avatarName) {
    SetText(panel, "item_id", base::Utf8ToWide(row->userId));
    SetText(panel, "user_name", base::Utf8ToWide(row->userName));
    ShowAvatarOrDefault(panel, row->avatarUrl, avatarName);
    auto* pages = panel->FindChildByName2<toolkit::STabCtrl>(switchName);
    row->switchCtrl = pages;
    // The state doubles as the page index, from 0 for deciding to 3 for confirmed.
    if (pages) pages->SetCurSel(row->state);
    if (row->state != kWaitingState) return false;
    const int64_t left = std::clamp<int64_t>(SecondsLeft(row->tick), 0, kConfirmSeconds);
    SetText(panel, kConfirmTime, std::to_wstring(left));
    return true;
}

void ShowWaiting(MemAskData* row) {
    toolkit::STabCtrl* pages = row->switchCtrl;
    if (!pages) return;
    pages->SetCurSel(kPageWaiting);
    SetText(pages, kConfirmTime, std::to_wstring(std::clamp<int64_t>(SecondsLeft(row->tick), 0, kConfirmSeconds)));
}

bool StepConfirmation(MemAskData* row) {
    toolkit::STabCtrl* pages = row->switchCtrl;
    // With no control to draw on, the row still counts as running and the caller keeps it.
    if (!pages) return true;
    const int64_t left = std::min<int64_t>(SecondsLeft(row->tick), kConfirmSeconds);
    if (left > 0) {
        SetText(pages, kConfirmTime, std::to_wstring(left));
        return true;
    }
    if (left == 0 && row->state == kWaitingState) {
        row->state = kTimedOutState;
        pages->SetCurSel(kPageTimedOut);
        // Puts the label back to the full 15 seconds once the wait is over.
        SetText(pages, kConfirmTime, std::to_wstring(kConfirmSeconds));
    }
    return false;
}

}  // namespace askrows
