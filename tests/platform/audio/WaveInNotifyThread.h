// A thread with a message queue that records the waveIn notifications posted to it, for the waveIn tests.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "win/Message.h"

namespace audio_test {

class NotifyThread {
public:
    NotifyThread();
    ~NotifyThread();
    NotifyThread(const NotifyThread&) = delete;
    NotifyThread& operator=(const NotifyThread&) = delete;

    win::DWORD Id() const { return id_; }
    // Waits (real time, at most `timeoutMs`) until `count` notifications arrived; answers them.
    std::vector<win::MSG> WaitFor(size_t count, int timeoutMs = 5000);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable cv_;
    win::DWORD id_ = 0;
    std::vector<win::MSG> messages_;
    std::thread thread_;
};

}  // namespace audio_test
