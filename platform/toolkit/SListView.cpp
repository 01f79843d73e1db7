// List view, its rows and adapter plumbing.
#include "toolkit/SListView.h"

#include <algorithm>

#include "toolkit/IRenderTarget.h"
#include "toolkit/ISkinObj.h"
#include "toolkit/SApplication.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/SRichEdit.h"
#include "toolkit/SSysResProvider.h"
#include "toolkit/StrUtil.h"

namespace toolkit {

namespace {

constexpr int kMinThumb = 16;     // shortest thumb, in pixels
constexpr int kWheelNotch = 120;  // one wheel step scrolls three rows
constexpr int kRowsPerNotch = 3;
constexpr COLORREF kRailColor = RGBA(0xF0, 0xF0, 0xF0, 0xFF);
// Indexed by the look that DrawScrollBar computes: 0 at rest, 1 with the mouse over the thumb, 2
// while it is dragged.
constexpr COLORREF kThumbColors[3] = {RGBA(0xC1, 0xC1, 0xC1, 0xFF), RGBA(0xA8, 0xA8, 0xA8, 0xFF),
                                      RGBA(0x78, 0x78, 0x78, 0xFF)};

}  // namespace

// ---- Row ----

SItemPanel::SItemPanel(SListView* list, int index) : list_(list), index_(index) {
    GetEventSet()->addEvent(EVT_ITEMPANEL_CLICK);
    GetEventSet()->addEvent(EVT_ITEMPANEL_DBCLICK);
}

// Builds the row's controls once: until ClearTemplate runs, later calls return at once, so a row
// that is reused for another position keeps its controls and only needs new content.
bool SItemPanel::InitFromTemplate(const pugi::xml_node& templ) {
    if (initialized_) return true;
    initialized_ = true;
    for (pugi::xml_attribute a : templ.attributes()) {
        std::string n = ToLower(a.name());
        // These attributes describe the list, not the row: the OnInitFinished methods of SListView
        // and STileView read them, so they must not be applied to the row as window attributes.
        if (n == "itemheight" || n == "itemwidth" || n == "colorselected" || n == "colorhover" ||
            n == "trackmouseevent") {
            continue;
        }
        SetAttribute(ToWide(a.name()), ToWide(a.value()), true);
    }
    CreateChildrenFromXml(templ);
    UpdateChildrenPosition();
    return true;
}

// Needed when a row is reused for another view type: with initialized_ cleared, the next
// InitFromTemplate builds the controls afresh. FillRow sets the new type right after.
void SItemPanel::ClearTemplate() {
    DestroyAllChildren();
    initialized_ = false;
    viewType_ = -1;
}

// The container the list itself lives in, or null without one. The row is the container of its own
// controls, and the calls below pass on to this one; without it they do nothing or answer 0, null
// or false.
ISwndContainer* SItemPanel::Outer() const { return list_ ? list_->GetContainer() : nullptr; }

// An event from inside a row does not travel on as it is: it is wrapped together with its row and
// fired by the list, whose answer becomes the result.
bool SItemPanel::OnFireEvent(EventArgs& evt) {
    if (!list_) return false;
    EventOfPanel wrapped(this, &evt);
    return list_->FireEvent(wrapped);
}

SHostWnd* SItemPanel::GetHostWnd() { return Outer() ? Outer()->GetHostWnd() : nullptr; }
void SItemPanel::OnRedraw(const CRect& rc) {
    if (Outer()) Outer()->OnRedraw(rc);
}
SWND SItemPanel::GetFocus() const { return Outer() ? Outer()->GetFocus() : 0; }
void SItemPanel::OnSetSwndFocus(SWND swnd) {
    if (Outer()) Outer()->OnSetSwndFocus(swnd);
}
SWND SItemPanel::GetCapture() const { return Outer() ? Outer()->GetCapture() : 0; }
SWND SItemPanel::OnSetSwndCapture(SWND swnd) { return Outer() ? Outer()->OnSetSwndCapture(swnd) : 0; }
bool SItemPanel::OnReleaseSwndCapture() { return Outer() && Outer()->OnReleaseSwndCapture(); }
bool SItemPanel::RegisterTimelineHandler(ITimelineHandler* h) { return Outer() && Outer()->RegisterTimelineHandler(h); }
bool SItemPanel::UnregisterTimelineHandler(ITimelineHandler* h) {
    return Outer() && Outer()->UnregisterTimelineHandler(h);
}
// The request stops at the row: its rectangle is set by the list, so only the controls inside it
// are placed again.
void SItemPanel::RequestRelayout() { UpdateChildrenPosition(); }
void SItemPanel::DeleteLater(std::unique_ptr<SWindow> wnd) {
    // Without an outer container nobody takes the window over, and it is destroyed when this call
    // returns.
    if (Outer()) Outer()->DeleteLater(std::move(wnd));
}

void SItemPanel::OnDescendantClick(SWindow*) {
    if (list_) list_->OnItemClicked(this);
}

void SItemPanel::OnClick() {
    if (list_) list_->OnItemClicked(this);
}

void SItemPanel::OnLButtonDblClk(unsigned flags, CPoint pt) {
    SWindow::OnLButtonDblClk(flags, pt);
    EventArgs evt(this, EVT_ITEMPANEL_DBCLICK);
    FireEvent(evt);
}

// ---- List ----

SListView::SListView() {
    focusable_ = true;
    GetEventSet()->addEvent(EVT_LV_SELCHANGED);
    GetEventSet()->addEvent(EVT_LV_ITEMCLICK);
    GetEventSet()->addEvent(EVT_OFPANEL);
}

SListView::~SListView() {
    // The adapter is shared and may outlive the list, so the list's observer is taken off here.
    if (adapter_) adapter_->SetDataSetObserver(this, nullptr);
}

// A value that does not parse or is out of range answers E_FAIL before the field is written, so
// the earlier setting stays in force.
HRESULT SListView::SetAttribute(const std::wstring& n, const std::wstring& v, bool loading) {
    std::string name = ToLower(ToUtf8(n));
    std::string value = ToUtf8(v);
    if (name == "dividersize") {
        int i = 0;
        if (!ParseInt(value, &i) || i < 0) return E_FAIL;
        dividerSize_ = i;
        if (!loading) UpdateChildrenPosition();
        return AfterAttribute(S_OK, loading);
    }
    if (name == "colordivider" || name == "dividercolor") {
        COLORREF c = 0;
        if (!ParseColor(value, &c)) return E_FAIL;
        dividerColor_ = c;
        return AfterAttribute(S_OK, loading);
    }
    if (name == "itemheight") {
        int i = 0;
        if (!ParseInt(value, &i) || i <= 0) return E_FAIL;
        itemHeight_ = i;
        return AfterAttribute(S_OK, loading);
    }
    if (name == "sbskin") {
        SApplication* app = SApplication::getSingletonPtr();
        // The skin must already be known to the application when the attribute is set;
        // ScrollBarSkin looks it up again by name on each paint.
        if (!app || !app->GetSkin(value)) return E_FAIL;
        sbSkinName_ = value;
        return AfterAttribute(S_OK, loading);
    }
    if (name == "sbwid") {
        int i = 0;
        if (!ParseInt(value, &i) || i < 0) return E_FAIL;
        sbWidth_ = i;
        if (!loading) UpdateChildrenPosition();
        return AfterAttribute(S_OK, loading);
    }
    // The attribute is recognised but stores nothing, and it does not reach the base class.
    if (name == "hottrack") return S_FALSE;
    return SWindow::SetAttribute(n, v, loading);
}

void SListView::OnInitFinished(const pugi::xml_node& node) {
    if (pugi::xml_node t = node.child("template")) {
        // The template is copied into a document the list owns, because rows are built from it
        // long after the layout has been loaded. A missing or non-positive itemHeight keeps the
        // current height.
        template_.reset();
        template_.append_copy(t);
        int h = t.attribute("itemHeight").as_int(0);
        if (h > 0) itemHeight_ = h;
    }
}

const pugi::xml_node SListView::GetTemplate() const { return template_.first_child(); }

void SListView::SetAdapter(std::shared_ptr<ILvAdapter> adapter) {
    if (adapter_) adapter_->SetDataSetObserver(this, nullptr);
    adapter_ = std::move(adapter);
    if (adapter_) {
        // The observer holds the window handle instead of the pointer: a notification that arrives
        // after the list is gone finds no window and does nothing.
        SWND self = GetSwnd();
        adapter_->SetDataSetObserver(this, [self] {
            if (auto* lv = dynamic_cast<SListView*>(SWindow::FromSwnd(self))) lv->onDataSetChanged();
        });
    }
    onDataSetChanged();
}

void SListView::onDataSetChanged() {
    // Reached when an adapter reports a change from inside a fill. The change is only noted, and
    // Realize reads the data again once the current round is over.
    if (realizing_) {
        dataChanged_ = true;
        return;
    }
    ReadData();
    // False means the list was destroyed during a fill, so no member may be touched after it.
    if (!Realize(true)) return;
    Invalidate();
}

// Takes a snapshot of the adapter's count and heights that the layout code works from until the
// next change. A selection beyond the new count is dropped without an event.
void SListView::ReadData() {
    count_ = adapter_ ? std::max(0, adapter_->getCount()) : 0;
    if (sel_ >= count_) sel_ = -1;
    // A height of -1 means that the adapter gave none; GetRowHeight then uses itemHeight_. Tiles
    // all share itemHeight_, so the adapter is not asked for theirs.
    rowHeights_.assign(count_, -1);
    if (tileWidth_ <= 0 && adapter_)
        for (int i = 0; i < count_; ++i) rowHeights_[i] = adapter_->getViewDesiredHeight(i);
    rowTops_.assign(count_, 0);
    // The tops are added up in 64 bits and cut to the int range when stored, so a very long list
    // cannot wrap to negative offsets. Heights 30, 50 and 20 with a divider of 2 give the tops 0,
    // 32 and 84.
    int64_t top = 0;
    for (int i = 0; i < count_; ++i) {
        rowTops_[i] = SaturateInt(top);
        top += int64_t{GetRowHeight(i)} + dividerSize_;
    }
}

// Makes the rows match the data and scroll position. With `refillAll` each shown row is filled
// again, otherwise only those that have just come into view. Answers false when the list was
// destroyed on the way; a nested call is only noted and answers true.
bool SListView::Realize(bool refillAll) {
    if (realizing_) {
        (refillAll ? dataChanged_ : moved_) = true;
        return true;
    }
    // A fill may change the data or scroll the list: the rows are made to match again, a bounded number of times
    // (an adapter that changes its data on every fill would otherwise never let the list rest).
    constexpr int kRounds = 8;
    dataChanged_ = moved_ = false;
    bool refill = refillAll;
    for (int round = 0; round < kRounds; ++round) {
        if (!RealizeOnce(refill)) return false;
        if (!dataChanged_ && !moved_) return true;
        // Changed data makes the content of all rows stale, while a mere move needs fills only for
        // rows that are new in the view.
        refill = dataChanged_;
        if (dataChanged_) ReadData();
        dataChanged_ = moved_ = false;
    }
    return true;
}

bool SListView::RealizeOnce(bool refillAll) {
    // Rows are made, kept and filled as one step: a relayout or data change it causes is redone after it.
    realizing_ = true;
    const SWND self = GetSwnd();
    // The content may have become shorter since the last pass, so the position is limited before
    // the visible range is computed from it.
    scrollPos_ = std::clamp(scrollPos_, 0, GetScrollMax());
    int from = 0, to = 0;
    ShownRange(&from, &to);
    // Rows still in view keep their position; the others are hidden and kept for the rows coming into view.
    std::vector<SItemPanel*> shown(static_cast<size_t>(to - from), nullptr);
    // Each visible position keeps at most one row; a second row with the same index, or one
    // outside the range, is parked. Parking comes before the search for missing rows so that these
    // rows can be reused at once.
    for (SItemPanel* row : rows_) {
        const int position = row->GetItemIndex();
        if (position >= from && position < to && !shown[position - from]) {
            shown[position - from] = row;
        } else {
            Park(row);
        }
    }
    std::vector<bool> fill(shown.size(), refillAll);
    for (size_t i = 0; i < shown.size(); ++i) {
        if (shown[i]) continue;
        const int position = from + static_cast<int>(i);
        shown[i] = TakeRow(adapter_ ? adapter_->getItemViewType(position, 0) : 0);
        shown[i]->SetItemIndex(position);
        fill[i] = true;
    }
    // From here on rows_[i] shows position first_ + i without gaps; GetItemPanel, PlaceRows and
    // OnPaint rely on that.
    rows_ = std::move(shown);
    first_ = from;
    // The rows get their rectangles before the adapter fills them, and are placed again afterwards
    // because a fill can add or change controls.
    PlaceRows();
    // The rows are filled from a copy: a fill may ask for the rows to be made again (it is redone afterwards).
    const std::vector<SItemPanel*> rows = rows_;
    const int first = first_;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!fill[i]) continue;
        FillRow(first + static_cast<int>(i), rows[i]);
        // Filling runs adapter code that may destroy the list. The check uses the saved handle,
        // and realizing_ is left alone because the object no longer exists.
        if (!SWindow::FromSwnd(self)) return false;
    }
    PlaceRows();
    realizing_ = false;
    return true;
}

