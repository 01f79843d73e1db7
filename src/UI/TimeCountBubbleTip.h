// The count-down bubble: shows "倒计时：" and a time next to a point of its owner window and follows the owner when it
// moves (the owner's "on_hostwnd_move" event). It deletes itself after its window's final message.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "toolkit/SHostWnd.h"

class TimeCountBubbleTip : public toolkit::SHostWnd {
public:
    using CloseCallback = std::function<void()>;

    // Makes the tip under `owner` (may be null) and subscribes to the owner's move event. Null when its window could
    // not be made.
    static TimeCountBubbleTip* Create(toolkit::SHostWnd* owner, CloseCallback onClose);
    // Create, show, then SetAnchor.
    static TimeCountBubbleTip* Show(int anchorX, int anchorY, toolkit::SHostWnd* owner, CloseCallback onClose);

    // Places the tip's top-centre at (x, owner height - distance) of the owner's client area; the same anchor as
    // last time changes nothing.
    void SetAnchor(int x, int y);
    void SetTime(const std::wstring& text);
    // Closes the window, then calls the close callback (a copy taken before closing).
    void Close();

    int GetAnchorX() const { return anchorX_; }
    int GetAnchorDistance() const { return anchorDist_; }

protected:
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    void OnDestroy() override;
    void OnFinalMessage(win::HWND hwnd) override;

private:
    TimeCountBubbleTip();
    ~TimeCountBubbleTip() override;
    void Reposition();
    void DropOwnerSubscription();

    win::HWND ownerHwnd_ = nullptr;
    toolkit::SWND ownerSwnd_ = 0;
    int ownerSubscription_ = 0;
    int lastX_ = 0;
    int lastY_ = 0;
    int anchorX_ = 0;
    int anchorDist_ = 0;
    CloseCallback onClose_;
};
