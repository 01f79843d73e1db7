// The help-video player opened from the room: plays the session's default video into its "vlcwnd" element's
// native window, keeps that window over its client area when it moves, stops when the video has finished and gives
// the SDK player back when destroyed. One per program in the window registry.
//
// Threads: UI thread only.
#pragma once

#include <memory>

#include "UI/Small/HelpVideoPlayer.h"
#include "UI/WndBase.h"

class IWndManager;

namespace toolkit {
class SRealWnd;
}

class SHelpPlayWnd : public WndBase {
public:
    // The registry's creator: the object only; Open makes its window.
    static SHelpPlayWnd* CreateWnd();
    // Gets or creates the player and, when it has no window yet, makes it as a child of `owner`, initialises,
    // shows and centres it. Null when its window could not be made.
    static SHelpPlayWnd* Open(IWndManager* registry, win::HWND owner);

    HelpVideoPlayer* Player() const { return player_.get(); }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    SHelpPlayWnd();
    ~SHelpPlayWnd() override = default;
    toolkit::SRealWnd* VideoElement();
    void PlaceVideo();
    void CloseHelp();

    win::HWND owner_ = nullptr;
    std::unique_ptr<HelpVideoPlayer> player_;
};
