// The main window opened over a chat-room fixture `Base`: the window registry, the recording controller, the real
// live-quiz service and the recording quiz, ask-wall and group managers, the program's layouts, and the window itself.
#pragma once

#include <string>

#include "Manager/WndManager.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "UI/MainWnd.h"
#include "UI/SoUILoader.h"
#include "src/Service/Doubles/FakeLiveRoomManager.h"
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
        Base::template AddRow<FakeLiveRoomManager>();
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
        room = FakeLiveRoomManager::Create();
    }
    void TearDown() override {
        if (MainWnd::Instance()) MainWnd::Instance()->Close();
        toolkit::test::RunUntilIdle();
        Base::TearDown();
        loader.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
    }

    SoUILoader loader;
    MainWnd* wnd = nullptr;
    FakeLiveRoomManager* room = nullptr;
};
