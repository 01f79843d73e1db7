// Plain host windows and modal dialogs: native window, destroy and final-message steps, WM_CLOSE, geometry, the
// modal loop with timers and the owner disabled.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "toolkit/SApplication.h"
#include "toolkit/SHostDialog.h"
#include "toolkit/SHostWnd.h"
#include "toolkit/TestDriver.h"
#include "win/Clock.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace toolkit {
namespace {

// Follows host windows and modal dialogs from creation to their end. RecordingHost writes its
// destroy step, final message and destructor into a vector owned by the test, which can therefore
// still be read after the host is gone; on request it deletes itself in the final message. The
// dialog tests put their steps into an FnIdle, since DoModal blocks and the dialog's own loop has
// to run them. An idle handler must be added before DoModal and must at some point end the dialog,
// or the test never returns.
class RecordingHost : public SHostWnd {
public:
    explicit RecordingHost(std::vector<std::string>* steps, bool selfDelete = false)
        : steps_(steps), selfDelete_(selfDelete) {}
    ~RecordingHost() override {
        if (steps_) steps_->push_back("deleted");
    }

protected:
    void OnDestroy() override {
        // The base class does its part first, so a recorded step means that step has been carried
        // out.
        SHostWnd::OnDestroy();
        steps_->push_back("destroy");
    }
    void OnFinalMessage(win::HWND hwnd) override {
        SHostWnd::OnFinalMessage(hwnd);
        steps_->push_back("final");
        // Has to stay the last statement, as the members are gone afterwards. Only a host made
        // with new may ask for it; one on the stack would be destroyed twice.
        if (selfDelete_) delete this;
    }

private:
    std::vector<std::string>* steps_;
    bool selfDelete_;
};

class HostWndTest : public ::testing::Test {
protected:
    // Runs the messages still waiting from an earlier test, so they do not arrive in the middle of
    // this one.
    void SetUp() override { test::RunUntilIdle(); }
    void TearDown() override { test::RunUntilIdle(); }
    SApplication app_{nullptr, nullptr, "SOUIHOST"};
};

TEST_F(HostWndTest, BlankHostHasAWindowWithGeometry) {
    SHostWnd host;
    win::HWND h = host.Create(nullptr, win::WS_POPUP, win::WS_EX_TOOLWINDOW, 10, 20, 300, 200);
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(host.IsWindow());
    // The native rectangle is in screen coordinates, 10 + 300 = 310 and 20 + 200 = 220, while
    // GetWindowRect counts from the window's own corner and starts at 0,0.
    EXPECT_EQ(host.GetNativeWindowRect(), CRect(10, 20, 310, 220));
    EXPECT_EQ(host.GetWindowRect(), CRect(0, 0, 300, 200));
    EXPECT_FALSE(host.IsWindowVisible());
    host.ShowWindow(win::SW_SHOWNORMAL);
    EXPECT_TRUE(host.IsWindowVisible());
    EXPECT_EQ(win::GetActiveWindow(), h);
    host.MoveWindow(0, 0, 400, 100);
    EXPECT_EQ(host.GetWindowRect(), CRect(0, 0, 400, 100));
    win::testing::SetScreenSize(1000, 800);
    host.CenterWindow();
    // The window is 400 x 100 on a screen of 1000 x 800: (1000 - 400) / 2 = 300 and (800 - 100) /
    // 2 = 350.
    EXPECT_EQ(host.GetNativeWindowRect(), CRect(300, 350, 700, 450));
    // The screen size outlives this window, so it is set again before the test goes on.
    win::testing::SetScreenSize(1920, 1080);
    CPoint p(5, 5);
    host.ClientToScreen(&p);
    // The window's corner is at 300,350, so the point 5,5 inside it lies at 305,355.
    EXPECT_EQ(p, CPoint(305, 355));
    // The zeros are ignored because of the no-move and no-size flags; only the topmost state
    // changes.
    host.SetWindowPos(win::HWND_TOPMOST, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
    EXPECT_TRUE(win::GetWindowExStyle(h) & win::WS_EX_TOPMOST);
    EXPECT_TRUE(host.DestroyWindow());
    EXPECT_FALSE(host.IsWindow());
}

TEST_F(HostWndTest, DestroyRunsTheDestroyStepThenTheFinalMessage) {
    // Declared outside the block because the host's destructor still writes to it when the block
    // ends.
    std::vector<std::string> steps;
    {
        RecordingHost host(&steps);
        ASSERT_NE(host.Create(), nullptr);
        host.DestroyWindow();
        EXPECT_EQ(steps, (std::vector<std::string>{"destroy", "final"}));
    }
    EXPECT_EQ(steps.back(), "deleted");
}

TEST_F(HostWndTest, CloseDestroysByDefaultAndASelfDeletingHostIsFreed) {
    std::vector<std::string> steps;
    // On the heap, as it deletes itself in the final message. After WM_CLOSE the pointer is dead,
    // so the test goes on with the handle and the recorded steps.
    auto* host = new RecordingHost(&steps, true);
    win::HWND h = host->Create();
    ASSERT_NE(h, nullptr);
    win::SendMessage(h, win::WM_CLOSE, 0, 0);
    EXPECT_FALSE(win::IsWindow(h));
    EXPECT_EQ(steps, (std::vector<std::string>{"destroy", "final", "deleted"}));
}

// Here the host goes away while its own button is still handling the click, so the way back from
// the handler must not touch the button or the host.
TEST_F(HostWndTest, DestroyingTheHostFromAControlsClickIsSafe) {
    std::vector<std::string> steps;
    auto* host = new RecordingHost(&steps, true);
    win::HWND h = host->Create(nullptr, 0, 0, 200, 100);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(host->CreateChildren(R"(<window name="btn" id="5" pos="10,10,-10,-10"/>)"));
    SWindow* btn = test::Find(host, "btn");
    ASSERT_NE(btn, nullptr);
    int destroyEvents = 0;
    btn->SubscribeEvent(EVT_DESTROY, [&](EventArgs*) {
        destroyEvents++;
        return false;
    });
    btn->SubscribeEvent(EVT_CMD, [&](EventArgs* e) {
        EXPECT_EQ(e->idFrom, 5);
        // Destroys the window and, through the final message, the host and the button that sent
        // the event; nothing of e is read after this.
        win::DestroyWindow(e->sender->GetHostHwnd());
        return true;
    });
    // btn and host are dangling once this returns, so the checks below use only h and the locals.
    EXPECT_TRUE(test::Click(btn));
    EXPECT_FALSE(win::IsWindow(h));
    EXPECT_EQ(destroyEvents, 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"destroy", "final", "deleted"}));
}

