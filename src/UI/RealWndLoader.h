// Makes the native windows of the program's "realwnd" elements: "cwnd_url" gets a visible blank top-level window
// owned by the element's host window; "cef_view" (the windowed web view) and every other class get none here.
//
// Threads: UI thread only.
#pragma once

#include <map>
#include <memory>

#include "UI/RealwndURL.h"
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
};