// Prefers a parked row of the same type, whose controls can stay, then any parked row, whose
// template FillRow clears when the type differs. A new row is made only when none is parked.
SItemPanel* SListView::TakeRow(int type) {
    auto it = std::find_if(kept_.begin(), kept_.end(), [type](SItemPanel* r) { return r->GetViewType() == type; });
    if (it == kept_.end() && !kept_.empty()) it = kept_.begin();
    if (it != kept_.end()) {
        SItemPanel* row = *it;
        kept_.erase(it);
        row->SetVisible(true, false);
        return row;
    }
    auto row = std::make_unique<SItemPanel>(this, -1);
    // The list's child tree takes ownership; rows_ and kept_ hold plain pointers to these
    // children.
    return static_cast<SItemPanel*>(InsertChild(std::move(row)));
}

// Prepares a row for reuse: the check, hover and pressed states are cleared so they do not show up
// at its next position, and index -1 matches no position. The row stays a child of the list.
void SListView::Park(SItemPanel* row) {
    row->SetVisible(false, false);
    row->ModifyState(0, WndState_Check | WndState_Hover | WndState_PushDown);
    row->SetItemIndex(-1);
    row->OnRelayout(CRect());
    kept_.push_back(row);
}

void SListView::FillRow(int position, SItemPanel* row) {
    row->SetItemIndex(position);
    // An earlier fill in the same pass may have removed the adapter through SetAdapter, so it is
    // checked for each row.
    if (!adapter_ || position >= count_) return;
    const int type = adapter_->getItemViewType(position, row->GetState());
    // Controls built for another view type cannot be reused, so they go before getView is called.
    if (row->IsInitialized() && row->GetViewType() != type) row->ClearTemplate();
    row->SetViewType(type);
    adapter_->getView(position, row, GetTemplate());
    if (row->GetItemIndex() != position) return;  // moved meanwhile
    // The check mark is set or cleared on each fill, because SetSel marks only rows that exist at
    // that moment.
    row->ModifyState(position == sel_ ? WndState_Check : 0, position == sel_ ? 0 : WndState_Check);
}

