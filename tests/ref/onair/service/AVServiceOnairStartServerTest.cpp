// The audio/video service's Start, room entry and exit over the real media library: the user session logs in against
// the loopback platform server, its live token goes to the library's own initialisation (live back end on the same
// server, the IM and core-library stand-ins, a recording local engine), Start answers only once that initialisation
// succeeded, and the room calls reach the library's own entry and leave against the same back end.
#include "ref/onair/service/AVServiceOnairFixture.h"

namespace {

using namespace avonair;
using NS_VelkanliveSdk::GetAvSdkByVK;

using AVServiceOnairStart = AVServiceOnairTest;

// One case, as the process's library object is released once, when the service unloads.
TEST_F(AVServiceOnairStart, StartAnswersAfterTheLibrarysInitialisationThenRoomEntryAndExitReachTheLibrary) {
    // The platform hands out a live token the library cannot read: its initialisation fails, so does the login.
    server.Route("POST", kLoginPath, sessiontest::Reply("0", sessiontest::LoginBody("SID-1", "u1")));
    RouteChain("SIG-1", "not-a-live-token");
    Result refused = PasswordLogin();
    EXPECT_NE(refused.code, 0);
    EXPECT_FALSE(session->IsLogin());
    EXPECT_FALSE(SdkLoggedIn());
    EXPECT_EQ(server.RequestsTo(kLargePath).size(), 1u) << "the library's initialisation ran";
    EXPECT_TRUE(engine->CallsTo("Init").empty());

    // Start is never answered with a success while the library is not initialised: it waits.
    const std::thread::id ui = std::this_thread::get_id();
    std::thread::id answeredOn;
    Result start;
    av->Start([&](int code, std::string text) {
        answeredOn = std::this_thread::get_id();
        Into(start)(code, std::move(text));
    });
    Retry(6);
    EXPECT_EQ(start.calls, 0);
    EXPECT_EQ(av->CurrentDeviceMgr(), nullptr);

    // A readable token: the library initialises against the live back end, the IM login is the user's.
    RouteChain("SIG-1", onair_test::MakeInitToken(kTokenText));
    Result accepted = PasswordLogin();
    ASSERT_EQ(accepted.code, 0) << accepted.text;
    EXPECT_TRUE(session->IsLogin());
    EXPECT_TRUE(SdkLoggedIn());
    EXPECT_EQ(engine->CallsTo("Init").size(), 1u);
    EXPECT_EQ(im::ImHub::Instance().SelfIdentifier(), "biz_u1");
    ASSERT_FALSE(server.RequestsTo(kConfigPath).empty());
    EXPECT_EQ(server.RequestsTo(kConfigPath).back().Form("appId"), "1400001");

    // The waiting Start now succeeds, once, on the UI thread, with the idle device manager current.
    ASSERT_TRUE(trdtest::PumpUntil([&] {
        Retry(1);
        return start.calls > 0;
    }));
    Retry(6);
    EXPECT_EQ(start.calls, 1);
    EXPECT_EQ(start.code, 0);
    EXPECT_EQ(start.text, "success");
    EXPECT_EQ(answeredOn, ui);
    EXPECT_STREQ(DeviceMgrName(av->CurrentDeviceMgr()), "AVFakeDeviceMgr");

    // A later Start finds the idle manager current and succeeds at once.
    Result again;
    av->Start(Into(again));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return again.calls > 0; }));
    EXPECT_EQ(again.code, 0);

    // The live back end refuses the entry: the library's failure (the back end's code through the room engine, which
    // enters first) is the caller's, and the service stays outside.
    auto anchor = im::ImHub::Instance().AddPeer();
    ASSERT_EQ(0, anchor->Login("biz_anchor"));
    ASSERT_EQ(0, anchor->Join(kGroup));
    Live(kApplyPath, kOneStream);
    Live(kLeavePath, kOk);
    Live(kEnterPath, R"({"code":"20003","msg":"refused"})");
    server.ClearRequests();
    Result refusedEntry = EnterRoom();
    EXPECT_EQ(refusedEntry.code, 20003);
    EXPECT_EQ(refusedEntry.text, "faild");
    ASSERT_EQ(server.RequestsTo(kEnterPath).size(), 1u);
    EXPECT_EQ(server.RequestsTo(kEnterPath).at(0).Form("liveId"), kRoom);
    EXPECT_EQ(server.RequestsTo(kEnterPath).at(0).Form("type"), "2");
    EXPECT_EQ(av->GetRoomState(), AV_ROOM_EXIT_OK);
    EXPECT_EQ(av->GetRoomId(), "");
    EXPECT_STREQ(DeviceMgrName(av->CurrentDeviceMgr()), "AVFakeDeviceMgr");
    EXPECT_FALSE(avcore::AvCoreHub::Instance().Client().LoggedIn());
    EXPECT_FALSE(InGroup("biz_u1"));

    // The back end lets the viewer in: the library logs into the media room and the IM group, then the service
    // answers success with the room's device manager current.
    Live(kEnterPath, kEnterMeeting);
    server.ClearRequests();
    Result entered = EnterRoom();
    EXPECT_EQ(entered.code, 0) << entered.text;
    EXPECT_EQ(entered.text, "enter live room succ");
    EXPECT_EQ(server.RequestsTo(kEnterPath).size(), 1u);
    EXPECT_EQ(server.RequestsTo(kApplyPath).size(), 1u);
    EXPECT_EQ(av->GetRoomState(), AV_ROOM_ENTER_OK);
    EXPECT_EQ(av->GetRoomId(), kRoom);
    EXPECT_STREQ(DeviceMgrName(av->CurrentDeviceMgr()), "AVRoomDeviceMgr");
    EXPECT_TRUE(avcore::AvCoreHub::Instance().Client().LoggedIn());
    EXPECT_EQ(avcore::AvCoreHub::Instance().Client().Room(), 77u);
    EXPECT_TRUE(InGroup("biz_u1"));
    EXPECT_TRUE(GetAvSdkByVK()->getSdkState() & NS_VelkanliveSdk::HADENTERLIVE_USERSTATE);

    // Exit leaves through the library: the back end hears the leave, the media room and the group are left.
    server.ClearRequests();
    Result left = ExitRoom();
    EXPECT_EQ(left.code, 0) << left.text;
    EXPECT_EQ(left.text, "leave live room succ");
    ASSERT_EQ(server.RequestsTo(kLeavePath).size(), 1u);
    EXPECT_EQ(server.RequestsTo(kLeavePath).at(0).Form("type"), "2");
    EXPECT_EQ(av->GetRoomState(), AV_ROOM_EXIT_OK);
    EXPECT_EQ(av->GetRoomId(), "");
    EXPECT_STREQ(DeviceMgrName(av->CurrentDeviceMgr()), "AVFakeDeviceMgr");
    EXPECT_FALSE(avcore::AvCoreHub::Instance().Client().LoggedIn());
    EXPECT_FALSE(InGroup("biz_u1"));
    EXPECT_TRUE(InGroup("biz_anchor"));
    EXPECT_TRUE(GetAvSdkByVK()->getSdkState() & NS_VelkanliveSdk::NOTENTERLIVE_USERSTATE);
}

}  // namespace
