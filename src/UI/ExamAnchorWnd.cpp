// The anchor's exam list.
#include "UI/ExamAnchorWnd.h"

#include "Service/Exam/BaseExam.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "Util/Money.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/WindowState.h"

namespace {

// Lists a room's exams for the anchor and starts the three operations on each: push, results and
// reward. Fetched lists and single announcements both end as reference-counted items in rows_,
// whose adapter has BindItem fill the rows. A click travels back through the row's user data to
// its item, then to the bound callback. Completions may arrive after the window is gone, so they
// hold a reference on the item and check a weak handle before touching the window. An item's busy
// flag, set when an operation starts and cleared when it ends, keeps a second one from starting.
const char kLayout[] = "layout:exam_anchor_list";
const char kList[] = "exam_list";
const char kPages[] = "update_ctrl";
const char kPublish[] = "btn_publish";
const char kShowResult[] = "btn_show_result";
const char kConfigPacket[] = "exam.packet.config";
const wchar_t kBusy[] = L"正在操作中，请稍候再试";
// Treated as success for the row: the exam is marked pushed, but no exam id is taken from the
// answer.
constexpr int kPushedAlready = -42;
constexpr int kExamEnded = -51;
// Not a failure: the reward window's last report, after which the exam is free for other
// operations.
constexpr int kWindowClosed = 2;
constexpr unsigned kAskLayout = 1;

using Item = ExamAnchorWnd::MemberViewData;

// Makes an item for the merge or for one announced exam; the caller owns its one reference and
// must release it. A push already known here wins over the record: shown as pushed and listed as
// not pushed gives pushed. The other copied fields come from the record.
Item* MakeItem(const AnchorExam* exam, const Item* shown) {
    auto* item = new Item();
    item->testId = exam->testId;
    item->testName = exam->testName;
    item->testAuthor = exam->testAuthor;
    item->isPush = (shown && shown->isPush) || exam->isPush;
    item->rpMoney = exam->rpMoney;
    item->rpCount = exam->rpCount;
    item->limitScore = exam->limitScore;
    item->totalScore = exam->totalScore;
    item->examId = exam->examId;
    return item;
}

void Toast(const std::wstring& text, int kind) { PopupTip::Show(text, kind, ExamAnchorWnd::kToastMs, nullptr); }

}  // namespace

ExamAnchorWnd* ExamAnchorWnd::CreateWnd(win::HWND owner) {
    auto* wnd = new ExamAnchorWnd();
    if (!wnd->CreateOwned(owner)) return nullptr;  // the final message deleted the object
    return wnd;
}

ExamAnchorWnd::ExamAnchorWnd() : RoomPopup(kLayout) {}

bool ExamAnchorWnd::OnInitDialog(win::HWND, win::LPARAM) {
    // The filler goes in before the list gets the adapter, so no row can be asked for without one.
    rows_.Adapter()->SetRowFiller([this](int, MemberViewData* item, toolkit::SWindow* row) { BindItem(item, row); });
    if (auto* list = FindChildByName2<toolkit::SListView>(kList)) list->SetAdapter(rows_.Adapter());
    return false;
}

// A failed fetch leaves the shown list as it is. The weak handle is needed because the answer may
// come after the window was destroyed, when `this` must not be used.
void ExamAnchorWnd::RequestList(const Fetcher& fetch) {
    if (!fetch) return;
    std::weak_ptr<RoomPopup> alive = Alive();
    fetch([this, alive](int code, const std::string&, const std::vector<BaseExam*>& exams) {
        if (code == 0 && !alive.expired()) UpdateList(exams);
    });
}

void ExamAnchorWnd::UpdateList(const std::vector<BaseExam*>& exams) {
    rows_.Update<AnchorExam>(exams, MakeItem, FindChildByName2<toolkit::STabCtrl>(kPages));
}

