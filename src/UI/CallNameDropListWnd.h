// The drop-down menu under the room's call-name buttons: open hand raising (only when the opener asks for it),
// roll call and random call, reported as 0, 1 and 2. It reports the chosen entry and hides itself once the click has
// been handled; losing the focus (a click elsewhere) hides it without a choice. It does not act on the room. One
// per program in the window registry, reused for every opening.
//
// Threads: UI thread only.
#pragma once

#include <functional>

#include "UI/WndBase.h"
#include "toolkit/Types.h"

class CallNameDropListWnd : public WndBase {
public:
    using Choice = std::function<void(int)>;
    static constexpr int kRaiseHand = 0;
    static constexpr int kRollCall = 1;
    static constexpr int kRandCall = 2;

    // The registry's creator: a hidden pop-up tool window; null when its window could not be made.
    static CallNameDropListWnd* CreateWnd();

    // Shows the menu at (x, y) (screen) with the hand-raising entry, 110 x 128.
    void ShowWithRaiseHand(int x, int y, Choice choice);
    // Shows the menu at (x, y) (screen) without the hand-raising entry, 110 x 88.
    void Show(int x, int y, Choice choice);
    // Reports entry `index` as the user's choice (as a click on its entry does) and hides the menu after the
    // current message.
    void Choose(int index);

    toolkit::CPoint GetShownAt() const { return shownAt_; }
    bool HasRaiseHand() const { return raiseHand_; }
    bool HasChoice() const { return static_cast<bool>(choice_); }

protected:
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    CallNameDropListWnd();
    ~CallNameDropListWnd() override = default;
    void Open(int x, int y, bool raiseHand, Choice choice);

    Choice choice_;
    toolkit::CPoint shownAt_;
    bool raiseHand_ = false;
};
