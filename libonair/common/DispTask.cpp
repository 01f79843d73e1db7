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
    while (static_cast<int64_t>(win::NowMs()) < created + delay) win::SleepMs(kStepMs);
    body(argument);
    body = nullptr;
}
