// The time limits of the room engine's waits for the media vendor.
#include "libVKLive/impl/VendorInitWatch.h"

#include <utility>

namespace VKLIVE_COMMON {

VendorInitWatch::VendorInitWatch() : threads_("vendorInit") {}

VendorInitWatch::~VendorInitWatch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a job between its test and its sleep can't miss the wake; the
        // jobs must end before the members they use.
        stopping_ = true;
    }
    changed_.NotifyAll();
    threads_.Stop();
}

void VendorInitWatch::arm(uint64_t limitMs, std::function<void()> onLimit) {
    uint64_t earlier = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        earlier = initToken_;
    }
    // Called with the lock released, because settle takes it itself.
    if (earlier != 0) settle(earlier);
    const uint64_t token = armWait(limitMs, std::move(onLimit));
    std::lock_guard<std::mutex> lock(mutex_);
    initToken_ = token;
}

bool VendorInitWatch::settle() {
    uint64_t token = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Taking the token out makes a second settle find 0 and answer false.
        token = std::exchange(initToken_, 0);
    }
    return token != 0 && settle(token);
}

uint64_t VendorInitWatch::armWait(uint64_t limitMs, std::function<void()> onLimit) {
    uint64_t token = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once destruction has begun no job is started and 0 is answered; real tokens count from
        // 1.
        if (stopping_) return 0;
        token = ++lastToken_;
        pending_.insert(token);
    }
    // Fixed before the thread starts, so a slow start doesn't lengthen the limit: at 5000 with a
    // limit of 300 it is 5300.
    const uint64_t deadline = win::NowMs() + limitMs;
    threads_.Start([this, token, deadline, onLimit = std::move(onLimit)]() {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto over = [&] { return stopping_ || pending_.count(token) == 0; };
        changed_.WaitUntil(lock, deadline, over);
        if (over()) return;
        // This erase claims the wait for the limit; a settle that comes later finds no token and
        // answers false.
        pending_.erase(token);
        lock.unlock();
        if (onLimit) onLimit();
    });
    return token;
}

bool VendorInitWatch::settle(uint64_t token) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.erase(token) == 0) return false;
    }
    // All waits share one condition, so every job wakes and tests its own token.
    changed_.NotifyAll();
    return true;
}

}  // namespace VKLIVE_COMMON
