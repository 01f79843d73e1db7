// The message loop: idle handlers, quit requests, WM_QUIT, filters and the idle-message rule.
#include <gtest/gtest.h>

#include <functional>

#include "toolkit/SApplication.h"
#include "toolkit/SMessageLoop.h"
#include "win/WindowState.h"

namespace toolkit {
namespace {

// Counts the call before running fn, so fn already sees the current call in calls. Without an fn
// it returns false and asks for no further idle time.
struct FnIdle : IIdleHandler {
    std::function<bool()> fn;
    int calls = 0;
    bool OnIdle() override {
        calls++;
        return fn ? fn() : false;
    }
};

// Needs fn set before a loop uses it: calling an empty std::function throws.
struct FnFilter : IMessageFilter {
    std::function<bool(win::MSG*)> fn;
    bool PreTranslateMessage(win::MSG* m) override { return fn(m); }
};

// Empties the calling thread's queue. The queue belongs to the thread and not to a loop, so a
// message left by one test would otherwise reach the loop of the next.
void DrainQueue() {
    win::MSG m;
    while (win::PeekMessage(&m, nullptr, 0, 0, win::PM_REMOVE)) {
    }
}

TEST(MessageLoopTest, AllIdleHandlersRunWhileOneWantsMoreIdleTime) {
    DrainQueue();
    SMessageLoop loop;
    FnIdle first, second;
    // The first handler has no fn and returns false each time, so only this true keeps the idle
    // rounds going. Both are called in each round, hence five calls each when the fifth round
    // quits.
    second.fn = [&] {
        if (second.calls == 5) loop.Quit();
        return true;
    };
    ASSERT_TRUE(loop.AddIdleHandler(&first));
    ASSERT_TRUE(loop.AddIdleHandler(&second));
    // A handler already in the list is refused, as is null. The single successful removal below
    // confirms that only one entry was kept.
    EXPECT_FALSE(loop.AddIdleHandler(&second));
    EXPECT_FALSE(loop.AddIdleHandler(nullptr));
    loop.Run();
    EXPECT_EQ(second.calls, 5);
    EXPECT_EQ(first.calls, 5);
    EXPECT_FALSE(loop.IsRunning());
    EXPECT_TRUE(loop.RemoveIdleHandler(&first));
    EXPECT_FALSE(loop.RemoveIdleHandler(&first));
    DrainQueue();
}

TEST(MessageLoopTest, QuitMessageEndsTheLoopWithItsCode) {
    DrainQueue();
    SMessageLoop loop;
    FnIdle idle;
    bool runningInside = false;
    // Returning false ends the idle rounds, so it is the posted quit message that makes Run
    // return, with 7 as its result.
    idle.fn = [&] {
        runningInside = loop.IsRunning();
        win::PostQuitMessage(7);
        return false;
    };
    loop.AddIdleHandler(&idle);
    EXPECT_EQ(loop.Run(), 7);
    EXPECT_TRUE(runningInside);
    EXPECT_FALSE(loop.IsRunning());
}

TEST(MessageLoopTest, IdleStopsUntilAnIdleStartingMessageArrives) {
    DrainQueue();
    SMessageLoop loop;
    FnIdle idle;
    int step = 0;
    idle.fn = [&] {
        step++;
        if (step == 1) win::PostMessage(nullptr, win::WM_PAINT, 0, 0);  // does not restart idle
        // Without this message the handler would not run a second time, the quit in step 2 would
        // never be posted and Run would not return.
        if (step == 1) win::PostMessage(nullptr, win::WM_USER, 0, 0);   // restarts idle
        if (step == 2) win::PostQuitMessage(0);
        return false;
    };
    loop.AddIdleHandler(&idle);
    loop.Run();
    EXPECT_EQ(step, 2);
}

TEST(MessageLoopTest, FilterSwallowsMessagesAndKeyboardHooksSeeKeysFirst) {
    DrainQueue();
    SMessageLoop loop;
    int filtered = 0;
    FnFilter filter;
    // Returns true for every message, so none goes on to dispatch. The loop is quit from in here,
    // by the message posted last, after the two before it have been taken.
    filter.fn = [&](win::MSG* m) {
        if (m->message == win::WM_USER + 5) filtered++;
        if (m->message == win::WM_USER + 6) loop.Quit();
        return true;
    };
    loop.AddMessageFilter(&filter);
    // Static because a lambda passed as a plain function pointer cannot capture locals. The count
    // is reset below since statics keep their value when the test is repeated in one process.
    static int hookCalls = 0;
    static win::LPARAM lastFlags = 0;
    hookCalls = 0;
    win::HHOOK hook = win::SetWindowsHookEx(
        win::WH_KEYBOARD,
        [](int, win::WPARAM, win::LPARAM flags) -> win::LRESULT {
            hookCalls++;
            lastFlags = flags;
            return 0;
        },
        nullptr, win::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    win::PostMessage(nullptr, win::WM_USER + 5, 0, 0);
    // Posted with an lParam of 1, so the high bit checked at the end is added on the way to the
    // hook, marking a key release.
    win::PostMessage(nullptr, win::WM_KEYUP, 0x71, 1);
    win::PostMessage(nullptr, win::WM_USER + 6, 0, 0);
    loop.Run();
    EXPECT_EQ(filtered, 1);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_NE(lastFlags & static_cast<win::LPARAM>(0x80000000u), 0);
    EXPECT_TRUE(win::UnhookWindowsHookEx(hook));
}

// The order of the cases matters: IsIdleMessage remembers the last mouse position between calls.
// 0x00050005 is x 5, y 5, and counts once; 0x00060005 moves y to 6 and counts again.
TEST(MessageLoopTest, IdleMessageRule) {
    struct Case {
        win::UINT msg;
        win::LPARAM lp;
        bool idle;
    } cases[] = {
        {win::WM_USER, 0, true},
        {win::WM_PAINT, 0, false},
        {0x0118, 0, false},
        {win::WM_MOUSEMOVE, 0x00050005, true},
        {win::WM_MOUSEMOVE, 0x00050005, false},  // same place again
        {win::WM_MOUSEMOVE, 0x00060005, true},
    };
    for (const Case& c : cases) {
        win::MSG m;
        m.message = c.msg;
        m.lParam = c.lp;
        EXPECT_EQ(SMessageLoop::IsIdleMessage(&m), c.idle) << c.msg;
    }
}

struct CountingFactory : IMsgLoopFactory {
    int created = 0;
    int destroyed = 0;
    std::unique_ptr<SMessageLoop> CreateMsgLoop() override {
        created++;
        return std::make_unique<SMessageLoop>();
    }
    // Takes ownership by value, so the loop is gone before this returns.
    void DestroyMsgLoop(std::unique_ptr<SMessageLoop> loop) override {
        destroyed++;
        loop.reset();
    }
};

TEST(ApplicationTest, KeepsItsSlotsAndRunsWithoutMainWindow) {
    DrainQueue();
    int token = 0;
    auto factory = std::make_shared<CountingFactory>();
    {
        // Lives in an inner scope so that its destructor has run before the checks on the
        // destroyed count and the cleared singleton. The test's own reference to the factory keeps
        // the counters readable by then.
        SApplication app(nullptr, &token, "SOUIHOST");
        EXPECT_EQ(SApplication::getSingletonPtr(), &app);
        EXPECT_EQ(app.GetInstance(), &token);
        EXPECT_EQ(app.GetAppName(), "SOUIHOST");
        EXPECT_EQ(app.GetRenderFactory(), nullptr);
        app.SetMsgLoopFactory(factory);
        // The first call makes the loop through the factory, so the factory has to be set before
        // it; later calls return the same loop.
        SMessageLoop* loop = app.GetMsgLoop();
        ASSERT_NE(loop, nullptr);
        EXPECT_EQ(factory->created, 1);
        EXPECT_EQ(app.GetMsgLoop(), loop);
        FnIdle idle;
        idle.fn = [&] {
            app.GetMsgLoop()->Quit();
            return false;
        };
        loop->AddIdleHandler(&idle);
        app.Run();
        EXPECT_EQ(idle.calls, 1);
    }
    EXPECT_EQ(factory->destroyed, 1);
    EXPECT_EQ(SApplication::getSingletonPtr(), nullptr);
    DrainQueue();
}

}  // namespace
}  // namespace toolkit