int SListView::GetRowHeight(int position) const {
    if (position >= 0 && position < static_cast<int>(rowHeights_.size()) && rowHeights_[position] >= 0)
        return rowHeights_[position];
    return itemHeight_;
}

int SListView::RowTop(int position) const {
    if (tileWidth_ > 0) return position / TileColumns() * LineStep();
    if (position >= 0 && position < static_cast<int>(rowTops_.size())) return rowTops_[position];
    int top = 0;
    for (int i = 0; i < position; ++i) top += GetRowHeight(i) + dividerSize_;
    return top;
}

int SListView::TileColumns() const {
    if (tileWidth_ <= 0) return 1;
    // Each tile counts with one margin, plus one margin at the left edge: a width of 350 with a
    // bar of 10, tiles of 100 and margins of 10 gives 330 / 110 = 3 columns. The bar's width is
    // taken off even when no bar shows, so the columns do not depend on it. The minimum of 1 keeps
    // divisions by the result valid.
    return std::max(1, (GetChildrenLayoutRect().Width() - sbWidth_ - tileMargin_) / (tileWidth_ + tileMargin_));
}

// Turns a position into window coordinates by subtracting the scroll position. Plain rows end
// where a visible scroll bar begins; tiles keep their fixed width.
CRect SListView::RowRect(int position) const {
    const CRect area = GetChildrenLayoutRect();
    const int right = HasScrollBar() ? area.right - sbWidth_ : area.right;
    if (tileWidth_ > 0) {
        const int columns = TileColumns();
        const int y = area.top - scrollPos_ + tileMargin_ + position / columns * LineStep();
        const int left = area.left + tileMargin_ + position % columns * (tileWidth_ + tileMargin_);
        return CRect(left, y, left + tileWidth_, y + itemHeight_);
    }
    const int top = area.top - scrollPos_ + RowTop(position);
    return CRect(area.left, top, right, top + GetRowHeight(position));
}

