// A thread calling a function at a steady rate on the clock layer.
#include "common/PacedLoop.h"

namespace obs_func {

PacedLoop::PacedLoop(uint64_t periodMsNum, uint64_t periodMsDen, std::function<void()> tick)
    : num_(periodMsNum), den_(periodMsDen), tick_(std::move(tick)) {
    thread_ = std::thread([this] { Run(); });
}

PacedLoop::~PacedLoop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.NotifyAll();
    thread_.join();
}

void PacedLoop::Run() {
    if (num_ == 0 || den_ == 0) return;
    const uint64_t start = win::NowMs();
    for (uint64_t k = 1;; ++k) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.WaitUntil(lock, start + k * num_ / den_, [this] { return stop_; })) return;
        lock.unlock();
        tick_();
    }
}

}  // namespace obs_func
