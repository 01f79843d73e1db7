// "boxselect": the full-screen rubber band that chooses the screen region to share. It shades the screen and lets
// the user draw, move and resize a selection through handles, free or held to a ratio (or a range of ratios).
// UI thread only.
#pragma once

#include <vector>

#include "Module/HandlerList.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SWindow.h"
#include "win/Cursor.h"

class SBoxSelectWnd : public toolkit::SWindow {
    TK_CLASS_NAME(SBoxSelectWnd, toolkit::SWindow, "boxselect")
public:
    // What a handle does while the button is held.
    enum class Action { None, TopLeft, TopRight, BottomLeft, BottomRight, Top, Right, Bottom, Left, Move };
    struct Handle {
        toolkit::CRect rc;  // already grown by 2 pixels (except the move handle)
        win::HCURSOR cursor;
        Action action;
        unsigned bit;
    };

    SBoxSelectWnd();

    toolkit::HRESULT SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) override;
    bool OnSetCursor(const toolkit::CPoint& pt) override;
    void OnPaint(toolkit::IRenderTarget* rt) override;
    void OnLButtonDown(unsigned flags, toolkit::CPoint pt) override;
    void OnLButtonUp(unsigned flags, toolkit::CPoint pt) override;
    void OnMouseMove(unsigned flags, toolkit::CPoint pt) override;

    // The selection, or the client rectangle while the selection is (-1, -1, -1, -1).
    toolkit::CRect GetSelectRect() const;
    // Stores the rectangle normalised, tells SelectChanged and repaints the old and the new area.
    void SetSelectRect(const toolkit::CRect& rc);
    // SetSelectRect when both given corners lie inside the client rectangle; otherwise nothing.
    void TrySelectRect(const toolkit::CRect& rc);
    void TrySelectRect(int left, int top, int right, int bottom);
    // The handles present for the selection, filtered by a mask of their bits, in hit-test order.
    std::vector<Handle> GetHandles(unsigned mask) const;
    bool IsDragEnabled() const { return drag_; }

    HandlerList<void(const toolkit::CRect&)> SelectChanged;

private:
    unsigned HitMask() const;
    bool HasRatio() const { return a_ > 0; }
    const Handle* HitTest(const std::vector<Handle>& handles, toolkit::CPoint pt) const;
    void SetHostCursor(win::HCURSOR cursor);
    void NewSelection(toolkit::CPoint pt);
    void RunAction(toolkit::CPoint pt);
    toolkit::HRESULT ReadDrag(const std::string& value, bool loading);

    toolkit::CRect sel_;
    toolkit::COLORREF crShade_;
    toolkit::COLORREF crSelected_;
    toolkit::COLORREF crLine_;
    int lineSize_ = 1;
    int lineStyle_ = 0;
    bool drag_ = false;
    int a_ = 0, b_ = 0, c_ = 0, d_ = 0;
    toolkit::CPoint press_;
    toolkit::CPoint anchor_;
    toolkit::CRect pressSel_;
    Action action_ = Action::None;
    // The system cursors, loaded at construction.
    win::HCURSOR cursorSizeAll_;
    win::HCURSOR cursorNESW_;
    win::HCURSOR cursorNS_;
    win::HCURSOR cursorNWSE_;
    win::HCURSOR cursorWE_;
    win::HCURSOR cursorUpArrow_;
    win::HCURSOR defaultCursor_;  // the cursor current at construction
};
