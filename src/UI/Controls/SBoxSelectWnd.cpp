// The screen-region rubber band: attributes, handles, the ratio rules of a new selection, and painting.
#include "UI/Controls/SBoxSelectWnd.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "UI/Controls/ControlAttr.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/KeyState.h"
#include "toolkit/StrUtil.h"

using toolkit::COLORREF;
using toolkit::CPoint;
using toolkit::CRect;
using toolkit::HRESULT;

namespace {

// Keeps one selection rectangle, sel_, and changes it from attributes, callers or mouse drags. A
// press records the anchor, the handle hit and a copy of the selection; later moves with the
// button held go either to RunAction, for a handle, or to NewSelection, for a fresh box shaped by
// the ratio terms a_ to d_. Drags pass through TrySelectRect, which refuses boxes outside the
// client, and then SetSelectRect, which stores, notifies and repaints. Painting, hit testing and
// cursor choice share GetHandles, so what is drawn and what can be grabbed come from the same
// geometry.
constexpr char kAttrShade[] = "colorshade";
constexpr char kAttrSelected[] = "colorselected";
constexpr char kAttrLine[] = "colorline";
constexpr char kAttrSelectRect[] = "selectrect";
constexpr char kAttrLineSize[] = "linesize";
constexpr char kAttrDrag[] = "drag";
constexpr char kAttrLineStyle[] = "linestyle";

constexpr int kDeadZone = 5;    // a press must move further than this before it drags
constexpr int kHandleGrow = 2;  // handles are drawn this much larger than their strip
constexpr int kHitSlop = 5;     // and hit this much further out
constexpr int kCornerMin = 10;  // corners need a selection wider and higher than this
constexpr int kEdgeMin = 50;    // edge handles need a side longer than this
constexpr int kMoveMargin = 5;  // a moved selection keeps this far (plus the border) from the edge
// Must stay at least kHandleGrow: handles reach 2 pixels outside the selection, and SetSelectRect
// repaints this much around it to cover them.
constexpr int kRepaintGrow = 3;

const COLORREF kHandleFrame = toolkit::RGBA(0x44, 0x44, 0x44, 0xFF);
const COLORREF kHandleFill = toolkit::RGBA(0xFF, 0xFF, 0xFF, 0xFF);

// Corner containment for selections: a selection's right and bottom are exclusive, so a corner on the client's
// right or bottom edge still lies inside.
bool Inside(const CRect& area, CPoint pt) {
    return pt.x >= area.left && pt.x <= area.right && pt.y >= area.top && pt.y <= area.bottom;
}

CRect Normalised(const CRect& rc) {
    return CRect(std::min(rc.left, rc.right), std::min(rc.top, rc.bottom), std::max(rc.left, rc.right),
                 std::max(rc.top, rc.bottom));
}

}  // namespace

// By default the shade is a faint black, the selection fill is fully transparent and the border is
// opaque black. Cursors loaded from a null instance are shared system cursors, so nothing destroys
// them.
SBoxSelectWnd::SBoxSelectWnd()
    : crShade_(toolkit::RGBA(0, 0, 0, 60)),
      crSelected_(toolkit::RGBA(0, 0, 0, 0)),
      crLine_(toolkit::RGBA(0, 0, 0, 255)),
      cursorSizeAll_(win::LoadCursor(nullptr, win::IDC_SIZEALL)),
      cursorNESW_(win::LoadCursor(nullptr, win::IDC_SIZENESW)),
      cursorNS_(win::LoadCursor(nullptr, win::IDC_SIZENS)),
      cursorNWSE_(win::LoadCursor(nullptr, win::IDC_SIZENWSE)),
      cursorWE_(win::LoadCursor(nullptr, win::IDC_SIZEWE)),
      cursorUpArrow_(win::LoadCursor(nullptr, win::IDC_UPARROW)),
      defaultCursor_(win::GetCursor()) {}

