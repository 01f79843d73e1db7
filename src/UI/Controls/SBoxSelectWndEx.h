// "boxselect2": the frame over a shared screen region. Its corners drag it to a new size within a range of
// aspect ratios; every proposed rectangle goes to the frame's window first, which may correct or veto it. Corner
// marks blink while the frame is idle.
// UI thread only.
#pragma once

#include "toolkit/SHostWnd.h"
#include "toolkit/SWindow.h"
#include "win/Cursor.h"

class SBoxSelectWndEx : public toolkit::SWindow {
    TK_CLASS_NAME(SBoxSelectWndEx, toolkit::SWindow, "boxselect2")
public:
    enum class Action { None, TopLeft, TopRight, BottomLeft, BottomRight };

    SBoxSelectWndEx();

    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    bool OnSetCursor(const toolkit::CPoint& pt) override;
    int OnCreate(void* params) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;
    void OnLButtonDown(unsigned flags, toolkit::CPoint pt) override;
    void OnLButtonUp(unsigned flags, toolkit::CPoint pt) override;
    void OnMouseMove(unsigned flags, toolkit::CPoint pt) override;
    void OnTimer(char id) override;

    // Takes the source's proportions at about the control's current area: the source size becomes the narrowest
    // ratio and the box size the widest, then boxes k x source are tried from the control's top-left corner with
    // k growing until one is accepted or the box no longer fits the parent. Sizes of 0 or less change nothing.
    void SetBoxSize(const toolkit::CSize& source, const toolkit::CSize& box);
    // Proposes a rectangle (normalised) to the subscribers of EventDragSelectedBox and moves the control to the
    // rectangle they leave, unless it is lower than 90 pixels; answers whether the control moved.
    bool TryBox(const toolkit::CRect& rc);
    bool TryBox(int left, int top, int right, int bottom);

    // The mark colour shown now (test view).
    toolkit::COLORREF CurrentMarkColor() const { return marks_[markIndex_]; }

private:
    Action HitCorner(toolkit::CPoint pt, win::HCURSOR* cursor) const;
    void SetHostCursor(win::HCURSOR cursor);
    void HandleMove(toolkit::CPoint pt);

    int drag_ = 1;
    toolkit::CPoint anchor_;
    Action action_ = Action::None;
    int a_ = 16, b_ = 9, c_ = 16, d_ = 9;
    toolkit::COLORREF marks_[2];
    int markIndex_ = 0;
    // The system cursors, loaded at construction.
    win::HCURSOR cursorSizeAll_;
    win::HCURSOR cursorNESW_;
    win::HCURSOR cursorNS_;
    win::HCURSOR cursorNWSE_;
    win::HCURSOR cursorWE_;
    win::HCURSOR cursorUpArrow_;
    win::HCURSOR defaultCursor_;  // the cursor current at construction
};
