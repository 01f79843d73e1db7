// The presenter's hand-up list.
#include "UI/GuestHandupWnd.h"

#include <algorithm>

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/RaiseHandleUserInfo.h"
#include "Service/Timer/ITimer.h"
#include "UI/AvatarView.h"
#include "UI/MyMsgBox.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SStockControls.h"
#include "win/Clock.h"

namespace {

constexpr char kLayout[] = "layout:guest_handup";
constexpr char kAllow[] = "allow";
constexpr char kList[] = "handup_list";
constexpr char kAgree[] = "btn_agree";
constexpr char kOver[] = "btn_over";
constexpr char kPages[] = "agree_switch";
constexpr wchar_t kTextBusy[] = L"正在操作中，请稍候再试";
constexpr wchar_t kTitleNotice[] = L"提示";

// Whole seconds of wall-clock time, because FillRow subtracts a member's `since` from it.
int64_t NowSeconds() { return win::WallMs() / 1000; }

void SetText(toolkit::SWindow* scope, const char* name, const std::string& utf8) {
    if (toolkit::SWindow* w = scope->FindChildByName(name)) w->SetWindowText(base::Utf8ToWide(utf8));
}

}  // namespace

GuestHandupWnd::GuestHandupWnd() : RoomPopup(kLayout) {
    ReactivateOwnerOnDestroy();
    OnCommand(kAllow, [this] { OnAllowClicked(); });
}

GuestHandupWnd* GuestHandupWnd::CreateWnd() {
    IApp* app = Get<IApp>();
    auto* wnd = new GuestHandupWnd();
    if (!wnd->CreateOwned(app ? app->GetMainWndHandle() : nullptr)) return nullptr;
    return wnd;
}

bool GuestHandupWnd::OnInitDialog(win::HWND, win::LPARAM) {
    allow_ = FindChildByName(kAllow);
    // The adapter exists only from this message on; showing, filling and closing the window use it
    // without a check, so they must come after initialisation.
    adapter_ = std::make_shared<ItemDataProvider<MemberViewData>>(
        [this](int, MemberViewData* member, toolkit::SWindow* row) { FillRow(member, row); });
    if (auto* list = FindChildByName2<toolkit::SListView>(kList)) list->SetAdapter(adapter_);
    return true;
}

void GuestHandupWnd::ShowWithAllow(bool allowed) {
    SetAllowChecked(allowed);
    // The window opens with no rows and no timer; SetHandupList has to follow to fill it.
    adapter_->SetData({});
    KillTick();
    CenterWindow(GetOwnerHwnd());
    ShowWindow(win::SW_SHOWNORMAL);
}

void GuestHandupWnd::SetAllowChecked(bool allowed) {
    if (allow_) allow_->SetCheck(allowed);
}

bool GuestHandupWnd::IsAllowChecked() const { return allow_ && allow_->IsChecked(); }

// Rebuilds the rows while keeping their order stable: members already listed stay in their old
// sequence with fresh data, those no longer reported drop out, and newcomers follow in the order
// given. With A, B, C shown and D, C, A reported, the result is A, C, D.
void GuestHandupWnd::SetHandupList(const std::vector<RaiseHandleUserInfo*>& entries) {
    std::vector<const RaiseHandleUserInfo*> left;
    for (const RaiseHandleUserInfo* e : entries) {
        if (e) left.push_back(e);
    }
    auto make = [](const RaiseHandleUserInfo& e) {
        auto* m = new MemberViewData;
        m->userId = e.userId;
        m->userName = e.userName;
        m->photoUrl = e.userPhoto;
        m->avatarUrl = e.avatarPath;
        m->state = e.status;
        m->since = e.createTime;
        return m;
    };
    std::vector<MemberViewData*> fresh;
    for (const MemberViewData* old : adapter_->Items()) {
        auto it = std::find_if(left.begin(), left.end(), [old](const auto* e) { return e->userId == old->userId; });
        if (it == left.end()) continue;
        fresh.push_back(make(**it));
        // Removing each match leaves only the newcomers in `left` for the loop below.
        left.erase(it);
    }
    for (const RaiseHandleUserInfo* e : left) fresh.push_back(make(*e));
    adapter_->SetData(fresh);
    // Gives up the reference from creation, leaving the adapter's hold to keep the members alive.
    // After this only the size of `fresh` is used.
    for (MemberViewData* m : fresh) m->Release();
    // The old timer goes first; otherwise its id would be overwritten and it could no longer be
    // stopped. An empty list gets no new one.
    KillTick();
    if (fresh.empty()) return;
    if (ITimer* timers = Get<ITimer>()) timer_ = timers->SetRepeatTimer(kTickMs, [this](uint64_t) { OnTick(); });
}

std::vector<std::string> GuestHandupWnd::MemberIds() const {
    std::vector<std::string> ids;
    for (const MemberViewData* m : adapter_->Items()) ids.push_back(m->userId);
    return ids;
}