// Gives the half-open range [from, to) of positions that touch the view. It is empty when there is
// no data or the list has no area.
void SListView::ShownRange(int* from, int* to) const {
    *from = *to = 0;
    const CRect area = GetChildrenLayoutRect();
    const int view = area.Height();
    if (count_ == 0 || view <= 0 || area.Width() <= 0) return;
    const int top = scrollPos_;
    const int bottom = scrollPos_ + view;
    if (tileWidth_ > 0) {
        const int columns = TileColumns();
        const int step = std::max(1, LineStep());
        // Rounds up so that a partly filled last line counts: 7 tiles in 3 columns make 3 lines.
        // The results below are whole lines, cut to count_.
        const int lines = (count_ + columns - 1) / columns;
        // Line L covers [tileMargin_ + L * step, tileMargin_ + L * step + itemHeight_).
        int firstLine = std::max(0, (top - tileMargin_ - itemHeight_) / step);
        while (firstLine < lines && tileMargin_ + firstLine * step + itemHeight_ <= top) ++firstLine;
        int endLine = firstLine;
        while (endLine < lines && tileMargin_ + endLine * step < bottom) ++endLine;
        *from = std::min(count_, firstLine * columns);
        *to = std::min(count_, endLine * columns);
        return;
    }
    // The first row whose bottom is below the top of the view, then every row whose top is above its bottom.
    auto begin = rowTops_.begin();
    // Finds the last row starting at or above the view's top; the loop below skips it when only
    // its divider is left in view. With tops 0, 32, 84, heights 30, 50, 20 and scroll position 31,
    // row 0 ends at 30 and is skipped, so the range starts at 1.
    int first = static_cast<int>(std::upper_bound(begin, rowTops_.end(), top) - begin) - 1;
    first = std::max(first, 0);
    while (first < count_ && rowTops_[first] + GetRowHeight(first) <= top) ++first;
    // A row that starts exactly at the view's bottom is not visible, hence lower_bound: with the
    // bottom at 84, the row whose top is 84 stays out.
    const int end = static_cast<int>(std::lower_bound(begin, rowTops_.end(), bottom) - begin);
    *from = first;
    *to = std::max(first, end);
}

