// The prepare check on the manual clock, from the initiator's start to the checked member's answer or the time-out,
// the members' tracking of a running check, the start and stop notifications of play with the seats they change, the
// check that the user is still the live anchor, and the periodic notification.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Service/ChatRoom/LiveUserInfo.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomEventLog.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

constexpr char kAnchorsPath[] = "/learn/app/clientapi/live/rotatingplay/anchors.do";

struct CheckResult {
    int calls = 0;
    int code = -1000;
    std::string text;
    int connect = -1000;
};

IChatRoom::Callback<ConnectType> Into(CheckResult& r) {
    return [&r](int code, std::string text, ConnectType connect) {
        ++r.calls;
        r.code = code;
        r.text = std::move(text);
        r.connect = connect;
    };
}

Json::Value Body(const std::string& anchorId) {
    Json::Value body(Json::objectValue);
    body["anchorId"] = anchorId;
    body["onlineTime"] = 5;
    return body;
}

class ChatRoomPlayTest : public ChatRoomServerTest {
protected:
    void EnterRoom(const std::string& identity, const std::string& liveAnchor, int liveMode = 0) {
        room = EnterSeatRoom(liveAnchor, identity, liveMode);
        ASSERT_NE(room, nullptr);
    }
    // Starts a check of `type` for "v1" and answers the context the room was told.
    std::string StartCheck(PlayType type, int overTime, CheckResult& result) {
        const size_t before = sdk->CallsOf("SendCustomMessage(").size();
        chat->DoPrepareCheck("R1", "u1", "v1", "V1", "v.png", type, overTime, Into(result));
        const auto sent = Sent("SendCustomMessage", before + 1);
        return sent.empty() ? std::string()
                            : Json::Value(Parse(sent.back()["actionParam"].asString()))["context"].asString();
    }
    static Json::Value Parse(const std::string& text) {
        Json::Value value;
        Im::ParseJsonText(text, value);
        return value;
    }
    // The "4100" request of `from` for `context`.
    static Json::Value Ready(const std::string& context, const std::string& applyType = "viewerApply") {
        Json::Value param(Json::objectValue);
        param["context"] = context;
        param["roomId"] = "R1";
        param["applyType"] = applyType;
        param["connectType"] = "1";
        return Envelope("req", "4100", param, "R1", "77");
    }
    // The codes this client answered, in order.
    std::vector<int> Answers(size_t atLeast) {
        std::vector<int> codes;
        for (const Json::Value& envelope : Sent("SendC2CCustomMessage", atLeast)) {
            codes.push_back(Parse(envelope["actionParam"].asString())["code"].asInt());
        }
        return codes;
    }
    size_t Stored(size_t expected) { return StoredLayouts(expected); }

    ChatRoomDetail* room = nullptr;
};

TEST_F(ChatRoomPlayTest, OneCheckRunsPerKindAndEndsOnceByTimeOutOrByTheCheckedMembersAnswer) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("1", "u1"));
    CheckResult viewer, second, anchor;
    LogCapture log;
    const std::string context = StartCheck(Type_ViewerApply, 15, viewer);
    ASSERT_FALSE(context.empty());
    chat->DoPrepareCheck("R1", "u1", "v2", "V2", "", Type_ViewerInvited, 15, Into(second));
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.text, "already exist");
    EXPECT_EQ(second.connect, -1);
    StartCheck(Type_AnchorApply, 15, anchor);  // the anchor's slot is free
    EXPECT_EQ(anchor.calls, 0);
    EXPECT_TRUE(log.Contains("start.  overTime:15")) << log.All();

    // Answers that do not come from the checked member, or name another check or no type, change nothing.
    Seconds(14);
    ReceiveNow("biz_v2", Ready(context));
    ReceiveNow("biz_v1", Ready("999"));
    ReceiveNow("biz_v1", Ready(context, "other"));
    ReceiveNow("v1", Ready(context));
    EXPECT_EQ(Answers(4), (std::vector<int>{2, 2, 1, 2}));
    EXPECT_EQ(viewer.calls, 0);
    // The checked member's answer: {"code":0} to it, then success on a later turn, and the time-out is gone.
    ReceiveNow("biz_v1", Ready(context));
    EXPECT_EQ(Answers(5).back(), 0);
    EXPECT_EQ(SentTo().back(), "v1");
    EXPECT_EQ(viewer.calls, 1);
    EXPECT_EQ(viewer.code, 0);
    EXPECT_EQ(viewer.text, "success");
    EXPECT_EQ(viewer.connect, 1);
    EXPECT_TRUE(log.Contains("stop.  ok")) << log.All();
    Seconds(1);
    EXPECT_EQ(anchor.calls, 1);  // the anchor's check, unanswered
    EXPECT_EQ(anchor.code, 5);
    EXPECT_EQ(anchor.text, "timeout");
    EXPECT_EQ(anchor.connect, -1);
    EXPECT_TRUE(log.Contains("stop.  overTime")) << log.All();
    Seconds(5);
    EXPECT_EQ(viewer.calls, 1);
    EXPECT_FALSE(ChatRoomServiceTestPeer::HasPrepareCheck(chat, false));
}

