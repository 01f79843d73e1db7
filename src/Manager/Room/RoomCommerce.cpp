// The room's commerce object: what it owns from the controller's construction to its destruction, and what the
// controller's UnLoad stops. Its flows are written in RoomCommerceRedPacket.cpp, RoomCommerceLuckDraw.cpp,
// RoomCommerceTreasure.cpp, RoomCommerceEffects.cpp and RoomCommerceRating.cpp.
#include "Manager/Room/RoomCommerce.h"

#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomServices.h"
#include "Service/Timer/ITimer.h"

RoomCommerce::RoomCommerce(IRoomHost& host) : host_(host) {}

RoomCommerce::~RoomCommerce() = default;

void RoomCommerce::UnLoad() {
    thread_.Check();
    StopRedPacketBalance();
    ITimer* timer = host_.Services().timer;
    if (m_trialRetryTimer != 0 && timer) timer->KillTimer(m_trialRetryTimer);
    m_trialRetryTimer = 0;
}

void RoomCommerce::Complete(const ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}
