// The viewer's luck-draw window ("layout:luck_draw_wnd"), a named window: one per lottery id, which is also its id.
// So far it has its shape only: it is shown at once, and keeps the count-down seconds, the result page and the prize
// picture it was last handed behind read accessors. Every call is logged.
//
// Threads: UI thread only.
#pragma once

#include <string>

#include "UI/IIdWnd.h"
#include "UI/RoomWnd.h"
#include "win/Window.h"

class CPrizeGiftWnd : public RoomWndOf<IIdWnd> {
public:
    explicit CPrizeGiftWnd(const std::string& lotteryId) : RoomWndOf<IIdWnd>("layout:luck_draw_wnd", lotteryId) {}

    // Owned by `owner`, shown.
    static CPrizeGiftWnd* CreateWnd(win::HWND owner, const std::string& lotteryId);

    void StartCountdown(int seconds);
    // Ends the count-down page and shows page `page` (2 or 3) of the result.
    void ShowResultPage(int page);
    // The local picture of the won prize.
    void SetPrizeImage(const std::string& path);

    int Countdown() const { return countdown_; }
    int ResultPage() const { return resultPage_; }
    const std::string& PrizeImage() const { return prizeImage_; }

private:
    int countdown_ = 0;
    int resultPage_ = 0;
    std::string prizeImage_;
};
