/*
 * Runs a pay page inside a room window: OnInitDialog finds and starts the browser control,
 * ShowPage then gives it an address, and ProcessWindowMessage offers it window messages before the
 * window's own handling.
 */
#include "UI/PayPageWnd.h"

#include "UI/cef/OsrWebCtrl.h"
#include "Util/Log.h"
#include "base/SecretMask.h"

namespace {
constexpr char kTag[] = "paypage";
constexpr char kLoadLine[] = "%s loads %s";
}  // namespace

bool PayPageWnd::OnInitDialog(win::HWND, win::LPARAM) {
    title_ = FindChildByName("txt_title");
    web_ = FindChildByName2<OsrWebCtrl>("web_view");
    if (!web_) return false;
    web_->InitBrowser();
    // Clears the pointer when the control goes, so ShowPage cannot use a destroyed one.
    web_->DestroyCallback = [this] { web_ = nullptr; };
    web_->CloseEvent += [this] { Close(); };
    return false;
}

void PayPageWnd::ShowPage(const std::string& url) {
    VKLOG_INFO(kTag, kLoadLine, GetId().c_str(), base::MaskSecrets(url).c_str());
    if (title_) title_->SetVisible(true, true);
    if (web_) web_->Load(url);
}

bool PayPageWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                      win::LRESULT& result) {
    // Dropped before the offer below, so the close goes on with a null control.
    if (msg == win::WM_CLOSE) web_ = nullptr;
    if (OsrWebCtrl::OfferHostMessage(web_, msg, wp, lp, result)) return true;
    return RoomWndOf<IIdWnd>::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
