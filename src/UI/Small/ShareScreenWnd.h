// The screen-sharing picker opened next to the room's share button: desktop, one window or a region, reported as
// 0, 1 or 2. When it loses the focus the pending choice is dropped and it hides 50 ms later, so a click that lands
// on it after the focus left reports nothing. One per program in the window registry.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "UI/WndBase.h"

class ShareScreenWnd : public WndBase {
public:
    // The registry's creator: a hidden pop-up tool window; null when its window could not be made.
    static ShareScreenWnd* CreateWnd();

    // Keeps the callback and shows the picker at (x, y) (screen), 110 x 128.
    void ShowAt(int x, int y, std::function<void(int)> choice);
    void Hide();

protected:
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    ShareScreenWnd();
    ~ShareScreenWnd() override = default;
    void Choose(int kind);
    void KillHideTimer();

    std::function<void(int)> choice_;
    uint64_t hideTimer_ = 0;
};
