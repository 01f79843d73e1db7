// The problem report's dialog.
#include "UI/FeedbackReportWnd.h"

#include <algorithm>

#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SRichEdit.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace {

// Collects a problem description and lets it out only within the length limits. Each edit of the
// text runs OnContentChanged, which switches the send button and updates the counter. Both buttons
// leave through End, and OnSend stores the text before that, so the caller reads Text() after
// DoModal returned kSent.
const char kLayout[] = "layout:feedback.report.wnd";
const char kContent[] = "content";
const char kCounter[] = "text_textNum";
const char kBtnSend[] = "btn.send";
const char kBtnClose[] = "btn.close";

}  // namespace

FeedbackReportWnd::FeedbackReportWnd() : toolkit::SHostDialog(kLayout) {}

FeedbackReportWnd::~FeedbackReportWnd() = default;

int FeedbackReportWnd::DoModal(win::HWND owner) {
    owner_ = owner;
    const int code = toolkit::SHostDialog::DoModal(owner);
    // Any other way out, such as a cancel by the base dialog, counts as closed, so callers have
    // two results to handle.
    return code == kSent ? kSent : kClosed;
}

bool FeedbackReportWnd::OnInitDialog(win::HWND, win::LPARAM) {
    if (auto* content = FindChildByName2<toolkit::SRichEdit>(kContent)) {
        if (content->IsFocused()) FocusNextControl();
        // The edit control enforces the upper limit itself; the send button tests only the lower
        // one.
        content->SetMaxBuf(kMaxChars);
    }
    // The text starts empty, below the minimum, and no change notice has come yet to switch the
    // button.
    if (auto* send = FindChildByName(kBtnSend)) send->EnableWindow(false, true);
    return true;
}

void FeedbackReportWnd::OnContentChanged() {
    auto* content = FindChildByName2<toolkit::SRichEdit>(kContent);
    if (content == nullptr) return;
    const int length = content->GetTextLength();
    // 9 characters keep the button off, 10 switch it on, and deleting back to 9 switches it off
    // again.
    if (auto* send = FindChildByName(kBtnSend)) send->EnableWindow(length >= kMinChars, true);
    // The number shown never passes the limit, even if the control reports a longer text.
    if (auto* counter = FindChildByName(kCounter)) counter->SetWindowText(std::to_wstring(std::min(length, kMaxChars)));
}

void FeedbackReportWnd::OnSend() {
    if (auto* close = FindChildByName(kBtnClose)) close->EnableWindow(false, true);
    // The text is taken while the controls are still there, before the dialog ends.
    if (auto* content = FindChildByName(kContent)) text_ = base::WideToUtf8(content->GetWindowText());
    End(kSent);
}

void FeedbackReportWnd::End(int code) {
    // The owner is activated while the dialog is still up, so the activation does not fall to some
    // other window when the dialog goes. It may have been destroyed during the run, hence the
    // IsWindow test.
    if (owner_ != nullptr && win::IsWindow(owner_)) win::SetActiveWindow(owner_);
    EndDialog(code);
}

bool FeedbackReportWnd::_HandleEvent(toolkit::EventArgs* evt) {
    const std::string& from = evt->nameFrom;
    if (evt->GetID() == toolkit::EVT_CMD) {
        if (from == kBtnSend) {
            OnSend();
            return true;
        }
        if (from == kBtnClose) {
            End(kClosed);
            return true;
        }
    }
    if (evt->GetID() == toolkit::EVT_RE_NOTIFY && from == kContent &&
        static_cast<toolkit::EventRENotify*>(evt)->iNotify == toolkit::EN_CHANGE) {
        OnContentChanged();
        return true;
    }
    return toolkit::SHostDialog::_HandleEvent(evt);
}
