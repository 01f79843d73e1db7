// The stream-quality picker opened under the room's quality button: up to three rows (high, normal, smooth), the
// current one in the selected colour; a choice hides the picker and reports 0, 1 or 2. Hidden, not destroyed, when
// it loses the focus (through a 0 ms timer). One per program in the window registry.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "UI/WndBase.h"

class StreamQualityChangedWnd : public WndBase {
public:
    // Qualities: bit 0 high available, bit 1 normal available; current: 1 high, 2 normal, 4 low.
    static constexpr int kHighAvailable = 1;
    static constexpr int kNormalAvailable = 2;
    static constexpr int kCurrentHigh = 1;
    static constexpr int kCurrentNormal = 2;
    static constexpr int kCurrentLow = 4;

    // The registry's creator: a hidden pop-up tool window; null when its window could not be made.
    static StreamQualityChangedWnd* CreateWnd();

    // Stores the callback, lays the rows out for the qualities, moves the window to (x, y) (screen) and shows it.
    void Show(int x, int y, int available, int current, std::function<void(int)> choice);

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;

private:
    StreamQualityChangedWnd();
    ~StreamQualityChangedWnd() override = default;
    void LayoutRows(int available, int current);
    void Choose(int quality);

    std::function<void(int)> choice_;
};
