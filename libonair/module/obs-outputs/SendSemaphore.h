// The RTMP output's send semaphore: posted for each buffered packet and on stop, waited on by the send thread with a
// time limit on the clock layer.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <mutex>

#include "win/Clock.h"

namespace rtmp_output {

class SendSemaphore {
public:
    void Post();
    // Waits until the count is above 0 (and takes one) or `timeoutMs` of the clock layer passed. True when taken.
    bool Wait(uint64_t timeoutMs);
    // Count 0.
    void Reset();

private:
    std::mutex mutex_;
    win::TimedCondition cond_;
    uint64_t count_ = 0;
};

}  // namespace rtmp_output
