// The anchor's lottery window ("layout:live_lottery_wnd"): the room's prepared lotteries, the start of one with a
// duration (30, 60 or 120 seconds, no limit, or a custom count of at least 10 seconds), the running one's count-down
// and the winners of a finished one. It starts a lottery and asks for winners through the live-room controller; the
// controller fills it with the lists. Shown centred on its owner at every size change.
//
// The count-down counts the running lottery's record and shows it only in the list row that shows that record when
// the tick comes: a refilled list or a reused row never receives another lottery's time.
//
// Threads: UI thread only (the 1000 ms tick included).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "UI/ItemDataProvider.h"
#include "UI/RoomWnd.h"

class ILiveRoomManager;
class ITimer;
class LotteryItem;
class LotteryWinnerItem;
class VerifyEdit;

class LiveLotteryWnd : public RoomWnd {
public:
    // Pages of "tab_top".
    static constexpr int kListPage = 0;
    static constexpr int kDurationPage = 1;
    static constexpr int kWinnersPage = 2;
    static constexpr int kWinnersWidth = 540;
    static constexpr int kWinnersHeight = 560;
    static constexpr int kDurationPageShorter = 40;
    static constexpr int kTickMs = 1000;
    static constexpr int kToastMs = 1500;
    static constexpr int kMinSeconds = 10;

    LiveLotteryWnd();
    ~LiveLotteryWnd() override;

    // Owned by the main window, centred on it and shown; null when its window could not be made.
    static LiveLotteryWnd* CreateWnd();

    // A list with records shows them on the list page; an empty one the empty page.
    void SetLotteryList(const std::vector<LotteryItem*>& list);
    void ShowEmptyLotteryPage();
    // Winners shown on the winner page's list; none show its empty page.
    void SetWinnerList(const std::vector<LotteryWinnerItem*>& list);
    void ShowEmptyWinnerPage();
    // Replaces the lottery of the same id, or appends it, and refreshes the list.
    void UpdateLottery(LotteryItem* lottery);
    // Refreshes the row of `winner` (its photo arrived).
    void UpdateWinner(LotteryWinnerItem* winner);

    const std::vector<LotteryItem*>& Lotteries() const { return lotteries_->Items(); }
    const std::vector<LotteryWinnerItem*>& Winners() const { return winners_->Items(); }
    // The lottery the duration page starts, and the one counted down (tests).
    const std::string& ChosenLottery() const { return chosen_; }
    LotteryItem* RunningLottery() const { return running_; }

protected:
    bool OnInitDialog(win::HWND focusWnd, win::LPARAM initParam) override;
    bool OnCommand(const std::string& name, toolkit::SWindow* sender) override;
    bool _HandleEvent(toolkit::EventArgs* evt) override;
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override;

private:
    void FillLottery(LotteryItem* lottery, toolkit::SWindow* row);
    void FillWinner(LotteryWinnerItem* winner, toolkit::SWindow* row);
    bool OnRowCommand(toolkit::EventArgs* evt);
    void OnStart(LotteryItem* lottery);
    void OnWinners(LotteryItem* lottery);
    void OnIssue();
    void OnRadioChecked(toolkit::SWindow* radio);
    void OnTick();
    // The "time" label of the row showing `lottery` now, or null.
    toolkit::SWindow* TimeLabelOf(const LotteryItem* lottery);
    void SetRunning(LotteryItem* lottery);
    void SetPage(const char* tab, int page);
    void Warn(const char* text);

    std::shared_ptr<ItemDataProvider<LotteryItem>> lotteries_;
    std::shared_ptr<ItemDataProvider<LotteryWinnerItem>> winners_;
    ILiveRoomManager* room_ = nullptr;
    ITimer* timer_ = nullptr;
    VerifyEdit* duration_ = nullptr;
    std::string chosen_;
    LotteryItem* running_ = nullptr;  // counted reference; null when none
    uint64_t tickTimer_ = 0;
    bool initialised_ = false;
    // Read by the push completion: false once the window is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
