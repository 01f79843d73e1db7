// Stock controls of fixed content.
#include "toolkit/SStockControls.h"

#include <algorithm>
#include <pugixml.hpp>

#include "toolkit/ISkinObj.h"
#include "toolkit/SApplication.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/StrUtil.h"

namespace toolkit {

// Implements the small stock controls: buttons, check and radio boxes, pictures, lines, a caption
// that drags its host window, progress bars and tabs. Layout attributes reach a control's
// SetAttribute, which takes the names it knows and passes the others to its base class; painting
// and size requests then read the fields set there. Mouse and key handlers change that state, ask
// for a repaint and fire the command or event. The tab control addresses its pages by their order
// among its "page" children, so its selection has to follow every removal.
std::wstring SStatic::StripPrefixes(const std::wstring& text) {
    std::wstring shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size() && text[i + 1] == L'&') ++i;  // "&&" gives "&"
        shown += text[i];
    }
    return shown;
}

namespace {

struct AttrText {
    std::string name;
    std::string value;
};

// Only the name is lowered; the value keeps its case, so a comparison that should ignore case must
// lower it itself.
AttrText Lower(const std::wstring& n, const std::wstring& v) { return {ToLower(ToUtf8(n)), ToUtf8(v)}; }

// The mark under the shown page's header.
constexpr COLORREF kSelectedTab = RGBA(0x3d, 0x7e, 0xff, 255);
// Thickness of the mark in pixels: its height with headers on top, its width with headers on the
// left.
constexpr int kSelectedTabLine = 2;

// Null without an application, which callers treat like an unknown skin.
std::shared_ptr<ISkinObj> NamedSkin(const std::string& name) {
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetSkin(name) : nullptr;
}

}  // namespace

// ---- Buttons ----

SButton::SButton() {
    style_.align = DT_CENTER;
    focusable_ = true;
}

void SButton::OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) {
    if (vk == VK_SPACE || vk == VK_RETURN) {
        PerformClick();
        return;
    }
    SWindow::OnKeyDown(vk, repeat, flags);
}

void SButton::DrawFocus(IRenderTarget* rt) {
    SHostWnd* host = GetHostWnd();
    // The dotted frame needs both: this button holds the focus within the host, and the host
    // itself has the keyboard.
    if (!IsFocused() || !host || !host->IsKeyboardFocus()) return;
    CRect rc = GetClientRect();
    rc.DeflateRect(2, 2);
    // After losing 2 pixels on each side, a client area 4 pixels wide or high has nothing left to
    // frame.
    if (rc.IsRectEmpty()) return;
    PenDesc pen;
    pen.color = GetStyle().TextColor(GetState());
    pen.style = PS_DOT;
    rt->DrawRectangle(rc, pen);
}

CSize SImageButton::GetDesiredSize(int, int) { return GetSkin() ? GetSkin()->GetSkinSize() : CSize(); }

void SCheckBox::OnClick() {
    // The check flips before the command goes out, so a handler reads the new state.
    SetCheck(!IsChecked());
    FireCommand();
}

void SCheckBox::OnEraseBkgnd(IRenderTarget* rt) {
    if (GetStyle().crBg != CR_INVALID) rt->FillSolidRect(GetWindowRect(), GetStyle().crBg);
    auto skin = GetSkin();
    if (!skin) return;
    int st = StateIndex(GetState());
    // A skin of 8 or more frames has its checked frames 4 places after the unchecked ones: state
    // index 1 becomes 5. With fewer frames the check adds no offset.
    if (IsChecked() && skin->GetStates() >= 8) st += 4;
    // The index is capped at the last frame, so a skin with few frames is never asked for one it
    // lacks.
    skin->Draw(rt, GetWindowRect(), std::min(st, skin->GetStates() - 1));
}

HRESULT SRadioBox::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    AttrText a = Lower(n, v);
    if (a.name == "group") {
        group_ = a.value;
        return S_FALSE;
    }
    return SCheckBox::SetAttribute(n, v, loading);
}

void SRadioBox::OnClick() {
    if (SWindow* parent = GetParent()) {
        for (size_t i = 0; i < parent->GetChildrenCount(); ++i) {
            auto* r = dynamic_cast<SRadioBox*>(parent->GetChild(i));
            // Only direct children of the same parent with an equal group name are cleared. Boxes
            // without a group share the empty name and so form a group too.
            if (r && r != this && r->group_ == group_ && r->IsChecked()) r->SetCheck(false);
        }
    }
    // A click on a checked box leaves it checked, unlike a check box, but still fires the command.
    if (!IsChecked()) SetCheck(true);
    FireCommand();
}

