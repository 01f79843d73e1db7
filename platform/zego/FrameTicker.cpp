// A clock-paced worker thread.
#include "zego/FrameTicker.h"

#include <algorithm>

namespace zego {
namespace {

constexpr uint64_t kMaxLagMs = 1000;

}  // namespace

FrameTicker::~FrameTicker() { Stop(); }

void FrameTicker::Start(uint64_t firstDelayMs, uint64_t intervalMs, Tick tick) {
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    intervalMs_ = std::max<uint64_t>(intervalMs, 1);
    tick_ = std::move(tick);
    // The first deadline counts from the call, not from whenever the new thread first runs.
    const uint64_t first = win::NowMs() + firstDelayMs;
    thread_ = std::thread([this, first] { Run(first); });
}

void FrameTicker::Stop() {
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        thread.swap(thread_);
    }
    wake_.NotifyAll();
    if (thread.joinable()) {
        thread.join();
    }
}

void FrameTicker::SetInterval(uint64_t intervalMs) {
    std::lock_guard<std::mutex> lock(mutex_);
    intervalMs_ = std::max<uint64_t>(intervalMs, 1);
}

bool FrameTicker::Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_.joinable() && !stop_;
}

void FrameTicker::Run(uint64_t firstDeadlineMs) {
    uint64_t next = firstDeadlineMs;
    for (uint64_t index = 0;; ++index) {
        Tick tick;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.WaitUntil(lock, next, [this] { return stop_; });
            if (stop_) {
                return;
            }
            tick = tick_;
            next += intervalMs_;
            const uint64_t now = win::NowMs();
            if (now > next + kMaxLagMs) {
                next = now + intervalMs_;
            }
        }
        tick(index);
    }
}

}  // namespace zego
