// The anchor's questionnaire list.
#include "UI/QueAnchorWnd.h"

#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "Util/Money.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

namespace {

// Shows the anchor's questionnaires as rows and starts pushing them or setting their reward.
// UpdateList and UpdateItem build counted items, ShowList hands them to the adapter, and BindItem
// fills a row and connects its buttons on first use. Clicks reach Publish or ConfigPacket, which
// mark the item busy and call the owner's callbacks; the completions write the result back and
// rebind the row. The window's list, the rows and the running requests each hold their own
// reference, so an item can outlive the window.
constexpr char kLayout[] = "layout:que_anchor_list";
constexpr char kList[] = "que_list";
constexpr char kPages[] = "update_ctrl";
constexpr char kPublishButton[] = "btn_publish";
constexpr char kResultButton[] = "btn_show_result";
constexpr char kPacketLink[] = "que.packet.config";
constexpr char kAskPublish[] = "确定推送该问卷吗？";
constexpr char kBusy[] = "正在操作中，请稍候再试";
constexpr char kPublished[] = "推送成功";
constexpr char kAlreadyPublished[] = "问卷已被推送";
constexpr char kPublishFailed[] = "推送失败";
constexpr char kResultHint[] = "请登陆中台查询结果";
constexpr char kHintTitle[] = "提示";
constexpr int kToastMs = 1500;
constexpr int kEmptyPage = 0;
constexpr int kListPage = 1;
constexpr int kUnpushedPage = 0;
constexpr int kPushedPage = 1;

// The first reference of the new item belongs to the caller. View, busy flag and cover state start
// at their defaults, so an item rebuilt by UpdateList asks for its cover again.
QueAnchorWnd::MemberViewData* MakeItem(const AnchorQue& record) {
    auto* item = new QueAnchorWnd::MemberViewData;
    item->intgId = record.intgId;
    item->intgTitle = record.intgTitle;
    item->intgAuthor = record.intgAuthor;
    item->intgPic = record.intgPic;
    item->isPush = record.isPush;
    item->rpMoney = record.rpMoney;
    item->rpCount = record.rpCount;
    return item;
}

void SetText(toolkit::SWindow* scope, const char* name, const std::string& text) {
    if (toolkit::SWindow* w = scope->FindChildByName(name)) w->SetWindowText(base::Utf8ToWide(text));
}

}  // namespace

QueAnchorWnd::QueAnchorWnd() : RoomPopup(kLayout) {
    ReactivateOwnerOnDestroy();
    OnCommand(kBtnClose, [this] {
        // The close button lets go of the items before the window goes. The destructor covers the
        // other ways of closing and finds an empty list after this one.
        ReleaseItems();
        if (adapter_) adapter_->SetData({});
        Close();
    });
}

QueAnchorWnd::~QueAnchorWnd() { ReleaseItems(); }

QueAnchorWnd* QueAnchorWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new QueAnchorWnd();
    if (!wnd->CreateOwned(owner)) return nullptr;
    return wnd;
}

bool QueAnchorWnd::OnInitDialog(win::HWND, win::LPARAM) {
    adapter_ = std::make_shared<ItemDataProvider<MemberViewData>>(
        [this](int, MemberViewData* item, toolkit::SWindow* view) { BindItem(item, view); });
    if (auto* list = FindChildByName2<toolkit::SListView>(kList)) list->SetAdapter(adapter_);
    return true;
}

void QueAnchorWnd::UpdateList(const std::vector<AnchorQue*>& records) {
    // With A, B shown and B, C, A arriving, the result is C, A, B: new ones on top, the rest in
    // their shown order.
    std::vector<MemberViewData*> result =
        quelist::Merge<MemberViewData, AnchorQue>(items_, records, [](const AnchorQue& r, const MemberViewData* old) {
            MemberViewData* item = MakeItem(r);
            // A questionnaire pushed here stays pushed, even while the server still reports it otherwise.
            if (old && old->isPush) item->isPush = true;
            return item;
        });
    // Only after the merge, which still reads the old items. A row showing an old item keeps its
    // own reference until it is bound to another one.
    ReleaseItems();
    items_ = std::move(result);
    ShowList();
}

void QueAnchorWnd::UpdateItem(const AnchorQue& record) {
    for (MemberViewData* item : items_) {
        if (item->intgId != record.intgId) continue;
        // The pushed state only ever goes from false to true here; the record's other fields are
        // ignored for an item already listed.
        item->isPush = item->isPush || record.isPush;
        Refill(item);
        return;
    }
    items_.insert(items_.begin(), MakeItem(record));
    ShowList();
}

void QueAnchorWnd::ShowList() {
    auto* pages = FindChildByName2<toolkit::STabCtrl>(kPages);
    if (items_.empty()) {
        if (pages) pages->SetCurSel(kEmptyPage);
        return;
    }
    if (adapter_) adapter_->SetData(items_);
    if (pages) pages->SetCurSel(kListPage);
}

