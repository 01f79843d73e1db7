// The notice shown when a room can only be entered with the platform's separate client for school rooms: three
// lines with the download page, closed by "知道了" or the close button. One per program in the window registry.
//
// Threads: UI thread only.
#pragma once

#include "UI/WndBase.h"

class IWndManager;

class NoticeVKLiveWnd : public WndBase {
public:
    // The registry's creator: the object only; Open makes its window.
    static NoticeVKLiveWnd* CreateWnd();
    // Gets or creates the notice and, when it has no window yet, makes it as a child of `owner`, initialises and
    // shows it. Null when its window could not be made.
    static NoticeVKLiveWnd* Open(IWndManager* registry, win::HWND owner);

    // The download page the notice shows (the global key "server.quibra.schoolClientUrl", else the default).
    static std::string DownloadUrl();

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    NoticeVKLiveWnd();
    ~NoticeVKLiveWnd() override = default;
};
