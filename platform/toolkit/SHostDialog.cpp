// Modal dialogs: the nested message loop, owner disabling and the dialog's result.
#include "toolkit/SHostDialog.h"

#include <algorithm>
#include <vector>

#include "toolkit/SApplication.h"
#include "toolkit/TestDriver.h"

namespace toolkit {

namespace {

// The dialogs whose modal loops run on this thread, outermost first.
thread_local std::vector<SHostDialog*> t_running;

std::unique_ptr<SMessageLoop> MakeLoop() {
    SApplication* app = SApplication::getSingletonPtr();
    if (app && app->GetMsgLoopFactory()) return app->GetMsgLoopFactory()->CreateMsgLoop();
    return std::make_unique<SMessageLoop>();
}

}  // namespace

SHostDialog::SHostDialog(const std::string& layoutResId) : SHostWnd(layoutResId), msgLoop_(MakeLoop()) {}

SHostDialog::~SHostDialog() {
    // The window goes first: its destroy handling may still look at the loop.
    if (IsWindow()) DestroyWindow();
    t_running.erase(std::remove(t_running.begin(), t_running.end(), this), t_running.end());
    SApplication* app = SApplication::getSingletonPtr();
    if (app && app->GetMsgLoopFactory() && msgLoop_) app->GetMsgLoopFactory()->DestroyMsgLoop(std::move(msgLoop_));
}

int SHostDialog::DoModal(win::HWND owner) {
    if (owner && !win::IsWindow(owner)) owner = nullptr;
    if (!IsWindow()) {
        if (!Create(owner, win::WS_POPUP | win::WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return -1;
    }
    retCode_ = IDCANCEL;
    SendMessage(win::WM_INITDIALOG, 0, 0);
    CenterWindow(owner);
    bool disabledOwner = false;
    if (owner && win::IsWindowEnabled(owner)) {
        win::EnableWindow(owner, 0);
        disabledOwner = true;
    }
    ShowWindow(win::SW_SHOWNORMAL);
    bool quitSeen = false;
    int quitCode = 0;
    if (IsWindow()) {
        t_running.push_back(this);
        quitCode = msgLoop_->Run();
        t_running.erase(std::remove(t_running.begin(), t_running.end(), this), t_running.end());
        // A WM_QUIT that ended the dialog's loop belongs to the outer loop too.
        quitSeen = !msgLoop_->IsQuitRequested();
    }
    if (disabledOwner && win::IsWindow(owner)) win::EnableWindow(owner, 1);
    if (owner && win::IsWindow(owner)) win::SetActiveWindow(owner);
    int code = retCode_;
    if (IsWindow()) DestroyWindow();
    if (quitSeen) win::PostQuitMessage(quitCode);
    return code;
}

void SHostDialog::EndDialog(int code) {
    retCode_ = code;
    if (msgLoop_) msgLoop_->Quit();
    PostMessage(win::WM_NULL);
}

void SHostDialog::OnClose() { EndDialog(IDCANCEL); }

void SHostDialog::OnDestroy() {
    SHostWnd::OnDestroy();
    // Destroyed while the modal loop runs: the loop ends with the code set so far.
    if (msgLoop_ && msgLoop_->IsRunning()) msgLoop_->Quit();
}

namespace test {

SHostDialog* InnermostModal() { return t_running.empty() ? nullptr : t_running.back(); }

}  // namespace test

}  // namespace toolkit