// For an exam already listed only the pushed flag is taken over, and it can only go from false to
// true. An unknown exam is added at the bottom, whereas a merged list puts new ones on top.
void ExamAnchorWnd::UpdateItem(const AnchorExam& exam) {
    bool found = false;
    for (Item* item : rows_.Items()) {
        if (item->testId != exam.testId) continue;
        item->isPush = item->isPush || exam.isPush;
        Refill(item);
        found = true;
        break;
    }
    if (!found) {
        std::vector<Item*> items = rows_.Items();
        Item* added = MakeItem(&exam, nullptr);
        items.push_back(added);
        rows_.Adapter()->SetData(items);
        // The adapter keeps its own reference, so the one from MakeItem is given back.
        added->Release();
    }
    if (auto* pages = FindChildByName2<toolkit::STabCtrl>(kPages)) pages->SetCurSel(examlist::Rows<Item>::kPageList);
}

void ExamAnchorWnd::ShowWindowCentered(int secretRoom) {
    secretRoom_ = secretRoom;
    HideRewardLinksInSecretRoom();  // rows of the cached list were filled before the room was known
    if (win::HWND owner = GetOwnerHwnd()) CenterWindow(owner);
    ShowWindow(win::SW_SHOW);
}

// Ties item and row together both ways, then fills the row. Rows are reused, so whatever differs
// between exams is set again on each call.
void ExamAnchorWnd::BindItem(MemberViewData* item, toolkit::SWindow* row) {
    rows_.Attach(item, row);
    // The buttons carry the item as well, because a click reports the button as sender and
    // Rows::Shown reads the sender's user data.
    for (const char* name : {kPublish, kShowResult, kConfigPacket}) {
        if (auto* w = row->FindChildByName(name)) w->SetUserData(reinterpret_cast<uintptr_t>(item));
    }
    // Outside secret rooms the link's access rule alone decides (hidden where paying is not allowed).
    if (auto* link = row->FindChildByName(kConfigPacket); link && secretRoom_ != 0) link->SetVisible(false, true);
    if (auto* title = row->FindChildByName("exam_title")) title->SetWindowText(base::Utf8ToWide(item->testName));
    if (auto* amount = row->FindChildByName("exam.packet.amount")) {
        // Widened before multiplying, as the product can exceed an int: 30000000 fen times 100
        // packets is 3000000000. An ordinary case is 200 fen times 50 packets, 10000 fen.
        const int64_t total = static_cast<int64_t>(item->rpMoney) * item->rpCount;
        amount->SetWindowText(base::Utf8ToWide(money::FormatYuan(total)));
    }
    if (auto* tabs = row->FindChildByName2<toolkit::STabCtrl>("btn_switch")) tabs->SetCurSel(item->isPush ? 1 : 0);
}

void ExamAnchorWnd::Notify(int flag, intptr_t arg) {
    RoomPopup::Notify(flag, arg);
    if (flag == 0) HideRewardLinksInSecretRoom();  // the access rules just showed every link again
}

void ExamAnchorWnd::HideRewardLinksInSecretRoom() {
    auto* list = FindChildByName2<toolkit::SListView>(kList);
    if (secretRoom_ == 0 || !list) return;
    for (int i = 0; i < list->GetItemCount(); ++i) {
        toolkit::SWindow* row = list->GetItemPanel(i);
        if (auto* link = row ? row->FindChildByName(kConfigPacket) : nullptr) link->SetVisible(false, true);
    }
}

void ExamAnchorWnd::Refill(MemberViewData* item) {
    // A row reused for another exam keeps its old record's view pointer: refill only while it shows this one.
    if (item->view && item->view->GetUserData() == reinterpret_cast<uintptr_t>(item)) {
        BindItem(item, item->view);
    } else {
        rows_.Adapter()->Refresh();
    }
}

bool ExamAnchorWnd::RefuseBusy(const MemberViewData* item) {
    if (!item->busy) return false;
    Toast(kBusy, PopupTip::kNormal);
    return true;
}