TEST_F(ChatRoomPlayTest, ALateAnswerIsRefusedAndEndsTheCheckWithTimeOut) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("1", "u1"));
    CheckResult late;
    const std::string context = StartCheck(Type_ViewerApply, 15, late);
    // The answer is taken before the UI thread's timers come round.
    clock->Advance(17'000);
    ReceiveFrom("biz_v1", Ready(context));
    for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    EXPECT_EQ(Answers(1), (std::vector<int>{2}));
    EXPECT_EQ(late.calls, 1);
    EXPECT_EQ(late.code, 5);
    EXPECT_EQ(late.connect, 1);
    Seconds(20);
    EXPECT_EQ(late.calls, 1);
}

TEST_F(ChatRoomPlayTest, AResetDropsTheViewerCheckSilentlyAndItsTimerNeverTouchesALaterCheck) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("1", "u1"));
    CheckResult dropped, later;
    StartCheck(Type_ViewerApply, 15, dropped);
    Seconds(5);
    chat->ResetLiveState();
    EXPECT_FALSE(ChatRoomServiceTestPeer::HasPrepareCheck(chat, false));
    StartCheck(Type_ViewerApply, 30, later);
    Seconds(11);  // the dropped check's time-out would have come here
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(later.calls, 0);
    EXPECT_TRUE(ChatRoomServiceTestPeer::HasPrepareCheck(chat, false));
    Seconds(20);
    EXPECT_EQ(dropped.calls, 0);
    EXPECT_EQ(later.calls, 1);
    EXPECT_EQ(later.code, 5);
}

TEST_F(ChatRoomPlayTest, MembersDropATrackedCheckAfterItsTime) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("3", "a1"));
    ChatRoomEventLog events(chat);
    auto check = [&](const std::string& userId, const std::string& applyType, int overTime) {
        Json::Value param(Json::objectValue);
        param["context"] = "c-" + userId;
        param["userId"] = userId;
        param["applyType"] = applyType;
        param["overTime"] = overTime;
        ReceiveNow("biz_a1", Envelope("notify", "4105", param, "R1"));
    };
    // An invitation of somebody in no list is tracked, and dropped at the first tick after 15 seconds.
    check("v5", "viewerInvited", 60);
    ASSERT_NE(room->currentPrepareCheck, nullptr);
    EXPECT_EQ(room->currentPrepareCheck->playType, Type_ViewerInvited);
    Seconds(15);
    EXPECT_NE(room->currentPrepareCheck, nullptr);
    Seconds(1);
    EXPECT_EQ(room->currentPrepareCheck, nullptr);

    // A raised hand checked for 30 seconds: taken from the applications, dropped after 30 with the stage list told.
    room->viewerApplies.emplace_back("v1", "V1", "");
    room->viewerApplies.emplace_back("v2", "V2", "");
    events.Take();
    check("v1", "viewerApply", 30);
    ASSERT_NE(room->currentPrepareCheck, nullptr);
    EXPECT_EQ(room->viewerApplies.size(), 1u);
    EXPECT_EQ(events.Take().front(), "OnStageListChanged(1)");
    Seconds(30);
    EXPECT_NE(room->currentPrepareCheck, nullptr);
    EXPECT_TRUE(events.Take().empty());
    Seconds(1);
    EXPECT_EQ(room->currentPrepareCheck, nullptr);
    EXPECT_EQ(events.Take(), std::vector<std::string>{"OnStageListChanged(1)"});

    // A passed check moves the member on stage; a result from somebody else only tells.
    check("v2", "viewerApply", 30);
    Json::Value result(Json::objectValue);
    result["context"] = "c-v2";
    ReceiveNow("biz_v1", Envelope("notify", "4106", result, "R1"));
    EXPECT_NE(room->currentPrepareCheck, nullptr);
    ReceiveNow("biz_v2", Envelope("notify", "4106", result, "R1"));
    EXPECT_EQ(room->currentPrepareCheck, nullptr);
    ASSERT_EQ(room->preparedViewers.size(), 1u);
    EXPECT_EQ(room->preparedViewers[0].userId, "v2");
}

