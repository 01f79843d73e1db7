// The viewer's questionnaire list.
#include "UI/QueViewerWnd.h"

#include "UI/QueListItems.h"
#include "Util/Money.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

namespace {

// Turns questionnaire records into reference-counted view items and shows them in a list, or an
// empty page when there are none. An update merges the records with the items already held, then
// replaces the window's references and hands the result to the adapter. Rows are filled on demand,
// and clicks and cover loading go out through the owner's callbacks.
constexpr char kLayout[] = "layout:que_viewer_list";
constexpr char kList[] = "que_list";
constexpr char kPages[] = "update_ctrl";
constexpr int kEmptyPage = 0;
constexpr int kListPage = 1;

// The new item starts with one reference, which ends up in items_ and is dropped by ReleaseItems.
QueViewerWnd::MemberViewData* MakeItem(const ViewerQue& record) {
    auto* item = new QueViewerWnd::MemberViewData;
    item->intgId = record.intgId;
    item->intgTitle = record.intgTitle;
    item->intgPic = record.intgPic;
    item->rpCount = record.rpCount;
    item->rpMoney = record.rpMoney;
    // Widened before multiplying, so a large count times a large amount does not overflow int. 3
    // packets of 250 fen give 750 fen.
    item->amountText = money::FormatYuan(static_cast<int64_t>(record.rpCount) * record.rpMoney);
    item->answered = record.intgStatus == 1;
    return item;
}

void SetText(toolkit::SWindow* scope, const char* name, const std::string& text) {
    if (toolkit::SWindow* w = scope->FindChildByName(name)) w->SetWindowText(base::Utf8ToWide(text));
}

}  // namespace

QueViewerWnd::QueViewerWnd() : RoomPopup(kLayout) {
    ReactivateOwnerOnDestroy();
    OnCommand(kBtnClose, [this] {
        // The window's references go first, then the adapter's list is emptied, so neither keeps
        // items for a window that is closing.
        ReleaseItems();
        if (adapter_) adapter_->SetData({});
        Close();
    });
}

// Covers the ways of closing that bypass the button. After the button items_ is already empty, so
// nothing is released twice.
QueViewerWnd::~QueViewerWnd() { ReleaseItems(); }

QueViewerWnd* QueViewerWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new QueViewerWnd();
    if (!wnd->CreateOwned(owner)) return nullptr;
    return wnd;
}

bool QueViewerWnd::OnInitDialog(win::HWND, win::LPARAM) {
    adapter_ = std::make_shared<ItemDataProvider<MemberViewData>>(
        [this](int, MemberViewData* item, toolkit::SWindow* view) { BindItem(item, view); });
    if (auto* list = FindChildByName2<toolkit::SListView>(kList)) list->SetAdapter(adapter_);
    return true;
}

void QueViewerWnd::UpdateList(const std::vector<ViewerQue*>& records) {
    // The merge reads items_, so the old references may be dropped only once the result is
    // complete. An item carried over needs a reference of its own in the result, because
    // ReleaseItems drops the one held by the old list.
    std::vector<MemberViewData*> result = quelist::Merge<MemberViewData, ViewerQue>(
        items_, records, [](const ViewerQue& r, const MemberViewData*) { return MakeItem(r); });
    ReleaseItems();
    items_ = std::move(result);
    auto* pages = FindChildByName2<toolkit::STabCtrl>(kPages);
    if (items_.empty()) {
        if (pages) pages->SetCurSel(kEmptyPage);
    } else {
        if (adapter_) adapter_->SetData(items_);
        if (pages) pages->SetCurSel(kListPage);
    }
}

void QueViewerWnd::ReleaseItems() {
    for (MemberViewData* item : items_) item->Release();
    items_.clear();
}

void QueViewerWnd::BindItem(MemberViewData* item, toolkit::SWindow* view) {
    quelist::Attach<MemberViewData>(item, view, [this](toolkit::SWindow* row) {
        if (toolkit::SWindow* answer = row->FindChildByName("btn_answer")) {
            answer->SubscribeEvent(toolkit::EVT_CMD, [this, row](toolkit::EventArgs*) {
                // The item is looked up at the click and not captured, because the row may be
                // showing another questionnaire by then.
                MemberViewData* current = quelist::ItemOf<MemberViewData>(row);
                if (current && onAnswer_) onAnswer_(current->intgId, current->intgTitle);
                return true;
            });
        }
    });
    quelist::RequestCover<MemberViewData>(item, onLoadCover_, Alive(), adapter_);
    quelist::ShowCover(item, view);
    SetText(view, "que_title", item->intgTitle);
    SetText(view, "que_amount", item->amountText);
    // The page constants serve here as plain indices of the row's own switch: 1 for an answered
    // questionnaire, 0 for one still open.
    if (auto* tabs = view->FindChildByName2<toolkit::STabCtrl>("btn_switch"))
        tabs->SetCurSel(item->answered ? kListPage : kEmptyPage);
}