// ---- Picture ----

HRESULT SImageWnd::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    AttrText a = Lower(n, v);
    if (a.name == "iconindex") {
        int i = 0;
        if (!ParseInt(a.value, &i) || i < 0) return E_FAIL;
        iconIndex_ = i;
        return AfterAttribute(S_OK, loading);
    }
    return SWindow::SetAttribute(n, v, loading);
}

CSize SImageWnd::GetDesiredSize(int, int) {
    // The picture takes precedence over the skin here as in OnEraseBkgnd, so the size asked for
    // belongs to what is drawn.
    if (image_) return CSize(image_->Width(), image_->Height());
    return GetSkin() ? GetSkin()->GetSkinSize() : CSize();
}

void SImageWnd::OnEraseBkgnd(IRenderTarget* rt) {
    if (GetStyle().crBg != CR_INVALID) rt->FillSolidRect(GetWindowRect(), GetStyle().crBg);
    if (image_) {
        // The whole picture is stretched to the window, whatever the window's size.
        rt->DrawBitmap(GetWindowRect(), image_.get(), CRect(0, 0, image_->Width(), image_->Height()));
    } else if (auto skin = GetSkin()) {
        skin->Draw(rt, GetWindowRect(), iconIndex_);
    }
}

void SImageWnd::SetImage(std::shared_ptr<IBitmap> image) {
    // A null image brings the skin back. Only a repaint is asked for, no new layout.
    image_ = std::move(image);
    Invalidate();
}

void SImageWnd::SetIconIndex(int index) {
    iconIndex_ = index;
    Invalidate();
}

// ---- Line ----

HRESULT SLine::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    AttrText a = Lower(n, v);
    if (a.name == "colorline") {
        COLORREF c = 0;
        SApplication* app = SApplication::getSingletonPtr();
        // With an application the colour is resolved through it; without one the text is parsed
        // directly. The local keeps color_ unchanged on failure.
        if (!(app ? app->GetColor(a.value, &c) : ParseColor(a.value, &c))) return E_FAIL;
        color_ = c;
        return AfterAttribute(S_OK, loading);
    }
    if (a.name == "linestyle" || a.name == "linesize") {
        int i = 0;
        if (!ParseInt(a.value, &i) || i < 0) return E_FAIL;
        (a.name == "linestyle" ? lineStyle_ : lineSize_) = i;
        return AfterAttribute(S_OK, loading);
    }
    if (a.name == "mode") {
        // Any value other than "vertical" makes the line horizontal.
        vertical_ = ToLower(a.value) == "vertical";
        return AfterAttribute(S_OK, loading);
    }
    return SWindow::SetAttribute(n, v, loading);
}

void SLine::OnPaint(IRenderTarget* rt) {
    CRect rc = GetClientRect();
    PenDesc pen;
    pen.color = color_;
    pen.width = static_cast<float>(lineSize_);
    pen.style = lineStyle_;
    if (vertical_) {
        // The line runs through the middle of the client area, rounded down: left 10 and width 5
        // give x 12.
        int x = rc.left + rc.Width() / 2;
        rt->DrawLine(CPoint(x, rc.top), CPoint(x, rc.bottom), pen);
    } else {
        int y = rc.top + rc.Height() / 2;
        rt->DrawLine(CPoint(rc.left, y), CPoint(rc.right, y), pen);
    }
}

// ---- Caption ----

void SCaption::OnLButtonDown(unsigned, CPoint pt) {
    SHostWnd* host = GetHostWnd();
    if (!host) return;
    dragging_ = true;
    SetCapture();
    // The press is kept in screen coordinates because client coordinates shift with the host as it
    // moves.
    pressScreen_ = pt;
    host->ClientToScreen(&pressScreen_);
    hostAtPress_ = host->GetNativeWindowRect().TopLeft();
}

