// Destroy, final-message and close steps of the program's host windows.
#include "UI/WndBase.h"

#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"

void WndBase::Close() { SendMessage(win::WM_CLOSE, 1, 0); }

bool WndBase::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                   win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        // A pending hide must not reach a destroyed window.
        CancelHideLater();
        toolkit::SHostWnd::OnDestroy();
        destroyHandlers();
        result = 0;
        return true;
    }
    return toolkit::SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void WndBase::OnFinalMessage(win::HWND hwnd) {
    toolkit::SHostWnd::OnFinalMessage(hwnd);
    delete this;
}

void WndBase::HideLater() {
    ITimer* timer = Get<ITimer>();
    if (!timer) {
        ShowWindow(win::SW_HIDE);
        return;
    }
    CancelHideLater();
    hideTimer_ = timer->SetOnceTimer(0, [this](uint64_t) {
        hideTimer_ = 0;
        ShowWindow(win::SW_HIDE);
    });
}

void WndBase::CancelHideLater() {
    if (hideTimer_ == 0) return;
    if (ITimer* timer = Get<ITimer>()) timer->KillTimer(hideTimer_);
    hideTimer_ = 0;
}
