// The sign-in window.
#include "UI/SignInWnd.h"

#include "Manager/ILiveRoomManager.h"
#include "Manager/Room/IRoomExams.h"
#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Timer/ITimer.h"
#include "UI/AvatarView.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"
#include "toolkit/Events.h"
#include "toolkit/SListView.h"
#include "toolkit/SwndStyle.h"
#include "win/Clock.h"

namespace {

constexpr char kLayout[] = "layout:sign_in";
constexpr char kTime[] = "continus_time";
constexpr char kCount[] = "signed_numb";
constexpr char kBox[] = "ckb_sign_in_enable";
constexpr char kSignIn[] = "btn_sign_in";
constexpr char kSignedIn[] = "btn_sign_in_ok";
constexpr char kGrid[] = "signed_list";

}  // namespace

SignInWnd::SignInWnd() : RoomPopup(kLayout) {
    ReactivateOwnerOnDestroy();
    // room_ is read when the button is clicked, not here: it stays null until OnInitDialog has
    // run, and a click without it does nothing.
    OnCommand(kSignIn, [this] {
        if (room_) room_->Exams().SignIn();
    });
}

SignInWnd* SignInWnd::CreateWnd() {
    IApp* app = Get<IApp>();
    auto* wnd = new SignInWnd();
    if (!wnd->CreateOwned(app ? app->GetMainWndHandle() : nullptr)) return nullptr;
    wnd->CenterWindow(wnd->GetOwnerHwnd());
    wnd->ShowWindow(win::SW_SHOWNORMAL);
    return wnd;
}

bool SignInWnd::OnInitDialog(win::HWND, win::LPARAM) {
    time_ = FindChildByName(kTime);
    count_ = FindChildByName(kCount);
    box_ = FindChildByName(kBox);
    signIn_ = FindChildByName(kSignIn);
    signedIn_ = FindChildByName(kSignedIn);
    if (box_) {
        box_->EnableWindow(true, true);
        box_->SubscribeEvent(toolkit::EVT_STATECHANGED,
                             [this](toolkit::EventArgs* evt) { return OnSwitchStateChanged(evt); });
    }
    adapter_ = std::make_shared<ItemDataProvider<MemAskData>>(
        [this](int, MemAskData* member, toolkit::SWindow* tile) { FillTile(member, tile); });
    if (auto* grid = FindChildByName2<toolkit::SListView>(kGrid)) grid->SetAdapter(adapter_);
    // The callback holds a bare this, so KillTick must stop the timer before the object goes.
    // Without a timer service timer_ stays 0 and the time is never refreshed.
    if (ITimer* timers = Get<ITimer>()) timer_ = timers->SetRepeatTimer(kTickMs, [this](uint64_t) { OnTick(); });
    room_ = Get<ILiveRoomManager>();
    // Set last: until then OnSwitchStateChanged ignores the box's events, so nothing raised during
    // this setup can reach the controller.
    initialised_ = true;
    return true;
}

// Turns a click on the box into a request. For a click on an empty box the old state lacks the
// check bit and the new one has it: the box is emptied again and SwitchSignIn(true) goes out. The
// tick appears only when SetSignInOpen(true) follows.
bool SignInWnd::OnSwitchStateChanged(toolkit::EventArgs* evt) {
    auto* change = static_cast<toolkit::EventSwndStateChanged*>(evt);
    if (!initialised_) return false;
    const bool wasChecked = (change->dwOldState & toolkit::WndState_Check) != 0;
    const bool isChecked = (change->dwNewState & toolkit::WndState_Check) != 0;
    // The event carries the whole state word, so changes of other bits arrive here too; only a
    // flip of the check bit counts as a switch.
    if (wasChecked == isChecked) return false;
    // The box shows what the controller confirmed: it changes with SetSignInOpen, never by the click.
    SetBoxQuietly(wasChecked);
    if (room_) room_->Exams().SwitchSignIn(isChecked);
    evt->handled++;
    return true;
}