void SCaption::OnMouseMove(unsigned, CPoint pt) {
    SHostWnd* host = GetHostWnd();
    // A maximized host stays where it is.
    if (!dragging_ || !host || host->IsZoomed()) return;
    // The point is in client coordinates of the host as it was when the message was made.
    CPoint screen = pt;
    host->ClientToScreen(&screen);
    // Read before the move, so that the distance really moved can be taken afterwards.
    CRect now = host->GetNativeWindowRect();
    int dx = screen.x - pressScreen_.x;
    int dy = screen.y - pressScreen_.y;
    host->SetWindowPos(nullptr, hostAtPress_.x + dx, hostAtPress_.y + dy, 0, 0,
                       win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    // Keep the press point under the mouse for the next move.
    CRect after = host->GetNativeWindowRect();
    // Advanced by the real movement, not by dx. If the mouse goes from 100 to 110 but the host
    // moves only 4, the press point becomes 104 and the next move still asks for the remaining 6.
    pressScreen_.x += after.left - now.left;
    pressScreen_.y += after.top - now.top;
    hostAtPress_ = after.TopLeft();
}

void SCaption::OnLButtonUp(unsigned, CPoint) {
    dragging_ = false;
    ReleaseCapture();
}

// ---- Progress ----

HRESULT SProgress::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    AttrText a = Lower(n, v);
    if (a.name == "min" || a.name == "max" || a.name == "value") {
        int i = 0;
        if (!ParseInt(a.value, &i)) return E_FAIL;
        // The three numbers are stored without clamping, so their order in the layout does not
        // matter: a "value" of 500 may come before the "max" of 1000 that admits it. SetValue and
        // SetRange do clamp.
        if (a.name == "min") min_ = i;
        if (a.name == "max") max_ = i;
        if (a.name == "value") value_ = i;
        return AfterAttribute(S_OK, loading);
    }
    if (a.name == "bkgndskin" || a.name == "posskin") {
        auto skin = NamedSkin(a.value);
        if (!skin) return E_FAIL;
        (a.name == "bkgndskin" ? bkgndSkin_ : posSkin_) = skin;
        return AfterAttribute(S_OK, loading);
    }
    if (a.name == "vertical") {
        bool b = false;
        if (!ParseBool(a.value, &b)) return E_FAIL;
        vertical_ = b;
        return AfterAttribute(S_OK, loading);
    }
    if (a.name == "showpercent") return S_FALSE;
    return SWindow::SetAttribute(n, v, loading);
}

bool SProgress::SetValue(int value) {
    // The bounds are ordered first, since min_ may be above max_.
    value = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
    // The answer tells whether the value changed; SSliderBar::MoveTo fires its event only on true.
    if (value == value_) return false;
    value_ = value;
    Invalidate();
    return true;
}

void SProgress::SetRange(int min, int max) {
    min_ = min;
    max_ = max;
    // The value is pulled into the new range without telling the caller.
    value_ = std::clamp(value_, std::min(min_, max_), std::max(min_, max_));
    Invalidate();
}

void SProgress::GetRange(int* min, int* max) const {
    // Either pointer may be null when the caller wants only one end.
    if (min) *min = min_;
    if (max) *max = max_;
}

CSize SProgress::GetDesiredSize(int, int) {
    // Only the thickness comes from the skin; the length along the axis is a fixed 100.
    CSize sz = bkgndSkin_ ? bkgndSkin_->GetSkinSize() : CSize(100, 6);
    if (vertical_) return CSize(sz.cx, 100);
    return CSize(100, sz.cy);
}

void SProgress::OnPaint(IRenderTarget* rt) {
    CRect rc = GetClientRect();
    if (bkgndSkin_) bkgndSkin_->Draw(rt, rc, 0);
    // An empty range would divide by zero below, so it shows the background alone.
    if (!posSkin_ || max_ == min_) return;
    // The share also works for a range that runs downwards: from 100 to 0, value 75 gives -25 /
    // -100 = 0.25.
    double ratio = static_cast<double>(value_ - min_) / (max_ - min_);
    CRect pos = rc;
    if (vertical_) {
        // A vertical bar grows from the bottom: height 80 at 0.25 fills the lowest 20 pixels.
        pos.top = rc.bottom - static_cast<int>(rc.Height() * ratio);
    } else {
        pos.right = rc.left + static_cast<int>(rc.Width() * ratio);
    }
    if (!pos.IsRectEmpty()) posSkin_->Draw(rt, pos, 0);
}

// ---- Tab control ----

