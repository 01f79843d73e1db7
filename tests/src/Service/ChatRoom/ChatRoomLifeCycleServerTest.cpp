// What runs once a room is entered and what leaving and ending a room undo, the secret-room heartbeat and the
// free-viewing clock of paid rooms.
#include <gtest/gtest.h>

#include <algorithm>

#include "Service/ChatRoom/ChatRoomDetailByAnchor.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomEntryFixture.h"

namespace chatroomtest {
namespace {

// Compares the full line, arguments included, and ignores its position; used where other events
// may fire around the expected one.
bool Has(const std::vector<std::string>& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// Two visits in one test: an anchor in an ordinary room, then a viewer in a paid one, so that each
// role's steps can also be checked for absence in the other.
TEST_F(ChatRoomEntryTest, RoomEnteredAnnouncesTheUserAndStartsWhatTheRoleNeeds) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // An anchor in a video room with a web file open: the page, the enter message and the periodic notice.
    Json::Value body = RoomBody("R1", "1");
    body["fileId"] = "F1";
    body["filePageNo"] = "2";
    ASSERT_NE(EnterForReal(body), nullptr);
    ChatRoomEventLog events(chat);
    chat->OnRoomEntered();
    const auto fired = events.Take();
    EXPECT_TRUE(Has(fired, "OnWebFilePageNotify(a1,F1,2)"));
    EXPECT_TRUE(Has(fired, "OnPeriodicNotify()"));
    // The periodic notice is fired once at entry, and its timer is left running for the later
    // ones.
    EXPECT_NE(ChatRoomServiceTestPeer::PeriodicNotifyTimer(chat), 0u);
    const auto sent = Sent("SendCustomMessage", 1);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()["userAction"].asString(), "4112");
    // The action parameter is itself JSON text inside the envelope, so it is searched as a string.
    EXPECT_NE(sent.back()["actionParam"].asString().find(R"("isIn":true)"), std::string::npos);
    Result left;
    chat->LeaveRoom(Into(left));
    // A viewer of a paid room: the paid-room check.
    Json::Value paid = RoomBody("R2", "3");
    // No "isPaid" is given, so the room counts as unpaid; the free minutes and the fee come back
    // unchanged in the notice checked below.
    paid["feeType"] = 1;
    paid["freeTime"] = 5;
    paid["payFee"] = 300;
    ASSERT_NE(EnterForReal(paid), nullptr);
    chat->OnRoomEntered();
    // Nothing was taken since the anchor's entry, so this also holds what leaving R1 and entering
    // R2 fired. The periodic notice must be missing from all of it.
    const auto paidEvents = events.Take();
    EXPECT_TRUE(Has(paidEvents, "OnPayRoomNotify(5,300)"));
    EXPECT_FALSE(Has(paidEvents, "OnPeriodicNotify()"));
    EXPECT_NE(ChatRoomServiceTestPeer::PayRecheckTimer(chat), 0u);
}

TEST_F(ChatRoomEntryTest, SecretRoomHeartbeatBeatsEveryIntervalUntilTheRoomIsLeft) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ChatRoomDetail* room = EnterForReal(RoomBody("R1", "3"));
    ASSERT_NE(room, nullptr);
    // Set on the room before OnRoomEntered, which decides from these two fields whether a
    // heartbeat starts and how often it beats.
    room->secretType = 1;
    room->heartbeatTime = 30000;
    chat->OnRoomEntered();
    chat->OnRoomEntered();  // entered twice: still one heartbeat
    // The first beat comes one full interval after entering: none at 29000 ms, one at 30000 ms. A
    // second timer from the repeated entry would make it two.
    Pass(29000);
    EXPECT_EQ(CountTo(kHeartbeatPath), 0u);
    Pass(1000);
    EXPECT_EQ(CountTo(kHeartbeatPath, 1), 1u);
    EXPECT_EQ(LastTo(kHeartbeatPath).Query("roomId"), "R1");
    Pass(30000);
    EXPECT_EQ(CountTo(kHeartbeatPath, 2), 2u);
    Result left;
    chat->LeaveRoom(Into(left));
    EXPECT_EQ(ChatRoomServiceTestPeer::SecretHeartbeatTimer(chat), 0u);
    // Two more intervals go by, and the count has to stay at the two beats sent before leaving.
    Pass(60000);
    EXPECT_EQ(CountTo(kHeartbeatPath), 2u);
    // An interval of 0 starts none, and says so.
    LogCapture log;
    room = EnterForReal(RoomBody("R2", "3"));
    ASSERT_NE(room, nullptr);
    room->secretType = 1;
    room->heartbeatTime = 0;
    chat->OnRoomEntered();
    EXPECT_EQ(ChatRoomServiceTestPeer::SecretHeartbeatTimer(chat), 0u);
    EXPECT_TRUE(log.Contains("secret heartbeat not started: interval 0 ms")) << log.All();
}

