// Entering a room for real: the room detail with its joined queries over the loopback server, the refusals, the voice
// login's limit, the merge of the stage lists and the discussion's remaining time.
#include <gtest/gtest.h>

#include <functional>

#include "Service/ChatRoom/LiveRoomStatus.h"
#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/Config/ConfigStore.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomEntryFixture.h"
#include "support/ReplyGate.h"
#include "win/ExecutionState.h"
#include "ytx/YtxCodes.h"

namespace chatroomtest {
namespace {

// Drives EnterRoom against the loopback server and checks the callback's code, the resulting room
// and the requests sent. Tests start the modules, script the replies with RouteRoom, replace
// single routes and then enter, with gates, hub scripts and the test clock deciding when answers
// and timers run. Replacements must come after RouteRoom, which scripts the common routes again,
// so a test that has them enters with Enter or EnterRouted and not EnterForReal. Tests that enter
// more than once leave between successful entries, because a second entry is refused while a room
// is held.
ytx::YtxHub& hub() { return ytx::YtxHub::Instance(); }

// One way for an entry to fail. `edit` runs before RouteRoom so that the scripted detail carries
// the change, `route` after it so that its reply wins; either may be null, and the loop checks
// before calling.
struct RefusalCase {
    const char* name;
    std::function<void(Json::Value&)> edit;              // changes to the room detail
    std::function<void(vktest::PlatformServer&)> route;  // routes replacing the working ones
    int code;
    // Empty where the caller gets no message: the "vas down" of the value-added query must not
    // reach the callback, while the detail's "no such room" must.
    std::string text;
};

// The platform's refusal codes for the detail (9) and the switches (8) come through as they are,
// while a failed value-added query turns into 4097 and a full enterprise into 4098.
TEST_F(ChatRoomEntryTest, EntryAnswersTheFirstFailureOfTheDetailAndItsJoinedQueries) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const Json::Value empty(Json::objectValue);
    const RefusalCase cases[] = {
        {"stat code", [](Json::Value& body) { body["statCode"] = "3"; }, nullptr, 13, ""},
        {"playback room", [](Json::Value& body) { body["status"] = "3"; }, nullptr, 1, "PC端不支持观看回放"},
        {"value-added query failed", nullptr,
         [&](vktest::PlatformServer& s) { s.Route("POST", kVasPath, Reply("5", empty, "vas down")); }, 4097, ""},
        {"detail refused", nullptr,
         [&](vktest::PlatformServer& s) { s.Route("POST", kRoomDetailPath, Reply("9", empty, "no such room")); }, 9,
         "no such room"},
        {"viewer over the enterprise limit", [](Json::Value& body) { body["identity"] = "3"; },
         [](vktest::PlatformServer& s) {
             // RouteRoom answers this check with "1"; a "0" must stop the entry although the
             // request itself succeeds with code 0.
             Json::Value limit;
             limit["pass"] = "0";
             s.Route("POST", kLimitPath, Reply("0", limit));
         },
         4098, ""},
        {"a failing joined part", nullptr,
         [&](vktest::PlatformServer& s) { s.Route("POST", kSwitchesPath, Reply("8", empty)); }, 8, ""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so an edit such as status "3" does not leak into the next one.
        Json::Value body = RoomBody("R1", "1");
        if (c.edit) c.edit(body);
        // Also puts back the working routes that the previous case replaced.
        RouteRoom(body);
        if (c.route) c.route(server);
        const Entered entered = Enter("R1");
        EXPECT_EQ(entered.calls, 1);
        EXPECT_EQ(entered.code, c.code);
        EXPECT_EQ(entered.text, c.text);
        // A refusal at this stage still hands the callback a room object, yet that room must not
        // become the current one.
        EXPECT_TRUE(entered.hadRoom);
        EXPECT_EQ(chat->GetCurRoom(), nullptr);
        // Lets the UI thread settle before the next case changes the routes.
        Settle();
    }
    // Nothing of the refusals stayed: the room enters.
    RouteRoom(RoomBody("R1", "1"));
    // The routes had to be scripted again first, since the last case left the switches query
    // failing.
    EXPECT_EQ(Enter("R1").code, 0);
}

// The voice login takes part because RouteRoom is called with `im` true, which sets im_function to
// 1. The reply timeout of 60000 ms lies well above the 15000 ms wait, so the entry's own wait is
// what ends the silent login.
TEST_F(ChatRoomEntryTest, VoiceLoginAddsItsCodeAndASilentOneFiveAfterTheWait) {
    ASSERT_NO_FATAL_FAILURE(Start("ytx.replyTimeoutMs=60000\n"));
    // A refused login: its reason.
    RouteRoom(RoomBody("R1", "1"), true);
    // The login's code must reach the callback unchanged, and the refused entry must leave no
    // current room behind, or the next entry would be turned away.
    hub().ScriptCompletion("Login", 520016);
    Entered failed = Enter("R1");
    EXPECT_EQ(failed.code, 520016);
    EXPECT_EQ(chat->GetCurRoom(), nullptr);
    // No answer at all: 5 once the 15 s wait is over, with an error line; the late answer is dropped.
    LogCapture log;
    hub().Hold("Login");
    Entered silent;
    // Calls EnterRoom directly because Enter would block waiting for a callback that cannot come
    // until the clock moves.
    chat->EnterRoom("R1", Into(silent));
    // The recorded requests add up over the test: the refused entry asked for the hands once, so
    // the second request belongs to this entry. Moving the clock earlier could use up time before
    // the login's wait has begun.
    trdtest::PumpUntil([&] { return server.RequestsTo(kRaiseHandPath).size() >= 2; });
    Settle();
    // 14000 ms must not end the wait; the next 1000 ms bring it to exactly 15000 ms and give code
    // 5.
    Pass(14000);
    EXPECT_EQ(silent.calls, 0);
    Pass(1000);
    ASSERT_TRUE(Await(silent));
    EXPECT_EQ(silent.code, 5);
    EXPECT_TRUE(log.Contains("voice login gave no answer within 15000 ms")) << log.All();
    // The entry has already been answered, so the released login must not call the callback a
    // second time.
    hub().Release("Login");
    Settle();
    EXPECT_EQ(silent.calls, 1);
    // A working login enters.
    Entered ok = Enter("R1");
    EXPECT_EQ(ok.code, 0);
}

// The first entry is stopped halfway by holding its detail reply, which tests the refusal both
// while entering and once inside.
TEST_F(ChatRoomEntryTest, AlreadyInARoomOrEnteringOneRefusesWithoutARequest) {
    ASSERT_NO_FATAL_FAILURE(Start());
    vktest::ReplyGate gate;
    Json::Value body = RoomBody("R1", "1");
    // Set by hand because RouteRoom takes the body by value: the "-1" it adds does not reach this
    // copy, which the held reply below uses.
    body["discussStatus"] = "-1";
    RouteRoom(body);
    server.RouteHandler("POST", kRoomDetailPath, gate.Hold(Reply("0", body)));
    Entered first;
    chat->EnterRoom("R1", Into(first));
    // Once the server holds the request, the first entry is surely under way.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return gate.Held() >= 1; }));
    Entered second;
    chat->EnterRoom("R2", Into(second));
    // Checked without pumping, so the refusal has to arrive before EnterRoom returns. It names the
    // room being entered, R1, not the requested R2, and passes no room object.
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(second.code, 1);
    EXPECT_EQ(second.text, "already in room:R1");
    EXPECT_FALSE(second.hadRoom);
    gate.Open();
    ASSERT_TRUE(Await(first));
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.roomId, "R1");
    // One request in total means that R2 was refused without asking the server.
    EXPECT_EQ(CountTo(kRoomDetailPath), 1u);
    // In the room: the same answer, still no request.
    Entered third;
    chat->EnterRoom("R3", Into(third));
    EXPECT_EQ(third.code, 1);
    EXPECT_EQ(third.text, "already in room:R1");
    EXPECT_EQ(CountTo(kRoomDetailPath), 1u);
}

// Answers arrive in opposite orders in the two rounds and the resulting room must be the same, so
// no part may rely on another having finished first.
TEST_F(ChatRoomEntryTest, TheNinePartsCompleteInAnyOrder) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The queries a viewer's entry sends (identity "3"), hence the viewer variants of the question
    // and exam lists.
    const char* parts[] = {kLimitPath,     kSwitchesPath,  kApplyListPath, kPlayingPath,
                           kRaiseHandPath, kQueViewerPath, kExamViewerPath};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "last to first" : "first to last");
        Json::Value body = RoomBody(reversed ? "R2" : "R1", "3");
        RouteRoom(body);
        Json::Value applies;
        Json::Value apply;
        apply["anchorId"] = "a2";
        apply["anchorName"] = "A Two";
        applies["data"].append(apply);
        // Each part answers after its own delay, in one order and then the other.
        for (size_t i = 0; i < std::size(parts); ++i) {
            Json::Value reply(Json::objectValue);
            // These comparisons look at pointers, not text; they hold because `parts` was filled
            // from the same constants.
            if (parts[i] == kLimitPath) reply["pass"] = "1";
            // The reply leaves out the other switches, and the checks below expect sign-in and
            // anchor applications to be open: a missing value counts as on, "0" as off.
            if (parts[i] == kSwitchesPath) reply["raiseHandStatus"] = "0";
            if (parts[i] == kApplyListPath) reply = applies;
            // With seven parts the first one answers after 0 ms in the forward round (rank 0) and
            // after 120 ms in the reversed one (rank 6).
            const size_t rank = reversed ? std::size(parts) - 1 - i : i;
            server.Route("POST", parts[i], Reply("0", reply).WithDelay(20 * rank));
        }
        const Entered entered = Enter(body["roomId"].asString());
        ASSERT_EQ(entered.code, 0);
        ChatRoomDetail* room = chat->GetCurRoom();
        ASSERT_NE(room, nullptr);
        EXPECT_TRUE(room->anchorApplyOpen);
        EXPECT_FALSE(room->viewerApplyOpen);
        EXPECT_TRUE(room->signInOpen);
        ASSERT_EQ(room->anchorApplies.size(), 1u);
        EXPECT_EQ(room->anchorApplies.front().userId, "a2");
        // The scripted application has no status, so 1 is what the entry gives it.
        EXPECT_EQ(room->anchorApplies.front().status, 1);
        // Requests are not cleared between the rounds, so the second round sees two per path, one
        // from each entry.
        for (const char* path : parts) EXPECT_EQ(CountTo(path), reversed ? 2u : 1u) << path;
        Result left;
        // Without leaving, the second round would be refused with "already in room". The result is
        // read at once, so the callback must run inside LeaveRoom.
        chat->LeaveRoom(Into(left));
        EXPECT_EQ(left.code, 0);
    }
}

