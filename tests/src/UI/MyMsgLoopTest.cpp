/*
 * Checks how the program's message loop idles, filters and ends. Scripted idle handlers steer each
 * run from inside, because Run blocks the test's own thread. Messages and quit requests go through
 * that thread's queue, in one test from a second thread. The window procedure records what gets
 * past the loop's filtering.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "UI/MyMsgLoop.h"
#include "UI/MyMsgLoopFactory.h"
#include "win/KeyboardLayout.h"
#include "win/Window.h"

namespace {

constexpr win::UINT kLangChangeRequest = 0x0050;

// Passes the handler's own call number, counted from 1, to the script, so an answer can depend on
// the pass.
class ScriptedIdle : public toolkit::IIdleHandler {
public:
    explicit ScriptedIdle(std::function<bool(int)> answer) : answer_(std::move(answer)) {}
    bool OnIdle() override { return answer_(++calls); }
    int calls = 0;

private:
    std::function<bool(int)> answer_;
};

TEST(MyMsgLoop, AllIdleHandlersRunEachPassAndIdlingRestartsAfterAMessage) {
    MyMsgLoop loop;
    const win::DWORD uiThread = win::GetCurrentThreadId();
    std::atomic<bool> idleStopped{false};
    ScriptedIdle first([](int) { return false; });
    ScriptedIdle second([&](int n) {
        // Pass 4 asks for no more idling, so the loop waits until the other thread's message wakes
        // it. That brings pass 5, which posts quit code 7.
        if (n == 4) idleStopped = true;
        if (n == 5) win::PostQuitMessage(7);
        return n < 4;
    });
    loop.AddIdleHandler(&first);
    loop.AddIdleHandler(&second);
    std::thread poster([&] {
        while (!idleStopped) std::this_thread::yield();
        win::PostThreadMessage(uiThread, win::WM_USER + 1, 0, 0);
    });
    EXPECT_EQ(loop.Run(), 7);
    poster.join();
    EXPECT_EQ(second.calls, 5);
    EXPECT_EQ(first.calls, 5);  // called on every pass although it never asks for more
    EXPECT_FALSE(loop.IsRunning());
}

// The window procedure is a plain function and can capture nothing, so it reaches the test's
// vector through this pointer.
std::vector<win::UINT>* g_seen = nullptr;

win::LRESULT RecordingProc(win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) {
    if (g_seen) g_seen->push_back(msg);
    return 0;
}

TEST(MyMsgLoop, InputLanguageRequestSwitchesLayoutAndNeverReachesTheWindow) {
    std::vector<win::UINT> seen;
    g_seen = &seen;
    win::test::ClearKeyboardLayoutRequests();
    win::HWND hwnd = win::CreateWindowEx(win::HWND_MESSAGE, &RecordingProc);
    ASSERT_NE(hwnd, nullptr);
    // Drops whatever arrived during creation.
    seen.clear();
    win::PostMessage(hwnd, kLangChangeRequest, 0, 0x08040804);
    win::PostMessage(hwnd, win::WM_USER + 5, 0, 0);
    win::PostQuitMessage(3);
    MyMsgLoop loop;
    EXPECT_EQ(loop.Run(), 3);
    EXPECT_EQ(seen, std::vector<win::UINT>{win::WM_USER + 5});
    auto requests = win::test::KeyboardLayoutRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].layout, 0x08040804u);
    EXPECT_EQ(requests[0].flags, win::KLF_REPLACELANG);
    win::DestroyWindow(hwnd);
    g_seen = nullptr;
}

TEST(MyMsgLoop, QuitRequestEndsTheLoopFromAnIdleHandler) {
    MyMsgLoop loop;
    ScriptedIdle quitter([&](int) {
        loop.Quit();
        // Returning true asks for another pass, but Quit wins and the count stays at 1.
        return true;
    });
    loop.AddIdleHandler(&quitter);
    loop.Run();
    EXPECT_EQ(quitter.calls, 1);
    EXPECT_FALSE(loop.IsRunning());
}

TEST(MyMsgLoopFactory, MakesTheProgramsLoop) {
    MyMsgLoopFactory factory;
    auto loop = factory.CreateMsgLoop();
    EXPECT_NE(dynamic_cast<MyMsgLoop*>(loop.get()), nullptr);
    factory.DestroyMsgLoop(std::move(loop));
}

}  // namespace
