// Screen-sharing picker: choices, focus loss that drops the pending choice, deferred hide.
#include "UI/Small/ShareScreenWnd.h"

#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "toolkit/Events.h"
#include "win/WindowState.h"

namespace {

constexpr char kLayout[] = "layout:share_screen";
constexpr char kBtnDesktop[] = "btn_share_desktop";
constexpr char kBtnWnd[] = "btn_share_wnd";
constexpr char kBtnRegion[] = "btn_share_region";
constexpr int kWidth = 110;
constexpr int kHeight = 128;
constexpr int kHideDelayMs = 50;

}  // namespace

ShareScreenWnd::ShareScreenWnd() : WndBase(kLayout) {}

ShareScreenWnd* ShareScreenWnd::CreateWnd() {
    auto* wnd = new ShareScreenWnd();
    // Made with no size; ShowAt sets position and size on every opening.
    if (!wnd->Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return nullptr;
    wnd->SendMessage(win::WM_INITDIALOG, 0, 0);
    return wnd;
}

void ShareScreenWnd::ShowAt(int x, int y, std::function<void(int)> choice) {
    // A hide left over from a focus loss less than 50 ms ago would otherwise close the picker just
    // after it is shown again.
    KillHideTimer();
    choice_ = std::move(choice);
    SetWindowPos(nullptr, x, y, kWidth, kHeight, win::SWP_NOZORDER);
    ShowWindow(win::SW_SHOW);
}

void ShareScreenWnd::Hide() { ShowWindow(win::SW_HIDE); }

void ShareScreenWnd::Choose(int kind) {
    Hide();
    if (choice_) choice_(kind);
}

bool ShareScreenWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_CMD) {
        const std::pair<const char*, int> buttons[] = {{kBtnDesktop, 0}, {kBtnWnd, 1}, {kBtnRegion, 2}};
        for (const auto& [name, kind] : buttons) {
            if (evt->nameFrom != name) continue;
            Choose(kind);
            return true;
        }
    }
    return WndBase::_HandleEvent(evt);
}

void ShareScreenWnd::KillHideTimer() {
    // 0 means no hide is pending, so this may be called at any time.
    if (hideTimer_ == 0) return;
    if (ITimer* timer = Get<ITimer>()) timer->KillTimer(hideTimer_);
    hideTimer_ = 0;
}

bool ShareScreenWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
    if (msg == win::WM_KILLFOCUS) {
        // Dropped at once, while the window stays up for the delay: a click in those 50 ms still
        // reaches Choose but finds no callback to run.
        choice_ = nullptr;
        // Keeps at most one hide pending: a second focus loss restarts the delay, and no earlier
        // timer id is overwritten while still running.
        KillHideTimer();
        if (ITimer* timer = Get<ITimer>()) {
            hideTimer_ = timer->SetOnceTimer(kHideDelayMs, [this](uint64_t) {
                // The one-shot timer has fired, so its id is spent. It is cleared before Hide
                // because hiding can itself bring a WM_KILLFOCUS, which would try to kill the old
                // id.
                hideTimer_ = 0;
                Hide();
            });
        } else {
            // With no timer service there is nothing to wait on, so the picker hides immediately.
            Hide();
        }
    }
    // A pending hide must not reach a destroyed window.
    if (msg == win::WM_DESTROY) KillHideTimer();
    return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