void SListView::PlaceRows() {
    for (size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->OnRelayout(RowRect(first_ + static_cast<int>(i)));
        rows_[i]->UpdateChildrenPosition();
    }
}

// A layout pass is a realize pass without a full refill. During a fill it is only noted, and
// Realize runs another round for it.
void SListView::UpdateChildrenPosition() {
    if (realizing_) {
        moved_ = true;
        return;
    }
    Realize(false);
}

void SListView::OnPaint(IRenderTarget* rt) {
    if (tileWidth_ <= 0 && dividerSize_ > 0 && dividerColor_ != CR_INVALID) {
        for (size_t i = 0; i < rows_.size(); ++i) {
            // Compares with the whole list, not with the visible rows: the last visible row still
            // gets its divider, only the list's last item has none.
            if (first_ + static_cast<int>(i) + 1 >= count_) break;
            CRect r = rows_[i]->GetWindowRect();
            rt->FillSolidRect(CRect(r.left, r.bottom, r.right, r.bottom + dividerSize_), dividerColor_);
        }
    }
    DrawScrollBar(rt);
}

// ---- Scrolling ----

int SListView::GetContentHeight() const {
    const int columns = TileColumns();
    const int n = (count_ + columns - 1) / columns;
    if (n == 0) return 0;
    // With a margin, one lies above the first line and one after each line: 3 lines of 100 with
    // margin 10 need 10 + 3 * 110 = 340. Without a margin, dividers lie only between lines: with a
    // divider of 2, 300 + 4 = 304.
    if (tileWidth_ > 0)
        return tileMargin_ > 0 ? tileMargin_ + n * LineStep() : n * itemHeight_ + (n - 1) * dividerSize_;
    return RowTop(n - 1) + GetRowHeight(n - 1);
}

int SListView::GetScrollMax() const { return std::max(0, GetContentHeight() - GetChildrenLayoutRect().Height()); }