// With the event set muted, SetCheck does not come back into OnSwitchStateChanged. Unmuted,
// putting the box back would look like a second click and send the opposite request to the
// controller.
void SignInWnd::SetBoxQuietly(bool checked) {
    if (!box_) return;
    box_->GetEventSet()->setMutedState(true);
    box_->SetCheck(checked);
    box_->GetEventSet()->setMutedState(false);
}

void SignInWnd::SetSignedCount(int count) {
    if (count_) count_->SetWindowText(std::to_wstring(count));
}

// Stores a base and the clock reading it belongs to; OnTick derives the text from both. The label
// itself changes on the next tick, up to a second later, and also when -1 blanks it.
void SignInWnd::StartTiming(int elapsedSeconds) {
    elapsed_ = elapsedSeconds;
    startMs_ = win::NowMs();
}

// Viewer mode shows both sign-in buttons, so SetSigned has to follow to leave just one. SetSigned
// does not look at the mode: called after ShowAnchorMode(true), it brings a button back.
void SignInWnd::ShowAnchorMode(bool anchor) {
    if (box_) box_->SetVisible(anchor, true);
    if (signIn_) signIn_->SetVisible(!anchor, true);
    if (signedIn_) signedIn_->SetVisible(!anchor, true);
}

void SignInWnd::SetSigned(bool isSigned) {
    if (signedIn_) signedIn_->SetVisible(isSigned, true);
    if (signIn_) signIn_->SetVisible(!isSigned, true);
}

// Opening leaves the tiles as they are until SetSignedList replaces them. Neither direction
// touches the count or the running time.
void SignInWnd::SetSignInOpen(bool open) {
    SetBoxQuietly(open);
    if (!open && adapter_) adapter_->SetData({});
}

bool SignInWnd::IsSignInOpen() const { return box_ && box_->IsChecked(); }

void SignInWnd::SetSignedList(const std::vector<MemAskData*>& members) {
    if (adapter_) adapter_->SetData(members);
}

// Minutes are not split into hours and are padded to three places: 3725 seconds give " 62:05", and
// 59 give "  0:59".
std::wstring SignInWnd::DurationText(int64_t seconds) {
    return base::Utf8ToWide(
        base::StrFormat("%3d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60)));
}

void SignInWnd::OnTick() {
    if (!time_) return;
    if (elapsed_ < 0) {
        time_->SetWindowText(std::wstring());
        return;
    }
    // Computed from the clock rather than by counting ticks, so late or lost ticks do not add up
    // to an error. Part seconds are dropped: 2500 ms after StartTiming(30) this is 2 + 30 = 32.
    const int64_t seconds = static_cast<int64_t>((win::NowMs() - startMs_) / 1000) + elapsed_;
    time_->SetWindowText(DurationText(seconds));
}

void SignInWnd::KillTick() {
    // Looked up now: the window may outlive the timer service at shutdown.
    ITimer* timers = timer_ != 0 ? Get<ITimer>() : nullptr;
    if (timers) timers->KillTimer(timer_);
    // 0 means no timer, which makes a second call do nothing.
    timer_ = 0;
}

bool SignInWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                     win::LRESULT& result) {
    // The tick stops before the base handles the destruction, since its callback uses this window
    // and its time label.
    if (msg == win::WM_DESTROY) KillTick();
    return RoomPopup::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}

void SignInWnd::FillTile(MemAskData* member, toolkit::SWindow* tile) {
    if (toolkit::SWindow* w = tile->FindChildByName("item_id")) w->SetWindowText(base::Utf8ToWide(member->userId));
    // No default picture here: an avatar that does not load leaves the tile's avatar empty.
    ShowAvatarOrDefault(tile, member->avatarUrl);
    if (toolkit::SWindow* w = tile->FindChildByName("user_name")) w->SetWindowText(base::Utf8ToWide(member->userName));
}
