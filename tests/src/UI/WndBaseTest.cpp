/*
 * Checks the three ways a WndBase window can end: its own Close, a direct destroy of its handle,
 * and CloseAll of the registry. TracedWnd writes its WM_CLOSE messages, the destroy event and its
 * destructor call into a Trace that the test owns. The record lives outside the window because the
 * window deletes itself, so the tests create it with new, never delete it and must not touch it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Manager/WndManager.h"
#include "UI/WndBase.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace {

struct Trace {
    std::vector<std::pair<win::WPARAM, win::LPARAM>> closes;
    int destroyedEvents = 0;
    bool deleted = false;
};

class TracedWnd : public WndBase {
public:
    explicit TracedWnd(Trace* trace) : trace_(trace) {
        destroyHandlers += [trace] { ++trace->destroyedEvents; };
    }
    ~TracedWnd() override { trace_->deleted = true; }

protected:
    bool ProcessWindowMessage(win::HWND hwnd, win::UINT msg, win::WPARAM wp, win::LPARAM lp,
                              win::LRESULT& result) override {
        // Recorded before the base class handles the message, since closing ends in the deletion
        // of this object.
        if (msg == win::WM_CLOSE) trace_->closes.emplace_back(wp, lp);
        return WndBase::ProcessWindowMessage(hwnd, msg, wp, lp, result);
    }

private:
    Trace* trace_;
};

TEST(WndBase, CloseSendsWmCloseAndTheWindowIsGoneWhenItReturns) {
    Trace trace;
    auto* wnd = new TracedWnd(&trace);
    win::HWND hwnd = wnd->Create(nullptr);
    ASSERT_NE(hwnd, nullptr);
    WndManager registry;
    registry.RegisterWnd(1, WndEntry{1, wnd});

    wnd->Close();

    ASSERT_EQ(trace.closes.size(), 1u);
    EXPECT_EQ(trace.closes[0].first, 1u);
    EXPECT_EQ(trace.closes[0].second, 0);
    EXPECT_FALSE(win::IsWindow(hwnd));
    EXPECT_EQ(trace.destroyedEvents, 1);
    EXPECT_TRUE(trace.deleted);
    EXPECT_EQ(registry.FindWnd(1), nullptr);
}

TEST(WndBase, DestroyFiresTheEventOnceAndTheFinalMessageDeletes) {
    Trace trace;
    auto* wnd = new TracedWnd(&trace);
    win::HWND hwnd = wnd->Create(nullptr);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(win::DestroyWindow(hwnd));
    EXPECT_EQ(trace.destroyedEvents, 1);
    EXPECT_TRUE(trace.deleted);
    EXPECT_TRUE(trace.closes.empty());
}

TEST(WndBase, CloseAllOfTheRegistryClosesRealWindows) {
    Trace a, b;
    auto* first = new TracedWnd(&a);
    auto* second = new TracedWnd(&b);
    win::HWND h1 = first->Create(nullptr);
    win::HWND h2 = second->Create(nullptr);
    WndManager registry;
    registry.RegisterWnd(1, WndEntry{1, first});
    // The second window is reachable only through a group, so CloseAll must walk the groups as
    // well as the single entries.
    registry.AddGroup(2, WndGroup(2))->Add("n", second);
    registry.CloseAll();
    EXPECT_TRUE(a.deleted);
    EXPECT_TRUE(b.deleted);
    EXPECT_FALSE(win::IsWindow(h1));
    EXPECT_FALSE(win::IsWindow(h2));
}

}  // namespace