// Traces five viewers. v1 (status "2") is also playing and must appear once; v5 is only playing
// and is added with status 3. Of v2 and v3, both "1", the first becomes the current check and v3
// lands in neither list. v4 ("0") stays waiting.
TEST_F(ChatRoomEntryTest, StageListsAreSortedAndPlayingViewersMerged) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value body = RoomBody("R1", "3");
    RouteRoom(body);
    auto hand = [](const char* id, const char* status) {
        Json::Value entry;
        entry["userId"] = id;
        entry["userName"] = std::string("Name ") + id;
        entry["status"] = status;
        return entry;
    };
    Json::Value hands;
    for (const auto& [id, status] : {std::pair{"v1", "2"}, {"v2", "1"}, {"v3", "1"}, {"v4", "0"}}) {
        hands["viewArr"].append(hand(id, status));
    }
    server.Route("POST", kRaiseHandPath, Reply("0", hands));
    Json::Value playing;
    playing["viewArr"].append(hand("v1", ""));
    playing["viewArr"].append(hand("v5", ""));
    server.Route("POST", kPlayingPath, Reply("0", playing));
    ChatRoomDetail* room = EnterRouted("R1");
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->preparedViewers.size(), 2u);
    EXPECT_EQ(room->preparedViewers[0].userId, "v1");
    EXPECT_EQ(room->preparedViewers[0].playType, Type_ViewerApply);
    EXPECT_EQ(room->preparedViewers[1].userId, "v5");
    EXPECT_EQ(room->preparedViewers[1].status, 3);
    ASSERT_NE(room->currentPrepareCheck, nullptr);
    EXPECT_EQ(room->currentPrepareCheck->userId, "v2");
    ASSERT_EQ(room->viewerApplies.size(), 1u);
    EXPECT_EQ(room->viewerApplies.front().userId, "v4");
    // The members on the stage became the room's users, with the default avatar until their own arrives.
    ASSERT_NE(chat->FindRoomUser("v1"), nullptr);
    ASSERT_NE(chat->FindRoomUser("v5"), nullptr);
    EXPECT_NE(chat->FindRoomUser("v5")->avatarPath.find("avatar_default_small.png"), std::string::npos);
    // A viewer still being checked is not on the stage and so is not added to the users.
    EXPECT_EQ(chat->FindRoomUser("v2"), nullptr);
}

