// A periodic task of the media library's timer queue.
#include "common/DispTimerTask.h"

#include "util/OnairLog.h"
#include "win/Clock.h"

namespace Timer {

namespace {
constexpr uint64_t kWaitStepMs = 1000;
}  // namespace

DispTimerTask::DispTimerTask(int intervalMs) : interval(intervalMs), lastStart(static_cast<int64_t>(win::NowMs())) {}

DispTimerTask::~DispTimerTask() { ONAIR_LOGI("~DispTimerTask()"); }

void DispTimerTask::onTimer() {
    ONAIR_LOGI("onTimer() task=0x%p", static_cast<void*>(this));
    if (!body) return;
    for (;;) {
        int64_t now = static_cast<int64_t>(win::NowMs());
        while (now < lastStart + interval) {
            // Sleeps to a time computed from the reading just compared, keeping the whole-second steps even when the
            // clock moves between the comparison and the sleep.
            win::SleepUntilMs(static_cast<uint64_t>(now) + kWaitStepMs);
            now = static_cast<int64_t>(win::NowMs());
        }
        body(argument);
        lastStart = now;
        if (!enabled_.load()) return;
    }
}

}  // namespace Timer
