// The random call's rolling list.
#include "UI/RandCallWnd.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Timer/ITimer.h"
#include "UI/AvatarView.h"
#include "UI/Controls/SListViewEx.h"
#include "base/TextConv.h"
#include "win/Clock.h"

namespace {

// Rolls a column of member cards on a repeating timer until it rests on a chosen member.
// SetMembers lays out the rows, works out the cycle and the resting offset in pixels, and starts
// the timer. Each timer tick asks Roll for the next position and scrolls the list there.
// StopRolling only leaves a request, which a later tick fulfils by ending the timer, showing the
// confirm control and calling back.
constexpr char kLayout[] = "layout:randcall_list";
constexpr char kList[] = "randcall_list";
constexpr char kConfirm[] = "confirm_sel";
constexpr int kTrailingCopies = 3;

win::HWND MainWndHandle() {
    IApp* app = Get<IApp>();
    return app ? app->GetMainWndHandle() : nullptr;
}

}  // namespace

// The position is derived from the tick count, not added up. With cycle 300 and target 65, tick 7
// goes from 60 towards 70; the target is 5 ahead, within one step, so the roll ends at 65 and not
// at 70.
RandCallWnd::Roll::Step RandCallWnd::Roll::Tick() {
    ++ticks;
    Step step;
    if (cycle <= 0) {
        step.stop = stopAsked;
        return step;
    }
    // The product is taken in 64 bits, since ticks times the step could outgrow int in a long
    // roll.
    const int previous = static_cast<int>((static_cast<int64_t>(ticks) - 1) * kStepPx % cycle);
    step.scroll = true;
    step.position = static_cast<int>(static_cast<int64_t>(ticks) * kStepPx % cycle);
    if (stopAsked) {
        // How far ahead of the previous position the target lies: a whole cycle when it is right there.
        int ahead = ((target - previous) % cycle + cycle) % cycle;
        if (ahead == 0) ahead = cycle;
        if (ahead <= kStepPx) {
            step.position = target;
            step.stop = true;
        }
    }
    return step;
}

RandCallWnd::RandCallWnd() : RoomPopup(kLayout) { ReactivateOwnerOnDestroy(); }

RandCallWnd* RandCallWnd::CreateWnd() {
    auto* wnd = new RandCallWnd();
    if (!wnd->CreateOwned(MainWndHandle())) return nullptr;
    return wnd;
}

bool RandCallWnd::OnInitDialog(win::HWND, win::LPARAM) {
    adapter_ = std::make_shared<ItemDataProvider<RandomUserInfo>>(
        [this](int, RandomUserInfo* row, toolkit::SWindow* panel) { FillRow(row, panel); });
    list_ = FindChildByName2<SListViewEx>(kList);
    confirm_ = FindChildByName(kConfirm);
    // Hidden while the list rolls; OnTick shows it when the roll ends.
    if (confirm_) confirm_->SetVisible(false, true);
    if (list_) list_->SetAdapter(adapter_);
    return true;
}

