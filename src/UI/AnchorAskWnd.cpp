/*
 * Passes the live anchor's clicks to the stored AskAction and turns the answers into changes of
 * the listed rows. OnInitDialog builds the list adapter, so it must run before a call that reads
 * or fills the list. FillRow draws the rows and picks a waiting one as confirming_, which OnTick
 * then counts down once a second. A tick with a confirming row sets the busy flag, and the end of
 * the count-down clears it.
 */
#include "UI/AnchorAskWnd.h"

#include <algorithm>

#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "UI/AskRows.h"
#include "UI/AvatarView.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"

namespace {

constexpr char kLayout[] = "layout:ask_anchor_list";
constexpr char kList[] = "ask_list";
constexpr char kCount[] = "ask_numb";
constexpr char kSwitch[] = "agree_switch";
constexpr char kAgree[] = "btn_agree";
constexpr char kLeave[] = "btn_nonlive";
constexpr intptr_t kValueOnMic = 1;
constexpr intptr_t kValueConfirmed = 2;
constexpr int kStateWaiting = 1;
constexpr int kStateConfirmed = 3;

}  // namespace

AnchorAskWnd::AnchorAskWnd() : RoomWnd(kLayout) { TrackTimer(&tickTimer_); }

// alive_ is the only strong reference, so its destruction expires the weak copies in pending
// answers, which then leave `this` alone.
AnchorAskWnd::~AnchorAskWnd() { *alive_ = false; }

bool AnchorAskWnd::OnInitDialog(win::HWND, win::LPARAM) {
    asks_ = std::make_shared<ItemDataProvider<MemAskData>>(
        [this](int, MemAskData* row, toolkit::SWindow* panel) { FillRow(row, panel); });
    if (auto* list = FindCtl<toolkit::SListView>(kList)) list->SetAdapter(asks_);
    if (ITimer* timers = Get<ITimer>()) tickTimer_ = timers->SetRepeatTimer(kTickMs, [this](uint64_t) { OnTick(); });
    return true;
}

void AnchorAskWnd::SetAskList(const std::vector<MemAskData*>& rows) {
    askrows::SetText(this, kCount, std::to_wstring(rows.size()));
    // Cleared before the rows are replaced, since confirming_ holds no reference; FillRow sets it
    // again for a new row that is waiting.
    confirming_ = nullptr;
    asks_->SetData(rows);
}

void AnchorAskWnd::SetOnlineAnchor(MemAskData* anchor, AskAction action) {
    action_ = std::move(action);
    if (anchor) {
        askrows::SetText(this, "online_anchor_name", base::Utf8ToWide(anchor->userName));
        // Not in every layout: a missing control is skipped.
        askrows::SetText(this, "online_anchor_comp", base::Utf8ToWide(anchor->company));
        ShowAvatarOrDefault(this, anchor->avatarUrl, "online_anchor_avatar", "online_anchor_default");
    }
    ShowWindow(win::SW_SHOWNORMAL);
}

void AnchorAskWnd::FillRow(MemAskData* row, toolkit::SWindow* panel) {
    if (askrows::FillRequestRow(row, panel, kSwitch, "user_avatar")) confirming_ = row;
}

bool AnchorAskWnd::IsListed(const MemAskData* row) const {
    const auto& rows = asks_->Items();
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

void AnchorAskWnd::OnTick() {
    if (!confirming_) return;
    operating_ = true;
    if (askrows::StepConfirmation(confirming_)) return;
    confirming_ = nullptr;
    operating_ = false;
}

bool AnchorAskWnd::_HandleEvent(toolkit::EventArgs* evt) {
    if (evt->GetID() == toolkit::EVT_OFPANEL) {
        auto* panelEvt = static_cast<toolkit::EventOfPanel*>(evt);
        auto* panel = dynamic_cast<toolkit::SItemPanel*>(panelEvt->pPanel);
        const toolkit::EventArgs* org = panelEvt->pOrgEvt;
        if (panel && org && org->GetID() == toolkit::EVT_CMD && org->nameFrom == kAgree) {
            if (MemAskData* row = asks_->GetItem(panel->GetItemIndex())) OnAgree(row);
            return true;
        }
    }
    return RoomWnd::_HandleEvent(evt);
}

bool AnchorAskWnd::OnCommand(const std::string& name, toolkit::SWindow*) {
    if (name != kLeave) return false;
    if (action_) action_(kActionLeave, nullptr, AskDone());
    return true;
}

void AnchorAskWnd::OnAgree(MemAskData* row) {
    if (!action_) return;
    // The list may drop the row before the answer comes, so the callback holds its own reference
    // until its last copy is gone.
    row->AddRef();
    std::shared_ptr<MemAskData> held(row, [](MemAskData* r) { r->Release(); });
    std::weak_ptr<bool> alive = alive_;
    // A copy is called because the handler may replace action_ through SetOnlineAnchor while it
    // runs.
    AskAction action = action_;
    action(kActionAgree, row, [this, alive, held](int code, const std::string&, intptr_t value) {
        if (!alive.expired()) OnAgreeDone(held.get(), code, value);
    });
}

// With code 0, `value` is 1 for on the microphone, 2 for confirmed, and otherwise the deadline in
// milliseconds that SecondsLeft compares with the clock.
void AnchorAskWnd::OnAgreeDone(MemAskData* row, int code, intptr_t value) {
    if (code != 0 || value == kValueOnMic) {
        operating_ = false;
        return;
    }
    // A row the list dropped meanwhile keeps its values but has no control of its own any more.
    const bool listed = IsListed(row);
    if (value == kValueConfirmed) {
        row->state = kStateConfirmed;
        if (listed && row->switchCtrl) row->switchCtrl->SetCurSel(askrows::kPageConfirmed);
        // The busy flag stays as it is: a running count-down clears it in OnTick, and state 3
        // keeps StepConfirmation from showing the timed-out page.
        return;
    }
    row->state = kStateWaiting;
    row->tick = static_cast<uint64_t>(value);
    if (!listed) return;
    askrows::ShowWaiting(row);
    // Only a listed row may become confirming_, because the callback's own reference can end after
    // this answer.
    confirming_ = row;
}
