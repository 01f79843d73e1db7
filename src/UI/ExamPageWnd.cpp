// The exam page frame.
#include "UI/ExamPageWnd.h"

#include "UI/cef/OsrWebCtrl.h"
#include "Util/Log.h"
#include "base/SecretMask.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "win/WindowState.h"

namespace {
// Hosts the browser control and follows its lifetime. CreateOwned sends WM_INITDIALOG, whose
// handler finds the title and the control; OpenExam then fills both and shows the window. The
// close button and outside requests meet in ProcessWindowMessage, where OnCloseRequest may refuse.
// web_ is the shared state and may turn null at any time, so users check it first.
constexpr char kTag[] = "exam";
constexpr char kLayout[] = "layout:exam_main";
constexpr char kTitle[] = "txt_title";
constexpr char kWebView[] = "web_view";
constexpr char kCloseButton[] = "btn_close";
}  // namespace

ExamPageWnd::ExamPageWnd(const std::string& id, exampage::Role role) : WndBaseOf<IIdWnd>(kLayout, id), role_(role) {}

bool ExamPageWnd::CreateOwned(win::HWND owner) {
    if (!Create(owner, 0, 0, 0, 0)) return false;  // the final message deleted the object
    if (owner) SetOwner(owner);
    // Sent, not posted: title_ and web_ are set before the creator returns, so OpenExam can follow
    // directly.
    SendMessage(win::WM_INITDIALOG, 0, 0);
    return true;
}

bool ExamPageWnd::OnInitDialog(win::HWND, win::LPARAM) {
    title_ = FindChildByName(kTitle);
    web_ = FindChildByName2<OsrWebCtrl>(kWebView);
    if (web_) {
        web_->InitBrowser();
        // The control can go before the window does; without this, web_ would dangle.
        web_->DestroyCallback = [this] { web_ = nullptr; };
    }
    return false;
}

void ExamPageWnd::OpenExam(const std::string& id, const std::string& title, const std::string& roomId) {
    const std::string url = exampage::CurrentUrl(roomId, id, role_);
    VKLOG_INFO(kTag, "exam page: %s", base::MaskSecrets(url).c_str());
    if (title_) title_->SetWindowText(base::Utf8ToWide(title));
    if (web_) web_->Load(url);
    ShowWindow(win::SW_SHOW);
}

bool ExamPageWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD && evt->nameFrom == kCloseButton) {
        SendMessage(win::WM_CLOSE, 0, 0);  // not forced: the page may keep the window
        return true;
    }
    return WndBaseOf<IIdWnd>::_HandleEvent(evt);
}

bool ExamPageWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
    if (msg == win::WM_CLOSE) {
        // wParam 1 marks a forced close and skips the question. A refusal reports the message as
        // handled, so the base never sees it and the window stays.
        if (wp != 1 && !OnCloseRequest()) {
            result = 0;
            return true;
        }
        // Cleared before the base closes the window, so messages arriving during the teardown no
        // longer reach the control through web_.
        web_ = nullptr;
        return WndBaseOf<IIdWnd>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    }
    if (OsrWebCtrl::OfferHostMessage(web_, msg, wp, lp, result)) return true;
    return WndBaseOf<IIdWnd>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
