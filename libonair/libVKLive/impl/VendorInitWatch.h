// The time limits of the room engine's waits for the media vendor: its init result, and the room entry, publish and
// stop results of the publishing chain. A wait is armed when the vendor is asked and settled by the result; whichever
// comes first, the result or the limit, claims the wait, and the other finds it claimed. The limits run on the clock
// layer, so tests pass them with the manual clock.
//
// Threads: any thread. A limit's function runs on the watch's own thread (a win::ThreadGroup job), never under the
// watch's lock; destruction wakes and joins those threads without running the functions.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

#include "win/Clock.h"
#include "win/ThreadGroup.h"

namespace VKLIVE_COMMON {

class VendorInitWatch {
public:
    VendorInitWatch();
    ~VendorInitWatch();
    VendorInitWatch(const VendorInitWatch&) = delete;
    VendorInitWatch& operator=(const VendorInitWatch&) = delete;

    // The init wait: starts a wait of limitMs; an earlier init wait still pending is dropped unclaimed. onLimit runs
    // once when the limit passes before settle.
    void arm(uint64_t limitMs, std::function<void()> onLimit);
    // Claims the pending init wait: true once per arm while its limit has not passed; false when nothing waits.
    bool settle();

    // Any other wait, named by the token this answers (never 0); onLimit runs once when the limit passes before
    // settle(token). Waits run side by side.
    uint64_t armWait(uint64_t limitMs, std::function<void()> onLimit);
    // Claims that wait: true when it was pending, false when its limit passed or it was settled before.
    bool settle(uint64_t token);

private:
    std::mutex mutex_;
    win::TimedCondition changed_;
    uint64_t lastToken_ = 0;
    uint64_t initToken_ = 0;
    std::set<uint64_t> pending_;
    bool stopping_ = false;
    win::ThreadGroup threads_;
};

}  // namespace VKLIVE_COMMON
