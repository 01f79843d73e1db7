/*
 * Shows the room's anchors and their requests to an assistant, sends each click to the stored
 * AskAction and moves the rows when the answer comes. OnInitDialog creates both list adapters, so
 * it must come before the calls that use the lists. OnRowAction lets one row action run at a time
 * through operating_, and busyText_ names the one that runs. The fill callbacks find the rows that
 * the two timers work on: onMic_ for the time on the microphone and confirming_ for the
 * count-down. Both point into the lists without a reference, so they are cleared before the rows
 * they point to are replaced.
 */
#include "UI/AssistantWnd.h"

#include <algorithm>

#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "UI/AskRows.h"
#include "UI/AvatarView.h"
#include "UI/PopupTip.h"
#include "Util/Log.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"
#include "win/Message.h"

namespace {

constexpr const char* kTag = "AssistantWnd";
constexpr char kLayout[] = "layout:ask_assistant_list";
constexpr char kAnchorList[] = "anchor_list";
constexpr char kAskList[] = "ask_list";
constexpr char kPermit[] = "btn_permit";
constexpr char kStateSwitch[] = "state_switch";
constexpr char kPermitSwitch[] = "permit_switch";
constexpr char kOnLive[] = "btn_onlive";
constexpr char kNonLive[] = "btn_nonlive";
constexpr char kAccept[] = "btn_accept";
constexpr char kUpTime[] = "up_time";
constexpr int kTipMs = 1000;
constexpr intptr_t kValueOnMic = 1;
constexpr intptr_t kValueConfirmed = 2;
constexpr int kOnMic = 0;
constexpr int kOffMic = 1;
constexpr int kLeft = 2;
constexpr int kStateWaiting = 1;
constexpr int kStateConfirmed = 3;
constexpr const char* kLogThread = "AssistantWnd.UpdateItem.ThreadId = %d";
constexpr const wchar_t* kBusyHead = L"正在处理【";
constexpr const wchar_t* kBusyOnMic = L"】的上麦，请稍后";
constexpr const wchar_t* kBusyOffMic = L"】的下麦，请稍后";
constexpr const wchar_t* kBusyAccept = L"】的上麦申请，请稍后";

// Minutes do not roll over into hours: 125 seconds give "2 : 05" and 3725 seconds give "62 : 05".
std::wstring UpTimeText(uint64_t since) {
    const int64_t seconds = (static_cast<int64_t>(win::NowMs()) - static_cast<int64_t>(since)) / 1000;
    return base::Utf8ToWide(
        base::StrFormat("%d : %02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60)));
}

}  // namespace

AssistantWnd::AssistantWnd() : RoomWnd(kLayout) {
    TrackTimer(&upTimer_);
    TrackTimer(&confirmTimer_);
}

// Destroying alive_, the only strong reference, expires the weak copies in pending answers, so
// they return without touching the window.
AssistantWnd::~AssistantWnd() { *alive_ = false; }

bool AssistantWnd::OnInitDialog(win::HWND, win::LPARAM) {
    anchors_ = std::make_shared<ItemDataProvider<MemAskData>>(
        [this](int, MemAskData* row, toolkit::SWindow* panel) { FillAnchor(row, panel); });
    asks_ = std::make_shared<ItemDataProvider<MemAskData>>(
        [this](int, MemAskData* row, toolkit::SWindow* panel) { FillRequest(row, panel); });
    if (auto* list = FindCtl<toolkit::SListView>(kAnchorList)) list->SetAdapter(anchors_);
    if (auto* list = FindCtl<toolkit::SListView>(kAskList)) list->SetAdapter(asks_);
    if (ITimer* timers = Get<ITimer>()) {
        upTimer_ = timers->SetRepeatTimer(kTickMs, [this](uint64_t) { OnUpTick(); });
        confirmTimer_ = timers->SetRepeatTimer(kTickMs, [this](uint64_t) { OnConfirmTick(); });
    }
    return true;
}

bool AssistantWnd::IsPermitChecked() const {
    const toolkit::SWindow* box = const_cast<AssistantWnd*>(this)->FindChildByName(kPermit);
    return box && box->IsChecked();
}

void AssistantWnd::SetPermit(bool checked) {
    if (toolkit::SWindow* box = FindChildByName(kPermit)) box->SetCheck(checked);
}

void AssistantWnd::StartRefresh(AskAction action) {
    action_ = std::move(action);
    ShowWindow(win::SW_SHOWNORMAL);
    if (!action_) return;
    std::weak_ptr<bool> alive = alive_;
    // Called through a copy, because the handler may replace action_ by calling StartRefresh again
    // while it runs.
    AskAction call = action_;
    call(kActionQueryPermit, nullptr, [this, alive](int code, const std::string&, intptr_t value) {
        if (!alive.expired() && code == 0) SetPermit(value != 0);
    });
}

void AssistantWnd::SetAnchorList(const std::vector<MemAskData*>& rows) { ShowAnchors(rows); }

void AssistantWnd::SetAskList(const std::vector<MemAskData*>& rows) {
    // Forgotten before the old rows go; FillRequest sets it again when a new row is waiting.
    confirming_ = nullptr;
    asks_->SetData(rows);
}

// One pass for each state keeps the given order within a state: rows with states 1, 0, 2, 1 come
// out as 0, 1, 1, 2. Null rows are left out too.
void AssistantWnd::ShowAnchors(std::vector<MemAskData*> rows) {
    std::vector<MemAskData*> ordered;
    for (int state : {kOnMic, kOffMic, kLeft}) {
        for (MemAskData* row : rows) {
            if (row && row->state == state) ordered.push_back(row);
        }
    }
    // FillAnchor sets it again when it draws the row with state 0; until then OnUpTick does
    // nothing.
    onMic_ = nullptr;
    anchors_->SetData(ordered);
}

// Changes the shared records in place, then sorts them again. With A on the microphone and B off
// it, an update of B to state 0 makes A 1 and B 0, so B moves to the front. The others are marked
// off even when the updated user is not listed.
void AssistantWnd::UpdateAnchorListItem(const MemAskData* update) {
    VKLOG_INFO(kTag, kLogThread, static_cast<int>(win::GetCurrentThreadId()));
    if (!update) return;
    std::vector<MemAskData*> rows = anchors_->Items();
    MemAskData* found = nullptr;
    for (MemAskData* row : rows) {
        if (row->userId == update->userId) found = row;
        // Only one anchor is on the microphone.
        if (update->state == kOnMic && row->state != kLeft) row->state = kOffMic;
    }
    // Applied after the loop, which may just have marked this same row as off. A tick of
    // kAskNoTime keeps the time already stored.
    if (found) {
        found->state = update->state;
        if (update->tick != kAskNoTime) found->tick = update->tick;
    }
    ShowAnchors(std::move(rows));
}

void AssistantWnd::FillAnchor(MemAskData* row, toolkit::SWindow* panel) {
    askrows::SetText(panel, "item_id", base::Utf8ToWide(row->userId));
    ShowAvatarOrDefault(panel, row->avatarUrl, "anchor_avatar", "anchor_avatar_default");
    auto* pages = panel->FindChildByName2<toolkit::STabCtrl>(kStateSwitch);
    row->switchCtrl = pages;
    if (!pages) return;
    pages->SetCurSel(row->state);
    // The name is set within the page of the current state, so the text lands on the page that is
    // showing.
    toolkit::SWindow* page = pages->GetItem(row->state);
    askrows::SetText(page, "user_name", base::Utf8ToWide(row->userName));
    if (row->state != kOnMic) return;
    askrows::SetText(page, kUpTime, UpTimeText(row->tick));
    onMic_ = row;
}

void AssistantWnd::FillRequest(MemAskData* row, toolkit::SWindow* panel) {
    if (!askrows::FillRequestRow(row, panel, kPermitSwitch, "anchor_avatar")) return;
    confirming_ = row;
    // The count-down keeps the window busy, so the text for a refused click is prepared here, even
    // if no click in this window started the wait.
    busyText_ = kBusyHead + askrows::ShortName(row->userName) + kBusyAccept;
}

void AssistantWnd::OnUpTick() {
    if (!onMic_ || !onMic_->switchCtrl) return;
    askrows::SetText(onMic_->switchCtrl->GetItem(kOnMic), kUpTime, UpTimeText(onMic_->tick));
}

void AssistantWnd::OnConfirmTick() {
    if (!confirming_) return;
    // Set on each tick so that a waiting row found by FillRequest blocks other actions too, not
    // only one accepted here.
    operating_ = true;
    if (askrows::StepConfirmation(confirming_)) return;
    confirming_ = nullptr;
    operating_ = false;
}

bool AssistantWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_OFPANEL) {
        auto* panelEvt = static_cast<toolkit::EventOfPanel*>(evt);
        auto* panel = dynamic_cast<toolkit::SItemPanel*>(panelEvt->pPanel);
        const toolkit::EventArgs* org = panelEvt->pOrgEvt;
        if (panel && org && org->GetID() == toolkit::EVT_CMD) {
            const int index = panel->GetItemIndex();
            if (org->nameFrom == kOnLive || org->nameFrom == kNonLive) {
                if (MemAskData* row = anchors_->GetItem(index)) {
                    OnRowAction(org->nameFrom == kOnLive ? kActionOnMic : kActionOffMic, row);
                }
                return true;
            }
            if (org->nameFrom == kAccept) {
                if (MemAskData* row = asks_->GetItem(index)) OnRowAction(kActionAccept, row);
                return true;
            }
        }
    }
    return RoomWnd::_HandleEvent(evt);
}

