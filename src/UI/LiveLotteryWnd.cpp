#include "UI/LiveLotteryWnd.h"

#include "Service/ChatRoom/LotteryItem.h"
#include "Util/Log.h"

namespace {
constexpr const char* kTag = "LiveLotteryWnd";

void ReleaseAll(std::vector<LotteryItem*>& list) {
    for (LotteryItem* item : list) item->Release();
    list.clear();
}
}  // namespace

LiveLotteryWnd::LiveLotteryWnd() : RoomWnd("layout:live_lottery_wnd") {}

LiveLotteryWnd::~LiveLotteryWnd() { ReleaseAll(lotteries_); }

void LiveLotteryWnd::SetCallback(PushFunc push) {
    VKLOG_INFO(kTag, "SetCallback");
    push_ = std::move(push);
}

void LiveLotteryWnd::SetLotteryList(const std::vector<LotteryItem*>& list) {
    VKLOG_INFO(kTag, "SetLotteryList: %zu", list.size());
    std::vector<LotteryItem*> fresh;
    for (LotteryItem* item : list) {
        if (!item) continue;
        item->AddRef();
        fresh.push_back(item);
    }
    ReleaseAll(lotteries_);
    lotteries_ = std::move(fresh);
    emptyPage_ = lotteries_.empty();
}

void LiveLotteryWnd::ShowEmptyLotteryPage() {
    VKLOG_INFO(kTag, "ShowEmptyLotteryPage");
    emptyPage_ = true;
}
