// The drop-down list view.
#include "toolkit/SComboView.h"

#include <algorithm>
#include <sstream>

#include "toolkit/Events.h"
#include "toolkit/IRenderTarget.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/StrUtil.h"
#include "win/WindowState.h"

namespace toolkit {

namespace {

// Draws the closed box and runs the pop-up list that drops below it. A click on the box toggles
// between DropDown, which builds a DropHost with a list view over the shared adapter, and CloseUp.
// A row click comes back through OnRowClicked into SetCurSel, which updates text and selection and
// fires the change event. The state shared by these paths is drop_, set only while a list is down;
// callbacks that may run late hold the control's window handle and look the control up again.
constexpr char kDropList[] = "droplist";
constexpr int kArrowHalfWidth = 4;
constexpr COLORREF kDefaultBorder = RGBA(0xCC, 0xCC, 0xCC, 255);
constexpr COLORREF kDefaultArrow = RGBA(0x99, 0x99, 0x99, 255);
constexpr COLORREF kDefaultListBkgnd = RGBA(0xFF, 0xFF, 0xFF, 255);

}  // namespace

// The dropped list's pop-up host: a blank window with one list view; it tells its combo view when it is destroyed
// and deletes itself after its last message.
class SComboView::DropHost : public SHostWnd {
public:
    explicit DropHost(SComboView* combo) : combo_(combo->GetSwnd()) {}

    SListView* List() { return FindChildByName2<SListView>(kDropList); }

protected:
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override {
        if (msg == win::WM_DESTROY) {
            // Covers a host destroyed by something other than CloseUp or OnRowClicked, which clear
            // drop_ first. Comparing with this keeps a host that is closing late from clearing the
            // pointer to a newer list.
            if (auto* combo = dynamic_cast<SComboView*>(SWindow::FromSwnd(combo_)); combo && combo->drop_ == this)
                combo->drop_ = nullptr;
        }
        return SHostWnd::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    }
    void OnFinalMessage(win::HWND hwnd) override {
        SHostWnd::OnFinalMessage(hwnd);
        // The host frees itself here, so nothing may touch its members afterwards and the base
        // class has to run first.
        delete this;
    }

private:
    SWND combo_;
};

SComboView::SComboView() { GetEventSet()->addEvent(EVT_CB_SELCHANGE); }

SComboView::~SComboView() { CloseUp(); }

HRESULT SComboView::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    const std::string name = ToLower(ToUtf8(n));
    const std::string value = ToUtf8(v);
    int i = 0;
    COLORREF c = 0;
    if (name == "dropheight") {
        // An unparsable, zero or negative height is refused and the former value stays; text
        // padding below may be zero.
        if (!ParseInt(value, &i) || i <= 0) return E_FAIL;
        dropHeight_ = i;
        return AfterAttribute(S_OK, loading);
    }
    if (name == "textpadding") {
        if (!ParseInt(value, &i) || i < 0) return E_FAIL;
        textPadding_ = i;
        return AfterAttribute(S_OK, loading);
    }
    if (name == "colorborder" || name == "colorarrow") {
        if (!ParseColor(value, &c)) return E_FAIL;
        (name == "colorborder" ? colorBorder_ : colorArrow_) = c;
        return AfterAttribute(S_OK, loading);
    }
    return SWindow::SetAttribute(n, v, loading);
}

void SComboView::OnInitFinished(const pugi::xml_node& node) {
    pugi::xml_node t = node.child("template");
    if (!t) return;
    // The template is copied because the node belongs to the caller's document. The reset leaves
    // one template at most, which DropDown reads as the first child.
    template_.reset();
    template_.append_copy(t);
    // A missing or non-positive itemHeight keeps the current row height.
    if (const int h = t.attribute("itemHeight").as_int(0); h > 0) itemHeight_ = h;
}

void SComboView::OnDestroy() {
    CloseUp();
    // The adapter is shared and may outlive this control, so its observer is removed before the
    // window goes.
    if (adapter_) adapter_->SetDataSetObserver(this, nullptr);
    SWindow::OnDestroy();
}

void SComboView::SetAdapter(std::shared_ptr<ILvAdapter> adapter) {
    if (adapter_) adapter_->SetDataSetObserver(this, nullptr);
    adapter_ = std::move(adapter);
    if (adapter_) {
        const SWND self = GetSwnd();
        adapter_->SetDataSetObserver(this, [self] {
            if (auto* combo = dynamic_cast<SComboView*>(SWindow::FromSwnd(self))) combo->OnDataSetChanged();
        });
    }
    // Called directly as well, so a new adapter, or none, at once refreshes the text and drops a
    // choice that no longer fits.
    OnDataSetChanged();
}

void SComboView::OnDataSetChanged() {
    // The rows changed under the choice: it stays where a row still is, and its text is asked again.
    const int count = GetCount();
    // With 3 rows left, choice 4 becomes -1 while choice 1 stays 1, even if another row now sits
    // there. No change event is fired.
    if (sel_ >= count) sel_ = -1;
    SetWindowText(sel_ >= 0 && adapter_ ? adapter_->getItemDesc(sel_) : std::wstring());
    Invalidate();
}