// Answers whether the position changed after it was limited to the valid range. The rows are
// brought up to date before the call returns.
bool SListView::SetScrollPos(int pos) {
    pos = std::clamp(pos, 0, GetScrollMax());
    if (pos == scrollPos_) return false;
    scrollPos_ = pos;
    SWND self = GetSwnd();
    UpdateChildrenPosition();
    // The relayout may fill rows and so run adapter code that destroys the list; the members below
    // are used only while it exists.
    if (!SWindow::FromSwnd(self)) return true;
    Invalidate();
    // Reported only for a scroll that changes the position, so trying to scroll on while already
    // at the end does not repeat it.
    if (adapter_ && pos == GetScrollMax()) adapter_->onReachEnd();
    return true;
}

bool SListView::OnScroll(bool vertical, int code, int pos) {
    if (!vertical) return false;
    const int view = GetChildrenLayoutRect().Height();
    // Codes 0 and 1 move by itemHeight_, whatever the heights of single rows, 2 and 3 by the
    // height of the view, 4 and 5 go to `pos`, and 6 and 7 to the ends. A known code answers true
    // even when nothing moved.
    switch (code) {
        case 0:
            SetScrollPos(scrollPos_ - itemHeight_);
            return true;
        case 1:
            SetScrollPos(scrollPos_ + itemHeight_);
            return true;
        case 2:
            SetScrollPos(scrollPos_ - view);
            return true;
        case 3:
            SetScrollPos(scrollPos_ + view);
            return true;
        case 4:
        case 5:
            SetScrollPos(pos);
            return true;
        case 6:
            SetScrollPos(0);
            return true;
        case 7:
            SetScrollPos(GetScrollMax());
            return true;
        default:
            return false;
    }
}

void SListView::EnsureVisible(int position) {
    if (position < 0 || position >= count_) return;
    int view = GetChildrenLayoutRect().Height();
    // Tiles come into view with their margins.
    const int top = RowTop(position);
    const int height = tileWidth_ > 0 ? itemHeight_ + 2 * tileMargin_ : GetRowHeight(position);
    // Scrolls the least needed: a row above the view goes to its top, one below to its bottom. A
    // row at 84 with height 20 in a view of 60 at position 0 gives 104 - 60 = 44.
    if (top < scrollPos_) {
        SetScrollPos(top);
    } else if (top + height > scrollPos_ + view) {
        SetScrollPos(top + height - view);
    }
}

CRect SListView::GetScrollBarRect() const {
    if (!HasScrollBar() || sbWidth_ <= 0) return {};
    CRect area = GetChildrenLayoutRect();
    return CRect(area.right - sbWidth_, area.top, area.right, area.bottom);
}

CRect SListView::GetThumbRect() const {
    CRect bar = GetScrollBarRect();
    if (bar.IsRectEmpty()) return {};
    int view = bar.Height();
    int content = GetContentHeight();
    // The thumb's share of the bar equals the view's share of the content, multiplied in 64 bits
    // against overflow. A view of 200 over 1000 gives 40, leaving 160 of travel; position 400 of
    // 800 puts the thumb 80 below the bar's top. The lower limit shrinks with a very short bar,
    // since std::clamp needs ordered limits.
    int len =
        std::clamp(static_cast<int>(static_cast<int64_t>(view) * view / content), std::min(kMinThumb, view), view);
    int travel = view - len;
    int max = GetScrollMax();
    int top = bar.top + (max > 0 ? static_cast<int>(static_cast<int64_t>(travel) * scrollPos_ / max) : 0);
    return CRect(bar.left, top, bar.right, top + len);
}

// A null result makes DrawScrollBar use the flat colours instead.
std::shared_ptr<ISkinObj> SListView::ScrollBarSkin() const {
    SApplication* app = SApplication::getSingletonPtr();
    if (!app) return nullptr;
    if (!sbSkinName_.empty()) return app->GetSkin(sbSkinName_);
    return app->GetBuiltinSkin(SKIN_SYS_VSCROLLBAR);
}