// Starts as many of the room's activities as it can, then checks leaving in two stages: what
// OnRoomLeaving stops by itself, and what LeaveRoom does before and after its callback.
TEST_F(ChatRoomEntryTest, LeavingUndoesTheRoomInOrderAndLeavesNoRoomTimerTicking) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value body = RoomBody("R1", "1");
    body["anchors"][0]["anchorId"] = "u1";  // the user is on air
    body["fileId"] = "F1";
    body["discussStatus"] = "0";
    // Together with the discussion status this gives a running discussion with time left, whose
    // countdown ticks once a second.
    body["remainTime"] = "600000";
    ChatRoomDetail* room = EnterForReal(body);
    ASSERT_NE(room, nullptr);
    room->secretType = 1;
    room->heartbeatTime = 30000;
    chat->OnRoomEntered();
    chat->StartViewerReport(300);
    chat->StartAnchorReport(60);
    ChatRoomServiceTestPeer::CheckIsSelfAnchorPlay(chat);
    int countdowns = 0;
    discuss->OnCountdown += [&countdowns](int) { ++countdowns; };
    Pass(1000);
    // Proves that the countdown was running, so that the same count at the end means it was
    // stopped and not that it never started.
    EXPECT_EQ(countdowns, 1);

    ChatRoomEventLog events(chat);
    chat->OnRoomLeaving();
    EXPECT_TRUE(Has(events.Take(), "OnWebFileCloseNotify(u1,F1)"));
    // These three timers are already stopped by OnRoomLeaving, before LeaveRoom is called.
    EXPECT_EQ(ChatRoomServiceTestPeer::AnchorReportTimer(chat), 0u);
    EXPECT_EQ(ChatRoomServiceTestPeer::ViewerReportTimer(chat), 0u);
    EXPECT_EQ(ChatRoomServiceTestPeer::SecretHeartbeatTimer(chat), 0u);

    std::vector<std::string> beforeCallback;
    Result left;
    chat->LeaveRoom([&](int code, std::string text) {
        // Taking the log inside the callback splits the events at that moment: those fired before
        // it land here, the later ones stay for the next TakeNames.
        beforeCallback = events.TakeNames();
        Into(left)(code, std::move(text));
    });
    // Checked without pumping, so LeaveRoom has to answer before it returns, and only once.
    ASSERT_EQ(left.calls, 1);
    EXPECT_EQ(left.code, 0);
    // Stops the test before the indexing below if fewer events came.
    ASSERT_GE(beforeCallback.size(), 2u);
    EXPECT_EQ(beforeCallback[0], "OnAnchorPlayReset");
    EXPECT_EQ(beforeCallback[1], "OnAnchorPlayStopped");
    const auto after = events.TakeNames();
    // The group discussion, subscribed before the log, empties the room's speech list on leaving and refreshes.
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], "OnRoomDetailRefreshed");
    EXPECT_EQ(after[1], "OnLeaveRoomDone");
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    // Waits for two messages, the one of entering and the one of leaving; the last must be the
    // leaving one.
    const auto sent = Sent("SendCustomMessage", 2);
    ASSERT_GE(sent.size(), 2u);
    EXPECT_NE(sent.back()["actionParam"].asString().find(R"("isIn":false)"), std::string::npos);
    for (uint64_t* timerId : ChatRoomServiceTestPeer::Timers(chat)) EXPECT_EQ(*timerId, 0u);
    // The last reports the leaving sent are answered before the clock runs on.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return ChatRoomServiceTestPeer::ReportsInFlight(chat) == 0; }));
    Settle();
    // Forgets the requests of the visit itself, so the counts below see only what a leftover timer
    // would send.
    server.ClearRequests();
    // Long enough for four heartbeats of 30000 ms and 120 countdown ticks, had either timer
    // survived.
    Pass(120000);
    EXPECT_EQ(countdowns, 1);
    EXPECT_EQ(CountTo(kCountersPath), 0u);
    EXPECT_EQ(CountTo(kHeartbeatPath), 0u);
    EXPECT_EQ(CountTo(kPlayDurationPath), 0u);
    EXPECT_EQ(CountTo(kViewDurationPath), 0u);
}

