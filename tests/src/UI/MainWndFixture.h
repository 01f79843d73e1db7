// The main window opened over a chat-room fixture `Base`: the window registry, the real live-room controller behind
// the recording one the windows reach (RecordingRoomController: a test may take the chat messages a window hands
// over), the real live-quiz service and the recording quiz, ask-wall and group managers, the program's layouts, and
// the window itself. The list and entry operations of the controller log their first line: RoomCalls reads them back,
// so a test sees which of them a control called.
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
#include "src/Service/Doubles/RecordingRoomController.h"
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
        RecordingRoomController::Register();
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
        LiveRoomManagerTestPeer::QuietSpeedTest(room);
    }
    void TearDown() override {
        RecordingRoomController::Instance().sendMsg = nullptr;
        if (MainWnd::Instance()) MainWnd::Instance()->Close();
        toolkit::test::RunUntilIdle();
        Base::TearDown();
        loader.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
    }

    // The controller's list and entry operations called since the last ClearRoomCalls, "Name(arguments)" in order.
    std::vector<std::string> RoomCalls() const { return liveroomtest::ControllerCalls(log, callsFrom); }
    std::vector<std::string> RoomCallNames() const {
        std::vector<std::string> names;
        for (const std::string& call : RoomCalls()) names.push_back(liveroomtest::CallName(call));
        return names;
    }
    void ClearRoomCalls() { callsFrom = log.Lines().size(); }

    SoUILoader loader;
    MainWnd* wnd = nullptr;
    LiveRoomManager* room = nullptr;
    LogCapture log;

private:
    size_t callsFrom = 0;
};
