// A delayed one-shot task of the older task queue.
#include "common/DispTask.h"

#include "util/OnairLog.h"
#include "win/Clock.h"

namespace {
constexpr uint64_t kStepMs = 50;
}  // namespace

DispTask::DispTask(int delayMs) : delay(delayMs), created(static_cast<int64_t>(win::NowMs())) {}

DispTask::~DispTask() { ONAIR_LOGI("~DispTask()"); }

void DispTask::run() {
    if (delay == 0 || !body) return;
    // Each step sleeps to a time computed from the reading it was compared on, so a clock that moves between the two
    // cannot stretch a step past the 50 ms grid the delay is counted on.
    for (uint64_t now = win::NowMs(); static_cast<int64_t>(now) < created + delay; now = win::NowMs()) {
        win::SleepUntilMs(now + kStepMs);
    }
    body(argument);
    body = nullptr;
}
