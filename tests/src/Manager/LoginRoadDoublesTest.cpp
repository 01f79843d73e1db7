// The doubles the login road runs against keep the real modules' contracts: the controller double applies each
// new access object at once, re-applies every window's rules on RefreshAcl, answers OpenLiveRoom later on the UI
// thread and raises the session's kick-out; the chat-room double counts location fetches.
#include <gtest/gtest.h>

#include "Manager/WndManager.h"
#include "Module/ModuleManager.h"
#include "Module/ModuleRegistrar.h"
#include "Service/Thread/ThreadService.h"
#include "src/Service/Doubles/FakeApp.h"
#include "src/Service/Doubles/FakeChatRoom.h"
#include "src/Service/Doubles/FakeLiveRoomManager.h"
#include "src/Service/Doubles/FakeUserSession.h"
#include "src/Service/Thread/TrdTestSupport.h"

namespace {

// Runs the doubles beside the window registry and thread service, reaching them through the
// interface lookups that ordinary callers use. The fixture's registrars put the modules in place,
// SetUp loads them and TearDown frees them around each test. Inputs are set on a double directly,
// the call goes through its interface, and the effect is read back from counters on the double or
// from locals captured by a callback.
class RecordingAclObject : public IAclObject {
public:
    void Apply(IAclToken* token) override {
        admin = token->IsAdmin();
        ++applied;
    }
    int applied = 0;
    // Starts at -1 so that an object nobody applied differs from one applied for a non-admin,
    // which stores 0.
    int admin = -1;
};

class NoticeWnd : public IWnd {
public:
    void Close() override {}
    void Notify(int flag, intptr_t arg) override {
        // Flag 0 carries the access token as an integer, so the cast is valid for that flag alone;
        // other notices leave the object untouched.
        if (flag == 0) object.Apply(reinterpret_cast<IAclToken*>(arg));
    }
    RecordingAclObject object;
};

class LoginRoadDoubles : public ::testing::Test {
protected:
    void SetUp() override { ModuleManager::LoadAll(); }
    void TearDown() override { ModuleManager::Free(); }

    // Declared first, so it is constructed before the registrars and destroyed after them.
    ModuleManager::TestScope scope_;
    ModuleRegistrar<WndManager> wndRow_;
    ModuleRegistrar<FakeApp> appRow_;
    ModuleRegistrar<FakeLiveRoomManager> roomRow_;
    ModuleRegistrar<FakeChatRoom> chatRow_;
    ModuleRegistrar<ThreadService> trdRow_;
    ModuleRegistrar<FakeUserSession> sessionRow_;
};

TEST_F(LoginRoadDoubles, AccessObjectsAreAppliedAtOnceAndAgainOnRefresh) {
    auto* room = FakeLiveRoomManager::Create();
    IWndManager* registry = Get<IWndManager>();
    NoticeWnd wnd;
    registry->RegisterWnd(IWndManager::KeyOf<NoticeWnd>(), WndEntry{IWndManager::KeyOf<NoticeWnd>(), &wnd});

    room->admin = true;
    registry->aclObjectEvent(&wnd, &wnd.object);
    EXPECT_EQ(wnd.object.applied, 1);
    EXPECT_EQ(wnd.object.admin, 1);

    // Flipping the role makes the second application visible: applied goes from 1 to 2 and admin
    // from 1 to 0, so a stale token would fail.
    room->admin = false;
    Get<ILiveRoomManager>()->RefreshAcl();
    EXPECT_EQ(wnd.object.applied, 2);
    EXPECT_EQ(wnd.object.admin, 0);
    EXPECT_EQ(room->refreshAclCalls, 1);
}

TEST_F(LoginRoadDoubles, OpenLiveRoomAnswersOnceLaterOnTheUiThreadAndCallsAreRecorded) {
    auto* room = FakeLiveRoomManager::Create();
    room->openCode = 3;
    room->openText = "room closed";
    int calls = 0, code = -1;
    std::string text;
    // The callback captures locals by reference, so the test must pump until it has run.
    Get<ILiveRoomManager>()->OpenLiveRoom("r1", "x", false, true, [&](int c, const std::string& t) {
        ++calls;
        code = c;
        text = t;
    });
    // Nothing has been pumped yet, so a non-zero count here would mean the answer came inside the
    // call.
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; }));
    // One more pump gives a duplicate answer the chance to arrive before the count is checked.
    trdtest::PumpOnce();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(text, "room closed");
    ASSERT_EQ(room->openCalls.size(), 1u);
    EXPECT_EQ(room->openCalls[0].roomId, "r1");
    EXPECT_EQ(room->openCalls[0].extra, "x");
    EXPECT_FALSE(room->openCalls[0].mainWndReady);
    EXPECT_TRUE(room->openCalls[0].tokenLaunch);

    Get<ILiveRoomManager>()->ShowMainWnd();
    EXPECT_EQ(room->showMainWndCalls, 1);
    Get<IChatRoom>()->FetchCurrentLocation();
    // Create must hand back the instance that the interface lookup serves, or the count would be
    // 0.
    EXPECT_EQ(FakeChatRoom::Create()->fetchLocationCalls, 1);
}

TEST_F(LoginRoadDoubles, KickOutReachesTheSessionsHandlers) {
    int kicked = 0;
    // Kept in a named variable because the same handler is removed below, before the counter it
    // captures goes out of scope.
    auto onKick = [&] { ++kicked; };
    Get<IUserSession>()->KickOutEvent += onKick;
    FakeLiveRoomManager::RaiseKickOut();
    EXPECT_EQ(kicked, 1);
    Get<IUserSession>()->KickOutEvent -= onKick;
}

}  // namespace
