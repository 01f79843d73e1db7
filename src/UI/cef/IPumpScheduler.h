// What the browser's application object asks of the loader that pumps the engine: pump work after a delay.
//
// Threads: any thread; the work is done on thread 0.
#pragma once

#include <cstdint>

class IPumpScheduler {
public:
    virtual ~IPumpScheduler() = default;
    virtual void SchedulePumpWork(int64_t delayMs) = 0;
};