// The same status "0" entry that stays waiting in the stage-list test must be dropped here,
// because the switches reply closes hand raising.
TEST_F(ChatRoomEntryTest, ClosedHandRaisingEmptiesTheWaitingViewers) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value body = RoomBody("R1", "3");
    RouteRoom(body);
    Json::Value hands;
    Json::Value waiting;
    waiting["userId"] = "v4";
    waiting["status"] = "0";
    hands["viewArr"].append(waiting);
    server.Route("POST", kRaiseHandPath, Reply("0", hands));
    Json::Value switches;
    switches["raiseHandStatus"] = "0";
    server.Route("POST", kSwitchesPath, Reply("0", switches));
    ChatRoomDetail* room = EnterRouted("R1");
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(room->viewerApplies.empty());
}

// The detail gives milliseconds, the room keeps whole seconds. 90000 - 500 = 89500 ms is cut to
// 89; 90000 - 95000 is already negative and becomes 1, so the count-down still has a last tick to
// deliver.
TEST_F(ChatRoomEntryTest, DiscussionTimeLeftCountsFromTheDetailsArrival) {
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case {
        int waitedMs;
        int expected;
    };
    for (const Case& c : {Case{500, 89}, Case{95000, 1}}) {
        SCOPED_TRACE(c.waitedMs);
        Json::Value body = RoomBody("R1", "1");
        body["discussStatus"] = "0";
        body["remainTime"] = "90000";
        RouteRoom(body);
        // The detail is read at once; a joined part is held while the clock moves on.
        vktest::ReplyGate gate;
        server.RouteHandler("POST", kPlayingPath, gate.Hold(Reply("0", Json::Value(Json::objectValue))));
        Entered entered;
        chat->EnterRoom("R1", Into(entered));
        // The clock may move only after this query is out, because the time left is measured from
        // the detail's arrival.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return gate.Held() >= 1; }));
        clock->Advance(c.waitedMs);
        gate.Open();
        ASSERT_TRUE(Await(entered));
        ASSERT_EQ(entered.code, 0);
        ChatRoomDetail* room = chat->GetCurRoom();
        EXPECT_EQ(room->remainTime, c.expected);
        // The count-down runs from there.
        std::vector<int> seconds;
        // The handler holds a reference to this round's `seconds`, so it has to be cleared before
        // the round ends.
        discuss->OnCountdown += [&seconds](int left) { seconds.push_back(left); };
        Pass(1000);
        ASSERT_FALSE(seconds.empty());
        // One second gives one tick: 88 in the first case, 0 in the second.
        EXPECT_EQ(seconds.front(), c.expected - 1);
        Result left;
        chat->LeaveRoom(Into(left));
        discuss->OnCountdown.clear();
        server.ClearRequests();
    }
}