void QueAnchorWnd::Refill(MemberViewData* item) {
    // An item on screen has just its own row refilled; otherwise the whole list is handed to the
    // adapter again.
    if (item->view) {
        BindItem(item, item->view);
    } else {
        ShowList();
    }
}

void QueAnchorWnd::ReleaseItems() {
    for (MemberViewData* item : items_) item->Release();
    items_.clear();
}

void QueAnchorWnd::BindItem(MemberViewData* item, toolkit::SWindow* view) {
    quelist::Attach<MemberViewData>(item, view, [this](toolkit::SWindow* row) {
        auto connect = [this, row](const char* name, void (QueAnchorWnd::*action)(MemberViewData*)) {
            if (toolkit::SWindow* button = row->FindChildByName(name)) {
                button->SubscribeEvent(toolkit::EVT_CMD, [this, row, action](toolkit::EventArgs*) {
                    // The item is looked up at click time, not captured, because a row is reused
                    // for other items while its handlers are connected only once.
                    if (MemberViewData* current = quelist::ItemOf<MemberViewData>(row)) (this->*action)(current);
                    return true;
                });
            }
        };
        connect(kPublishButton, &QueAnchorWnd::Publish);
        connect(kPacketLink, &QueAnchorWnd::ConfigPacket);
        if (toolkit::SWindow* result = row->FindChildByName(kResultButton)) {
            result->SubscribeEvent(toolkit::EVT_CMD, [this](toolkit::EventArgs*) {
                MyMsgBox::Show(GetHwnd(), base::Utf8ToWide(kResultHint), base::Utf8ToWide(kHintTitle), 0);
                return true;
            });
        }
    });
    // Must come before ShowCover: an item without a picture address is marked as loaded here and
    // so shows the default picture at once instead of the loading animation.
    quelist::RequestCover<MemberViewData>(item, onLoadCover_, Alive(), adapter_);
    quelist::ShowCover(item, view);
    SetText(view, "que_title", item->intgTitle);
    // Widened before multiplying, so a large total does not overflow an int. 200 packets of 500
    // fen give 100000 fen, which is 1000 yuan.
    SetText(view, "que.packet.amount", money::FormatYuan(static_cast<int64_t>(item->rpCount) * item->rpMoney));
    if (auto* tabs = view->FindChildByName2<toolkit::STabCtrl>("btn_switch"))
        tabs->SetCurSel(item->isPush ? kPushedPage : kUnpushedPage);
}

void QueAnchorWnd::Publish(MemberViewData* item) {
    if (MyMsgBox::Show(GetHwnd(), base::Utf8ToWide(kAskPublish), L"", 1) != 1) return;
    // Checked after the question, so it sees the item's state at the time of the answer.
    if (item->busy) {
        PopupTip::Show(std::string(kBusy), PopupTip::kNormal, kToastMs, GetHwnd());
        return;
    }
    if (!onPublish_) return;
    // This reference belongs to the completion, which releases it at its end. The callback must
    // therefore call its completion exactly once.
    item->AddRef();
    item->busy = true;
    std::weak_ptr<RoomPopup> alive = Alive();
    onPublish_(item->intgId, [this, alive, item](int code, const std::string& text) {
        item->busy = false;
        // With the window gone, only the item may be touched, not this object.
        if (!alive.expired()) {
            // A questionnaire the server already counts as pushed ends in the same state as a
            // fresh push; only the toast differs.
            if (code == 0 || code == kCodeAlreadyPushed) {
                item->isPush = true;
                if (item->view) BindItem(item, item->view);
                PopupTip::Show(std::string(code == 0 ? kPublished : kAlreadyPublished), PopupTip::kNormal, kToastMs,
                               GetHwnd());
            } else {
                PopupTip::Show(text.empty() ? std::string(kPublishFailed) : text, PopupTip::kWarning, kToastMs,
                               GetHwnd());
            }
        }
        item->Release();
    });
}

void QueAnchorWnd::ConfigPacket(MemberViewData* item) {
    if (item->busy) {
        PopupTip::Show(std::string(kBusy), PopupTip::kNormal, kToastMs, GetHwnd());
        return;
    }
    if (!onConfigPacket_) return;
    // The completion may run several times: it keeps the item until the owner drops it.
    item->AddRef();
    // Copies of the completion share this holder, so the reference is released once, when the last
    // copy is destroyed, however often the completion ran.
    std::shared_ptr<MemberViewData> held(item, [](MemberViewData* i) { i->Release(); });
    item->busy = true;
    std::weak_ptr<RoomPopup> alive = Alive();
    onConfigPacket_(item->intgId, item->rpMoney, item->rpCount,
                    [this, alive, held](int code, const std::string&, const std::string&, int money, int count) {
                        if (code == kPacketSet) {
                            // The item stays busy here, since the reward window is still open and
                            // may report again. The new amount is kept even if this window has
                            // gone; only the rebinding needs it alive.
                            held->rpMoney = money;
                            held->rpCount = count;
                            if (!alive.expired() && held->view) BindItem(held.get(), held->view);
                        } else if (code == kPacketWindowClosed) {
                            held->busy = false;  // the reward window is gone: the item is free again
                        }
                    });
}