bool AssistantWnd::OnCommand(const std::string& name, toolkit::SWindow*) {
    if (name != kPermit) return false;
    OnPermitClicked();
    return true;
}

void AssistantWnd::OnPermitClicked() {
    const bool now = IsPermitChecked();
    if (!action_) return;
    std::weak_ptr<bool> alive = alive_;
    AskAction call = action_;
    // The pointer carries the number 1 or 0 and no record, so the handler must not dereference it
    // for this action.
    call(kActionSetPermit, reinterpret_cast<MemAskData*>(static_cast<intptr_t>(now ? 1 : 0)),
         [this, alive, now](int code, const std::string&, intptr_t) {
             // A refused switch puts the box back.
             if (!alive.expired() && code != 0) SetPermit(!now);
         });
}

void AssistantWnd::OnRowAction(int action, MemAskData* row) {
    if (operating_) {
        PopupTip::Show(busyText_, PopupTip::kWarning, kTipMs, GetHwnd());
        return;
    }
    if (!action_) return;
    const wchar_t* tail = action == kActionOnMic ? kBusyOnMic : action == kActionOffMic ? kBusyOffMic : kBusyAccept;
    busyText_ = kBusyHead + askrows::ShortName(row->userName) + tail;
    // Set before the call, so that an answer given during the call can clear it again.
    operating_ = true;
    // The answer may come after the list has dropped the row; this reference keeps the record
    // valid until then.
    row->AddRef();
    std::shared_ptr<MemAskData> held(row, [](MemAskData* r) { r->Release(); });
    std::weak_ptr<bool> alive = alive_;
    AskAction call = action_;
    call(action, row, [this, alive, held, action](int code, const std::string&, intptr_t value) {
        if (alive.expired()) return;
        if (action == kActionAccept) return OnAcceptDone(held.get(), code, value);
        // A nonzero value counts as done even with an error code; otherwise the rows stay as they
        // were and only the busy flag is cleared.
        if (code == 0 || value != 0) {
            if (action == kActionOnMic) {
                OnMicDone(held->userId);
            } else {
                OnOffMicDone(held.get());
            }
        }
        operating_ = false;
    });
}

