#include "UI/CPrizeGiftWnd.h"

#include "Util/Log.h"

namespace {
constexpr const char* kTag = "CPrizeGiftWnd";
}  // namespace

CPrizeGiftWnd* CPrizeGiftWnd::CreateWnd(win::HWND owner, const std::string& lotteryId) {
    CPrizeGiftWnd* wnd = MakeOwnedRoomWnd<CPrizeGiftWnd>(owner, lotteryId);
    if (wnd) wnd->ShowWindow(win::SW_SHOW);
    return wnd;
}

void CPrizeGiftWnd::StartCountdown(int seconds) {
    VKLOG_INFO(kTag, "StartCountdown: %s %d", GetId().c_str(), seconds);
    countdown_ = seconds;
}

void CPrizeGiftWnd::ShowResultPage(int page) {
    VKLOG_INFO(kTag, "ShowResultPage: %s %d", GetId().c_str(), page);
    resultPage_ = page;
}

void CPrizeGiftWnd::SetPrizeImage(const std::string& path) {
    VKLOG_INFO(kTag, "SetPrizeImage: %s", GetId().c_str());
    prizeImage_ = path;
}