// Ending a room tells the platform and stops the polling but leaves the room current, so LeaveRoom
// is still needed afterwards.
TEST_F(ChatRoomEntryTest, EndingKeepsTheRoomAndOutsideARoomBothAnswerNotInRoom) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Result outsideLeave;
    chat->LeaveRoom(Into(outsideLeave));
    // Leaving without a room counts as success, while ending without one is an error; only the
    // code differs, the text is the same.
    EXPECT_EQ(outsideLeave.code, 0);
    EXPECT_EQ(outsideLeave.text, "not in room");
    Result outsideEnd;
    chat->EndRoom(Into(outsideEnd));
    EXPECT_EQ(outsideEnd.code, 1);
    EXPECT_EQ(outsideEnd.text, "not in room");

    ASSERT_NE(EnterForReal(RoomBody("R1", "1")), nullptr);
    ChatRoomEventLog events(chat);
    Result ended;
    chat->EndRoom(Into(ended));
    EXPECT_EQ(ended.code, 0);
    // The group discussion's refresh of the emptied speech list comes first.
    EXPECT_EQ(events.TakeNames(), (std::vector<std::string>{"OnRoomDetailRefreshed", "OnLeaveRoomDone"}));
    ASSERT_NE(chat->GetCurRoom(), nullptr);
    EXPECT_EQ(ChatRoomServiceTestPeer::RoomPollTimer(chat), 0u);
    EXPECT_EQ(CountTo(kStopLivePath, 1), 1u);
    EXPECT_EQ(LastTo(kStopLivePath).Query("roomId"), "R1");
    EXPECT_EQ(CountTo(kFractionPath, 1), 1u);
    Result left;
    chat->LeaveRoom(Into(left));
    EXPECT_EQ(left.code, 0);
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
}

// One row of the paid-room table: the room and the time already used, then what a single check
// must do with them.
struct PayCase {
    const char* name;
    std::string identity;
    int feeType;
    int isPaid;
    int usedMs;  // free viewing time already used, -1 for none
    // The full lines expected from the check, in firing order.
    std::vector<std::string> events;
    // Whether a timer must be left running for the rest of the free time.
    bool recheck;
    // Whether the used-time table holds an entry for the room after the check. A paid room drops
    // its entry, and a first visit gets none from the check.
    bool entryKept;
};

