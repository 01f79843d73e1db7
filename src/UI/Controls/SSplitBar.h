// "splitbar": a bar the user drags to move its own layout position (its left edge when vertical, else its top
// edge) between a smallest and a largest value, optionally resizing the host window by the same amount.
// UI thread only. Moves of all split bars are throttled together to one per 30 ms of the clock layer.
#pragma once

#include "toolkit/SWindow.h"

namespace toolkit {

class SSplitBar : public SWindow {
    TK_CLASS_NAME(SSplitBar, SWindow, "splitbar")
public:
    HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    bool OnSetCursor(const CPoint& pt) override;
    int OnCreate(void* params) override;
    void OnLButtonDown(unsigned flags, CPoint pt) override;
    void OnLButtonUp(unsigned flags, CPoint pt) override;
    void OnMouseMove(unsigned flags, CPoint pt) override;

    // Grows the host window by `amount` along the bar's moving axis, keeping its top-left corner, when
    // "resizeHostWnd" is set and the amount is not 0.
    void ResizeHost(int amount);

    int GetStartPos() const { return start_; }
    int GetCurrentPos() const { return current_; }
    bool IsVertical() const { return vertical_; }

    // Forgets when the last split-bar move was handled (tests start each case unthrottled).
    static void ResetThrottle();

private:
    // Index of the bar's moving coordinate in its "pos".
    size_t PosIndex() const { return vertical_ ? 0 : 1; }
    int ReadPos() const;

    CPoint press_;
    bool dragging_ = false;
    bool resizeHost_ = false;
    int minSize_ = 0;
    int maxSize_ = 0;
    int start_ = 0;
    int current_ = 0;
    bool vertical_ = false;
};

}  // namespace toolkit
