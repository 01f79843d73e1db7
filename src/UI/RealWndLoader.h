// Makes the native windows of the program's "realwnd" elements: "cwnd_url" gets a visible blank top-level window
// owned by the element's host window; "cef_view" gets a windowed web view under the host window itself (the element
// has no window of its own); every other class gets none.
//
// Threads: UI thread only.
#pragma once

#include <map>
#include <memory>

#include "UI/RealwndURL.h"
#include "UI/cef/WebView.h"
#include "toolkit/IRealWndHandler.h"

class RealWndLoader : public toolkit::IRealWndHandler {
public:
    ~RealWndLoader() override;
    win::HWND OnRealWndCreate(toolkit::SRealWnd* wnd) override;
    void OnRealWndDestroy(toolkit::SRealWnd* wnd) override;
    bool OnRealWndInit(toolkit::SRealWnd* wnd) override;
    bool OnRealWndSize(toolkit::SRealWnd* wnd) override;

private:
    std::map<toolkit::SRealWnd*, std::unique_ptr<RealwndURL>> urlWnds_;
    std::map<toolkit::SRealWnd*, std::shared_ptr<WebView>> webViews_;
};