// Serves both the adapter, which fills whole rows, and OnTick, which calls it again to refresh the
// times. A null member hides the row.
void GuestHandupWnd::FillRow(MemberViewData* member, toolkit::SWindow* row) {
    if (!member) {
        row->SetAttributeUtf8("display", "0");
        row->SetVisible(false, true);
        return;
    }
    SetText(row, "item_id", member->userId);
    SetText(row, "user_name", member->userName);
    ShowAvatarOrDefault(row, member->avatarUrl);
    auto* pages = row->FindChildByName2<toolkit::STabCtrl>(kPages);
    const int64_t elapsed = NowSeconds() - member->since;
    switch (member->state) {
        case kWaiting: {
            // Counts down from the limit: at zero elapsed seconds it shows the full
            // kConfirmSeconds, and at the limit it shows 0.
            const int64_t left = kConfirmSeconds - elapsed;
            // Past the limit the count stays where it stopped until the list changes the state.
            if (left >= 0) SetText(row, "confirm_time", std::to_string(left));
            // The state value doubles as the page index, so the pages of the tab must stay in the
            // order of these constants.
            if (pages) pages->SetCurSel(kWaiting);
            break;
        }
        case kConnected: {
            // A start time ahead of this machine's clock gives a negative difference, which is
            // shown as 0:00.
            const int64_t seconds = std::max<int64_t>(elapsed, 0);
            // Minutes do not roll over into hours: 75 seconds gives 1:15 and 3600 gives 60:00.
            SetText(row, "time_conected",
                    base::StrFormat("%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60)));
            if (pages) pages->SetCurSel(kConnected);
            break;
        }
        default:
            if (pages) pages->SetCurSel(kAsking);
            break;
    }
}

void GuestHandupWnd::OnTick() {
    auto* list = FindChildByName2<toolkit::SListView>(kList);
    if (!list) return;
    for (int i = 0; i < adapter_->getCount(); ++i) {
        MemberViewData* m = adapter_->GetItem(i);
        toolkit::SItemPanel* row = list->GetItemPanel(i);
        // Only these two states show a running time, so other rows are left alone, as are items
        // that have no row panel at the moment.
        if (row && (m->state == kWaiting || m->state == kConnected)) FillRow(m, row);
    }
}

bool GuestHandupWnd::_HandleEvent(toolkit::EventArgs* evt) {
    // A click inside a list row arrives wrapped in a panel event: the panel tells which row, the
    // original event which button. Anything else goes to the base class.
    if (evt->GetID() == toolkit::EVT_OFPANEL) {
        auto* panelEvt = static_cast<toolkit::EventOfPanel*>(evt);
        auto* row = dynamic_cast<toolkit::SItemPanel*>(panelEvt->pPanel);
        const toolkit::EventArgs* org = panelEvt->pOrgEvt;
        if (row && org && org->GetID() == toolkit::EVT_CMD && (org->nameFrom == kAgree || org->nameFrom == kOver)) {
            OnRowButton(row->GetItemIndex(), org->nameFrom == kAgree);
            return true;
        }
    }
    return RoomPopup::_HandleEvent(evt);
}

void GuestHandupWnd::OnRowButton(int position, bool agree) {
    MemberViewData* member = adapter_->GetItem(position);
    if (!member) return;
    if (member->busy) {
        MyMsgBox::Show(GetHwnd(), kTextBusy, kTitleNotice, 0);
        return;
    }
    // Without a handler the member must not be marked busy, since no answer would ever clear the
    // mark.
    if (agree ? !onAgree : !onOver) return;
    // The member stays alive until the action answers, or drops its completion.
    member->AddRef();
    member->busy = true;
    // Takes over the reference added above and releases it when the last copy of the completion is
    // gone, so a late answer still finds the member even if SetHandupList has replaced the rows.
    std::shared_ptr<MemberViewData> held(member, [](MemberViewData* m) { m->Release(); });
    Done done = [held](int, const std::string&) { held->busy = false; };
    if (agree) {
        onAgree(member->userId, member->userName, member->photoUrl, std::move(done));
    } else {
        onOver(member->userId, std::move(done));
    }
}

void GuestHandupWnd::OnAllowClicked() {
    if (allowBusy) return;
    // The current check picks the opposite action: checked asks to switch off, unchecked to switch
    // on. The check itself is not changed here; that is left to SetAllowChecked.
    const AllowAction& action = IsAllowChecked() ? onAllowOff : onAllowOn;
    if (!action) return;
    allowBusy = true;
    // The window may be closed while the switch is out: the answer then finds it gone.
    std::weak_ptr<RoomPopup> alive = Alive();
    // The call runs on a copy, so replacing the stored action or destroying the window during the
    // call does not destroy the function being executed.
    AllowAction call = action;
    call([this, alive](int, const std::string&) {
        if (!alive.expired()) allowBusy = false;
    });
}

void GuestHandupWnd::KillTick() {
    // Zero means no timer is running, which makes repeated calls harmless. The id is cleared even
    // when the timer service is no longer available.
    if (timer_ == 0) return;
    if (ITimer* timers = Get<ITimer>()) timers->KillTimer(timer_);
    timer_ = 0;
}

void GuestHandupWnd::Close() {
    KillTick();
    adapter_->SetData({});
    RoomPopup::Close();
}

bool GuestHandupWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                          win::LRESULT& result) {
    // Covers destruction that did not pass through Close. The timer callback holds a bare `this`,
    // so it must be stopped before the object goes away.
    if (msg == win::WM_DESTROY) KillTick();
    return RoomPopup::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