void RandCallWnd::SetMembers(const std::vector<RandomUserInfo>& members, const RandomUserInfo& chosen) {
    std::vector<RandomUserInfo> rows = members;
    int index = -1;
    for (size_t i = 0; i < rows.size() && index < 0; ++i) {
        if (rows[i].userId == chosen.userId) index = static_cast<int>(i);
    }
    if (index < 0) {
        // An empty list is handled apart because the remainder by 0 is undefined. Otherwise the
        // place is one of the existing indices, so a missing member is put before some row and
        // never after the last.
        index = rows.empty() ? 0 : static_cast<int>(random_() % rows.size());
        rows.insert(rows.begin() + index,
                    RandomUserInfo(chosen.userId, chosen.userName, chosen.userAvatar, chosen.sex, chosen.companyName));
    }
    // Counted before the copies are added, so the cycle spans real members only. It is at least 1,
    // because the chosen member is in the list by now, which keeps the `i % n` below valid.
    const int n = static_cast<int>(rows.size());
    for (int i = 0; i < kTrailingCopies; ++i) {
        // The remainder covers lists shorter than the copies needed: two members give rows 0, 1,
        // 0. The copies carry no sex or company, which FillRow does not show.
        const RandomUserInfo& from = rows[i % n];
        rows.emplace_back(from.userId, from.userName, from.userAvatar, 0, "");
    }
    std::vector<RandomUserInfo*> records;
    for (RandomUserInfo& r : rows) {
        // Made with one reference each, dropped once the adapter took its own.
        records.push_back(new RandomUserInfo(r.userId, r.userName, r.userAvatar, r.sex, r.companyName));
    }
    if (adapter_) adapter_->SetData(records);
    for (RandomUserInfo* r : records) r->Release();

    // The list rests one row above the chosen member. For index 0 of 5 the target wraps to row 4,
    // and the middle visible row is then row 5, the copy of row 0.
    int target = index - 1;
    if (target < 0) target += n;
    // Without a list the height is 0, so the cycle is 0 and Roll only waits for the stop request.
    roll_.itemHeight = list_ ? list_->GetScrollLineSize(true) : 0;
    roll_.cycle = n * roll_.itemHeight;
    roll_.target = target * roll_.itemHeight;
    if (list_) list_->OnScroll(true, SListViewEx::kThumbPosition, 0);
    rollingSince_ = win::NowMs();
    ITimer* timers = Get<ITimer>();
    // A timer that is already running is kept, so a second call does not make the list roll twice
    // as fast.
    if (timers && timer_ == 0) timer_ = timers->SetRepeatTimer(kTickMs, [this](uint64_t) { OnTick(); });
    CenterWindow(GetOwnerHwnd());
    ShowWindow(win::SW_SHOWNORMAL);
}

// Nothing ends here. The callback waits for the tick that reaches the target, and closing the
// window first means it is not called.
void RandCallWnd::StopRolling(StopCallback done) {
    roll_.stopAsked = true;
    stopDone_ = std::move(done);
}

void RandCallWnd::OnTick() {
    const Roll::Step step = roll_.Tick();
    if (step.scroll && list_) list_->OnScroll(true, SListViewEx::kThumbTrack, step.position);
    if (!step.stop) return;
    // The timer is gone before the callback runs, so IsRolling is already false for the code it
    // calls.
    KillRoll();
    if (confirm_) confirm_->SetVisible(true, true);
    // Emptied before the call: the roll ends once.
    StopCallback done = std::move(stopDone_);
    stopDone_ = nullptr;
    if (done) done(0, "");
}

void RandCallWnd::KillRoll() {
    // Looked up now: the window may outlive the timer service at shutdown.
    ITimer* timers = timer_ != 0 ? Get<ITimer>() : nullptr;
    if (timers) timers->KillTimer(timer_);
    // Cleared so that a repeated call does nothing: closing passes through here from Close and
    // again on WM_DESTROY.
    timer_ = 0;
}

void RandCallWnd::Close() {
    KillRoll();
    RoomPopup::Close();
}

bool RandCallWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
    // However the window goes, its roll ends with it.
    if (msg == win::WM_DESTROY) KillRoll();
    return RoomPopup::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

std::vector<std::string> RandCallWnd::RowIds() const {
    std::vector<std::string> ids;
    if (!adapter_) return ids;
    for (int i = 0; i < adapter_->getCount(); ++i) ids.push_back(adapter_->GetItem(i)->userId);
    return ids;
}

void RandCallWnd::FillRow(RandomUserInfo* row, toolkit::SWindow* panel) {
    if (toolkit::SWindow* w = panel->FindChildByName("item_id")) w->SetWindowText(base::Utf8ToWide(row->userId));
    if (toolkit::SWindow* w = panel->FindChildByName("user_name")) w->SetWindowText(base::Utf8ToWide(row->userName));
    ShowAvatarOrDefault(panel, row->userAvatar);
}