// Names are matched in lower case, so they are case-insensitive; a name not handled here goes to
// the base class. A value is stored before AfterAttribute runs.
HRESULT SBoxSelectWnd::SetAttribute(const std::wstring& wname, const std::wstring& wvalue, bool loading) {
    const std::string name = toolkit::ToLower(toolkit::ToUtf8(wname));
    const std::string value = toolkit::ToUtf8(wvalue);
    if (name == kAttrShade || name == kAttrSelected || name == kAttrLine) {
        COLORREF c = 0;
        // Reading into a local first means an unreadable colour leaves the current one in place.
        if (!ctrlattr::ReadColor(wvalue, &c)) return toolkit::E_FAIL;
        (name == kAttrShade ? crShade_ : name == kAttrSelected ? crSelected_ : crLine_) = c;
        return AfterAttribute(toolkit::S_FALSE, loading);
    }
    if (name == kAttrSelectRect) {
        CRect rc;
        std::sscanf(value.c_str(), "%d,%d,%d,%d", &rc.left, &rc.top, &rc.right, &rc.bottom);
        // Stored as given: unlike SetSelectRect, this neither normalises the rectangle nor tells
        // SelectChanged. The value "-1,-1,-1,-1" makes GetSelectRect answer the whole client
        // rectangle.
        sel_ = rc;
        return AfterAttribute(toolkit::S_FALSE, loading);
    }
    if (name == kAttrLineSize) {
        lineSize_ = ctrlattr::ReadInt(wvalue);
        return AfterAttribute(toolkit::S_FALSE, loading);
    }
    if (name == kAttrDrag) return ReadDrag(value, loading);
    if (name == kAttrLineStyle) {
        static const char* const kStyles[] = {"solid", "dash", "dot", "dashdot", "dashdotdot"};
        for (int i = 0; i < 5; ++i) {
            if (toolkit::EqualsNoCase(value, kStyles[i])) {
                lineStyle_ = i;  // kept; the border is drawn solid
                return AfterAttribute(toolkit::S_FALSE, loading);
            }
        }
        return toolkit::E_FAIL;
    }
    return SWindow::SetAttribute(wname, wvalue, loading);
}

// The number of terms read picks the mode: "1" allows free dragging, "16:9" holds one ratio, and
// "4:3-16:9" holds a range. Any other count, such as the three terms of "4:3-16", or a term of 0
// or less, turns dragging off and fails. An empty value fails earlier and leaves the old mode
// untouched.
HRESULT SBoxSelectWnd::ReadDrag(const std::string& value, bool loading) {
    if (value.empty()) return toolkit::E_FAIL;
    a_ = b_ = c_ = d_ = 0;
    int n = std::sscanf(value.c_str(), "%d:%d-%d:%d", &a_, &b_, &c_, &d_);
    HRESULT hr = toolkit::S_FALSE;
    if (n == 1 && a_ > 0) {
        drag_ = true;
        // The single number is just a switch. Clearing it keeps a_ at 0, which HasRatio and
        // NewSelection read as "no ratio".
        a_ = b_ = c_ = d_ = 0;
    } else if (n == 2 && a_ > 0 && b_ > 0) {
        // c_ and d_ remain 0 from the reset above; NewSelection tells a fixed ratio from a range
        // by that.
        drag_ = true;
    } else if (n == 4 && a_ > 0 && b_ > 0 && c_ > 0 && d_ > 0) {
        drag_ = true;
    } else {
        drag_ = false;
        a_ = b_ = c_ = d_ = 0;
        hr = toolkit::E_FAIL;
    }
    if (!loading) Invalidate();
    return hr;
}

CRect SBoxSelectWnd::GetSelectRect() const {
    if (sel_ == CRect(-1, -1, -1, -1)) return GetClientRect();
    return sel_;
}

void SBoxSelectWnd::SetSelectRect(const CRect& rc) {
    // The old rectangle must be read before sel_ is overwritten, or the area it leaves would not
    // be repainted.
    CRect old = GetSelectRect();
    sel_ = Normalised(rc);
    SelectChanged(sel_);
    CRect area = old.Union(sel_);
    if (drag_ && lineSize_ > 0 && !area.IsRectEmpty()) area.InflateRect(kRepaintGrow, kRepaintGrow);
    InvalidateRect(area);
}

