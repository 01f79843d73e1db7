/*
 * Shows a payment page and turns its transfer report into a single completion call followed by
 * closing. OnInitDialog connects the browser control's report to OnPaid. AddCallback has to come
 * before that report, because a report without a completion still counts as the one allowed.
 */
#include "UI/RedPacketofZFBWnd.h"

#include "UI/cef/OsrWebCtrl.h"
#include "win/WindowState.h"

RedPacketofZFBWnd* RedPacketofZFBWnd::CreateWnd(win::HWND owner, const std::string& name) {
    RedPacketofZFBWnd* wnd = MakeOwnedRoomWnd<RedPacketofZFBWnd>(owner, name);
    if (wnd) wnd->ShowWindow(win::SW_SHOW);
    return wnd;
}

bool RedPacketofZFBWnd::OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) {
    const bool result = PayPageWnd::OnInitDialog(focusWnd, initParam);
    if (web_) web_->TransferCallback = [this](int) { OnPaid(); };
    return result;
}

void RedPacketofZFBWnd::AddCallback(std::function<void()> done) { done_ = std::move(done); }

void RedPacketofZFBWnd::OpenUrl(const std::string& url) {
    url_ = url;
    ShowPage(url);
}

void RedPacketofZFBWnd::OnPaid() {
    if (reported_) return;
    // Set before the completion runs, so a further report arriving meanwhile is ignored.
    reported_ = true;
    // A copy, and the handle: the completion may close this window.
    std::function<void()> done = done_;
    const win::HWND hwnd = GetHwnd();
    if (done) done();
    if (win::IsWindow(hwnd)) Close();
}