TEST_F(ChatRoomEntryTest, SpeechStageEntryStoresTheSpeakList) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value body = RoomBody("R1", "3");
    body["discussStatus"] = "1";
    RouteRoom(body);
    Json::Value speakers;
    Json::Value speaker;
    speaker["viewerId"] = "v7";
    speaker["isSpeak"] = true;
    speakers["data"].append(speaker);
    server.Route("POST", kSpeakListPath, Reply("0", speakers));
    // Created before entering so that it records the events raised during the entry.
    ChatRoomEventLog events(chat);
    ChatRoomDetail* room = EnterRouted("R1");
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->viewerSpeeches.size(), 1u);
    EXPECT_EQ(room->viewerSpeeches[0]->viewerId, "v7");
    const auto names = events.TakeNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "OnRoomDetailRefreshed"), names.end());
    const vktest::RecordedRequest asked = LastTo(kSpeakListPath);
    EXPECT_EQ(asked.Query("roomId"), "R1");
    // The speakers are asked for with a page size this large instead of page by page.
    EXPECT_EQ(asked.Query("pageSize"), "10000");
}

struct TimerCase {
    const char* name;
    std::string identity;
    bool liveSelf;        // the user is the room's live anchor
    size_t pollsAfter1m;  // counters queries one minute after entry (the first after 100 ms)
    // Whether the rating status is queried within that minute, which then sets needRating since
    // the scripted rating is not given yet.
    bool rating;
};