// Builds a temporary record for UpdateAnchorListItem, which copies only its state and tick, so it
// can be released at once. The tick is the present time, so the shown time starts at "0 : 00".
// Emptying the requests also ends a count-down, and the caller clears operating_.
void AssistantWnd::OnMicDone(const std::string& userId) {
    auto* update = new MemAskData;
    update->userId = userId;
    update->state = kOnMic;
    update->tick = win::NowMs();
    UpdateAnchorListItem(update);
    update->Release();
    SetAskList({});
}

void AssistantWnd::OnOffMicDone(MemAskData* row) {
    onMic_ = nullptr;
    row->state = kOffMic;
    // A row the list no longer holds only has its state changed; a listed one moves behind the row
    // on the microphone, if there is one.
    if (IsListed(anchors_->Items(), row)) ShowAnchors(anchors_->Items());
    SetAskList({});
}

// With code 0, `value` is 1 for on the microphone, 2 for confirmed, and otherwise the confirmation
// deadline in milliseconds. Only an error or 1 ends the busy state here; after a deadline it lasts
// until OnConfirmTick sees the count-down end.
void AssistantWnd::OnAcceptDone(MemAskData* row, int code, intptr_t value) {
    if (code != 0) {
        operating_ = false;
        return;
    }
    if (value == kValueOnMic) {
        // This empties the request list, but the callback's reference keeps `row` valid.
        OnMicDone(row->userId);
        operating_ = false;
        return;
    }
    const bool listed = IsListed(asks_->Items(), row);
    if (value == kValueConfirmed) {
        row->state = kStateConfirmed;
        if (listed && row->switchCtrl) row->switchCtrl->SetCurSel(askrows::kPageConfirmed);
        return;
    }
    row->state = kStateWaiting;
    row->tick = static_cast<uint64_t>(value);
    if (!listed) return;
    askrows::ShowWaiting(row);
    // Set only for a listed row, since confirming_ would not keep a dropped one alive.
    confirming_ = row;
}

bool AssistantWnd::IsListed(const std::vector<MemAskData*>& rows, const MemAskData* row) const {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}