bool ExamAnchorWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_OFPANEL) {
        auto* panel = static_cast<toolkit::EventOfPanel*>(evt);
        toolkit::EventArgs* org = panel->pOrgEvt;
        if (org && org->GetID() == toolkit::EVT_CMD) {
            const std::string name = org->nameFrom;
            if (name == kPublish || name == kShowResult || name == kConfigPacket) {
                // Shown compares the pointer with the listed items before it is used, so one that
                // left the list gives null. The click is consumed even then.
                if (Item* item = rows_.Shown(org->sender)) {
                    if (name == kPublish) OnPublish(item);
                    if (name == kShowResult) OnShowResult(item);
                    if (name == kConfigPacket) OnConfigPacket(item);
                }
                return true;
            }
        }
    }
    return RoomPopup::_HandleEvent(evt);
}

void ExamAnchorWnd::OnPublish(MemberViewData* item) {
    if (MyMsgBox::Show(GetHwnd(), L"确定推送该考试吗？", L"", kAskLayout) != 1) return;
    if (RefuseBusy(item) || !push_) return;
    // Keeps the item alive until the answer, even if a new list replaces it meanwhile. The
    // completion gives this reference back, so it must run exactly once.
    item->AddRef();
    item->busy = true;
    std::weak_ptr<RoomPopup> alive = Alive();
    push_(item->testId, [this, alive, item](int code, const std::string& text, const std::string& examId) {
        const bool open = !alive.expired();
        // The record is updated even when the window has closed; only the row and the toasts
        // depend on it being open.
        if (code == 0 || code == kPushedAlready) {
            if (code == 0) item->examId = examId;
            item->isPush = true;
            if (open) Refill(item);
        }
        if (open) {
            if (code == 0) {
                Toast(L"推送成功", PopupTip::kNormal);
            } else if (code == kPushedAlready) {
                Toast(L"考试已被推送", PopupTip::kNormal);
            } else if (code == kExamEnded) {
                Toast(L"考试已结束，不能再推送", PopupTip::kNormal);
            } else {
                Toast(text.empty() ? L"推送失败" : base::Utf8ToWide(text), PopupTip::kWarning);
            }
        }
        item->busy = false;
        // Comes last, since it may delete the item.
        item->Release();
    });
}

void ExamAnchorWnd::OnShowResult(MemberViewData* item) {
    if (RefuseBusy(item)) return;
    // Results are looked up by the id the exam was pushed under, so without one there is nothing
    // to ask for.
    if (item->examId.empty()) {
        Toast(L"考试推送成功后，才可以查看考试成绩", PopupTip::kNormal);
        return;
    }
    if (!result_) return;
    item->AddRef();
    item->busy = true;
    // Captures the item alone and touches no window, so it needs no check that the list is still
    // open.
    result_(item->examId, item->testName, [item](int, const std::string&) {
        item->busy = false;
        item->Release();
    });
}

void ExamAnchorWnd::OnConfigPacket(MemberViewData* item) {
    if (RefuseBusy(item) || !config_) return;
    item->AddRef();
    item->busy = true;
    std::weak_ptr<RoomPopup> alive = Alive();
    // The completion can run several times: each code 0 brings new reward values, and code 2 ends
    // the operation. The flag makes a later call return before it touches the released item. Codes
    // other than these two leave the exam busy, as the reward window is still open.
    auto ended = std::make_shared<bool>(false);  // shared by every copy of the completion
    config_(item->testId, item->rpMoney, item->rpCount, item->limitScore, item->totalScore,
            [this, alive, item, ended](int code, const std::string&, const std::string&, int rpMoney, int rpCount,
                                       int limitScore) {
                if (*ended) return;  // the item was let go
                if (code == 0) {
                    item->rpMoney = rpMoney;
                    item->rpCount = rpCount;
                    item->limitScore = limitScore;
                    if (!alive.expired()) Refill(item);
                } else if (code == kWindowClosed) {
                    *ended = true;
                    item->busy = false;
                    item->Release();
                }
            });
}
