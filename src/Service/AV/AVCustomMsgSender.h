// The audio/video service's one sender of IM custom messages: a thread of its own that hands the messages to the
// SDK one at a time, in the order they were given, so that no caller waits for the SDK.
//
// Guarantees: sends run on the sender thread, one after the other, in Post order; each runs at most once. Post is
// safe from any thread and never blocks on a send. After Stop, nothing more is taken or sent: Stop drops the sends
// not yet started (the count is logged) and returns once the send in hand has ended. Not guaranteed: any bound on
// how long a send waits behind a slow one.
//
// Threads: Post from any thread; Stop from the owner's thread (never from a send).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class AVCustomMsgSender {
public:
    AVCustomMsgSender() = default;
    ~AVCustomMsgSender();
    AVCustomMsgSender(const AVCustomMsgSender&) = delete;
    AVCustomMsgSender& operator=(const AVCustomMsgSender&) = delete;

    // Queues one send (the thread starts with the first); false, dropping it, once stopped.
    bool Post(std::function<void()> send);
    // Stops taking sends, drops those not started and joins the thread once the send in hand has ended. Answers how
    // many were dropped. Later calls do nothing and answer 0.
    size_t Stop();

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stopped_ = false;
    std::thread thread_;
};