TEST_F(HostWndTest, ControlTimersAndTheTimelineRunOnTheManualClock) {
    // Time stands still unless Advance is called, and a timer that falls due is delivered only
    // when the queue is run after that.
    win::ScopedManualClock clock;
    SHostWnd host;
    ASSERT_NE(host.Create(nullptr, 0, 0, 100, 100), nullptr);
    ASSERT_TRUE(host.CreateChildren(R"(<window name="w"/>)"));
    struct Timed : ITimelineHandler {
        int frames = 0;
        void OnNextFrame() override { frames++; }
    } timed;
    SWindow* w = test::Find(&host, "w");
    ASSERT_TRUE(w->SetTimer(3, 100));
    ASSERT_TRUE(w->RegisterTimelineHandler(&timed));
    EXPECT_EQ(host.TimelineHandlerCount(), 1u);
    clock->Advance(100);
    test::RunUntilIdle();
    // At least one frame, since the number of timeline frames within 100 ms is not fixed here.
    EXPECT_GE(timed.frames, 1);
    w->KillTimer(3);
    w->UnregisterTimelineHandler(&timed);
    // The count is taken after unregistering; another 100 ms must leave it unchanged.
    int frames = timed.frames;
    clock->Advance(100);
    test::RunUntilIdle();
    EXPECT_EQ(timed.frames, frames);
    host.DestroyWindow();
}