TEST_F(ChatRoomEntryTest, RoomTimersFollowTheUsersRole) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const TimerCase cases[] = {
        {"viewer", "3", false, 1, true},
        {"anchor not on air", "1", false, 5, true},
        {"live anchor", "1", true, 5, false},
        {"assistant", "4", false, 5, false},
    };
    for (const TimerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counts below are absolute, so requests of the previous role must go first.
        server.ClearRequests();
        Json::Value body = RoomBody("R1", c.identity);
        body["upCount"] = "20";
        // "u1" is the logged-in user, which makes the user the anchor on air.
        if (c.liveSelf) body["anchors"][0]["anchorId"] = "u1";
        ChatRoomEventLog events(chat);
        ChatRoomDetail* room = EnterForReal(body);
        ASSERT_NE(room, nullptr);
        Pass(100);
        EXPECT_EQ(CountTo(kCountersPath, 1), 1u);
        // A request counted at the server does not mean its reply has been handled, so the room is
        // polled until the value arrives.
        EXPECT_TRUE(trdtest::PumpUntil([&] { return room->nowPerson == 5; }));
        // The counters keep the larger like count.
        EXPECT_EQ(room->nowPerson, 5);
        EXPECT_EQ(room->giftCount, 6);
        // The detail said 20 and the counters reply 15; the smaller value must not pull the count
        // back.
        EXPECT_EQ(room->upCount, 20);
        const auto names = events.TakeNames();
        EXPECT_NE(std::find(names.begin(), names.end(), "OnRoomCountChanged"), names.end());
        Pass(60000);
        // Roles other than the viewer get the first query plus four more within the minute; the
        // viewer stays at one.
        EXPECT_EQ(CountTo(kCountersPath, c.pollsAfter1m), c.pollsAfter1m);
        EXPECT_EQ(CountTo(kRatingPath, c.rating ? 1 : 0), c.rating ? 1u : 0u);
        if (c.rating) EXPECT_TRUE(trdtest::PumpUntil([&] { return room->needRating; }));
        Result left;
        chat->LeaveRoom(Into(left));
        Pass(60000);
        // Another minute after leaving adds no query, so the polling must end with the room.
        EXPECT_EQ(CountTo(kCountersPath), c.pollsAfter1m);
    }
}

// Windows reports a refused execution state by returning 0. The entry must then ask again without
// the away mode and display flags, keeping at least the system awake.
TEST_F(ChatRoomEntryTest, EntryKeepsTheComputerAwakeWithAFallbackAndLeavingReleasesIt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const uint32_t full =
        win::ES_CONTINUOUS | win::ES_AWAYMODE_REQUIRED | win::ES_DISPLAY_REQUIRED | win::ES_SYSTEM_REQUIRED;
    const uint32_t system = win::ES_CONTINUOUS | win::ES_SYSTEM_REQUIRED;
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "granted");
        win::ClearExecutionStateCalls();
        if (refused) win::ScriptNextExecutionState(0);
        ASSERT_NE(EnterForReal(RoomBody("R1", "3")), nullptr);
        const std::vector<uint32_t> expected =
            refused ? std::vector<uint32_t>{full, system} : std::vector<uint32_t>{full};
        EXPECT_EQ(win::ExecutionStateCalls(), expected);
        EXPECT_NE(ChatRoomServiceTestPeer::RoomStatus(chat)->TimerId(), 0u);
        Result left;
        chat->LeaveRoom(Into(left));
        // ES_CONTINUOUS on its own clears the earlier requirements, so the computer may sleep
        // again.
        EXPECT_EQ(win::ExecutionStateCalls().back(), win::ES_CONTINUOUS);
        EXPECT_EQ(ChatRoomServiceTestPeer::RoomStatus(chat)->TimerId(), 0u);
    }
}