TEST_F(ChatRoomEntryTest, PaidRoomCheckFollowsTheRoleThePaymentAndTheTimeUsed) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const PayCase cases[] = {
        {"anchor", "1", 1, 0, 120000, {}, false, true},
        {"free room", "3", 0, 0, 120000, {}, false, true},
        {"paid room", "3", 1, 1, 120000, {}, false, false},
        {"two minutes used", "3", 1, 0, 120000, {"OnPayRoomNotify(5,300)"}, true, true},
        {"all used", "3", 1, 0, 300000, {"OnPayRoomNotify(5,300)", "OnPayRoomTimeUp()"}, false, true},
        {"first visit", "3", 1, 0, -1, {"OnPayRoomNotify(5,300)"}, true, false},
    };
    for (const PayCase& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value body = RoomBody("R1", c.identity);
        body["feeType"] = c.feeType;
        body["isPaid"] = c.isPaid;
        body["freeTime"] = 5;
        body["payFee"] = 300;
        EnterParsedRoom(body);
        auto& used = ChatRoomServiceTestPeer::FreeViewTime(chat);
        // The table outlives a room, so without this a case would inherit the time of the one
        // before.
        used.clear();
        // A value of 0 would still make an entry; only -1 stands for a room not in the table.
        if (c.usedMs >= 0) used["R1"] = static_cast<uint32_t>(c.usedMs);
        ChatRoomEventLog events(chat);
        chat->CheckIsPayLiveRoom();
        EXPECT_EQ(events.Take(), c.events);
        EXPECT_EQ(ChatRoomServiceTestPeer::PayRecheckTimer(chat) != 0, c.recheck);
        EXPECT_EQ(used.count("R1") == 1, c.entryKept);
        if (c.recheck) {
            // The 5 free minutes are 300000 ms. With 120000 used, 180000 are left: silence at
            // 179000, time up at 180000. The first visit's -1 is raised to 0, which leaves the
            // full 300000.
            const int left = 300000 - std::max(c.usedMs, 0);
            Pass(left - 1000);
            EXPECT_TRUE(events.Take().empty());
            Pass(1000);
            EXPECT_EQ(events.Take(), std::vector<std::string>{"OnPayRoomTimeUp()"});
        }
        // Clears the current room for the next case; this case's log goes silent at the end of the
        // loop body.
        LeaveParsedRoom();
    }
    // Without a room: nothing.
    ChatRoomEventLog events(chat);
    chat->CheckIsPayLiveRoom();
    EXPECT_TRUE(events.Take().empty());
}

TEST_F(ChatRoomEntryTest, PayRecheckWaitsWhileAPaymentRunsAndStopsOncePaid) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value body = RoomBody("R1", "3");
    body["feeType"] = 1;
    body["freeTime"] = 1;
    ChatRoomDetail* room = EnterParsedRoom(body);
    ChatRoomEventLog events(chat);
    chat->CheckIsPayLiveRoom();
    // Drops the notice of the check itself, so later calls see only what the clock fires.
    events.Take();
    // A payment is under way: the end of the free minute has to wait for its outcome.
    room->payState = 1;
    Pass(60000);
    Pass(500);
    EXPECT_TRUE(events.Take().empty());
    room->payState = 0;
    // The time-up follows within 100 ms of the payment being given up, so the waiting check must
    // repeat at least that often.
    Pass(100);
    EXPECT_EQ(events.Take(), std::vector<std::string>{"OnPayRoomTimeUp()"});
    // Another second shows that the time-up is told once and not repeated.
    Pass(1000);
    EXPECT_TRUE(events.Take().empty());
    // Paid while the clock runs: nothing at the end.
    chat->CheckIsPayLiveRoom();
    events.Take();
    room->payState = 2;
    // One second past the free minute, so the clock has run out with the room already paid.
    Pass(61000);
    EXPECT_TRUE(events.Take().empty());
    LeaveParsedRoom();
}

TEST_F(ChatRoomEntryTest, AVisitOfTwoMinutesLeavesTheRestOfTheFreeTime) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value body = RoomBody("R1", "3");
    body["feeType"] = 1;
    body["freeTime"] = 5;
    body["payFee"] = 300;
    ASSERT_NE(EnterForReal(body), nullptr);
    // OnRoomEntered is not called on this first visit, so the viewing time must count from the
    // entry itself.
    Pass(120000);
    Result left;
    chat->LeaveRoom(Into(left));
    const auto& used = ChatRoomServiceTestPeer::FreeViewTime(chat);
    ASSERT_EQ(used.count("R1"), 1u);
    EXPECT_GE(used.at("R1"), 120000u);
    // The upper bound leaves under a second for clock steps beyond the two minutes.
    EXPECT_LT(used.at("R1"), 121000u);
    // Back in the room: only the rest of the five minutes.
    ASSERT_NE(EnterForReal(body), nullptr);
    ChatRoomEventLog events(chat);
    chat->OnRoomEntered();
    EXPECT_TRUE(Has(events.Take(), "OnPayRoomNotify(5,300)"));
    // At most 120999 ms are used, so at least 179001 remain and nothing may fire yet. The further
    // 2000 ms reach 181000, past the 180000 that can remain at most.
    Pass(179000);
    EXPECT_FALSE(Has(events.Take(), "OnPayRoomTimeUp()"));
    Pass(2000);
    EXPECT_TRUE(Has(events.Take(), "OnPayRoomTimeUp()"));
}