struct FnIdle : IIdleHandler {
    std::function<bool()> fn;
    bool OnIdle() override { return fn(); }
};

// A global, since the timer callback gets no pointer to the test. The test resets it before use.
int g_timerTicks = 0;
void CountTick(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) { g_timerTicks++; }

TEST_F(HostWndTest, ModalDialogKeepsTimersRunningWithTheOwnerDisabled) {
    win::ScopedManualClock clock;
    SHostWnd owner;
    win::HWND ownerHwnd = owner.Create(nullptr, 0, 0, 500, 400);
    ASSERT_NE(ownerHwnd, nullptr);
    g_timerTicks = 0;
    // Without a window the system picks the timer's id and returns it. The timer belongs to no
    // window, so it has to be killed by hand at the end.
    win::UINT_PTR timer = win::SetTimer(nullptr, 0, 50, &CountTick);
    ASSERT_NE(timer, 0u);

    SHostDialog dlg;
    bool ownerDisabledInside = false;
    bool initSeen = false;
    FnIdle idle;
    // Each turn with fewer than three ticks moves the clock by one period of 50 ms and lets the
    // loop go on to deliver the tick. With three counted, the dialog ends with IDOK. The owner's
    // state is noted in here because it is enabled again once DoModal returns.
    idle.fn = [&] {
        ownerDisabledInside = !win::IsWindowEnabled(ownerHwnd);
        initSeen = dlg.IsWindowVisible();
        if (g_timerTicks < 3) {
            clock->Advance(50);
            return true;
        }
        dlg.EndDialog(IDOK);
        return false;
    };
    dlg.GetMsgLoop()->AddIdleHandler(&idle);
    EXPECT_EQ(dlg.DoModal(ownerHwnd), IDOK);
    EXPECT_GE(g_timerTicks, 3);
    EXPECT_TRUE(ownerDisabledInside);
    EXPECT_TRUE(initSeen);
    EXPECT_TRUE(win::IsWindowEnabled(ownerHwnd));
    EXPECT_FALSE(dlg.IsWindow());
    win::KillTimer(nullptr, timer);
    owner.DestroyWindow();
}

// A window that runs what is posted to it, as the UI thread's task queue does.
constexpr win::UINT kRunTask = win::WM_USER + 7;
// Points to the running test's vector and is null otherwise, in which case TaskProc ignores the
// task.
std::vector<int>* g_tasksRun = nullptr;
win::LRESULT TaskProc(win::HWND, win::UINT msg, win::WPARAM wp, win::LPARAM) {
    if (msg == kRunTask && g_tasksRun) g_tasksRun->push_back(static_cast<int>(wp));
    return 0;
}

TEST_F(HostWndTest, ModalDialogRunsTasksPostedBeforeAndDuringIt) {
    std::vector<int> ran;
    g_tasksRun = &ran;
    win::HWND tasks = win::CreateWindowEx(win::HWND_MESSAGE, &TaskProc);
    ASSERT_NE(tasks, nullptr);
    // One task posted by another thread before the dialog starts, one posted from inside it.
    std::thread poster([&] { win::PostMessage(tasks, kRunTask, 1, 0); });
    // Joined before the dialog starts, so task 1 is already queued when task 2 is posted, which
    // makes the order 1, 2 certain.
    poster.join();
    SHostDialog dlg;
    bool postedInside = false;
    FnIdle idle;
    idle.fn = [&] {
        // The first turn posts task 2 from inside the modal loop. The dialog is ended only when
        // both tasks have run, so a loop that left posted messages lying would not return.
        if (!postedInside) {
            postedInside = true;
            win::PostMessage(tasks, kRunTask, 2, 0);
            return true;
        }
        if (ran.size() == 2) dlg.EndDialog(IDOK);
        return false;
    };
    dlg.GetMsgLoop()->AddIdleHandler(&idle);
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    win::DestroyWindow(tasks);
    // ran is a local, so the pointer is taken back before it goes out of scope.
    g_tasksRun = nullptr;
}

