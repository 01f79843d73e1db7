// The anchor's lottery window ("layout:live_lottery_wnd"): the room's prepared lotteries to start, the running one's
// count-down and the winners of a finished one. So far it has its shape only: it keeps what the controller hands it
// (the push function, the last lottery list, whether the empty page was asked for) behind read accessors, through
// which the controller's flows are driven as the window's own controls will drive them. Every call is logged.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Manager/ILiveRoomManager.h"
#include "UI/RoomWnd.h"

class LotteryItem;

class LiveLotteryWnd : public RoomWnd {
public:
    // Starts the lottery (id, remaining time text); the completion answers (code, text).
    using PushFunc = std::function<void(const std::string&, const std::string&, ILiveRoomManager::ResultCallback)>;

    LiveLotteryWnd();
    ~LiveLotteryWnd() override;

    // Owned by and centred on the main window; hidden.
    static LiveLotteryWnd* CreateWnd() { return MakeRoomWnd<LiveLotteryWnd>(); }

    void SetCallback(PushFunc push);
    // Keeps a reference to each record until the next list or the window's end.
    void SetLotteryList(const std::vector<LotteryItem*>& list);
    void ShowEmptyLotteryPage();

    const PushFunc& PushCallback() const { return push_; }
    const std::vector<LotteryItem*>& Lotteries() const { return lotteries_; }
    bool EmptyPageShown() const { return emptyPage_; }

private:
    PushFunc push_;
    std::vector<LotteryItem*> lotteries_;
    bool emptyPage_ = false;
};