TEST_F(ChatRoomPlayTest, TheOwnAnchorStartResetsTheRoomAndChecksItself) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("1", ""));
    server.Route("POST", kAnchorsPath, Reply("0", Body("u1")));
    ChatRoomEventLog events(chat);
    // The window keeps its own share seat in front whatever order arrives.
    chat->OnRoomDetailRefreshed +=
        [this] { chat->GetVideoSeqs(true)->push_back(VideoShowSeq(1, AV_DEV_REMOTE_SHARE, 1, "u1", false, true)); };
    room->viewerApplies.emplace_back("v1", "V1", "");
    chat->OnStartPlayNotify("R1", "u1", "Me", "", "", Type_AnchorApply, Connect_Unknown, true);
    EXPECT_EQ(events.Take(),
              (std::vector<std::string>{
                  "OnRoomDetailRefreshed()", "OnVideoSeqsChanged([u1:4:1:1p])", "OnApplyListChanged(0)",
                  "OnStageListChanged(0)", "OnVideoSeqsChanged([u1:4:1:1p u1:1:1:2])", "OnAnchorPlayReset()",
                  "OnAnchorPlayStarted()", "OnPlayStateChanged()", "OnPlayStarted(R1,u1,Me,,,1,1,true)"}));
    EXPECT_EQ(room->liveAnchor.userId, "u1");
    EXPECT_TRUE(room->viewerApplies.empty());
    EXPECT_NE(ChatRoomServiceTestPeer::SelfAnchorCheckTimer(chat), 0u);
    // The same start again is refused.
    LogCapture log;
    chat->OnStartPlayNotify("R1", "u1", "Me", "", "", Type_AnchorApply, Connect_Unknown, true);
    EXPECT_TRUE(events.Take().empty());
    EXPECT_TRUE(log.Contains("anchor has start live.")) << log.All();

    // The own stop: the anchor's events, the periodic notification, the check's end and an empty room.
    room->preparedViewers.emplace_back("v2", "V2", "");
    chat->OnStopPlayNotify("R1", "u1", Type_AnchorApply, Member_Anchor, true);
    EXPECT_EQ(events.TakeNames(),
              (std::vector<std::string>{"OnAnchorPlayStopped", "OnPeriodicNotify", "OnRoomDetailRefreshed",
                                        "OnVideoSeqsChanged", "OnApplyListChanged", "OnStageListChanged",
                                        "OnPlayStateChanged", "OnPlayStopped"}));
    EXPECT_EQ(ChatRoomServiceTestPeer::SelfAnchorCheckTimer(chat), 0u);
    EXPECT_TRUE(room->liveAnchor.userId.empty());
    EXPECT_TRUE(room->preparedViewers.empty());
    // Nobody live: a stop changes nothing.
    chat->OnStopPlayNotify("R1", "u1", Type_AnchorApply, Member_Anchor, true);
    EXPECT_TRUE(events.Take().empty());
}

TEST_F(ChatRoomPlayTest, ViewersOnStageGetASeatOnlyOnTheAnchorsClientAndLoseItThere) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // Another anchor is live: a viewer's start changes no seat here; a sound room's unknown connect type is sound.
    ASSERT_NO_FATAL_FAILURE(EnterRoom("3", "a1", 1));
    ChatRoomEventLog events(chat);
    room->viewerApplies.emplace_back("v1", "V1", "");
    chat->OnStartPlayNotify("R1", "v1", "V1", "v.png", "", Type_ViewerApply, Connect_Unknown, true);
    EXPECT_EQ(events.Take(),
              (std::vector<std::string>{"OnStageListChanged(0)", "OnPlayStarted(R1,v1,V1,v.png,,2,0,true)"}));
    EXPECT_TRUE(chat->GetVideoSeqs(true)->empty());
    ASSERT_EQ(room->preparedViewers.size(), 1u);
    EXPECT_EQ(room->preparedViewers[0].status, 1);
    // A viewer who is not on stage leaves it: the stage list and the stop are still told.
    chat->OnStopPlayNotify("R1", "v9", Type_ViewerApply, Member_Viewer, true);
    EXPECT_EQ(events.Take(),
              (std::vector<std::string>{"OnStageListChanged(0)", "OnPlayStopped(R1,v9,2,false,false,3)"}));
    LeaveParsedRoom();

    // On the live anchor's client the viewer's camera seat comes and goes, and the order is stored each time.
    ASSERT_NO_FATAL_FAILURE(EnterRoom("1", "u1"));
    chat->PushFrontVideoSeqAnchor("u1", AV_DEV_REMOTE_CAMERA, Connect_Video, false, false, false, nullptr);
    const size_t stored = Stored(0);
    chat->OnStartPlayNotify("R1", "v1", "V1", "", "", Type_ViewerInvited, Connect_Video, true);
    EXPECT_EQ(ArgText(*chat->GetVideoSeqs(true)), "[u1:1:1:1 v1:1:1:2]");
    EXPECT_EQ(Stored(stored + 1), stored + 1);
    chat->OnStopPlayNotify("R1", "v1", Type_ViewerInvited, Member_Viewer, true);
    EXPECT_EQ(ArgText(*chat->GetVideoSeqs(true)), "[u1:1:1:1]");
    EXPECT_EQ(Stored(stored + 2), stored + 2);
    EXPECT_TRUE(room->preparedViewers.empty());
}

