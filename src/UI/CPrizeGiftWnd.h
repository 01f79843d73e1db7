// The viewer's luck-draw window ("layout:luck_draw_wnd"), a named window: one per lottery id, which is also its id.
// It is shown at once, topmost in the middle of the primary screen, with the draw's remaining time counting down in
// seconds; the viewer joins the draw, then sees the result page the controller asks for and, for a goods prize, goes
// on to the postal address form.
//
// Both timers (the count-down and the result page's delay) die with the window.
//
// Threads: UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "UI/IIdWnd.h"
#include "UI/RoomWnd.h"
#include "win/Window.h"

class ITimer;
class ILiveRoomManager;

class CPrizeGiftWnd : public RoomWndOf<IIdWnd> {
public:
    explicit CPrizeGiftWnd(const std::string& lotteryId);

    // Owned by `owner`, centred on the primary screen, shown and topmost.
    static CPrizeGiftWnd* CreateWnd(win::HWND owner, const std::string& lotteryId);

    // Counts down from `seconds` once a second (nothing below 1); replaces a running count-down.
    void StartCountdown(int seconds);
    // Shows the page of the prepared result, then after a second page `page` (2 or 3) of the result.
    void ShowResultPage(int page);
    // The local picture of the won prize; shown when it loads.
    void SetPrizeImage(const std::string& path);

    // The seconds still to count, the result page last asked for and the prize picture last handed (tests).
    int Countdown() const { return countdown_; }
    int ResultPage() const { return resultPage_; }
    const std::string& PrizeImage() const { return prizeImage_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;
    void OnFinalMessage(win::HWND hwnd) override;

private:
    void ShowLeftTime(int seconds);
    void OnCountdownTick();
    void KillTimers();

    ITimer* timer_ = nullptr;
    ILiveRoomManager* room_ = nullptr;
    std::string lotteryId_;
    // The join's completion text, handed to the address form.
    std::shared_ptr<std::string> joinText_ = std::make_shared<std::string>();
    uint64_t countdownTimer_ = 0;
    uint64_t resultTimer_ = 0;
    int countdown_ = 0;
    int resultPage_ = 0;
    std::string prizeImage_;
};