HRESULT STabPage::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    if (ToLower(ToUtf8(n)) == "title") {
        title_ = v;
        if (!loading) {
            // The title is drawn by the tab control, not by the page, so the parent has to
            // repaint.
            if (SWindow* tab = GetParent()) tab->Invalidate();
        }
        return S_FALSE;
    }
    return SWindow::SetAttribute(n, v, loading);
}

STabCtrl::STabCtrl() {
    GetEventSet()->addEvent(EVT_TAB_SELCHANGING);
    GetEventSet()->addEvent(EVT_TAB_SELCHANGED);
}

HRESULT STabCtrl::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    AttrText a = Lower(n, v);
    if (a.name == "cursel") {
        int i = 0;
        if (!ParseInt(a.value, &i) || i < 0) return E_FAIL;
        if (loading) {
            // While loading, the index is only noted, since SetCurSel would check it against the
            // pages present so far; OnInitFinished checks it and shows the page.
            curSel_ = i;
        } else {
            SetCurSel(i);
        }
        return S_FALSE;
    }
    if (a.name == "tabwidth" || a.name == "tabheight") {
        int i = 0;
        if (!ParseInt(a.value, &i) || i < 0) return E_FAIL;
        (a.name == "tabwidth" ? tabWidth_ : tabHeight_) = i;
        if (!loading) RequestRelayout();
        return S_FALSE;
    }
    if (a.name == "tabalign") {
        // The value must be written in lower case; anything else fails and keeps the present side.
        if (a.value != "left" && a.value != "top") return E_FAIL;
        alignLeft_ = a.value == "left";
        if (!loading) RequestRelayout();
        return S_FALSE;
    }
    if (a.name == "tabintersize" || a.name == "animatesteps") return S_FALSE;
    return SWindow::SetAttribute(n, v, loading);
}

int STabCtrl::GetItemCount() const {
    int n = 0;
    for (size_t i = 0; i < GetChildrenCount(); ++i) {
        // Children of other classes are passed over here and in GetItem, so a page index can
        // differ from the child index.
        if (GetChild(i)->IsClass("page")) n++;
    }
    return n;
}

SWindow* STabCtrl::GetItem(int index) const {
    int n = 0;
    for (size_t i = 0; i < GetChildrenCount(); ++i) {
        SWindow* c = GetChild(i);
        if (!c->IsClass("page")) continue;
        // A negative or too large index matches no page and ends in null.
        if (n++ == index) return c;
    }
    return nullptr;
}

void STabCtrl::ShowOnly(int index) {
    for (int i = 0; i < GetItemCount(); ++i) GetItem(i)->SetVisible(i == index, false);
}

void STabCtrl::OnInitFinished(const pugi::xml_node&) {
    // An index noted during loading may exceed the pages that came; the first page is then
    // selected.
    if (curSel_ >= GetItemCount()) curSel_ = 0;
    ShowOnly(curSel_);
}

bool STabCtrl::SetCurSel(int index) {
    if (index < 0 || index >= GetItemCount()) return false;
    // Selecting the page already shown succeeds without events. The visibility test lets the call
    // go on when the selected page is hidden.
    if (index == curSel_ && GetItem(index)->IsVisible()) return true;
    int old = curSel_;
    EventTabSelChanging changing(this, old, index);
    FireEvent(changing);
    // A cancel leaves selection and pages untouched, because nothing is changed before this point.
    if (changing.bCancel) return false;
    // A subscriber may have selected another page or removed pages meanwhile.
    if (index >= GetItemCount()) return false;
    // Read again for the second event: if a handler went from page 0 to 1 during a change to 2,
    // the event reports 1 to 2.
    old = curSel_;
    curSel_ = index;
    ShowOnly(index);
    Invalidate();
    EventTabSelChanged evt(this, old, index);
    FireEvent(evt);
    return true;
}

bool STabCtrl::SetCurSel(const std::string& pageName) {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetItem(i)->GetName() == pageName) return SetCurSel(i);
    }
    return false;
}