TEST_F(ChatRoomPlayTest, TheSelfAnchorCheckTellsAMismatchAtOnceAndTenNetworkFailures) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("1", "u1"));
    std::vector<int> reasons;
    chat->OnSelfAnchorPlayCheck += [&reasons](PlayCheckReason reason) { reasons.push_back(reason); };
    std::vector<vktest::ServerReply> replies(9, Reply("3", Json::Value(Json::objectValue)));
    replies.push_back(Reply("0", Body("u1")));
    replies.insert(replies.end(), 10, Reply("1001", Json::Value(Json::objectValue)));
    replies.push_back(Reply("0", Body("a1")));
    server.RouteSequence("POST", kAnchorsPath, replies);
    chat->CheckIsSelfAnchorPlay();
    const uint64_t timer = ChatRoomServiceTestPeer::SelfAnchorCheckTimer(chat);
    chat->CheckIsSelfAnchorPlay();
    EXPECT_EQ(ChatRoomServiceTestPeer::SelfAnchorCheckTimer(chat), timer);
    auto failures = [this] { return ChatRoomServiceTestPeer::SelfCheckNetFailures(chat); };
    // Each tick asks the platform after 20 seconds; `done` tells when its answer has been taken.
    auto tick = [&](const std::function<bool()>& done) {
        Seconds(20);
        EXPECT_TRUE(trdtest::PumpUntil(done));
    };
    for (int i = 1; i <= 9; ++i) tick([&] { return failures() == i; });
    tick([&] { return failures() == 0; });  // the right anchor: counting starts again
    for (int i = 1; i <= 9; ++i) tick([&] { return failures() == i; });
    EXPECT_TRUE(reasons.empty());
    tick([&] { return !reasons.empty(); });
    EXPECT_EQ(reasons, std::vector<int>{PlayCheck_NetFail});
    tick([&] { return reasons.size() == 2; });
    EXPECT_EQ(reasons, (std::vector<int>{PlayCheck_NetFail, PlayCheck_Mismatch}));
    EXPECT_EQ(server.RequestsTo(kAnchorsPath).size(), 21u);
    EXPECT_EQ(LastTo(kAnchorsPath).Query("id"), "R1");
}

TEST_F(ChatRoomPlayTest, ThePeriodicNotificationFiresAtEachCallAndRunsOneTimer) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    int fired = 0;
    chat->OnPeriodicNotify += [&fired] { ++fired; };
    chat->StartPeriodicNotify();
    const uint64_t timer = ChatRoomServiceTestPeer::PeriodicNotifyTimer(chat);
    chat->StartPeriodicNotify();
    chat->StartPeriodicNotify();
    EXPECT_EQ(fired, 3);
    EXPECT_NE(timer, 0u);
    EXPECT_EQ(ChatRoomServiceTestPeer::PeriodicNotifyTimer(chat), timer);
    clock->Advance(600'000);
    trdtest::PumpOnce();
    EXPECT_EQ(fired, 4);
}

TEST_F(ChatRoomPlayTest, RoomUsersAreKeptOnceWithTheDefaultPictureUntilTheirOwnArrives) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("1", "u1"));
    server.Route("GET", "/avatar/a2.png", vktest::ServerReply::Text("PNGDATA", 200, "image/png"));
    ChatRoomEventLog events(chat);
    const std::string web = server.HttpUrl() + "/avatar/a2.png";
    auto add = [&](const std::string& id, int gender, const std::string& photo) {
        auto* user = new LiveUserInfo;
        user->userId = id;
        user->gender = gender;
        user->userPhoto = photo;
        chat->AddRoomUser(user, true);
        user->Release();
    };
    add("a2", 2, web);
    add("a2", 1, "");
    add("v3", 1, "file:///etc/passwd");
    add("v4", 0, "");
    ASSERT_NE(chat->FindRoomUser("a2"), nullptr);
    EXPECT_EQ(chat->FindRoomUser("a2")->gender, 2);
    EXPECT_NE(chat->FindRoomUser("v3")->avatarPath.find("soui/image/avatar_male_small.png"), std::string::npos);
    EXPECT_NE(chat->FindRoomUser("v4")->avatarPath.find("soui/image/avatar_default_small.png"), std::string::npos);
    EXPECT_EQ(chat->FindRoomUser("nobody"), nullptr);
    // Only the web address is fetched; once it is there the seats are published again.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !events.Take().empty(); }));
    EXPECT_EQ(server.RequestsTo("/avatar/a2.png").size(), 1u);
    EXPECT_EQ(chat->FindRoomUser("a2")->avatarPath.find("avatar_female_small.png"), std::string::npos);
}

}  // namespace
}  // namespace chatroomtest
