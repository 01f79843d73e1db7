// List view, its rows and adapter plumbing.
#include "toolkit/SListView.h"

#include "toolkit/IRenderTarget.h"
#include "toolkit/SApplication.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/StrUtil.h"

namespace toolkit {

// ---- Row ----

SItemPanel::SItemPanel(SListView* list, int index) : list_(list), index_(index) {
    GetEventSet()->addEvent(EVT_ITEMPANEL_CLICK);
}

bool SItemPanel::InitFromTemplate(const pugi::xml_node& templ) {
    if (initialized_) return true;
    initialized_ = true;
    for (pugi::xml_attribute a : templ.attributes()) {
        std::string n = ToLower(a.name());
        if (n == "itemheight" || n == "colorselected" || n == "colorhover") continue;
        SetAttribute(ToWide(a.name()), ToWide(a.value()), true);
    }
    CreateChildrenFromXml(templ);
    UpdateChildrenPosition();
    return true;
}

ISwndContainer* SItemPanel::Outer() const { return list_ ? list_->GetContainer() : nullptr; }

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
void SItemPanel::RequestRelayout() { UpdateChildrenPosition(); }
void SItemPanel::DeleteLater(std::unique_ptr<SWindow> wnd) {
    if (Outer()) Outer()->DeleteLater(std::move(wnd));
}

void SItemPanel::OnDescendantClick(SWindow*) {
    if (list_) list_->OnItemClicked(this);
}

void SItemPanel::OnClick() {
    if (list_) list_->OnItemClicked(this);
}

// ---- List ----

SListView::SListView() {
    GetEventSet()->addEvent(EVT_LV_SELCHANGED);
    GetEventSet()->addEvent(EVT_LV_ITEMCLICK);
    GetEventSet()->addEvent(EVT_OFPANEL);
}

SListView::~SListView() {
    if (adapter_) adapter_->SetDataSetObserver(nullptr);
}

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
    if (name == "wantTab" || name == "wanttab" || name == "sbskin" || name == "sbwid" || name == "hottrack") {
        return S_FALSE;
    }
    return SWindow::SetAttribute(n, v, loading);
}

void SListView::OnInitFinished(const pugi::xml_node& node) {
    if (pugi::xml_node t = node.child("template")) {
        template_.reset();
        template_.append_copy(t);
        int h = t.attribute("itemHeight").as_int(0);
        if (h > 0) itemHeight_ = h;
    }
}

const pugi::xml_node SListView::GetTemplate() const { return template_.first_child(); }

void SListView::SetAdapter(std::shared_ptr<ILvAdapter> adapter) {
    if (adapter_) adapter_->SetDataSetObserver(nullptr);
    adapter_ = std::move(adapter);
    if (adapter_) {
        SWND self = GetSwnd();
        adapter_->SetDataSetObserver([self] {
            if (auto* lv = dynamic_cast<SListView*>(SWindow::FromSwnd(self))) lv->onDataSetChanged();
        });
    }
    onDataSetChanged();
}

void SListView::onDataSetChanged() {
    int count = adapter_ ? std::max(0, adapter_->getCount()) : 0;
    while (static_cast<int>(rows_.size()) > count) {
        SItemPanel* last = rows_.back();
        rows_.pop_back();
        DestroyChild(last);
    }
    while (static_cast<int>(rows_.size()) < count) {
        auto row = std::make_unique<SItemPanel>(this, static_cast<int>(rows_.size()));
        rows_.push_back(static_cast<SItemPanel*>(InsertChild(std::move(row))));
    }
    if (sel_ >= count) sel_ = -1;
    UpdateChildrenPosition();
    pugi::xml_node templ = GetTemplate();
    for (int i = 0; i < count; ++i) {
        rows_[i]->SetItemIndex(i);
        adapter_->getView(i, rows_[i], templ);
        rows_[i]->ModifyState(i == sel_ ? WndState_Check : 0, i == sel_ ? 0 : WndState_Check);
    }
    UpdateChildrenPosition();
    Invalidate();
}

void SListView::UpdateChildrenPosition() {
    CRect area = GetChildrenLayoutRect();
    int y = area.top;
    for (SItemPanel* row : rows_) {
        row->OnRelayout(CRect(area.left, y, area.right, y + itemHeight_));
        row->UpdateChildrenPosition();
        y += itemHeight_ + dividerSize_;
    }
}

void SListView::OnPaint(IRenderTarget* rt) {
    if (dividerSize_ <= 0 || dividerColor_ == CR_INVALID) return;
    CRect area = GetChildrenLayoutRect();
    for (size_t i = 0; i + 1 < rows_.size(); ++i) {
        CRect r = rows_[i]->GetWindowRect();
        rt->FillSolidRect(CRect(area.left, r.bottom, area.right, r.bottom + dividerSize_), dividerColor_);
    }
}

SItemPanel* SListView::GetItemPanel(int position) const {
    if (position < 0 || position >= static_cast<int>(rows_.size())) return nullptr;
    return rows_[position];
}

void SListView::SetSel(int position, bool notify) {
    if (position < -1 || position >= static_cast<int>(rows_.size())) return;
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
    int index = row->GetItemIndex();
    SWND self = GetSwnd();
    SetSel(index, true);
    if (!SWindow::FromSwnd(self)) return;
    EventLVItemClick evt(this, index);
    FireEvent(evt);
    if (!SWindow::FromSwnd(self)) return;
    if (adapter_) adapter_->onItemClick(index);
}

}  // namespace toolkit
