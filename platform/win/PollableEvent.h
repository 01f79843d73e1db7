// Manual-reset events that a poll() can wait on, and the wait for "this event or any queued message" of the calling
// thread: stands in for CreateEventW (manual reset, unnamed) with WSAEventSelect-style waits, and for
// MsgWaitForMultipleObjects on one event with QS_ALLEVENTS. Timed waits run on the clock layer.
//
// Not provided: auto-reset events, several events in one wait, input-state masks.
//
// Threads: any thread; a PollableEvent is shared between threads through std::shared_ptr. MsgWaitForEvent works on
// the calling thread's queue (win/Message.h).
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include "win/Clock.h"
#include "win/Event.h"

namespace win {

class PollableEvent {
public:
    explicit PollableEvent(bool initialState = false);
    ~PollableEvent();
    PollableEvent(const PollableEvent&) = delete;
    PollableEvent& operator=(const PollableEvent&) = delete;

    void Set();
    void Reset();
    // WAIT_OBJECT_0 or WAIT_TIMEOUT (INFINITE: no limit).
    uint32_t Wait(uint32_t timeoutMs);
    bool IsSignalled() const;
    // A descriptor that polls readable exactly while the event is signalled; -1 when none could be made.
    int Fd() const { return fd_; }

    // Called (outside the event's lock) each time the event is set. Answers an id for RemoveWaker.
    uint64_t AddWaker(std::function<void()> waker);
    void RemoveWaker(uint64_t id);

private:
    mutable std::mutex mutex_;
    TimedCondition cond_;
    bool signalled_;
    int fd_ = -1;
    uint64_t nextWaker_ = 1;
    std::list<std::pair<uint64_t, std::function<void()>>> wakers_;
};

using PollableEventHandle = std::shared_ptr<PollableEvent>;

inline PollableEventHandle CreatePollableEvent(bool initialState = false) {
    return std::make_shared<PollableEvent>(initialState);
}

// Results of MsgWaitForEvent.
constexpr uint32_t WAIT_INPUT = WAIT_OBJECT_0 + 1;

// Waits until `event` is signalled (WAIT_OBJECT_0), a message is queued for the calling thread (WAIT_INPUT: posted
// or sent messages, WM_QUIT, a due timer) or `timeoutMs` of the clock layer have passed (WAIT_TIMEOUT).
uint32_t MsgWaitForEvent(PollableEvent& event, uint32_t timeoutMs);
// Makes the calling thread's queue (as PeekMessage with PM_NOREMOVE does), so posts to its id arrive.
void EnsureThreadQueue();

}  // namespace win