void SComboView::SetCurSel(int index, bool notify) {
    // Without an adapter the count is 0, so only -1 passes.
    if (index < -1 || index >= GetCount()) return;
    const int old = sel_;
    sel_ = index;
    SetWindowText(index >= 0 && adapter_ ? adapter_->getItemDesc(index) : std::wstring());
    if (SListView* list = GetDropList()) list->SetSel(index);
    Invalidate();
    // Choosing the current row again still refreshes its text but fires nothing.
    if (!notify || old == index) return;
    EventCBSelChange evt(this, old, index);
    FireEvent(evt);
}

void SComboView::OnPaint(IRenderTarget* rt) {
    const CRect rc = GetWindowRect();
    if (GetStyle().crBg != CR_INVALID) rt->FillSolidRect(rc, GetStyle().crBg);
    PenDesc border;
    border.color = colorBorder_ != CR_INVALID ? colorBorder_ : kDefaultBorder;
    rt->DrawRectangle(rc, border);
    // The arrow: a small triangle pointing down at the right end.
    const int cx = rc.right - textPadding_ - kArrowHalfWidth;
    const int top = rc.top + rc.Height() / 2 - kArrowHalfWidth / 2;
    PenDesc arrow;
    arrow.color = colorArrow_ != CR_INVALID ? colorArrow_ : kDefaultArrow;
    // Four lines whose half widths shrink 4, 3, 2, 1 form the triangle.
    for (int row = 0; row < kArrowHalfWidth; ++row) {
        const int half = kArrowHalfWidth - row;
        rt->DrawLine(CPoint(cx - half, top + row), CPoint(cx + half, top + row), arrow);
    }
    const std::wstring text = GetWindowText();
    if (text.empty()) return;
    BeforePaint(rt);
    // In a box from 0 to 200 with padding 6, the arrow centre is at 190 and the text runs from 6
    // to 180.
    CRect box(rc.left + textPadding_, rc.top, cx - kArrowHalfWidth - textPadding_, rc.bottom);
    rt->DrawText(text, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    AfterPaint(rt);
}

void SComboView::OnLButtonDown(unsigned flags, CPoint pt) {
    SWindow::OnLButtonDown(flags, pt);
    if (IsDropped()) {
        CloseUp();
    } else {
        DropDown();
    }
}

SListView* SComboView::GetDropList() const { return drop_ ? drop_->List() : nullptr; }

void SComboView::DropDown() {
    SHostWnd* host = GetHostWnd();
    if (drop_ || !host || !host->IsWindow()) return;
    const CRect rc = GetWindowRect();
    CPoint corner(rc.left, rc.bottom);
    host->ClientToScreen(&corner);
    const int rows = std::max(1, GetCount());
    // The extra 2 pixels match the list's 1 pixel inset at top and bottom. With 30 pixel rows, 3
    // rows give 92, 10 rows give 302 and are capped at 200, and an empty list still gets the
    // height of one row.
    const int height = std::min(dropHeight_, rows * itemHeight_ + 2);
    auto* drop = new DropHost(this);
    if (!drop->Create(host->GetHwnd(), win::WS_POPUP, 0, corner.x, corner.y, rc.Width(), height)) return;
    drop->SetOwner(host->GetHwnd());
    // Set before the children are made, so that CloseUp can tear the window down if that fails.
    drop_ = drop;
    std::ostringstream xml;
    xml << "<listview name=\"" << kDropList << "\" pos=\"1,1,-1,-1\" itemHeight=\"" << itemHeight_ << "\">";
    if (pugi::xml_node t = template_.first_child()) t.print(xml, "", pugi::format_raw);
    xml << "</listview>";
    drop->GetStyle().crBg = kDefaultListBkgnd;
    SListView* list = drop->CreateChildren(xml.str()) ? drop->List() : nullptr;
    if (!list) {
        CloseUp();
        return;
    }
    list->SetAdapter(adapter_);
    list->SetSel(sel_);
    // Without a choice sel_ is -1, and the list then shows its first row.
    list->EnsureVisible(std::max(sel_, 0));
    const SWND self = GetSwnd();
    list->SubscribeEvent(EVT_LV_ITEMCLICK, [self](EventArgs* evt) {
        if (auto* combo = dynamic_cast<SComboView*>(SWindow::FromSwnd(self)))
            combo->OnRowClicked(static_cast<EventLVItemClick*>(evt)->iItem);
        return false;
    });
    // Shown without activation, so the window holding the box stays active.
    drop->ShowWindow(win::SW_SHOWNOACTIVATE);
}

void SComboView::OnRowClicked(int index) {
    // Runs while drop_ is still set, so the list's selection follows too. Subscribers to the event
    // may close the list, hence the check that comes next.
    SetCurSel(index, true);
    // The list still hands the click to the adapter: it is hidden now and destroyed once the click has run.
    if (!drop_) return;
    DropHost* drop = drop_;
    drop_ = nullptr;
    drop->ShowWindow(win::SW_HIDE);
    // Posted rather than destroyed directly: the list is still inside its click handling and must
    // survive until that returns.
    drop->PostMessage(win::WM_CLOSE);
}

void SComboView::CloseUp() {
    if (!drop_) return;
    DropHost* drop = drop_;
    // Cleared before destroying, so a nested CloseUp returns at once and the WM_DESTROY handler
    // finds nothing to reset.
    drop_ = nullptr;
    drop->DestroyWindow();
}

}  // namespace toolkit