void SBoxSelectWnd::TrySelectRect(const CRect& rc) {
    CRect client = GetClientRect();
    // Two opposite corners are enough, because the client is itself a rectangle. A box that sticks
    // out is dropped whole, not clipped, so the last accepted selection stays.
    if (!Inside(client, rc.TopLeft()) || !Inside(client, rc.BottomRight())) return;
    SetSelectRect(rc);
}

void SBoxSelectWnd::TrySelectRect(int left, int top, int right, int bottom) {
    TrySelectRect(CRect(left, top, right, bottom));
}

// Builds each handle as a strip one border width thick, then grows it. With a border of 1 and a
// selection of (100,100,300,200), the top handle starts as (200,100,201,101) and becomes
// (198,98,203,103), a 5 by 5 square.
std::vector<SBoxSelectWnd::Handle> SBoxSelectWnd::GetHandles(unsigned mask) const {
    const CRect s = GetSelectRect();
    const int w = lineSize_;
    CRect in = s;
    in.DeflateRect(w, w);
    const int cx = (s.left + s.right) / 2;
    const int cy = (s.top + s.bottom) / 2;
    // Small selections lose handles: one of 40 by 40 has its four corners but no edge handles, and
    // one of 10 by 10 has just the move area.
    const bool corners = s.Width() > kCornerMin && s.Height() > kCornerMin;
    const bool horiz = s.Width() > kEdgeMin;
    const bool vert = s.Height() > kEdgeMin;
    struct Spec {
        bool present;
        CRect rc;
        win::HCURSOR cursor;
        Action action;
        unsigned bit;
    };
    // The order is the hit priority, since HitTest takes the first match. Move covers the whole
    // selection and must stay last, or it would hide the handles inside it. The bits must agree
    // with the masks in HitMask and OnPaint.
    const Spec specs[] = {
        {corners, CRect(s.left, s.top, in.left, in.top), cursorNWSE_, Action::TopLeft, 0x1},
        {corners, CRect(in.right, s.top, s.right, in.top), cursorNESW_, Action::TopRight, 0x2},
        {corners, CRect(s.left, in.bottom, in.left, s.bottom), cursorNESW_, Action::BottomLeft, 0x4},
        {corners, CRect(in.right, in.bottom, s.right, s.bottom), cursorNWSE_, Action::BottomRight, 0x8},
        {horiz, CRect(cx - w / 2, s.top, cx - w / 2 + w, in.top), cursorNS_, Action::Top, 0x10},
        {vert, CRect(in.right, cy - w / 2, s.right, cy - w / 2 + w), cursorWE_, Action::Right, 0x40},
        {horiz, CRect(cx - w / 2, in.bottom, cx - w / 2 + w, s.bottom), cursorNS_, Action::Bottom, 0x80},
        {vert, CRect(s.left, cy - w / 2, in.left, cy - w / 2 + w), cursorWE_, Action::Left, 0x20},
        {true, s, cursorSizeAll_, Action::Move, 0x100},
    };
    std::vector<Handle> out;
    for (const Spec& sp : specs) {
        if (!sp.present || !(mask & sp.bit)) continue;
        CRect rc = sp.rc;
        if (sp.action != Action::Move) rc.InflateRect(kHandleGrow, kHandleGrow);
        out.push_back({rc, sp.cursor, sp.action, sp.bit});
    }
    return out;
}

// 0x10F is the four corners plus Move. Edge handles are left out under a ratio because they shift
// one side alone and would break the proportions; 0x1FF is everything.
unsigned SBoxSelectWnd::HitMask() const { return HasRatio() ? 0x10F : 0x1FF; }

// The result points into the caller's vector, so it is valid just as long as that vector lives and
// is unchanged. Null means the point is outside the selection and its handles.
const SBoxSelectWnd::Handle* SBoxSelectWnd::HitTest(const std::vector<Handle>& handles, CPoint pt) const {
    for (const Handle& h : handles) {
        CRect rc = h.rc;
        if (h.action != Action::Move) rc.InflateRect(kHitSlop, kHitSlop);
        if (rc.PtInRect(pt)) return &h;
    }
    return nullptr;
}

