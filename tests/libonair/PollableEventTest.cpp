// The win layer's pollable manual-reset events and the wait for an event or a queued message.
#include <gtest/gtest.h>
#include <poll.h>

#include <thread>

#include "win/Message.h"
#include "win/PollableEvent.h"

namespace {

// Checks that a zero-timeout poll finds an event's descriptor readable just while the event is
// signalled, and that a message wait tells a time-out, a queued message and a signal apart. A
// manual clock drives the second test: the main thread advances it or sets the event once the
// waiter is blocked.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(PollableEventTest, DescriptorIsReadableExactlyWhileSignalled) {
    auto event = win::CreatePollableEvent(false);
    ASSERT_GE(event->Fd(), 0);
    EXPECT_FALSE(Readable(event->Fd()));
    event->Set();
    // Signals do not add up: after two Set calls a single Reset must clear the event.
    event->Set();
    EXPECT_TRUE(Readable(event->Fd()));
    EXPECT_EQ(event->Wait(0), win::WAIT_OBJECT_0);
    EXPECT_TRUE(event->IsSignalled());  // manual reset
    event->Reset();
    EXPECT_FALSE(Readable(event->Fd()));
    EXPECT_FALSE(event->IsSignalled());
}

TEST(PollableEventTest, MsgWaitAnswersEventInputOrTimeOut) {
    win::ScopedManualClock clock;
    auto event = win::CreatePollableEvent(false);
    std::thread waiter([&] {
        EXPECT_EQ(win::MsgWaitForEvent(*event, 100), win::WAIT_TIMEOUT);
        win::PostThreadMessage(win::GetCurrentThreadId(), win::WM_USER, 0, 0);
        EXPECT_EQ(win::MsgWaitForEvent(*event, 100), win::WAIT_INPUT);
        win::MSG msg;
        // Takes the message off the queue, so that the next wait can be ended by the event alone.
        EXPECT_TRUE(win::PeekMessage(&msg, nullptr, 0, 0, win::PM_REMOVE));
        EXPECT_EQ(win::MsgWaitForEvent(*event, win::INFINITE), win::WAIT_OBJECT_0);
    });
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(100);
    ASSERT_TRUE(clock->WaitForBlocked(1));  // the wait without a limit
    event->Set();
    waiter.join();
}

}  // namespace
