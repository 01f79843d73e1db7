// The time limit of the room engine's wait for the media vendor's init result.
#include "libVKLive/impl/VendorInitWatch.h"

#include <utility>

namespace VKLIVE_COMMON {

VendorInitWatch::VendorInitWatch() : threads_("vendorInit") {}

VendorInitWatch::~VendorInitWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.NotifyAll();
    threads_.Stop();
}

void VendorInitWatch::arm(uint64_t limitMs, std::function<void()> onLimit) {
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        generation = ++generation_;
        pending_ = true;
    }
    changed_.NotifyAll();
    const uint64_t deadline = win::NowMs() + limitMs;
    threads_.Start([this, generation, deadline, onLimit = std::move(onLimit)]() {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto over = [&] { return stopping_ || generation_ != generation || !pending_; };
        changed_.WaitUntil(lock, deadline, over);
        if (over()) return;
        pending_ = false;
        lock.unlock();
        if (onLimit) onLimit();
    });
}

bool VendorInitWatch::settle() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pending_) return false;
        pending_ = false;
    }
    changed_.NotifyAll();
    return true;
}

}  // namespace VKLIVE_COMMON
