// The vertical volume popup opened next to the room's volume and microphone buttons: one slider whose top is the
// loudest, reported through ValueChanged; hidden when it loses the focus. One per layout id in the window registry.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "Module/HandlerList.h"
#include "UI/IIdWnd.h"
#include "UI/WndBase.h"

namespace toolkit {
class SSliderBar;
}

class SliderWnd : public WndBaseOf<IIdWnd> {
public:
    // A hidden popup built from the layout named by `id` (for example "layout:volume_ctrl"); null when its
    // window could not be made (the object is gone then). The object deletes itself after its final message.
    static SliderWnd* Create(const std::string& id);
    // The registry's creator of named windows (the owner is not used: the popup has no parent).
    static SliderWnd* CreateWnd(win::HWND owner, const std::string& id);

    // Puts the thumb at (maximum - value) and shows the popup with its horizontal centre at x and its bottom
    // edge at y (screen coordinates).
    void ShowAt(int value, int x, int y);
    // The slider's range becomes 0..maximum.
    void SetMax(int maximum);
    toolkit::SSliderBar* Slider() const { return slider_; }

    // Fired with (maximum - position) on every position change made on the slider.
    HandlerList<void(int)> ValueChanged;

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    explicit SliderWnd(const std::string& id);
    ~SliderWnd() override = default;
    int Maximum() const;

    toolkit::SSliderBar* slider_ = nullptr;
};