TEST_F(ChatRoomEntryTest, LiveListCountersAndTheAnchorsStopRequests) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const std::string livePath = "/learn/app/clientapi/live/queryLiveRoomsByStatus.do";
    Json::Value list;
    Json::Value one;
    one["roomId"] = "R1";
    one["roomName"] = "Room One";
    list["roomArr"].append(one);
    server.Route("POST", livePath, Reply("0", list));
    std::vector<std::string> rooms;
    int code = -1;
    chat->QueryLiveRooms(2, 20, [&](int c, std::string, std::vector<ChatRoomDetailByAnchor*> got) {
        code = c;
        // Copied as text inside the callback, so no room pointer is used after it returns.
        for (ChatRoomDetailByAnchor* room : got) rooms.push_back(room->roomId + ":" + room->roomName);
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(rooms, std::vector<std::string>{"R1:Room One"});
    const auto asked = LastTo(livePath);
    // The page and size are the call's arguments; the other four parameters are added by the
    // service. The first pair spells out its type for the braces that follow.
    for (const auto& [key, value] : {std::pair{"curPage", "2"},
                                     {"numPerPage", "20"},
                                     {"tabType", "1"},
                                     {"supportInteractive", "1"},
                                     {"includeSchoolLive", "1"},
                                     {"isSupportAudioLive", "1"}}) {
        EXPECT_EQ(asked.Query(key), value) << key;
    }
    // A failure: its code and no room.
    server.Route("POST", livePath, Reply("5", Json::Value(Json::objectValue)));
    // The wait below ends when the code changes from -1; left at 0 from the first query, it would
    // end at once.
    code = -1;
    rooms.clear();
    chat->QueryLiveRoomsByStatus(1, 20, [&](int c, std::string, std::vector<ChatRoomDetailByAnchor*> got) {
        code = c;
        EXPECT_TRUE(got.empty());
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 5);
    // The counters and the anchor's stop and temporary leave.
    RouteRoom(RoomBody("R1", "1"));
    // Stays empty until the answer arrives, which is what the wait looks for.
    std::string counters;
    chat->QueryPersonUpGiftCount("R1", [&](int c, std::string, int now, int gifts, int likes) {
        counters =
            std::to_string(c) + ":" + std::to_string(now) + ":" + std::to_string(gifts) + ":" + std::to_string(likes);
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !counters.empty(); }));
    // The code 0, then 5 people, 6 gifts and 15 likes, in the order of the callback's arguments.
    EXPECT_EQ(counters, "0:5:6:15");
    const std::string leavePath = "/learn/app/clientapi/live/liveAnchorTemporaryLeave.do";
    server.Route("POST", leavePath, Reply("4", Json::Value(Json::objectValue), "busy"));
    Result stopped;
    chat->StopLive("R1", Into(stopped));
    Result away;
    chat->AnchorTemporaryLeave("R1", Into(away));
    // Both requests are under way together, so the wait is for both answers and assumes no order
    // between them.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return stopped.calls > 0 && away.calls > 0; }));
    EXPECT_EQ(stopped.code, 0);
    EXPECT_EQ(away.code, 4);
    // The platform's text "busy" is not passed on; the caller learns of the failure by the code
    // alone.
    EXPECT_EQ(away.text, "");
    EXPECT_EQ(LastTo(leavePath).Query("roomId"), "R1");
}

}  // namespace
}  // namespace chatroomtest
