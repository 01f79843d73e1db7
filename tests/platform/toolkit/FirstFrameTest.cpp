// The first frame of a shown host window: drawn once when its loop finds the queue empty, logged, not drawn for a
// host hidden or destroyed before then.
#include <string>
#include <thread>
#include <vector>

#include "ToolkitFixture.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/ToolkitLog.h"
#include "win/Message.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace toolkit {
namespace {

class FirstFrameTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        previous_ = SetLogSink([this](LogLevel, const std::string& text) { lines_.push_back(text); });
    }
    void TearDown() override {
        SetLogSink(std::move(previous_));
        ToolkitFixture::TearDown();
    }
    // Runs a loop (with `filter`, when given) until the queue has been empty once (the loop's own idle turn quits it).
    static void RunLoopOnce(IMessageFilter* filter = nullptr) {
        struct QuitWhenIdle : IIdleHandler {
            SMessageLoop* loop = nullptr;
            bool OnIdle() override {
                loop->Quit();
                return false;
            }
        } idle;
        SMessageLoop loop;
        idle.loop = &loop;
        loop.AddIdleHandler(&idle);
        if (filter != nullptr) loop.AddMessageFilter(filter);
        loop.Run();
    }
    int FirstFrameLines(const std::string& layout) const {
        int n = 0;
        for (const auto& l : lines_) {
            if (l.rfind(SHostWnd::kFirstFrameLine + layout, 0) == 0) n++;
        }
        return n;
    }

    LogSink previous_;
    std::vector<std::string> lines_;
};

TEST_F(FirstFrameTest, AShownHostIsDrawnOnceWhenTheQueueIsFirstEmpty) {
    SHostWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, 0, 0, 120, 80));
    EXPECT_FALSE(SHostWnd::FirstFramesAwaited());
    wnd.ShowWindow(win::SW_SHOW);
    EXPECT_TRUE(SHostWnd::FirstFramesAwaited());
    EXPECT_FALSE(wnd.IsFirstFrameDrawn());  // showing does not draw
    RunLoopOnce();
    EXPECT_TRUE(wnd.IsFirstFrameDrawn());
    EXPECT_EQ(lines_, std::vector<std::string>{"first frame drawn: blank 120x80"});

    // Shown again later: the first frame stays the only one.
    wnd.ShowWindow(win::SW_HIDE);
    wnd.ShowWindow(win::SW_SHOW);
    RunLoopOnce();
    EXPECT_EQ(FirstFrameLines("blank"), 1);
    EXPECT_FALSE(SHostWnd::FirstFramesAwaited());
}

TEST_F(FirstFrameTest, AHostHiddenOrDestroyedBeforeThenIsNotDrawn) {
    SHostWnd hidden;
    SHostWnd destroyed;
    ASSERT_TRUE(hidden.Create(nullptr, 0, 0, 50, 40));
    ASSERT_TRUE(destroyed.Create(nullptr, 0, 0, 60, 40));
    hidden.ShowWindow(win::SW_SHOW);
    destroyed.ShowWindow(win::SW_SHOW);
    hidden.ShowWindow(win::SW_HIDE);
    destroyed.DestroyWindow();
    RunLoopOnce();
    EXPECT_FALSE(hidden.IsFirstFrameDrawn());
    EXPECT_FALSE(destroyed.IsFirstFrameDrawn());
    EXPECT_TRUE(lines_.empty());

    // The hidden one waits for its next show.
    hidden.ShowWindow(win::SW_SHOW);
    RunLoopOnce();
    EXPECT_TRUE(hidden.IsFirstFrameDrawn());
    EXPECT_EQ(lines_, std::vector<std::string>{"first frame drawn: blank 50x40"});
}

TEST_F(FirstFrameTest, AHostStillWaitingWhenItsThreadEndsGoesWithTheThread) {
    // The thread's queue destroys the window while the thread ends, after the thread's other thread-local objects.
    SHostWnd wnd;
    bool shown = false;
    std::thread thread([&] {
        if (!wnd.Create(nullptr, 0, 0, 40, 30)) return;
        wnd.ShowWindow(win::SW_SHOW);
        shown = SHostWnd::FirstFramesAwaited();
    });
    thread.join();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(win::IsWindow(wnd.GetHwnd()));
    EXPECT_FALSE(wnd.IsFirstFrameDrawn());
    EXPECT_FALSE(SHostWnd::FirstFramesAwaited());
}

TEST_F(FirstFrameTest, WaitingMessagesGoFirst) {
    constexpr win::UINT kWaiting = win::WM_USER + 7;
    SHostWnd wnd;
    ASSERT_TRUE(wnd.Create(nullptr, 0, 0, 30, 30));
    wnd.ShowWindow(win::SW_SHOW);
    win::PostMessage(nullptr, kWaiting, 0, 0);
    struct SeeWaiting : IMessageFilter {
        SHostWnd* wnd = nullptr;
        int seen = 0;
        bool drawnThen = true;
        bool PreTranslateMessage(win::MSG* msg) override {
            if (msg->message != kWaiting) return false;
            seen++;
            drawnThen = wnd->IsFirstFrameDrawn();
            return true;
        }
    } filter;
    filter.wnd = &wnd;
    RunLoopOnce(&filter);
    EXPECT_EQ(filter.seen, 1);
    EXPECT_FALSE(filter.drawnThen);
    EXPECT_TRUE(wnd.IsFirstFrameDrawn());
}

}  // namespace
}  // namespace toolkit
