// A counting semaphore with timed waits on the clock layer.
#include "module/obs-outputs/SendSemaphore.h"

namespace rtmp_output {

void SendSemaphore::Post() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
    }
    cond_.NotifyOne();
}

bool SendSemaphore::Wait(uint64_t timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cond_.WaitFor(lock, timeoutMs, [this] { return count_ > 0; })) return false;
    --count_;
    return true;
}

void SendSemaphore::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ = 0;
}

}  // namespace rtmp_output