void SBoxSelectWnd::SetHostCursor(win::HCURSOR cursor) { win::SetCursor(cursor); }

bool SBoxSelectWnd::OnSetCursor(const CPoint& pt) {
    win::HCURSOR cursor = defaultCursor_;
    if (drag_) {
        std::vector<Handle> handles = GetHandles(HitMask());
        if (const Handle* h = HitTest(handles, pt)) cursor = h->cursor;
    }
    SetHostCursor(cursor);
    return true;
}

void SBoxSelectWnd::OnLButtonDown(unsigned, CPoint pt) {
    if (!drag_) return;
    // anchor_ may later jump to a corner of the selection, while press_ keeps the real press
    // point, from which a move is measured.
    press_ = anchor_ = pt;
    std::vector<Handle> handles = GetHandles(HitMask());
    const Handle* h = HitTest(handles, pt);
    if (!h) {
        // A press off the selection is not ignored: with no action set, the next move past the
        // dead zone starts a new selection at anchor_.
        action_ = Action::None;
        SetHostCursor(defaultCursor_);
        return;
    }
    SetHostCursor(h->cursor);
    // The snapshot gives moves and corner drags a fixed starting point, so offsets do not add up
    // from one mouse message to the next.
    pressSel_ = GetSelectRect();
    action_ = h->action;
}

// action_ and anchor_ keep their values here; the button test in OnMouseMove is what ends the
// drag.
void SBoxSelectWnd::OnLButtonUp(unsigned, CPoint) { ReleaseCapture(); }

void SBoxSelectWnd::OnMouseMove(unsigned, CPoint pt) {
    const bool buttonDown = toolkit::GetKeyState(toolkit::VK_LBUTTON) < 0;
    // Both axes must be within the zone. After a press at (100,100), a move to (105,105) still
    // counts as a click, while (106,100) drags.
    const bool inDeadZone = std::abs(pt.x - anchor_.x) <= kDeadZone && std::abs(pt.y - anchor_.y) <= kDeadZone;
    if (!drag_ || !buttonDown || inDeadZone) {
        OnSetCursor(pt);
        return;
    }
    if (action_ == Action::None) {
        NewSelection(pt);
        return;
    }
    RunAction(pt);
}

// Applies the pressed handle to the pointer position. Edge actions replace one side of the current
// selection, corners turn into a new selection, and Move shifts the snapshot taken at the press.
void SBoxSelectWnd::RunAction(CPoint pt) {
    CRect cur = GetSelectRect();
    switch (action_) {
        case Action::TopLeft:
        case Action::TopRight:
        case Action::BottomLeft:
        case Action::BottomRight: {
            const CRect& s = pressSel_;
            const bool left = action_ == Action::TopLeft || action_ == Action::BottomLeft;
            const bool top = action_ == Action::TopLeft || action_ == Action::TopRight;
            // Clearing the action sends the following moves straight to NewSelection, with the
            // opposite corner as anchor. Dragging the top-left corner of (100,100,300,200) anchors
            // at (300,200), so the ratio rules apply to resizing too.
            action_ = Action::None;
            anchor_ = CPoint(left ? s.right : s.left, top ? s.bottom : s.top);
            NewSelection(pt);
            return;
        }
        case Action::Top:
            TrySelectRect(cur.left, pt.y, cur.right, cur.bottom);
            return;
        case Action::Right:
            TrySelectRect(cur.left, cur.top, pt.x, cur.bottom);
            return;
        case Action::Bottom:
            TrySelectRect(cur.left, cur.top, cur.right, pt.y);
            return;
        case Action::Left:
            TrySelectRect(pt.x, cur.top, cur.right, cur.bottom);
            return;
        case Action::Move: {
            CRect moved = pressSel_;
            moved.OffsetRect(pt.x - press_.x, pt.y - press_.y);
            CRect area = GetClientRect();
            // With a border of 1 the margin is 6, so in a client of 1000 by 800 a moved selection
            // must stay within (6,6,994,794). A step beyond that is refused, and the selection
            // waits at its last accepted place.
            area.DeflateRect(lineSize_ + kMoveMargin, lineSize_ + kMoveMargin);
            if (!Inside(area, moved.TopLeft()) || !Inside(area, moved.BottomRight()) ||
                !Inside(area, CPoint(moved.right, moved.top)) || !Inside(area, CPoint(moved.left, moved.bottom))) {
                return;
            }
            SetSelectRect(moved);
            return;
        }
        case Action::None:
            return;
    }
}

