// The time limit of the room engine's wait for the media vendor's init result: armed when the vendor is asked to
// start, settled by the result. Whichever comes first, the result or the limit, claims the wait; the other finds it
// claimed. The limit runs on the clock layer, so tests pass it with the manual clock.
//
// Threads: any thread. The limit's function runs on the watch's own thread (a win::ThreadGroup job), never under the
// watch's lock; destruction wakes and joins that thread without running the function.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "win/Clock.h"
#include "win/ThreadGroup.h"

namespace VKLIVE_COMMON {

class VendorInitWatch {
public:
    VendorInitWatch();
    ~VendorInitWatch();
    VendorInitWatch(const VendorInitWatch&) = delete;
    VendorInitWatch& operator=(const VendorInitWatch&) = delete;

    // Starts a wait of limitMs; an earlier wait still pending is dropped unclaimed. onLimit runs once when the limit
    // passes before settle.
    void arm(uint64_t limitMs, std::function<void()> onLimit);
    // Claims the pending wait: true once per arm while its limit has not passed; false when nothing waits.
    bool settle();

private:
    std::mutex mutex_;
    win::TimedCondition changed_;
    uint64_t generation_ = 0;
    bool pending_ = false;
    bool stopping_ = false;
    win::ThreadGroup threads_;
};

}  // namespace VKLIVE_COMMON
