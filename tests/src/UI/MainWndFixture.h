// The main window opened over a chat-room fixture `Base`: the window registry, the real live-room controller, the
// real live-quiz service and the recording quiz, ask-wall and group managers, the program's layouts, and the window
// itself. The controller's operations whose flows are not written yet log their name and arguments, and the list and
// entry operations their first line: RoomCalls reads them back, so a test sees which operation a control called; the
// completions of the unwritten ones are held in `held` for the test to answer as those flows will.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Manager/LiveRoomManager.h"
#include "Manager/WndManager.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "UI/MainWnd.h"
#include "UI/SoUILoader.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomCalls.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Service/Doubles/FakeRoomManagers.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SComponents.h"

template <class Base>
class MainWndFixture : public Base {
protected:
    // Adds the window's modules, runs `login` (which loads the modules and logs in) and opens the window.
    template <class Login>
    void OpenMainWnd(Login login) {
        toolkit::test::RunUntilIdle();
        Base::template AddRow<WndManager>();
        Base::template AddRow<LiveRoomManager>();
        Base::template AddRow<LiveAnswerService>();
        Base::template AddRow<FakeLiveAnswerManager>();
        Base::template AddRow<FakeImQueManager>();
        Base::template AddRow<FakeGroupManager>();
        ASSERT_NO_FATAL_FAILURE(login());
        loader.Load();
        loader.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader.LoadApp(nullptr));
        wnd = IWndManager::GetOrCreate<MainWnd>(Get<IWndManager>());
        ASSERT_NE(wnd, nullptr);
        room = LiveRoomManager::Create();
        LiveRoomManagerTestPeer::HoldRefusals(room, &held);
        LiveRoomManagerTestPeer::QuietSpeedTest(room);
    }
    void TearDown() override {
        if (room) LiveRoomManagerTestPeer::HoldRefusals(room, nullptr);
        if (MainWnd::Instance()) MainWnd::Instance()->Close();
        toolkit::test::RunUntilIdle();
        Base::TearDown();
        loader.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
    }

    // The controller operations called since the last ClearRoomCalls, "Name(arguments)" in order; the lines of its
    // event handlers are left out.
    std::vector<std::string> RoomCalls() const {
        std::vector<std::string> calls;
        for (std::string& call : liveroomtest::ControllerCalls(log, callsFrom)) {
            if (!IsHandler(liveroomtest::CallName(call))) calls.push_back(std::move(call));
        }
        return calls;
    }
    std::vector<std::string> RoomCallNames() const {
        std::vector<std::string> names;
        for (const std::string& call : RoomCalls()) names.push_back(liveroomtest::CallName(call));
        return names;
    }
    void ClearRoomCalls() { callsFrom = log.Lines().size(); }

    SoUILoader loader;
    MainWnd* wnd = nullptr;
    LiveRoomManager* room = nullptr;
    LiveRoomManagerTestPeer::RefusalHold held;
    LogCapture log;

private:
    // Whether `name` is an event handler's (the apply-count update is also an operation windows call).
    static bool IsHandler(const std::string& name) {
        if (name == "UpdateApplyCount") return false;
        for (int n = 1; n <= LiveRoomManager::kSubscriptionCount; ++n) {
            if (name == LiveRoomManager::SubscriptionName(n)) return true;
        }
        return name.find(' ') != std::string::npos;  // a step of a filled operation ("ShowMainWnd: ...")
    }

    size_t callsFrom = 0;
};
