// The emoticon picker of the chat input: popped up centred on a point's x above its y, it reports the picked
// emoticon's code to its opener's function and hides. One per program in the window registry. Its grid of emoticons
// is the chat controls' work; until then it shows an empty pop-up and reports what Select is given.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "UI/WndBase.h"
#include "toolkit/Types.h"

class EmoticonSelector : public WndBase {
public:
    using Selection = std::function<void(const std::string& code)>;
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 200;

    // The registry's creator: a hidden pop-up tool window; null when its window could not be made.
    static EmoticonSelector* CreateWnd();

    // Shows the picker centred on `x` with its bottom edge at `y` (screen) and keeps `selection`.
    void Popup(int x, int y, Selection selection);
    // Reports `code` as the picked emoticon and hides.
    void Select(const std::string& code);

    toolkit::CPoint GetPoppedAt() const { return poppedAt_; }

protected:
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    EmoticonSelector();
    ~EmoticonSelector() override = default;

    Selection selection_;
    toolkit::CPoint poppedAt_;
};