// Parameters: the user's app id, whether the room is a school room, and the expected caption.
class ChatRoomCaptionTest : public ChatRoomEntryTest,
                            public ::testing::WithParamInterface<std::tuple<std::string, bool, std::string>> {};

// Logs in by password instead of using the entry fixture's Start, because the app id has to vary.
// No token is accepted at the hub, which does no harm as EnterForReal leaves the voice function
// off. `discuss` stays null here.
TEST_P(ChatRoomCaptionTest, CaptionFollowsTheAppAndTheSchoolRoom) {
    const auto& [appId, school, caption] = GetParam();
    ASSERT_NO_FATAL_FAILURE(ChatRoomServerTest::Start(std::string("ytxsdk.appKey=") + kYtxAppKey + "\n"));
    RoutePasswordLogin();
    ASSERT_EQ(PasswordLogin("alice", "Secret1", appId).code, 0);
    Settle();
    // This start path does not go through StartLoggedIn, so the test fetches the service itself
    // before EnterForReal uses it.
    chat = ChatRoomService::Create();
    Json::Value body = RoomBody("R1", "3");
    body["isSchoolLive"] = school;
    ChatRoomDetail* room = EnterForReal(body);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->appCaption, caption);
    EXPECT_EQ(room->isTesseraApp, appId == "com.velkan.tessera");
}

// The school flag decides only for "A9", whose two rows differ in caption; the
// "com.velkan.tessera" row keeps the common caption although its room is a school room.
INSTANTIATE_TEST_SUITE_P(Apps, ChatRoomCaptionTest,
                         ::testing::Values(std::make_tuple("", false, "Quibra直播"),
                                           std::make_tuple("com.velkan.tessera", true, "Quibra直播"),
                                           std::make_tuple("A9", true, "Quibra|vado"),
                                           std::make_tuple("A9", false, "AppName"),
                                           std::make_tuple("com.velkan.quibra", false, "Quibra直播")));

// The Halden flag marks the users of the partner app the setting names; nothing else sets it, and no setting marks
// nobody, not even a user without an app. No platform field turns paying or voice meetings off in a room.
class ChatRoomHaldenTest : public ChatRoomEntryTest,
                           public ::testing::WithParamInterface<std::tuple<std::string, std::string, bool>> {};

// The setting is written into the configuration before the modules load, and the login then
// supplies the app id it is compared with.
TEST_P(ChatRoomHaldenTest, TheHaldenFlagFollowsTheSettingAndTheUsersApp) {
    const auto& [setting, appId, halden] = GetParam();
    ASSERT_NO_FATAL_FAILURE(ChatRoomServerTest::Start(std::string("ytxsdk.appKey=") + kYtxAppKey + "\n" +
                                                      ChatRoomService::kHaldenAppIdKey + "=" + setting + "\n"));
    RoutePasswordLogin();
    ASSERT_EQ(PasswordLogin("alice", "Secret1", appId).code, 0);
    Settle();
    chat = ChatRoomService::Create();
    ChatRoomDetail* room = EnterForReal(RoomBody("R1", "3"));
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->isHalden, halden);
    EXPECT_FALSE(room->disallowCharged);
    EXPECT_FALSE(room->disallowYuntx);
}

// "H1" against "H1" is the one row that sets the flag; the same setting with a user of "A9" must
// not.
INSTANTIATE_TEST_SUITE_P(Apps, ChatRoomHaldenTest,
                         ::testing::Values(std::make_tuple("", "", false), std::make_tuple("", "H1", false),
                                           std::make_tuple("H1", "H1", true), std::make_tuple("H1", "A9", false),
                                           std::make_tuple("H1", "", false)));

}  // namespace
}  // namespace chatroomtest
