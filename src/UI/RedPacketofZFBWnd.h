// The red-packet payment page's window ("layout:redpacket_zfb"), a named window (the controller's is "zfb"). The
// page's "SUCCESS" report (counted only from a platform page host, see BrowserHandler) runs the completion once and
// closes the window; the server stays the judge of the payment.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "UI/PayPageWnd.h"
#include "win/Window.h"

class RedPacketofZFBWnd : public PayPageWnd {
public:
    explicit RedPacketofZFBWnd(const std::string& name) : PayPageWnd("layout:redpacket_zfb", name) {}

    // Owned by `owner` and centred on it; shown.
    static RedPacketofZFBWnd* CreateWnd(win::HWND owner, const std::string& name);

    // Runs when the page reports the payment done.
    void AddCallback(std::function<void()> done);
    void OpenUrl(const std::string& url);

    const std::function<void()>& Callback() const { return done_; }
    const std::string& Url() const { return url_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;

private:
    void OnPaid();

    std::function<void()> done_;
    std::string url_;
    bool reported_ = false;  // the completion runs at most once per window
};
