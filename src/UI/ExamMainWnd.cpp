// The viewer's exam window.
#include "UI/ExamMainWnd.h"

#include "UI/MyMsgBox.h"
#include "UI/cef/OsrWebCtrl.h"
#include "win/WindowState.h"

namespace {
// Keeps the window open while the page address shows an exam under way and passes a confirmed
// close on to the page as a hand-in. Any other page lets the close through. When the page has
// finished, its CloseEvent sends WM_CLOSE with wParam 1, which ExamPageWnd takes as forced, so
// OnCloseRequest is not asked a second time.
constexpr char kExamining[] = "examing.html";
constexpr unsigned kAskLayout = 1;
}  // namespace

ExamMainWnd* ExamMainWnd::CreateWnd(win::HWND owner, const std::string& testId) {
    auto* wnd = new ExamMainWnd(testId);
    if (!wnd->CreateOwned(owner)) return nullptr;
    return wnd;
}

bool ExamMainWnd::OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) {
    // The base must run first, because it finds the control and sets web_.
    const bool result = ExamPageWnd::OnInitDialog(focusWnd, initParam);
    // The page closes the window once the paper is in.
    if (web_) web_->CloseEvent += [this] { SendMessage(win::WM_CLOSE, 1, 0); };
    return result;
}

bool ExamMainWnd::TakingExam() const { return web_ && web_->GetUrl().find(kExamining) != std::string::npos; }

void ExamMainWnd::TrySubmitExam() {
    if (TakingExam()) {
        web_->SubmitExam();
        return;
    }
    SendMessage(win::WM_CLOSE, 1, 0);
}

bool ExamMainWnd::OnCloseRequest() {
    if (!TakingExam()) return true;
    // Messages run while the question is open, and the control's destruction clears web_, so it is
    // checked again here.
    if (MyMsgBox::Show(GetHwnd(), L"确认交卷？", L"", kAskLayout) == 1 && web_) web_->SubmitExam();
    return false;
}
