// Hand raising through the controller over the real chat-room and IM services: the switch on the loopback platform
// server, the room notice and the chat line that the scripted media library records as sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "src/LogCapture.h"
#include "src/Manager/LiveRoomMicLinkSupport.h"
#include "support/ReplyGate.h"

namespace {

// Paths of the two switch operations. Tests give them replies with RouteSwitch and count the
// requests that arrived to tell a local refusal from one by the platform.
constexpr const char* kOpenPath = "/learn/app/clientapi/live/raisehand/open.do";
constexpr const char* kClosePath = "/learn/app/clientapi/live/raisehand/close.do";

// Filled by the callback from Into. The count separates no answer from a repeated one, and -1000
// is a code no test here expects.
struct Reply {
    int calls = 0;
    int code = -1000;
    std::string text;
};

// Each test checks up to three places: the callback's answer, the requests the loopback server
// received, and the custom messages the media library recorded as sent. A refusal must leave the
// later places untouched, so counts are taken before the call and compared after it.
class LiveRoomRaiseHandTest : public liveroomtest::MicLinkFixture {
protected:
    // The callback writes through a reference, so the Reply has to outlive every call that may
    // still come.
    ILiveRoomManager::ResultCallback Into(Reply& reply) {
        return [&reply](int code, const std::string& text) {
            ++reply.calls;
            reply.code = code;
            reply.text = text;
        };
    }
    static bool WaitFor(const Reply& reply) {
        return trdtest::PumpUntil([&] { return reply.calls > 0; });
    }
    // The platform's code is a string: "0" is success, and another one such as "1001" reaches the
    // caller as the number 1001 together with the message.
    void RouteSwitch(const char* path, const char* code, const std::string& message = "ok") {
        server.Route("POST", path, sessiontest::Reply(code, Json::Value(Json::objectValue), message));
    }
    // The custom messages sent to the room since `from`: "userAction actionParam" for notices, "7 NickName: Content"
    // for chat lines.
    std::vector<std::string> RoomMessagesSince(size_t from) {
        std::vector<std::string> out;
        // Works on the full list of sent messages and starts at index `from`, so passing an
        // earlier RoomMessageCount gives exactly what was sent since; with nothing new the result
        // is empty.
        const std::vector<Json::Value> sent = Sent("SendCustomMessage");
        for (size_t i = from; i < sent.size(); ++i) {
            const Json::Value& e = sent[i];
            const std::string action = e["userAction"].asString();
            // Chat lines keep their content in other fields than notices. Nickname 主播 with content
            // 开启举手 becomes "7 主播: 开启举手".
            if (action == "7") {
                out.push_back(action + " " + e["NickName"].asString() + ": " + e["Content"].asString());
            } else {
                // The parameter is itself JSON kept as a string, so the comparison covers its
                // exact text, including the order of the keys.
                out.push_back(action + " " + e["actionParam"].asString());
            }
        }
        return out;
    }
    size_t RoomMessageCount() { return Sent("SendCustomMessage").size(); }
};

TEST_F(LiveRoomRaiseHandTest, OpeningIsRefusedWithoutRoomPresenterOrDuringTheSpeechStageAndSendsNothing) {
    Reply noRoom;
    // Without a room the answer comes inside the call, so it is checked without pumping.
    mgr->MicLink().OpenRaiseHand(Into(noRoom));
    EXPECT_EQ(noRoom.calls, 1);
    EXPECT_EQ(noRoom.code, 1);
    EXPECT_EQ(noRoom.text, "");

    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    // Each case has one reason to refuse: the first has no presenter and no discussion, the second
    // has a presenter but is in the speech stage.
    struct Case {
        const char* name;
        const char* live;
        int discuss;
        const wchar_t* tip;
    } cases[] = {
        {"nobody live", "", Discuss_None, L"当前无人直播，禁止开启举手"},
        {"speech stage", "u1", Discuss_Speech, L"小组发言阶段，不能进行举手操作"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room->liveAnchor.userId = c.live;
        room->discussStatus = c.discuss;
        const size_t sent = RoomMessageCount();
        PopupTip::ClearShown();
        Reply refused;
        mgr->MicLink().OpenRaiseHand(Into(refused));
        EXPECT_EQ(refused.calls, 1);
        EXPECT_EQ(refused.code, 1);
        EXPECT_EQ(refused.text, "");
        ASSERT_EQ(PopupTip::Shown().size(), 1u);
        EXPECT_EQ(PopupTip::Shown()[0].text, c.tip);
        // Gives a request that was sent by mistake a few turns to show up before the counts are
        // checked.
        for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
        EXPECT_TRUE(server.RequestsTo(kOpenPath).empty());
        EXPECT_EQ(RoomMessageCount(), sent);
    }

    // While the groups only discuss, opening is not this operation's to refuse.
    room->liveAnchor.userId = "u1";
    room->discussStatus = Discuss_Running;
    RouteSwitch(kOpenPath, "0");
    Reply opened;
    mgr->MicLink().OpenRaiseHand(Into(opened));
    ASSERT_TRUE(WaitFor(opened));
    EXPECT_EQ(opened.code, 0);
    // Counts from the start of the test, so a single request also confirms that the three refusals
    // before it sent none.
    EXPECT_EQ(server.RequestsTo(kOpenPath).size(), 1u);
}

TEST_F(LiveRoomRaiseHandTest, ASwitchThatSucceededIsAnnouncedThenWrittenInTheChatUnderTheRoleName) {
    ChatRoomDetail* room = EnterSeatRoom("a1", "1");
    ASSERT_NE(room, nullptr);
    RouteSwitch(kOpenPath, "0");
    RouteSwitch(kClosePath, "0");
    // One room goes through four roles. The role changes only the name in the chat line, while the
    // notice depends on whether the switch opens or closes.
    const struct {
        int identity;
        bool open;
        std::vector<std::string> sent;
    } cases[] = {
        {Member_Anchor, true, {R"(4108 {"applyType":"viewerApply","enable":true})", "7 主播: 开启举手"}},
        {Member_RoomAdmin, true, {R"(4108 {"applyType":"viewerApply","enable":true})", "7 助教: 开启举手"}},
        {Member_Manager, false, {R"(4108 {"applyType":"viewerApply","enable":false})", "7 管理员: 关闭举手"}},
        {Member_Viewer, false, {R"(4108 {"applyType":"viewerApply","enable":false})", "7 观众: 关闭举手"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identity);
        // Written straight into the room, so the role changes without entering again.
        room->identity = c.identity;
        const size_t from = RoomMessageCount();
        Reply done;
        if (c.open) {
            mgr->MicLink().OpenRaiseHand(Into(done));
        } else {
            mgr->MicLink().CloseRaiseHand(Into(done));
        }
        ASSERT_TRUE(WaitFor(done));
        EXPECT_EQ(done.code, 0);
        EXPECT_EQ(done.text, "");
        // The answer may come before both messages are recorded, so this waits for two more than
        // at the start. An extra message that is already there fails the exact comparison that
        // follows.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return RoomMessageCount() >= from + 2; }));
        // The order is part of the check: the notice 4108 comes first, the chat line second.
        EXPECT_EQ(RoomMessagesSince(from), c.sent);
        EXPECT_EQ(LastTo(c.open ? kOpenPath : kClosePath).Query("roomId"), "R1");
    }
    const std::vector<Json::Value> sent = Sent("SendCustomMessage");
    EXPECT_EQ(sent.back()["RoomId"].asString(), "R1");
}

TEST_F(LiveRoomRaiseHandTest, APlatformRefusalIsPassedOnAndShownOnlyWhenOpening) {
    ChatRoomDetail* room = EnterSeatRoom("u1", "1");
    ASSERT_NE(room, nullptr);
    RouteSwitch(kOpenPath, "1001", "busy");
    RouteSwitch(kClosePath, "1001", "busy");
    // Taken before both calls, so the last check shows that neither refusal led to a notice or a
    // chat line.
    const size_t sent = RoomMessageCount();
    PopupTip::ClearShown();
    Reply open;
    mgr->MicLink().OpenRaiseHand(Into(open));
    ASSERT_TRUE(WaitFor(open));
    EXPECT_EQ(open.code, 1001);
    EXPECT_EQ(open.text, "busy");
    // The tip carries the platform's own message, the same text the caller gets.
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(PopupTip::Shown()[0].text, L"busy");

    // Closing needs no presenter, and its refusal shows nothing.
    room->liveAnchor.userId.clear();
    // Removes the tip from the opening, which would otherwise be taken for one from the closing.
    PopupTip::ClearShown();
    Reply close;
    mgr->MicLink().CloseRaiseHand(Into(close));
    ASSERT_TRUE(WaitFor(close));
    EXPECT_EQ(close.code, 1001);
    EXPECT_EQ(close.text, "busy");
    EXPECT_TRUE(PopupTip::Shown().empty());
    // The request went out although nobody is presenting, unlike an opening, which is refused
    // locally in that state.
    EXPECT_EQ(server.RequestsTo(kClosePath).size(), 1u);
    for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    EXPECT_EQ(RoomMessageCount(), sent);
}

TEST_F(LiveRoomRaiseHandTest, ARaiseIsRefusedInOrderBeforeAnythingReachesThePlatform) {
    constexpr const char* kUpPath = "/learn/app/clientapi/live/raisehand/up.do";
    Reply noRoom;
    // The first argument chooses the direction: true raises the hand, false lowers it.
    mgr->MicLink().RaiseHandleViewer(true, Into(noRoom));
    EXPECT_EQ(noRoom.calls, 1);
    EXPECT_EQ(noRoom.code, 1);

    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    // Each row passes the checks that stopped the rows before it: switch on, then a presenter
    // present, then not seated. The last row therefore fails only on the devices, the one reason
    // that shows a tip here.
    struct Case {
        const char* name;
        bool open;
        const char* live;
        bool seated;
        bool checksDevices;
    } cases[] = {
        {"switch off", false, "a1", false, false},
        {"nobody live", true, "", false, false},
        {"already on a seat", true, "a1", true, false},
        // The media side has not entered a room here: no microphone list.
        {"no microphone", true, "a1", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        room->viewerApplyOpen = c.open;
        room->liveAnchor.userId = c.live;
        room->preparedViewers.clear();
        // "u1" is the signed-in user, so this entry puts the caller on a seat. The list is emptied
        // at the start of each row, so the seat does not carry over into the next one.
        if (c.seated) room->preparedViewers.emplace_back("u1", "Me", "", Type_ViewerApply);
        PopupTip::ClearShown();
        Reply refused;
        mgr->MicLink().RaiseHandleViewer(true, Into(refused));
        ASSERT_TRUE(WaitFor(refused));
        EXPECT_EQ(refused.calls, 1);
        EXPECT_EQ(refused.code, 1);
        EXPECT_EQ(refused.text, "");
        if (c.checksDevices) {
            ASSERT_EQ(PopupTip::Shown().size(), 1u);
            EXPECT_EQ(PopupTip::Shown()[0].text, L"不能举手，请检查您的摄像头或麦克风是否正常");
        } else {
            EXPECT_TRUE(PopupTip::Shown().empty()) << "the tips sit on the main window, not opened here";
        }
    }
    for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    // Checked once at the end for the call without a room and all four rows together.
    EXPECT_TRUE(server.RequestsTo(kUpPath).empty());
}

TEST_F(LiveRoomRaiseHandTest, OnlyAConfirmedRaiseGoesToThePlatformAndIsAnnouncedToTheRoom) {
    constexpr const char* kUpPath = "/learn/app/clientapi/live/raisehand/up.do";
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    // Entering on the media side supplies the device lists; without it the raise stops at the
    // microphone check, before any question.
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    room->viewerApplyOpen = true;
    server.Route("POST", kUpPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    const size_t sent = RoomMessageCount();
    // Queued before the call because the question opens during it. Declining gives code 1, the
    // same as a refusal, and sends no request.
    AnswerMsgBox(2);
    Reply declined;
    mgr->MicLink().RaiseHandleViewer(true, Into(declined));
    ASSERT_TRUE(WaitFor(declined));
    EXPECT_EQ(declined.code, 1);
    EXPECT_EQ(boxTexts, (std::vector<std::wstring>{L"确定举手申请，与主播连麦吗？"}));
    EXPECT_TRUE(server.RequestsTo(kUpPath).empty());

    AnswerMsgBox(1);
    Reply raised;
    mgr->MicLink().RaiseHandleViewer(true, Into(raised));
    ASSERT_TRUE(WaitFor(raised));
    EXPECT_EQ(raised.code, 0);
    EXPECT_EQ(raised.text, "");
    ASSERT_EQ(server.RequestsTo(kUpPath).size(), 1u);
    EXPECT_EQ(LastTo(kUpPath).Query("roomId"), "R1");
    // The announcement can follow the answer, so it is waited for separately.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return RoomMessageCount() > sent; }));
    const Json::Value apply = LastParam("SendCustomMessage", "4101");
    // The sender is the user who raises the hand, not the presenter "a1".
    EXPECT_EQ(apply["sender"].asString(), "u1");
    EXPECT_EQ(apply["senderName"].asString(), Get<IUserSession>()->GetPersonInfo().userName);
    EXPECT_EQ(apply["applyType"].asString(), "viewerApply");
}

TEST_F(LiveRoomRaiseHandTest, ASoundOnlyRoomChecksTheMicrophoneOnlyAndLoweringAsksNothing) {
    constexpr const char* kDownPath = "/learn/app/clientapi/live/raisehand/down.do";
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    // A microphone but no camera.
    sdk->SetNumberedDevices(NS_VelkanliveSdk::AV_DEVICE_MICROPHONE, "mic", 1);
    Reply entered;
    Get<IAVService>()->EnterRoom("R1", "", true, "", "", "", "file", Into(entered));
    ASSERT_TRUE(WaitFor(entered));
    ChatRoomDetail* room = EnterSeatRoom("a1", "3", 1);
    ASSERT_NE(room, nullptr);
    room->viewerApplyOpen = true;
    // The same devices in a video room: the camera is missing.
    room->liveMode = 0;
    // Live mode 0 needs the camera as well, so the raise is refused with the device tip before any
    // question opens.
    PopupTip::ClearShown();
    Reply noCamera;
    mgr->MicLink().RaiseHandleViewer(true, Into(noCamera));
    ASSERT_TRUE(WaitFor(noCamera));
    EXPECT_EQ(noCamera.code, 1);
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(PopupTip::Shown()[0].text, L"不能举手，请检查您的摄像头或麦克风是否正常");
    // Back to sound only, where the single microphone is enough.
    room->liveMode = 1;

    server.Route("POST", kDownPath, sessiontest::Reply("0", Json::Value(Json::objectValue)));
    // Created only now, so the device check of the refused raise is not in this log and the code 0
    // found below belongs to the lowering.
    LogCapture log;
    Reply lowered;
    mgr->MicLink().RaiseHandleViewer(false, Into(lowered));
    ASSERT_TRUE(WaitFor(lowered));
    EXPECT_EQ(lowered.code, 0);
    EXPECT_TRUE(log.Contains("RaiseHandleViewer CheckDevicesList code:0")) << log.All();
    // No answer was queued for a box either: lowering goes to the platform without a question.
    EXPECT_TRUE(boxTexts.empty());
    EXPECT_EQ(server.RequestsTo(kDownPath).size(), 1u);
    // 4111 announces a lowering, as 4101 announces a raise.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return CountSent("SendCustomMessage", "4111") == 1; }));
    EXPECT_EQ(LastParam("SendCustomMessage", "4111")["sender"].asString(), "u1");
}

TEST_F(LiveRoomRaiseHandTest, ASecondPressWhileTheRequestIsOutAndASwitchClosedMeanwhileAreRefused) {
    constexpr const char* kUpPath = "/learn/app/clientapi/live/raisehand/up.do";
    constexpr const char* kDownPath = "/learn/app/clientapi/live/raisehand/down.do";
    ASSERT_NO_FATAL_FAILURE(WithWindows());
    ASSERT_NO_FATAL_FAILURE(EnterAvRoom());
    ChatRoomDetail* room = EnterSeatRoom("a1", "3");
    ASSERT_NE(room, nullptr);
    room->viewerApplyOpen = true;
    vktest::ReplyGate gate;
    // The gate keeps the success reply back, which holds the raise open while the test presses
    // again and switches hand raising off.
    server.RouteHandler("POST", kUpPath, gate.Hold(sessiontest::Reply("0", Json::Value(Json::objectValue)), 10'000));
    AnswerMsgBox(1);
    Reply raised;
    mgr->MicLink().RaiseHandleViewer(true, Into(raised));
    // A held request proves that the question was confirmed and the raise is now waiting for the
    // platform.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return gate.Held() == 1; }));
    Reply second;
    // Refused inside the call and before any question: no box answer is queued for this second
    // press.
    mgr->MicLink().RaiseHandleViewer(true, Into(second));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 1);
    // The teacher switches hand raising off while the request is out.
    Command("a1", "4108", [] {
        // The same fields that the switch itself announces with 4108, here with enable false as it
        // arrives from the presenter.
        Json::Value p(Json::objectValue);
        p["applyType"] = "viewerApply";
        p["enable"] = false;
        return p;
    }());
    // Takes effect during Command, so the switch is certainly off before the gate opens.
    EXPECT_FALSE(room->viewerApplyOpen);
    PopupTip::ClearShown();
    gate.Open();
    ASSERT_TRUE(WaitFor(raised));
    // The platform accepted with "0", yet the caller gets 1, because the switch is looked at again
    // when the reply arrives. The raise is then not announced to the room either.
    EXPECT_EQ(raised.code, 1);
    ASSERT_EQ(PopupTip::Shown().size(), 1u);
    EXPECT_EQ(PopupTip::Shown()[0].text, L"当前禁止举手");
    EXPECT_EQ(CountSent("SendCustomMessage", "4101"), 0u);

    // A lowering answered after the switch closed: refused without a word.
    room->viewerApplyOpen = true;
    // A gate of its own, since the first one is already open and would let the reply through.
    vktest::ReplyGate downGate;
    server.RouteHandler("POST", kDownPath,
                        downGate.Hold(sessiontest::Reply("0", Json::Value(Json::objectValue)), 10'000));
    Reply lowered;
    mgr->MicLink().RaiseHandleViewer(false, Into(lowered));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return downGate.Held() == 1; }));
    // Switched off directly in the room this time, while the request is held; only the state at
    // the reply matters.
    room->viewerApplyOpen = false;
    PopupTip::ClearShown();
    downGate.Open();
    ASSERT_TRUE(WaitFor(lowered));
    EXPECT_EQ(lowered.code, 1);
    // A raise in the same position shows a tip; a lowering gives only the code 1 and sends no
    // 4111.
    EXPECT_TRUE(PopupTip::Shown().empty());
    EXPECT_EQ(CountSent("SendCustomMessage", "4111"), 0u);
}

}  // namespace
