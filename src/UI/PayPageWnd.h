// The common shape of the two payment page windows (recharge, red packet): a named room window with a title and the
// off-screen browser control `web_view` showing a platform pay page. The page's close request closes the window;
// mouse, keyboard, size, activation, focus and paint messages go to the browser control first while it exists.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/IIdWnd.h"
#include "UI/RoomWnd.h"

class OsrWebCtrl;

class PayPageWnd : public RoomWndOf<IIdWnd> {
public:
    PayPageWnd(const std::string& layoutResId, const std::string& name) : RoomWndOf<IIdWnd>(layoutResId, name) {}

    OsrWebCtrl* GetWebCtrl() const { return web_; }

protected:
    // Shows the title and loads `url` in the browser control (logged with its secrets masked).
    void ShowPage(const std::string& url);
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

    OsrWebCtrl* web_ = nullptr;  // null once the browser control is gone

private:
    toolkit::SWindow* title_ = nullptr;
};