TEST_F(HostWndTest, ModalDialogDestroyedOtherwiseAnswersCancel) {
    SHostDialog dlg;
    FnIdle idle;
    idle.fn = [&] {
        // The window goes away without EndDialog, so no result was set and DoModal answers
        // IDCANCEL.
        dlg.DestroyWindow();
        return false;
    };
    dlg.GetMsgLoop()->AddIdleHandler(&idle);
    EXPECT_EQ(dlg.DoModal(nullptr), IDCANCEL);
    // The same dialog object runs again.
    idle.fn = [&] {
        dlg.EndDialog(9);
        return false;
    };
    // The idle handler is still registered from the first run; only its function was replaced. The
    // result 9 shows that the earlier cancel does not stick.
    EXPECT_EQ(dlg.DoModal(nullptr), 9);
}

TEST_F(HostWndTest, TheInnermostModalDialogIsKnownWhicheverWindowIsActive) {
    EXPECT_EQ(test::InnermostModal(), nullptr);
    SHostWnd other;
    ASSERT_NE(other.Create(nullptr, 0, 0, 100, 100), nullptr);
    SHostDialog outer;
    SHostDialog inner;
    std::vector<SHostDialog*> seen;
    FnIdle outerIdle;
    outerIdle.fn = [&] {
        seen.push_back(test::InnermostModal());
        // Runs the second dialog inside the first one's idle turn. This call returns only after
        // the inner dialog has ended, so the entry after it shows the outer one as innermost
        // again.
        EXPECT_EQ(inner.DoModal(nullptr), IDOK);
        seen.push_back(test::InnermostModal());
        outer.EndDialog(IDOK);
        return false;
    };
    FnIdle innerIdle;
    innerIdle.fn = [&] {
        // Another window takes the activation from the dialog.
        other.ShowWindow(win::SW_SHOWNORMAL);
        // Confirms that the dialog really lost the activation, as the next entry is to show that
        // the innermost dialog is found without it.
        EXPECT_EQ(win::GetActiveWindow(), other.GetHwnd());
        seen.push_back(test::InnermostModal());
        inner.EndDialog(IDOK);
        return false;
    };
    outer.GetMsgLoop()->AddIdleHandler(&outerIdle);
    inner.GetMsgLoop()->AddIdleHandler(&innerIdle);
    EXPECT_EQ(outer.DoModal(nullptr), IDOK);
    EXPECT_EQ(seen, (std::vector<SHostDialog*>{&outer, &inner, &outer}));
    EXPECT_EQ(test::InnermostModal(), nullptr);
    other.DestroyWindow();
}

TEST_F(HostWndTest, QuitMessageDuringAModalDialogReachesTheOuterLoop) {
    SHostDialog dlg;
    FnIdle idle;
    idle.fn = [&] {
        // The quit message ends the modal loop without EndDialog, hence IDCANCEL below.
        win::PostQuitMessage(4);
        return false;
    };
    dlg.GetMsgLoop()->AddIdleHandler(&idle);
    EXPECT_EQ(dlg.DoModal(nullptr), IDCANCEL);
    win::MSG m;
    // The dialog must not swallow the quit message: it is back in the queue with its exit code 4,
    // so an outer loop would end too. Removing it here also keeps it away from the next test.
    ASSERT_TRUE(win::PeekMessage(&m, nullptr, 0, 0, win::PM_REMOVE));
    EXPECT_EQ(m.message, win::WM_QUIT);
    EXPECT_EQ(m.wParam, 4u);
}

}  // namespace
}  // namespace toolkit