void SListView::DrawScrollBar(IRenderTarget* rt) {
    CRect bar = GetScrollBarRect();
    if (bar.IsRectEmpty()) return;
    CRect thumb = GetThumbRect();
    int look = dragging_ ? 2 : thumbHover_ ? 1 : 0;
    std::shared_ptr<ISkinObj> skin = ScrollBarSkin();
    if (!skin) {
        rt->FillSolidRect(bar, kRailColor);
        rt->FillSolidRect(thumb, kThumbColors[look]);
        return;
    }
    // Frames: rail, then the thumb normal, hovered and pushed (fewer frames: the last one stands for the rest).
    skin->Draw(rt, bar, 0);
    skin->Draw(rt, thumb, std::min(1 + look, std::max(0, skin->GetStates() - 1)));
}

bool SListView::OnMouseWheel(unsigned, short delta, CPoint) {
    if (!HasScrollBar()) return false;
    // Partial notches scroll in proportion: with rows of 30 and a divider of 2 the step is 96, so
    // a delta of -120 scrolls down by 96 and a delta of 30 up by 24.
    int step = (itemHeight_ + dividerSize_) * kRowsPerNotch;
    SetScrollPos(scrollPos_ - delta * step / kWheelNotch);
    return true;
}

void SListView::OnLButtonDown(unsigned flags, CPoint pt) {
    CRect bar = GetScrollBarRect();
    if (!bar.PtInRect(pt)) {
        SWindow::OnLButtonDown(flags, pt);
        return;
    }
    CRect thumb = GetThumbRect();
    if (thumb.PtInRect(pt)) {
        // With the capture held, the drag goes on when the mouse leaves the narrow bar.
        SetCapture();
        dragging_ = true;
        dragStartY_ = pt.y;
        // Moves are measured from this starting point, not from the previous move, so rounding
        // errors do not add up during a drag.
        dragStartPos_ = scrollPos_;
        Invalidate();
        return;
    }
    // The rail pages by the list's height.
    int page = bar.Height();
    SetScrollPos(scrollPos_ + (pt.y < thumb.top ? -page : page));
}

void SListView::OnLButtonUp(unsigned flags, CPoint pt) {
    if (!dragging_) {
        SWindow::OnLButtonUp(flags, pt);
        return;
    }
    dragging_ = false;
    ReleaseCapture();
    // OnMouseMove leaves the hover state alone during a drag, so it is worked out again from where
    // the button was released.
    thumbHover_ = GetThumbRect().PtInRect(pt);
    Invalidate();
}

void SListView::OnMouseMove(unsigned flags, CPoint pt) {
    if (dragging_) {
        CRect bar = GetScrollBarRect();
        int travel = bar.Height() - GetThumbRect().Height();
        // The reverse of the thumb's placement: with 160 of travel for a scroll range of 800,
        // dragging by 20 pixels scrolls by 100. A thumb that fills the bar has no travel and would
        // divide by zero.
        if (travel > 0) {
            SetScrollPos(dragStartPos_ +
                         static_cast<int>(static_cast<int64_t>(pt.y - dragStartY_) * GetScrollMax() / travel));
        }
        return;
    }
    bool hover = GetThumbRect().PtInRect(pt);
    if (hover != thumbHover_) {
        thumbHover_ = hover;
        Invalidate();
    }
    SWindow::OnMouseMove(flags, pt);
}

void SListView::OnMouseLeave() {
    if (thumbHover_ && !dragging_) {
        thumbHover_ = false;
        Invalidate();
    }
    SWindow::OnMouseLeave();
}

void SListView::OnKeyDown(unsigned vk, unsigned repeat, unsigned flags) {
    int count = count_;
    if (count == 0) {
        SWindow::OnKeyDown(vk, repeat, flags);
        return;
    }
    // Without a selection sel_ is -1, so both Up and Down select the first row.
    int next = sel_;
    if (vk == VK_UP) {
        next = sel_ < 0 ? 0 : std::max(0, sel_ - 1);
    } else if (vk == VK_DOWN) {
        next = std::min(count - 1, sel_ + 1);
    } else if (vk == VK_HOME) {
        next = 0;
    } else if (vk == VK_END) {
        next = count - 1;
    } else {
        SWindow::OnKeyDown(vk, repeat, flags);
        return;
    }
    SWND self = GetSwnd();
    // The row is scrolled into view first so that it has a panel when SetSel marks it and tells
    // the subscribers. They may scroll the list or change its data, hence the second call, made
    // only if the list still exists.
    EnsureVisible(next);
    SetSel(next, true);
    if (SWindow::FromSwnd(self)) EnsureVisible(next);
}

