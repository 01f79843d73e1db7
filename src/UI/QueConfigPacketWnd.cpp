// The questionnaire's reward window.
#include "UI/QueConfigPacketWnd.h"

// Fits the shared reward window to questionnaires: the constructor gives the base its layout, id
// and refund question, and Configure passes the chosen money and count to the opener's callback.
QueConfigPacketWnd* QueConfigPacketWnd::CreateWnd(win::HWND owner, const std::string& intgId) {
    auto* wnd = new QueConfigPacketWnd(intgId);
    if (!wnd->CreateOwned(owner)) return nullptr;  // the final message deleted the object
    return wnd;
}

QueConfigPacketWnd::QueConfigPacketWnd(const std::string& intgId)
    : PacketConfigWnd("layout:que.config.packet", intgId, "que",
                      L"该问卷已经有奖金了，点击确定退还原来的奖金，重新注入") {}

void QueConfigPacketWnd::Configure(Done done) {
    if (config_) config_(GetId(), money_, count_, std::move(done));
}