// Shapes the box between anchor_ and the pointer. Without a ratio it is kept as drawn; otherwise
// one axis leads, is cut to a whole multiple k of its ratio term, and the other axis follows from
// k with the sign of its own movement.
void SBoxSelectWnd::NewSelection(CPoint pt) {
    const int dx = pt.x - anchor_.x;
    const int dy = pt.y - anchor_.y;
    int w = dx;
    int h = dy;
    if (a_ > 0 && c_ <= 0) {
        // Fixed ratio a:b.
        if (std::abs(dy) * a_ < std::abs(dx) * b_) {
            // The width leads when the drag is wider than the ratio. For 16:9 and a drag of
            // (100,20), k is 6 and the box is 96 by 54. floor rounds towards minus infinity, so a
            // drag of -100 gives k = -7 and a width of -112, a little past the pointer.
            int k = static_cast<int>(std::floor(static_cast<double>(dx) / a_));
            w = k * a_;
            h = std::abs(k) * b_;
            if (dy <= 0) h = -h;
        } else {
            int k = static_cast<int>(std::floor(static_cast<double>(dy) / b_));
            h = k * b_;
            w = std::abs(k) * a_;
            if (dx <= 0) w = -w;
        }
    } else if (a_ > 0) {
        // Ratio range from a:b (narrowest) to c:d (widest).
        if (std::abs(dx) * b_ < std::abs(dy) * a_) {
            int k = static_cast<int>(std::floor(static_cast<double>(dy) / b_));
            h = k * b_;
            w = std::abs(k) * a_;
            if (dx <= 0) w = -w;
        } else if (std::abs(dy) * c_ >= std::abs(dx) * d_) {
            w = dx;
            h = dy;
        } else {
            int k = static_cast<int>(std::floor(static_cast<double>(dx) / c_));
            w = k * c_;
            h = std::abs(k) * d_;
            if (dy <= 0) h = -h;
        }
    }
    // The ratio can push the far corner outside the client even when the pointer is inside;
    // TrySelectRect then leaves the selection as it was.
    TrySelectRect(anchor_.x, anchor_.y, anchor_.x + w, anchor_.y + h);
}

void SBoxSelectWnd::OnPaint(toolkit::IRenderTarget* rt) {
    CRect clip;
    rt->GetClipBox(&clip);
    CRect paint = clip.Intersect(GetClientRect());
    if (toolkit::GetAValue(crShade_) != 0) rt->FillSolidRect(paint, crShade_);
    const CRect s = GetSelectRect();
    CRect selPaint = paint.Intersect(s);
    // Nothing of the selection is in the clip area, so the border and the handles are skipped as
    // well.
    if (selPaint.IsRectEmpty()) return;
    rt->FillSolidRect(selPaint, crSelected_);
    // A border of 0 or less also means no handles are painted, even with dragging on.
    if (lineSize_ <= 0) return;
    CRect in = s;
    in.DeflateRect(lineSize_, lineSize_);
    const CRect strips[] = {CRect(s.left, s.top, in.left, s.bottom), CRect(s.left, s.top, s.right, in.top),
                            CRect(in.right, s.top, s.right, s.bottom), CRect(s.left, in.bottom, s.right, s.bottom)};
    for (const CRect& strip : strips) {
        CRect part = strip.Intersect(paint);
        if (!part.IsRectEmpty()) rt->FillSolidRect(part, crLine_);
    }
    if (!drag_) return;
    // These are the HitMask bits without Move, which has no picture of its own.
    for (const Handle& h : GetHandles(HasRatio() ? 0x0F : 0xFF)) {
        rt->FillSolidRect(h.rc, kHandleFrame);
        CRect inner = h.rc;
        inner.DeflateRect(1, 1);
        rt->FillSolidRect(inner, kHandleFill);
    }
}