// Only positions in the current range have a panel; others, -1 among them, give null.
SItemPanel* SListView::GetItemPanel(int position) const {
    if (position < first_ || position >= first_ + static_cast<int>(rows_.size())) return nullptr;
    return rows_[position - first_];
}

// Position -1 clears the selection; positions out of range and the current one are ignored without
// an event. A row out of view gets its mark later, from FillRow.
void SListView::SetSel(int position, bool notify) {
    if (position < -1 || position >= count_) return;
    int old = sel_;
    if (old == position) return;
    sel_ = position;
    if (SItemPanel* o = GetItemPanel(old)) o->ModifyState(0, WndState_Check, true);
    if (SItemPanel* n = GetItemPanel(position)) n->ModifyState(WndState_Check, 0, true);
    if (!notify) return;
    EventLVSelChanged evt(this, old, position);
    FireEvent(evt);
}

void SListView::OnItemClicked(SItemPanel* row) {
    // The index is saved first because a handler may cause this row to be parked or given another
    // position. A click on the selected row fires no selection change, but the item click and the
    // adapter call still follow.
    int index = row->GetItemIndex();
    SWND self = GetSwnd();
    SetSel(index, true);
    if (!SWindow::FromSwnd(self)) return;
    EventLVItemClick evt(this, index);
    FireEvent(evt);
    if (!SWindow::FromSwnd(self)) return;
    if (adapter_) adapter_->onItemClick(index);
}

// Distance between the tops of two tile lines; the divider size counts only when there is no
// margin.
int SListView::LineStep() const { return itemHeight_ + (tileMargin_ > 0 ? tileMargin_ : dividerSize_); }

HRESULT STileView::SetAttribute(const std::wstring& name, const std::wstring& value, bool loading) {
    if (ToLower(ToUtf8(name)) == "marginsize") {
        int margin = 0;
        if (!ParseInt(ToUtf8(value), &margin) || margin < 0) return E_FAIL;
        SetTileMargin(margin);
        if (!loading) UpdateChildrenPosition();
        return AfterAttribute(S_OK, loading);
    }
    return SListView::SetAttribute(name, value, loading);
}

void STileView::OnInitFinished(const pugi::xml_node& node) {
    SListView::OnInitFinished(node);
    pugi::xml_node t = node.child("template");
    if (!t) return;
    // A missing itemWidth gives a tile width of 0, with which the view lays its items out as plain
    // rows.
    SetTileWidth(t.attribute("itemWidth").as_int(0));
    SApplication* app = SApplication::getSingletonPtr();
    auto color = [app](const pugi::xml_attribute& attr, COLORREF* out) {
        if (!attr) return;
        const std::string text = attr.as_string();
        COLORREF c = 0;
        // A colour that is absent or cannot be resolved leaves the field as it was.
        if (app ? app->GetColor(text, &c) : ParseColor(text, &c)) *out = c;
    };
    color(t.attribute("colorHover"), &colorHover_);
    color(t.attribute("colorSelected"), &colorSelected_);
    trackMouse_ = t.attribute("trackMouseEvent").as_bool(false);
}

// Answers -1 when the template did not ask for mouse tracking, without a host, or when the mouse
// is over no tile.
int STileView::GetHoverItem() {
    SHostWnd* host = trackMouse_ ? GetHostWnd() : nullptr;
    // The cursor lies over a control inside a tile: the tile is the one of its ancestors that is a child of the view.
    for (SWindow* w = host ? host->GetHoverSwnd() : nullptr; w; w = w->GetParent()) {
        if (w->GetParent() == this) {
            auto* tile = dynamic_cast<SItemPanel*>(w);
            return tile ? tile->GetItemIndex() : -1;
        }
    }
    return -1;
}

void STileView::OnPaint(IRenderTarget* rt) {
    // Behind the tiles: the selected one, then the one under the cursor.
    auto fill = [&](int position, COLORREF c) {
        // An invalid colour turns that highlight off, and a position out of view has no tile to
        // paint behind.
        const SItemPanel* tile = c != CR_INVALID ? GetItemPanel(position) : nullptr;
        if (tile) rt->FillSolidRect(tile->GetWindowRect(), c);
    };
    fill(GetSel(), colorSelected_);
    fill(GetHoverItem(), colorHover_);
    SListView::OnPaint(rt);
}

}  // namespace toolkit
