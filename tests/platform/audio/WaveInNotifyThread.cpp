// The waveIn tests' notification thread.
#include "WaveInNotifyThread.h"

#include <chrono>

namespace audio_test {

// Starts the recording thread and waits until it has published its id, so Id is valid once
// construction ends. Run copies every message into a list that WaitFor reads under the same mutex,
// and the destructor ends the loop with WM_QUIT before joining. The thread is the last member, so
// the others exist before it starts.
NotifyThread::NotifyThread() : thread_([this] { Run(); }) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return id_ != 0; });
}

NotifyThread::~NotifyThread() {
    win::PostThreadMessage(id_, win::WM_QUIT, 0, 0);
    thread_.join();
}

std::vector<win::MSG> NotifyThread::WaitFor(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return messages_.size() >= count; });
    return messages_;
}

void NotifyThread::Run() {
    win::MSG msg;
    // Makes the system create the thread's message queue before the id is known; a message posted
    // to a thread without a queue is lost.
    win::PeekMessage(&msg, nullptr, 0, 0, win::PM_NOREMOVE);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id_ = win::GetCurrentThreadId();
    }
    cv_.notify_all();
    while (win::GetMessage(&msg, nullptr, 0, 0) > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(msg);
        cv_.notify_all();
    }
}

}  // namespace audio_test