int STabCtrl::InsertItem(const std::string& pageXml) {
    pugi::xml_document doc;
    if (!doc.load_string(pageXml.c_str())) return -1;
    pugi::xml_node page = doc.document_element();
    // The root is checked before anything is created; text without a root element has an empty
    // name and fails here too.
    if (std::string(page.name()) != "page") return -1;
    const int before = GetItemCount();
    // Exactly one page more must result, since the answer below relies on the new page being the
    // last, with the old count as its index.
    if (!CreateChildren(pageXml) || GetItemCount() != before + 1) return -1;
    // The new page stays hidden unless its index is the selected one, as with the first page put
    // into an empty control whose selection is 0.
    GetItem(before)->SetVisible(before == curSel_, false);
    RequestRelayout();
    return before;
}

bool STabCtrl::RemoveItem(int index) {
    SWindow* page = GetItem(index);
    if (!page) return false;
    // Decided before the page is destroyed, because the later pages then move down by one.
    const bool shown = index == curSel_;
    DestroyChild(page);
    if (shown) {
        curSel_ = 0;
        if (GetItemCount() > 0) {
            ShowOnly(0);
            // The old index in the event is the removed page's former place; after the removal it
            // may belong to the page that followed. No event is fired when no page remains.
            EventTabSelChanged evt(this, index, 0);
            FireEvent(evt);
        }
    } else if (index < curSel_) {
        // The same page stays selected under its new index: removing page 1 while 3 is shown makes
        // it 2.
        curSel_--;
    }
    Invalidate();
    return true;
}

CRect STabCtrl::GetTabRect(int index) const {
    if (tabHeight_ <= 0 || index < 0 || index >= GetItemCount()) return CRect();
    // The base class's area is needed here, because this class's own override has already cut off
    // the strip where the headers lie.
    CRect area = SWindow::GetChildrenLayoutRect();
    if (alignLeft_) {
        // Headers follow one another without gaps: with height 30, index 2 starts 60 below the
        // area's top.
        const int top = area.top + index * tabHeight_;
        return CRect(area.left, top, area.left + tabWidth_, top + tabHeight_);
    }
    const int left = area.left + index * tabWidth_;
    return CRect(left, area.top, left + tabWidth_, area.top + tabHeight_);
}

CRect STabCtrl::GetChildrenLayoutRect() const {
    CRect area = SWindow::GetChildrenLayoutRect();
    // A header height of 0 means no headers on either side, so the pages get the whole area.
    if (tabHeight_ <= 0) return area;
    if (alignLeft_) {
        // Capped at the far edge, so an area smaller than the headers becomes empty instead of
        // turning inside out.
        area.left = std::min(area.right, area.left + tabWidth_);
    } else {
        area.top = std::min(area.bottom, area.top + tabHeight_);
    }
    return area;
}

void STabCtrl::OnPaint(IRenderTarget* rt) {
    if (tabHeight_ <= 0) return SWindow::OnPaint(rt);
    BeforePaint(rt);
    // The selected header's title takes the pushed text colour ("colorTextPush") where the layout gives one; without
    // it a line under (or beside) the header marks the selection.
    const COLORREF normal = GetStyle().TextColor(GetState() & ~WndState_PushDown);
    const COLORREF selected = GetStyle().crText[StateIndex(WndState_PushDown)];
    for (int i = 0; i < GetItemCount(); ++i) {
        CRect rc = GetTabRect(i);
        if (i == curSel_ && selected == CR_INVALID) {
            const CRect mark = alignLeft_ ? CRect(rc.left, rc.top, rc.left + kSelectedTabLine, rc.bottom)
                                          : CRect(rc.left, rc.bottom - kSelectedTabLine, rc.right, rc.bottom);
            rt->FillSolidRect(mark, kSelectedTab);
        }
        rt->SetTextColor(i == curSel_ && selected != CR_INVALID ? selected : normal);
        // The cast relies on children that answer to "page" being STabPage objects.
        const auto* page = static_cast<const STabPage*>(GetItem(i));
        DrawText(rt, page->GetTitle(), rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // Undoes the selected colour, which would otherwise stay set when the last header is the
    // selected one.
    rt->SetTextColor(normal);
    AfterPaint(rt);
}

void STabCtrl::OnLButtonDown(unsigned flags, CPoint pt) {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (GetTabRect(i).PtInRect(pt)) {
            SetCurSel(i);
            // The loop must end here, since handlers run by SetCurSel may have changed the pages.
            // The press counts as handled even when the change was cancelled.
            return;
        }
    }
    SWindow::OnLButtonDown(flags, pt);
}

}  // namespace toolkit
