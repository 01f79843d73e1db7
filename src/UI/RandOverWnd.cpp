// The random call's result card.
#include "UI/RandOverWnd.h"

#include "Module/ModuleManager.h"
#include "Service/App/IApp.h"
#include "Service/Timer/ITimer.h"
#include "UI/AvatarView.h"
#include "base/StrUtil.h"
#include "base/TextConv.h"

namespace {

// Fills a result card and counts down once a second before reporting success to the caller.
// ShowResult sets the texts and starts the timer, and OnTick updates the remaining seconds until
// they run out. The timer and the callback end together, either when the count is over or when the
// window is destroyed.
constexpr char kLayout[] = "layout:randcall_over";
constexpr char kTitleFormat[] = "恭喜%s获得与主播连麦的机会！";
constexpr char kSuccess[] = "success";

}  // namespace

RandOverWnd::RandOverWnd() : RoomPopup(kLayout) { ReactivateOwnerOnDestroy(); }

RandOverWnd* RandOverWnd::CreateWnd() {
    IApp* app = Get<IApp>();
    auto* wnd = new RandOverWnd();
    if (!wnd->CreateOwned(app ? app->GetMainWndHandle() : nullptr)) return nullptr;
    return wnd;
}

void RandOverWnd::ShowResult(bool showCountdown, const std::string& name, const std::string& organisation,
                             const std::string& avatarFile, int seconds, DoneCallback done) {
    auto text = [this](const char* control, const std::string& utf8) {
        if (toolkit::SWindow* w = FindChildByName(control)) w->SetWindowText(base::Utf8ToWide(utf8));
    };
    text("title", base::StrFormat(kTitleFormat, name.c_str()));
    text("user_name", name);
    text("user_company", organisation);
    ShowAvatarOrDefault(this, avatarFile);
    // Only the display is switched; a hidden count-down still runs and still ends in the callback.
    if (toolkit::SWindow* w = FindChildByName("conect_time")) w->SetVisible(showCountdown, true);
    secondsLeft_ = seconds;
    text("conect_time", std::to_string(seconds) + "s");
    done_ = std::move(done);
    // A second call restarts the count, so the old timer must go first. The earlier callback has
    // been replaced by then and is not called.
    KillCountdown();
    if (ITimer* timers = Get<ITimer>()) {
        // One tick more than the seconds shown: from 3, the ticks show 2, 1 and 0, and the fourth
        // takes the counter to -1 and finishes.
        timer_ = timers->SetTimer(kTickMs, seconds + 1, [this](uint64_t) { OnTick(); });
    }
    CenterWindow(GetOwnerHwnd());
    ShowWindow(win::SW_SHOWNORMAL);
}

void RandOverWnd::OnTick() {
    --secondsLeft_;
    if (secondsLeft_ >= 0) {
        if (toolkit::SWindow* w = FindChildByName("conect_time")) {
            w->SetWindowText(base::Utf8ToWide(std::to_string(secondsLeft_) + "s"));
        }
        return;
    }
    KillCountdown();
    // Moved out and cleared before the call, so the callback can start a new count-down without
    // its own callback being wiped afterwards.
    DoneCallback done = std::move(done_);
    done_ = nullptr;
    if (done) done(0, kSuccess);
}

void RandOverWnd::KillCountdown() {
    if (timer_ != 0) {
        if (ITimer* timers = Get<ITimer>()) timers->KillTimer(timer_);
    }
    // Reset even when the timer service is gone, so the old id is not used again.
    timer_ = 0;
}

bool RandOverWnd::ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                                       win::LRESULT& result) {
    if (msg == win::WM_DESTROY) {
        KillCountdown();
        // Dropped before the base class handles the message, so nothing can report success for a
        // window being destroyed.
        done_ = nullptr;
    }
    return RoomPopup::ProcessWindowMessage(hwnd, msg, wp, lp, result);
}
