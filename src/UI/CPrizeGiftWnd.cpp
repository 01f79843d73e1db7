#include "UI/CPrizeGiftWnd.h"

#include "Manager/ILiveRoomManager.h"
#include "Manager/Room/IRoomCommerce.h"
#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "UI/GiftPrizeBoxes.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "toolkit/SStockControls.h"
#include "win/Display.h"

namespace {
constexpr const char* kTag = "CPrizeGiftWnd";
constexpr int kTickMs = 1000;
constexpr int kResultDelayMs = 1000;
const char kLiveEnded[] = "直播结束";
}  // namespace

CPrizeGiftWnd::CPrizeGiftWnd(const std::string& lotteryId)
    : RoomWndOf<IIdWnd>("layout:luck_draw_wnd", lotteryId), lotteryId_(lotteryId) {
    TrackTimer(&countdownTimer_);
    TrackTimer(&resultTimer_);
}

CPrizeGiftWnd* CPrizeGiftWnd::CreateWnd(win::HWND owner, const std::string& lotteryId) {
    CPrizeGiftWnd* wnd = MakeOwnedRoomWnd<CPrizeGiftWnd>(owner, lotteryId);
    if (!wnd) return nullptr;
    const toolkit::CRect rc = wnd->GetNativeWindowRect();
    const int left = win::GetSystemMetrics(win::SM_CXSCREEN) / 2 - rc.Width() / 2;
    const int top = win::GetSystemMetrics(win::SM_CYSCREEN) / 2 - rc.Height() / 2;
    wnd->MoveWindow(left, top, rc.Width(), rc.Height());
    wnd->ShowWindow(win::SW_SHOW);
    wnd->SetWindowPos(win::HWND_TOPMOST, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
    return wnd;
}

bool CPrizeGiftWnd::OnInitDialog(win::HWND, win::LPARAM) {
    timer_ = Get<ITimer>();
    room_ = Get<ILiveRoomManager>();
    if (auto* tab = FindCtl<toolkit::STabCtrl>("tab_switch_prize")) tab->SetCurSel(0);
    if (room_) ShowLeftTime(room_->Commerce().GetLotteryLeftTime());
    return false;
}

void CPrizeGiftWnd::ShowLeftTime(int seconds) {
    toolkit::SWindow* text = FindCtl<toolkit::SWindow>("text_left_time");
    if (!text) return;
    text->SetWindowText(base::Utf8ToWide(seconds == -1 ? std::string(kLiveEnded) : std::to_string(seconds) + "S"));
}

void CPrizeGiftWnd::StartCountdown(int seconds) {
    VKLOG_INFO(kTag, "StartCountdown: %s %d", GetId().c_str(), seconds);
    // A second count-down replaces the first; two timers would count twice as fast and one would outlive its id.
    if (timer_ && countdownTimer_) timer_->KillTimer(countdownTimer_);
    countdownTimer_ = 0;
    countdown_ = seconds;
    ShowLeftTime(seconds);
    if (seconds >= 1 && timer_)
        countdownTimer_ = timer_->SetRepeatTimer(kTickMs, [this](uint64_t) { OnCountdownTick(); });
}

void CPrizeGiftWnd::OnCountdownTick() {
    if (countdown_ < 1) {
        if (timer_) timer_->KillTimer(countdownTimer_);
        countdownTimer_ = 0;
        return;
    }
    ShowLeftTime(--countdown_);
}

void CPrizeGiftWnd::ShowResultPage(int page) {
    VKLOG_INFO(kTag, "ShowResultPage: %s %d", GetId().c_str(), page);
    resultPage_ = page;
    auto* tab = FindCtl<toolkit::STabCtrl>("tab_switch_prize");
    if (tab) tab->SetCurSel(1);
    if (!timer_) return;
    timer_->KillTimer(countdownTimer_);
    countdownTimer_ = 0;
    timer_->KillTimer(resultTimer_);
    resultTimer_ = timer_->SetOnceTimer(kResultDelayMs, [this, page](uint64_t) {
        resultTimer_ = 0;
        if (auto* t = FindCtl<toolkit::STabCtrl>("tab_switch_prize")) t->SetCurSel(page);
    });
}

void CPrizeGiftWnd::SetPrizeImage(const std::string& path) {
    VKLOG_INFO(kTag, "SetPrizeImage: %s", GetId().c_str());
    prizeImage_ = path;
    toolkit::SWindow* img = FindCtl<toolkit::SWindow>("lottery_prize_goods");
    if (!giftbox::SetPictureFile(img, path)) return;
    img->SetVisible(true, true);
}

bool CPrizeGiftWnd::OnCommand(const std::string& name, toolkit::SWindow*) {
    if (name == "btn_start_prize") {
        // The completion may come after the window is gone: it keeps the text, not the window.
        if (room_)
            room_->Commerce().JoinRoomLottery(lotteryId_,
                                              [kept = joinText_](int, const std::string& text) { *kept = text; });
        return true;
    }
    if (name == "btn_fill_addr") {
        if (room_) room_->Commerce().OpenGiftAddressWnd(*joinText_);
        Close();
        return true;
    }
    return false;
}

void CPrizeGiftWnd::KillTimers() {
    if (timer_) {
        timer_->KillTimer(countdownTimer_);
        timer_->KillTimer(resultTimer_);
    }
    countdownTimer_ = 0;
    resultTimer_ = 0;
}

void CPrizeGiftWnd::OnFinalMessage(win::HWND hwnd) {
    // A window destroyed during the count-down or the result delay must not be ticked after it is gone.
    KillTimers();
    RoomWndOf<IIdWnd>::OnFinalMessage(hwnd);
}
