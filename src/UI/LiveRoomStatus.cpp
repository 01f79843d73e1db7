// The room-status report's timer.
#include "UI/LiveRoomStatus.h"

#include "Module/ModuleManager.h"
#include "Service/Timer/ITimer.h"
#include "Util/Log.h"

namespace {

constexpr const char* kTag = "roomStatus";
constexpr const char* kLogEnter = "LiveRoomStatus::EnterRoom";
constexpr const char* kLogLeave = "LiveRoomStatus::LeaveRoom";
constexpr const char* kLogTick = "LiveRoomStatus tick: report not available yet";

}  // namespace

LiveRoomStatus::LiveRoomStatus() : timer_(Get<ITimer>()) {}

// The timer's callback holds a plain this, so the timer must not outlive the object.
LiveRoomStatus::~LiveRoomStatus() { Stop(); }

void LiveRoomStatus::EnterRoom() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTag, "%s", kLogEnter);
    // Restarts the interval: entering again after 50 minutes puts the next tick 60 minutes from
    // that moment, not 10.
    Stop();
    if (timer_ == nullptr) return;
    timerId_ = timer_->SetRepeatTimer(kReportIntervalMs, [this](uint64_t) { OnTick(); });
}

void LiveRoomStatus::LeaveRoom() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    VKLOG_INFO(kTag, "%s", kLogLeave);
    Stop();
    roomId_.clear();
}

void LiveRoomStatus::Stop() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // 0 means no timer, which makes a repeated Stop do nothing, as when the destructor follows
    // LeaveRoom.
    if (timerId_ == 0) return;
    if (timer_ != nullptr) timer_->KillTimer(timerId_);
    timerId_ = 0;
}

void LiveRoomStatus::OnTick() { VKLOG_INFO(kTag, "%s", kLogTick); }
