// The crash report dialog's initialisation and its three buttons.
#include "CrashReportDlg.h"

#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SRichEdit.h"

namespace {

// Carries the crash dialog from its set-up to its end code. OnInitDialog prepares the description
// box, _HandleEvent maps the three buttons to an end code, and OnSend stores the text before
// ending the dialog, so the caller can read it afterwards.
constexpr char kLayout[] = "layout:crash.report.wnd";
constexpr char kEditName[] = "content";
constexpr char kClose[] = "btn.close";
constexpr char kCancel[] = "btn.cancel";
constexpr char kSend[] = "btn.send";
constexpr wchar_t kMaxBufAttr[] = L"maxBuf";
constexpr wchar_t kMaxChars[] = L"200";
constexpr int kSent = 1;
constexpr int kNotSent = 2;

}  // namespace

CrashReportDlg::CrashReportDlg() : toolkit::SHostDialog(kLayout) {}

CrashReportDlg::~CrashReportDlg() = default;

bool CrashReportDlg::OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) {
    // The result may be null; OnSend then yields an empty text instead of reading the box.
    edit_ = FindChildByName2<toolkit::SRichEdit>(kEditName);
    if (edit_) {
        // Without the focus the edit shows its cue text.
        edit_->KillFocus();
        edit_->SetAttribute(kMaxBufAttr, kMaxChars, false);
        edit_->SubscribeEvent(toolkit::EVT_RE_NOTIFY, [](toolkit::EventArgs*) { return true; });
    }
    return toolkit::SHostDialog::OnInitDialog(focusWnd, initParam);
}

bool CrashReportDlg::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        if (evt->nameFrom == kClose || evt->nameFrom == kCancel) {
            EndDialog(kNotSent);
            return true;
        }
        if (evt->nameFrom == kSend) {
            OnSend();
            return true;
        }
    }
    // Events other than the three buttons' commands are left to the base class, whose answer is
    // returned.
    return toolkit::SHostDialog::_HandleEvent(evt);
}

void CrashReportDlg::OnSend() {
    text_ = edit_ ? base::WideToUtf8(edit_->GetWindowText()) : std::string();
    EndDialog(kSent);
}
