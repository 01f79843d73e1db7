// The group-discussion service against the loopback server and the real chat-room and IM services: its IM commands,
// count-down, requests, upload and reactions to the room's events.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/GroupDiscuss/GroupDataInfo.h"
#include "Service/GroupDiscuss/NotepadDetailInfo.h"
#include "Service/GroupDiscuss/NotepadOverviewGroupInfo.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomEntryFixture.h"

namespace chatroomtest {
namespace {

// Extends the room-entry fixture with a recorder. Subscribed handlers append one text per event to
// `fired`, a test drains it with Take(), and State() turns the room record into a string. A test
// can so compare what was announced and what was stored after the same step. The handlers capture
// `this` and are added with +=, so a second Watch() in one test would record those events twice.
class GroupDiscussTest : public ChatRoomEntryTest {
protected:
    // Records the count-down's events of both services in firing order.
    void Watch() {
        discuss->OnCountdown += [this](int left) { fired.push_back("OnCountdown(" + std::to_string(left) + ")"); };
        discuss->OnSpeechStage += [this] { fired.push_back("OnSpeechStage()"); };
        // The status is an unscoped enum written as its number, so the speech stage
        // (Discuss_Speech) reads "OnDiscussStatusChanged(1)" and the end of a discussion
        // "OnDiscussStatusChanged(-1)".
        chat->OnDiscussStatusChanged +=
            [this](DiscussStatus status) { fired.push_back("OnDiscussStatusChanged(" + std::to_string(status) + ")"); };
    }
    // Hands out the recorded events and leaves `fired` empty, so the next call covers only what
    // fired in between. Calling it without looking at the result is how tests drop the events of
    // their own preparation.
    std::vector<std::string> Take() { return std::exchange(fired, {}); }
    // Also records the discussion's other events and the room-detail refresh.
    void WatchAll() {
        // Includes the three events of Watch(), so a test calls one of the two, not both.
        Watch();
        // Copies the id into the text while the handler runs; the pointer is not kept, so the
        // record may go away after the event without harming the later comparison.
        discuss->OnSpeechRequest +=
            [this](ViewerSpeechInfo* s) { fired.push_back("OnSpeechRequest(" + s->viewerId + ")"); };
        discuss->OnSpeechAllowed +=
            [this](ViewerSpeechInfo* s) { fired.push_back("OnSpeechAllowed(" + s->viewerId + ")"); };
        discuss->OnSpeechFinished += [this](std::string id) { fired.push_back("OnSpeechFinished(" + id + ")"); };
        discuss->OnDiscussEnded += [this] { fired.push_back("OnDiscussEnded()"); };
        discuss->OnSpeechListChanged += [this] { fired.push_back("OnSpeechListChanged()"); };
        discuss->OnOwnTeam += [this](int seq) { fired.push_back("OnOwnTeam(" + std::to_string(seq) + ")"); };
        discuss->OnAssignedToGroup += [this](int seq, int count) {
            fired.push_back("OnAssignedToGroup(" + std::to_string(seq) + "," + std::to_string(count) + ")");
        };
        chat->OnRoomDetailRefreshed += [this] { fired.push_back("OnRoomDetailRefreshed()"); };
    }
    // A discussion command from `sender` ("biz_" + a member's id, or a platform account).
    void Command(const std::string& sender, const std::string& code, const Json::Value& param,
                 const std::string& roomId = "R1") {
        // Tests compare Take() and State() directly after this call without pumping, so they
        // depend on ReceiveNow() having run the service's handlers by the time it returns.
        ReceiveNow(sender, Envelope("notify", code, param, roomId));
    }
    // The room's discussion as text: status, teams (id:seq), own team, own id/seq and speeches (viewer:state).
    static std::string State(const ChatRoomDetail* room) {
        // Two teams with the user in the first give "s=0 teams=t1:1,t2:2, cur=t1:1 my=t1/1 sp=".
        // List entries end in a comma, the last one too, and an empty list leaves nothing after
        // its "=". The order of teams and speeches is part of the text, so a changed order fails a
        // comparison.
        std::string text = "s=" + std::to_string(room->discussStatus) + " teams=";
        for (const TeamStructInfo* team : room->teamList)
            text += team->teamId + ":" + std::to_string(team->teamSeq) + ",";
        text += " cur=";
        // "cur" is read through the team pointer, which is null while the user has no team and
        // then prints "-". "my" below comes from the room's own two fields, so the two can differ:
        // after a synchronisation they read "cur=t2:22 my=t2/2".
        text += room->curTeamInfo != nullptr
                    ? room->curTeamInfo->teamId + ":" + std::to_string(room->curTeamInfo->teamSeq)
                    : std::string("-");
        text += " my=" + room->teamId + "/" + std::to_string(room->teamSeq) + " sp=";
        for (const ViewerSpeechInfo* speech : room->viewerSpeeches) {
            // The state is 1 while a viewer asks to speak and 0 once the speech is allowed:
            // command 4121 leaves "v1:1," and 4115 turns it into "v1:0,".
            text += speech->viewerId + ":" + std::to_string(speech->requestState) + ",";
        }
        return text;
    }

    // Events of both services and, in one test, the mark "done" of a completion share this one
    // vector; that is what makes their relative order testable.
    std::vector<std::string> fired;
};

// Room "R1" without a discussion, the user in the role `identity`.
Json::Value Body(const std::string& identity) {
    // The status is sent as text and read as a number, hence "s=-1" in State() after entering with
    // this body.
    Json::Value body = RoomBody("R1", identity);
    body["discussStatus"] = "-1";
    return body;
}

// `seq` is a JSON value so that a test can choose its type: the number 1 and the text "2" are read
// as 1 and 2, and an object is read as 0. The ids derive from the team's, for example "d-t1" and
// "v-t1", which lets a test see whether a later reply overwrote them.
Json::Value Team(const std::string& id, const Json::Value& seq, int limitMinutes, std::vector<std::string> members) {
    Json::Value team;
    team["teamId"] = id;
    team["teamSeq"] = seq;
    team["limitTime"] = limitMinutes;
    team["rlDiscussId"] = "d-" + id;
    team["rlVoipId"] = "v-" + id;
    // Set to an array before the loop, so a team without members sends an empty list instead of
    // lacking the field.
    team["members"] = Json::Value(Json::arrayValue);
    for (const std::string& m : members) team["members"].append(m);
    return team;
}

// Wraps the teams as the parameter of command 4114. The array is created first, so a call without
// teams would still send one.
Json::Value Teams(std::vector<Json::Value> teams) {
    Json::Value param;
    param["teams"] = Json::Value(Json::arrayValue);
    for (Json::Value& team : teams) param["teams"].append(team);
    return param;
}

// Parameter of the speech commands (4115, 4116, 4121, 4122). Only the viewer varies; the team is
// fixed at "t1" with its number as text, because the tests that use it compare viewer ids and
// states only.
Json::Value Viewer(const std::string& id) {
    Json::Value param;
    param["viewerId"] = id;
    param["userName"] = "name " + id;
    param["userPhoto"] = "https://img/" + id;
    param["teamId"] = "t1";
    param["teamSeq"] = "1";
    return param;
}

// A plain copy of one speaker's fields, taken inside the completion. The records handed to a
// completion are released after it, so the checks that follow the wait need values of their own.
struct Speech {
    std::string viewerId, userName, userPhoto, teamId, teamSeq;
    int requestState = -2;
    int64_t startTime = -1;
    int refs = 0;
};

// Sends two records that differ in what they leave out: the first has all the fields, the second
// only an id and a start time. The request names no team, and the team parameter must then be
// absent instead of empty.
TEST_F(GroupDiscussTest, SpeakListReadsEachSpeakerAndAsksWithoutATeam) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value speaking;
    speaking["viewerId"] = "v1";
    speaking["viewerName"] = "Viewer One";
    speaking["viewerPhotoUrl"] = "https://img/v1.png";
    speaking["isSpeak"] = true;
    // Milliseconds in, whole seconds out, cut and not rounded: 1700000000999 becomes 1700000000,
    // and the 999 of the second record becomes 0, where rounding would give 1. The cast to Int64
    // matters because the number does not fit in 32 bits.
    speaking["startTime"] = Json::Int64(1700000000999);
    speaking["teamId"] = "t1";
    // Sent as a number but stored as text, so the check below expects "3".
    speaking["teamSeq"] = 3;
    Json::Value asking;
    asking["viewerId"] = "v2";
    asking["startTime"] = 999;
    Json::Value body;
    body["data"].append(speaking);
    body["data"].append(asking);
    server.Route("POST", kSpeakListPath, Reply("0", body));
    // -1 means "not answered yet" and is what the wait polls; the two replies of this test answer
    // 0 and 5, so neither can be mistaken for it.
    int code = -1;
    std::vector<Speech> got;
    ViewerSpeechInfo* kept = nullptr;
    discuss->GetSpeakList("R1", 0, 10000, [&](int c, std::string, const std::vector<ViewerSpeechInfo*>& list) {
        code = c;
        for (ViewerSpeechInfo* s : list) {
            // The count is read before the AddRef() further down, so the expected 1 is the list's
            // own reference alone.
            got.push_back({s->viewerId, s->userName, s->userPhoto, s->teamId, s->teamSeq, s->requestState, s->startTime,
                           s->RefCount()});
        }
        if (!list.empty()) {
            // A receiver that wants a record beyond the call must take its reference here, inside
            // the completion. After the return the list's reference is gone, which is why the
            // count is 1 again and not 2 when it is checked below.
            kept = list[0];
            kept->AddRef();
        }
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].viewerId, "v1");
    EXPECT_EQ(got[0].userName, "Viewer One");
    EXPECT_EQ(got[0].userPhoto, "https://img/v1.png");
    EXPECT_EQ(got[0].requestState, 0);
    EXPECT_EQ(got[0].startTime, 1700000000);
    EXPECT_EQ(got[0].teamId, "t1");
    EXPECT_EQ(got[0].teamSeq, "3");
    EXPECT_EQ(got[0].refs, 1);
    EXPECT_EQ(got[1].requestState, 1);  // no "isSpeak": a request
    EXPECT_EQ(got[1].startTime, 0);
    // The list's references went with the call; the one kept is the receiver's.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->RefCount(), 1);
    // Gives back the last reference; `kept` must not be used from here on.
    kept->Release();
    const auto asked = LastTo(kSpeakListPath);
    EXPECT_EQ(asked.Query("roomId"), "R1");
    EXPECT_EQ(asked.Query("start"), "0");
    EXPECT_EQ(asked.Query("pageSize"), "10000");
    EXPECT_FALSE(asked.HasQuery("teamId"));
    // A refusal answers its code and no record.
    server.Route("POST", kSpeakListPath, Reply("5", Json::Value(Json::objectValue)));
    // Back to the waiting mark. With the 0 of the first reply left in place the next wait would
    // end at once, before the refusal arrived.
    code = -1;
    got.clear();
    discuss->GetSpeakList("R1", 0, 10000, [&](int c, std::string, const std::vector<ViewerSpeechInfo*>& list) {
        code = c;
        EXPECT_TRUE(list.empty());
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 5);
}

// A tick lowers the remaining time first and announces it afterwards, so 3 seconds are heard as 2,
// 1, 0. On reaching 0 the status moves to the speech stage, and the status event comes before the
// stage event. The parts of the test reuse one room and set remainTime anew before a start.
TEST_F(GroupDiscussTest, CountdownTicksEverySecondAndEndsInTheSpeechStageOnce) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value body = RoomBody("R1", "3");
    // A running discussion; the change from 0 to 1 at the end of the count-down is what brings the
    // two stage events.
    body["discussStatus"] = "0";
    ChatRoomDetail* room = EnterParsedRoom(body);
    Watch();
    room->remainTime = 3;
    discuss->StartCountdown();
    // Had the first timer survived, the three seconds would bring more ticks than the three
    // expected below.
    discuss->StartCountdown();  // a second start replaces the first
    Pass(3000);
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnCountdown(2)", "OnCountdown(1)", "OnCountdown(0)",
                                                "OnDiscussStatusChanged(1)", "OnSpeechStage()"}));
    EXPECT_EQ(room->discussStatus, Discuss_Speech);
    // Three more seconds after 0 must stay silent: the timer has ended itself and does not count
    // on to -1.
    Pass(3000);
    EXPECT_TRUE(Take().empty());
    // Already in the speech stage: the last second changes nothing more.
    room->remainTime = 1;
    discuss->StartCountdown();
    // Two seconds for a one-second count-down: the first gives the 0, the second shows that no
    // further tick follows.
    Pass(2000);
    EXPECT_EQ(Take(), std::vector<std::string>{"OnCountdown(0)"});
    // Stopped: no tick.
    room->remainTime = 10;
    discuss->StartCountdown();
    Pass(1000);
    discuss->StopCountdown();
    // The one tick before the stop took 10 to 9; these seconds would bring 8, 7 and 6 if the timer
    // were still alive.
    Pass(3000);
    EXPECT_EQ(Take(), std::vector<std::string>{"OnCountdown(9)"});
    // Without a room nothing starts.
    LeaveParsedRoom();
    discuss->StartCountdown();
    Pass(2000);
    EXPECT_TRUE(Take().empty());
}

// The steps form one story on a single room record: each expected state builds on the one before,
// so a step cannot be moved or removed without changing those after it. Commands from
// "administrator" and "biz_a1" take effect, while those from "biz_v9" are dropped and logged.
TEST_F(GroupDiscussTest, CommandsOfTheRoomsStaffSteerTheDiscussionOnTheRoomRecord) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ChatRoomDetail* room = EnterParsedRoom(Body("3"));  // the user "u1" is a participant
    ASSERT_NE(room, nullptr);
    WatchAll();
    using Events = std::vector<std::string>;
    // One command with the events it must fire, in order, and the room text afterwards. In "groups
    // created" u1 is in t1 with v2, so the assignment reads (1,2): team number, then member count.
    // The second 4114 moves t1 behind t2, since the old entry is removed and the new one appended,
    // and fires neither a status event nor OnOwnTeam. Empty events with an unchanged state mean
    // that the command had no visible effect.
    struct Step {
        const char* name;
        std::string sender, code;
        Json::Value param;
        std::string roomId;
        Events events;
        std::string state;
    } steps[] = {
        {"a viewer's command changes nothing",
         "biz_v9",
         "4114",
         Teams({Team("t1", 1, 2, {"u1"})}),
         "R1",
         {},
         "s=-1 teams= cur=- my=/-1 sp="},
        {"groups created",
         "administrator",
         "4114",
         Teams({Team("t1", 1, 2, {"u1", "v2"}), Team("t2", "2", 3, {"v3"})}),
         "R1",
         {"OnAssignedToGroup(1,2)", "OnDiscussStatusChanged(0)", "OnOwnTeam(1)"},
         "s=0 teams=t1:1,t2:2, cur=t1:1 my=t1/1 sp="},
        {"a second 4114 replaces and appends",
         "biz_a1",
         "4114",
         Teams({Team("t1", 5, 1, {"u1"}), Team("t3", Json::Value(Json::objectValue), 1, {})}),
         "R1",
         {"OnAssignedToGroup(5,1)"},
         "s=0 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp="},
        {"a request",
         "administrator",
         "4121",
         Viewer("v1"),
         "R1",
         {"OnSpeechRequest(v1)", "OnRoomDetailRefreshed()"},
         "s=0 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp=v1:1,"},
        {"allowed after the request",
         "administrator",
         "4115",
         Viewer("v1"),
         "R1",
         {"OnSpeechAllowed(v1)", "OnSpeechListChanged()", "OnRoomDetailRefreshed()"},
         "s=0 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp=v1:0,"},
        {"a request after the allowance",
         "administrator",
         "4121",
         Viewer("v1"),
         "R1",
         {"OnSpeechRequest(v1)", "OnRoomDetailRefreshed()"},
         "s=0 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp=v1:1,"},
        {"speech stage",
         "administrator",
         "4118",
         Json::Value(Json::objectValue),
         "R1",
         {"OnDiscussStatusChanged(1)", "OnSpeechStage()"},
         "s=1 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp=v1:1,"},
        {"speech stage again",
         "administrator",
         "4118",
         Json::Value(Json::objectValue),
         "R1",
         {},
         "s=1 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp=v1:1,"},
        {"unknown speaker removed",
         "administrator",
         "4116",
         Viewer("vX"),
         "R1",
         {"OnSpeechFinished(vX)", "OnSpeechListChanged()", "OnRoomDetailRefreshed()"},
         "s=1 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp=v1:1,"},
        {"speech finished",
         "biz_a1",
         "4122",
         Viewer("v1"),
         "R1",
         {"OnSpeechFinished(v1)", "OnSpeechListChanged()", "OnRoomDetailRefreshed()"},
         "s=1 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp="},
        {"another code goes on",
         "administrator",
         "4119",
         Viewer("v1"),
         "R1",
         {},
         "s=1 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp="},
        {"another room",
         "administrator",
         "4117",
         Json::Value(Json::objectValue),
         "R2",
         {},
         "s=1 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp="},
        {"a viewer cannot end it",
         "biz_v9",
         "4117",
         Json::Value(Json::objectValue),
         "R1",
         {},
         "s=1 teams=t2:2,t1:5,t3:0, cur=t1:5 my=t1/5 sp="},
        {"ended",
         "administrator",
         "4117",
         Json::Value(Json::objectValue),
         "R1",
         {"OnDiscussStatusChanged(-1)", "OnDiscussEnded()", "OnSpeechListChanged()", "OnRoomDetailRefreshed()"},
         "s=-1 teams= cur=- my=/5 sp="},
        {"ended again",
         "administrator",
         "4117",
         Json::Value(Json::objectValue),
         "R1",
         {"OnDiscussEnded()", "OnSpeechListChanged()", "OnRoomDetailRefreshed()"},
         "s=-1 teams= cur=- my=/5 sp="},
    };
    // Must exist before the loop, because the first step already logs an ignored command that is
    // counted at the end.
    LogCapture capture;
    for (const Step& step : steps) {
        Command(step.sender, step.code, step.param, step.roomId);
        // Taken for the silent steps as well; an unexpected event is then reported under the step
        // that caused it and does not spill into the next one.
        EXPECT_EQ(Take(), step.events) << step.name;
        EXPECT_EQ(State(room), step.state) << step.name;
        // Seconds from the teams' minutes: t1 brings 2 and t2 brings 3, and 3 * 60 = 180 is
        // stored. The time is not part of State(), so it has its own checks.
        if (std::string(step.name) == "groups created") EXPECT_EQ(room->remainTime, 180);
        if (std::string(step.name) == "a second 4114 replaces and appends") {
            // Both teams of the second command have a limit of 1 minute, so the 180 is overwritten
            // with 60. The running count-down reads the new value, hence the tick to 59 and not to
            // 179.
            EXPECT_EQ(room->remainTime, 60);
            // One count-down runs, started by the first 4114 only.
            Pass(1000);
            // Exactly one tick in one second; a second timer started by this command would have
            // added another event.
            EXPECT_EQ(Take(), Events{"OnCountdown(59)"});
        }
    }
    // The end killed the count-down.
    Pass(3000);
    EXPECT_TRUE(Take().empty());
    // The viewer's two commands were named in the log.
    EXPECT_EQ(capture.Count("discussion command 4114 from v9 ignored"), 1u) << capture.All();
    // One line per refused command: the 4114 of the first step and the 4117 of "a viewer cannot
    // end it". The log names the member without the "biz_" prefix.
    EXPECT_EQ(capture.Count("discussion command 4117 from v9 ignored"), 1u);
}

// Here the role decides, not the member list: u1 is listed in t1 but entered as "4", so no
// assignment and no own-team event comes. The team is still stored, the status changes and the
// count-down runs.
TEST_F(GroupDiscussTest, AnAssistantListedInATeamGetsNoTeamButTheDiscussionStarts) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ChatRoomDetail* room = EnterParsedRoom(Body("4"));
    WatchAll();
    Json::Value team = Team("t1", "7", 0, {"u1"});
    // Replaces the 0 given above. Read as 1 minute it yields 60 seconds, so the first tick is 59;
    // had the text been read as 0, the count-down checked below could not start there.
    team["limitTime"] = "1";  // numeric text reads as its number
    Command("administrator", "4114", Teams({team}));
    EXPECT_EQ(Take(), std::vector<std::string>{"OnDiscussStatusChanged(0)"});
    EXPECT_EQ(State(room), "s=0 teams=t1:7, cur=- my=/-1 sp=");
    // Sixty ticks lead from 60 down to 0, and the last one also brings the status change and the
    // speech stage. Only the first and the last event are compared.
    Pass(60000);
    const std::vector<std::string> events = Take();
    // An ASSERT, since front() and back() on an empty vector are undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "OnCountdown(59)");
    EXPECT_EQ(events.back(), "OnSpeechStage()");
}

// Covers both ways a count-down can lose its room: the current room vanishes without notice, or
// the leave event is fired first. In the first case the timer itself has to notice, in the second
// the event's handlers act while the room is still the current one.
TEST_F(GroupDiscussTest, LeavingTheRoomStopsTheCountdownAndItsRecordGoes) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value body = RoomBody("R1", "3");
    body["discussStatus"] = "0";
    ChatRoomDetail* room = EnterParsedRoom(body);
    WatchAll();
    room->remainTime = 100;
    discuss->StartCountdown();
    Pass(1000);
    EXPECT_EQ(Take(), std::vector<std::string>{"OnCountdown(99)"});
    // The room goes without the leave event: the next tick finds another current room and stops.
    LeaveParsedRoom();
    Pass(3000);
    EXPECT_TRUE(Take().empty());
    // Left through the room's leave event: no tick afterwards either.
    room = EnterParsedRoom(body);
    // `room` was assigned again just above because entering gives a new record; the pointer from
    // before the leaving must not be used here.
    room->remainTime = 100;
    discuss->StartCountdown();
    chat->OnLeaveRoomDone();
    LeaveParsedRoom();
    Pass(3000);
    // The leave event brings other events of its own, such as the room's refresh, so only ticks
    // are ruled out instead of demanding an empty list.
    for (const std::string& event : Take()) EXPECT_EQ(event.find("OnCountdown"), std::string::npos) << event;
}

// One request with all that is expected of it. `call` starts it and hands its answer to a
// completion of a common shape, so requests with different results can share one loop. `query`
// holds the pairs in the order they are sent, `body` the raw request body, and `code` and `text`
// what the completion must receive.
struct Asked {
    std::string name;
    std::function<void(GroupDiscussService*, std::function<void(int, std::string)>)> call;
    const char* path;
    vktest::NameValues query;  // without the context's "sid" and "os"
    std::string body;
    Json::Value reply;  // the whole reply
    int code;
    std::string text;
};

// The remaining pairs keep their order, so a comparison with a case's `query` checks names, values
// and sequence together.
vktest::NameValues OwnPairs(const vktest::RecordedRequest& request) {
    vktest::NameValues pairs;
    for (const auto& pair : request.query) {
        if (pair.first != "sid" && pair.first != "os") pairs.push_back(pair);
    }
    return pairs;
}

// A null `body` leaves the field out altogether, while an empty object is sent as such; the cases
// for the status request need that difference. The code travels as text, for example "2001", and
// the completion gets the number 2001.
Json::Value Whole(const char* code, const Json::Value& body, const char* message = "msg") {
    Json::Value reply;
    reply["code"] = code;
    reply["message"] = message;
    if (!body.isNull()) reply["body"] = body;
    return reply;
}

// Runs the table against one logged-in session. The path is routed anew for each case, so the same
// request can be accepted in one case and refused in the next.
TEST_F(GroupDiscussTest, RequestsSendTheirPairsAndReadTheirReplies) {
    ASSERT_NO_FATAL_FAILURE(Start());
    using R = std::function<void(int, std::string)>;
    Json::Value config;
    config["maxTeamCount"] = 10;
    // One limit is sent as a number and one as text; the answer "10/100" shows that both are read.
    config["maxMembersCount"] = "100";
    Json::Value status = Whole("0", Json::Value());
    // The status is read from "data", next to the code and not inside "body". The variant below
    // has an empty body and no "data"; it still succeeds and gives status 0.
    status["data"]["status"] = 1;
    Json::Value statusInBody = Whole("0", Json::Value(Json::objectValue));
    // The answers of the two value requests, written into the completion's text.
    const auto askConfiguration = [](GroupDiscussService* d, R r) {
        // A success reads "10/100", without the reply's "msg". The refused reply carries the same
        // limits, yet its text "down0/0" is the message followed by two zeros: values of a failed
        // reply are not passed on.
        d->GetConfiguration([r](int c, std::string t, int teams, int members) {
            r(c, t + std::to_string(teams) + "/" + std::to_string(members));
        });
    };
    const auto askStatus = [](GroupDiscussService* d, R r) {
        // The number follows the message directly, so the refused case's "bad-1" is the message
        // "bad" and the status -1, not a hyphenated word.
        d->GetStatus([r](int c, std::string t, DiscussStatus s) { r(c, t + std::to_string(s)); });
    };
    // Notes travel in the request body, the other requests in the query. In the body "a&b=c 中文"
    // must be escaped (& as %26, = as %3D, a space as %20), or the & would start a new field. An
    // empty note id or discussion id leaves its field out, and the list {"ignored"} does not
    // appear at all. On success create and apply hand on the reply's message, while the other
    // cases expect their text without it.
    Asked cases[] = {
        {"create",
         [](GroupDiscussService* d, R r) { d->CreateDiscuss("R1", 5, 4, 3, r); },
         "/learn/app/clientapi/live/discuss/create.do",
         {{"roomId", "R1"}, {"limitTime", "5"}, {"teamMemberNum", "4"}, {"teamNum", "3"}, {"showDetailErrorMsg", "1"}},
         "",
         Whole("0", Json::Value()),
         0,
         "msg"},
        {"create refused",
         [](GroupDiscussService* d, R r) { d->CreateDiscuss("R1", 5, 4, 3, r); },
         "/learn/app/clientapi/live/discuss/create.do",
         {{"roomId", "R1"}, {"limitTime", "5"}, {"teamMemberNum", "4"}, {"teamNum", "3"}, {"showDetailErrorMsg", "1"}},
         "",
         Whole("2001", Json::Value(), "too many"),
         2001,
         "too many"},
        {"finish",
         [](GroupDiscussService* d, R r) { d->FinishDiscuss("R 1", r); },
         "/learn/app/clientapi/live/discuss/finish.do",
         {{"roomId", "R 1"}},
         "",
         Whole("0", Json::Value()),
         0,
         ""},
        {"new note",
         [](GroupDiscussService* d, R r) { d->SaveNote("R1", "u1", "", "a&b=c 中文", {}, "d-1", "t1", r); },
         "/learn/app/clientapi/live/discuss/note/save.do",
         {},
         "roomId=R1&userId=u1&content=a%26b%3Dc%20%E4%B8%AD%E6%96%87&imDiscussId=d-1&teamId=t1&formType=0",
         Whole("0", Json::Value()),
         0,
         ""},
        {"stored note",
         [](GroupDiscussService* d, R r) { d->SaveNote("R1", "u1", "n9", "x", {"ignored"}, "", "t1", r); },
         "/learn/app/clientapi/live/discuss/note/save.do",
         {},
         "roomId=R1&userId=u1&noteId=n9&content=x&teamId=t1&formType=0",
         Whole("7", Json::Value()),
         7,
         ""},
        {"apply",
         [](GroupDiscussService* d, R r) { d->ApplySpeak("R1", "t1", r); },
         "/learn/app/clientapi/live/discuss/speak/apply.do",
         {{"roomId", "R1"}, {"teamId", "t1"}},
         "",
         Whole("0", Json::Value()),
         0,
         "msg"},
        {"approve refused",
         [](GroupDiscussService* d, R r) { d->ApproveSpeak("R1", "t1", "v1", "3", r); },
         "/learn/app/clientapi/live/discuss/speak/approve.do",
         {{"roomId", "R1"}, {"teamId", "t1"}, {"viewerId", "v1"}, {"teamSeq", "3"}},
         "",
         Whole("12", Json::Value(), "no"),
         12,
         "no"},
        {"finish speeches",
         [](GroupDiscussService* d, R r) { d->FinishSpeak("R1", r); },
         "/learn/app/clientapi/live/discuss/speak/finish.do",
         {{"roomId", "R1"}},
         "",
         Whole("0", Json::Value()),
         0,
         ""},
        {"configuration",
         askConfiguration,
         "/learn/app/clientapi/live/discuss/configuration.do",
         {},
         "",
         Whole("0", config),
         0,
         "10/100"},
        {"configuration refused",
         askConfiguration,
         "/learn/app/clientapi/live/discuss/configuration.do",
         {},
         "",
         Whole("3", config, "down"),
         3,
         "down0/0"},
        {"status from data", askStatus, "/learn/app/clientapi/live/discuss/status.do", {}, "", status, 0, "1"},
        {"status with body only",
         askStatus,
         "/learn/app/clientapi/live/discuss/status.do",
         {},
         "",
         statusInBody,
         0,
         "0"},
        {"status refused",
         askStatus,
         "/learn/app/clientapi/live/discuss/status.do",
         {},
         "",
         Whole("9", Json::Value(), "bad"),
         9,
         "bad-1"},
    };
    for (const Asked& c : cases) {
        server.ClearRequests();
        server.Route("POST", c.path, vktest::ServerReply::Json(c.reply));
        // Differs from the codes expected in the table, so a completion that passed no proper code
        // would not go unnoticed.
        int code = -1000;
        std::string text;
        int calls = 0;
        c.call(discuss, [&](int got, std::string gotText) {
            ++calls;
            code = got;
            text = std::move(gotText);
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return calls > 0; })) << c.name;
        // The wait above ends with the first completion. Settling before the count is compared
        // gives a wrongly repeated completion the chance to show up as 2.
        Settle();
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        const auto asked = LastTo(c.path);
        EXPECT_EQ(asked.method, "POST") << c.name;
        EXPECT_EQ(OwnPairs(asked), c.query) << c.name;
        EXPECT_EQ(asked.body, c.body) << c.name;
    }
}

// Each of the three list requests gets a reply with mixed field types, and its completion writes
// the code and the records into one string. The records are read inside the completion only, since
// they are not held beyond it.
TEST_F(GroupDiscussTest, ListRequestsReadEveryRecordAndAnswerFailuresWithNone) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value group;
    group["teamId"] = "t1";
    group["teamSeq"] = 2;
    group["membersCount"] = "4";
    group["rlDiscussId"] = "d1";
    group["rlVoipId"] = "p1";
    group["userPhotos"].append("https://img/1");
    group["userPhotos"].append("https://img/2");
    Json::Value groups;
    groups["data"].append(group);
    server.Route("POST", "/learn/app/clientapi/live/discuss/list.do", Reply("0", groups));
    // Serves as result and as the mark of completion: it is empty until the completion writes the
    // code and ":", so even an answer without records ends the wait.
    std::string got;
    discuss->GetDiscussList("R1", [&](int c, std::string, const std::vector<GroupDataInfo*>& list) {
        got = std::to_string(c) + ":";
        for (GroupDataInfo* g : list) {
            got += g->teamId + "," + std::to_string(g->teamSeq) + "," + std::to_string(g->membersCount) + "," +
                   g->rlDiscussId + "," + g->rlVoipId + "," + std::to_string(g->userPhotos.size());
        }
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "0:t1,2,4,d1,p1,2");

    Json::Value overview;
    overview["teamId"] = "t1";
    overview["teamSeq"] = 3;
    Json::Value line;
    line["content"] = "c1";
    line["updateDate"] = "d1";
    line["updateName"] = "n1";
    line["pureContent"] = "first";
    overview["contentArray"].append(line);
    // append() has stored a copy of `line`, so the change affects only the second entry. The two
    // texts must differ to show which one the group's summary takes.
    line["pureContent"] = "second";
    overview["contentArray"].append(line);
    Json::Value overviews;
    overviews["data"].append(overview);
    server.Route("POST", "/learn/app/clientapi/live/discuss/note/simpleList.do", Reply("0", overviews));
    got.clear();
    discuss->GetNoteSimpleList("R1", [&](int c, std::string, const std::vector<NotepadOverviewGroupInfo*>& list) {
        got = std::to_string(c) + ":";
        for (auto* g : list)
            got += g->teamId + "," + g->teamSeq + "," + g->pureContent + "," + std::to_string(g->contentArray.size()) +
                   "," + g->contentArray[1].updateName;
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !got.empty(); }));
    // Code 0, then team, number as text, summary, number of lines and the second line's author.
    // The summary is "second", the text of the last entry, not of the first.
    EXPECT_EQ(got, "0:t1,3,second,2,n1");

    Json::Value note;
    note["noteId"] = "n1";
    note["updatedUserName"] = "U";
    note["content"] = "x<b>y</b>";
    note["teamSeq"] = 4;
    Json::Value picture;
    picture["name"] = "p.png";
    picture["url"] = "https://img/p.png";
    note["pictures"].append(picture);
    Json::Value notes;
    notes["list"].append(note);
    // The same note under a second name: if both arrays were read, the result would hold two
    // records instead of the single one expected below.
    notes["data"].append(note);  // not read
    server.Route("POST", "/learn/app/clientapi/live/discuss/note/detail.do", Reply("0", notes));
    got.clear();
    discuss->GetNoteDetail("R1", "t1", 1, 100, [&](int c, std::string, const std::vector<NotepadDetailInfo*>& list) {
        got = std::to_string(c) + ":";
        for (auto* n : list) {
            // at() throws if the picture was not read, where an index would be undefined. The
            // content keeps its markup unchanged, and no rich content exists yet when the record
            // is delivered.
            got += n->noteId + "," + n->updatedUserName + "," + n->content + "," + n->teamSeq + "," +
                   n->pictures.at(0).url + "," + (n->richContent == nullptr ? "none" : "rich") + ";";
        }
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "0:n1,U,x<b>y</b>,4,https://img/p.png,none;");
    const auto asked = LastTo("/learn/app/clientapi/live/discuss/note/detail.do");
    EXPECT_EQ(OwnPairs(asked),
              (vktest::NameValues{{"roomId", "R1"}, {"teamId", "t1"}, {"start", "1"}, {"pageSize", "100"}}));

    // A refusal: the code and no record, never part of the list.
    server.Route("POST", "/learn/app/clientapi/live/discuss/list.do", Reply("8", groups));
    got.clear();
    // The refused reply still carries the group under "data", so a size of 0 shows that the code
    // alone decides, not the lack of records.
    discuss->GetDiscussList("R1", [&](int c, std::string, const std::vector<GroupDataInfo*>& list) {
        got = std::to_string(c) + ":" + std::to_string(list.size());
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return !got.empty(); }));
    EXPECT_EQ(got, "8:0");
}

// Checks a plain request and one that also edits the speech list. The exact code belongs to the
// transport, so the test demands only that a completion arrives and that it is not 0.
TEST_F(GroupDiscussTest, AnUnreachableServerGivesTheTransportsCodeNeverSuccess) {
    ASSERT_NO_FATAL_FAILURE(Start());
    server.Stop();
    int code = -1000;
    discuss->CreateDiscuss("R1", 5, 4, 3, [&](int c, std::string) { code = c; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_NE(code, 0);
    code = -1000;
    discuss->FinishSingleSpeak("R1", "v1", [&](int c, std::string) { code = c; });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_NE(code, 0);
}

// The completion of a successful request may rely on the room being up to date: the entry is gone
// and the three events have fired before it runs. The order is visible because the completion
// writes "done" into the same vector.
TEST_F(GroupDiscussTest, AFinishedSpeakerLeavesTheListBeforeTheCompletion) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ChatRoomDetail* room = EnterParsedRoom(Body("1"));
    // An allowance without an earlier request creates the entry directly. Both commands come
    // before WatchAll(), so their events do not appear in the comparison below.
    Command("administrator", "4115", Viewer("v1"));
    Command("administrator", "4115", Viewer("v2"));
    WatchAll();
    server.Route("POST", "/learn/app/clientapi/live/discuss/speak/singleFinish.do", Reply("0", Json::Value()));
    bool done = false;
    discuss->FinishSingleSpeak("R1", "v1", [&](int c, std::string) {
        EXPECT_EQ(c, 0);
        fired.push_back("done");
        done = true;
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done; }));
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnSpeechFinished(v1)", "OnSpeechListChanged()",
                                                "OnRoomDetailRefreshed()", "done"}));
    // Only v1 is taken out and v2 stays allowed. The status is -1 throughout, so the list is kept
    // without a running discussion too.
    EXPECT_EQ(State(room), "s=-1 teams= cur=- my=/-1 sp=v2:0,");
    EXPECT_EQ(OwnPairs(LastTo("/learn/app/clientapi/live/discuss/speak/singleFinish.do")),
              (vktest::NameValues{{"roomId", "R1"}, {"viewerId", "v1"}}));
    // A refusal keeps the speaker.
    server.Route("POST", "/learn/app/clientapi/live/discuss/speak/singleFinish.do", Reply("5", Json::Value()));
    done = false;
    discuss->FinishSingleSpeak("R1", "v2", [&](int c, std::string) {
        EXPECT_EQ(c, 5);
        done = true;
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return done; }));
    // This completion does not record "done", so an empty result means that the refusal fired none
    // of the events.
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(State(room), "s=-1 teams= cur=- my=/-1 sp=v2:0,");
}

// The first part checks how replies become a code and an address, the second which server is asked
// once the environment setting is "stg1". The picture goes as a multipart part, while its name and
// the flags go in the query.
TEST_F(GroupDiscussTest, UploadGoesAsThePartImageOnTheContextsAddress) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ConfigStore* global = Get<IConfig>()->GlobalStore();
    global->Get("server.quibra.env").SetString("");
    const std::string file = tmp.Path() + "/note.png";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the upload reads it.
    std::ofstream(file) << "PNGDATA";
    struct Case {
        const char* name;
        vktest::ServerReply reply;
        int code;
        std::string url;
    } cases[] = {
        {"success",
         Reply("0",
               [] {
                   Json::Value body;
                   body["imagePrefix"] = "https://img/";
                   body["imageUrl"] = "a.png";
                   return body;
               }()),
         0, "https://img/a.png"},
        {"not JSON", vktest::ServerReply::Text("<html>"), 6, ""},
        {"nested past the reader's bound",
         vktest::ServerReply::Text(R"({"code":"0","body":)" + std::string(1100, '[') + std::string(1100, ']') + "}"), 6,
         ""},
        {"refused", Reply("3", Json::Value(Json::objectValue)), 4, ""},
    };
    for (Case& c : cases) {
        server.ClearRequests();
        server.Route("POST", "/learn/app/uploadPublicImage.do", c.reply);
        int code = -1000;
        std::string url;
        // The name passed here differs from the file's own "note.png", and it is the passed one
        // that must arrive as "imageName".
        discuss->UploadPublicImage(file, "a b.png", [&](int got, std::string, std::string gotUrl) {
            code = got;
            url = gotUrl;
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; })) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(url, c.url) << c.name;
        const auto asked = LastTo("/learn/app/uploadPublicImage.do");
        EXPECT_FALSE(asked.tls) << c.name;  // the context's scheme (http here)
        EXPECT_EQ(OwnPairs(asked), (vktest::NameValues{{"nonGzip", "1"}, {"imageName", "a b.png"}, {"rlImage", "1"}}))
            << c.name;
        // OwnPairs() leaves the "sid" out, so its presence needs this separate check.
        EXPECT_FALSE(asked.Query("sid").empty()) << c.name;
        const vktest::RecordedPart* part = asked.Part("image");
        ASSERT_NE(part, nullptr) << c.name;
    }
    // A test environment's upload server listens on its own port, with the context's scheme.
    global->Get("server.quibra.env").SetString("stg1");
    // A second server beside the fixture's, which keeps running. The request counted on `uploads`
    // at the end therefore shows that the client chose the other port.
    vktest::PlatformServerOptions options;
    options.https = false;
    options.httpPort = 45080;
    vktest::PlatformServer uploads(options);
    // The port is fixed by the client and cannot be picked freely, so an occupied one skips the
    // rest instead of failing. The cases above have been checked by then.
    if (!uploads.Running()) GTEST_SKIP() << "port 45080 is taken";
    Json::Value body;
    body["imagePrefix"] = "p/";
    body["imageUrl"] = "b.png";
    uploads.Route("POST", "/learn/app/uploadPublicImage.do", Reply("0", body));
    int code = -1000;
    std::string url;
    discuss->UploadPublicImage(file, "b.png", [&](int got, std::string, std::string gotUrl) {
        code = got;
        url = gotUrl;
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(url, "p/b.png");
    EXPECT_EQ(uploads.RequestsTo("/learn/app/uploadPublicImage.do").size(), 1u);
}

// Fires the room's events by hand and follows one speech list through entering, a participant's
// leaving, a play change, the user's own leaving and the quit event. Take() between the parts
// discards the events of the commands that prepare the next one.
TEST_F(GroupDiscussTest, TheSpeechListFollowsTheRoomsEvents) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Routed before anything else, because entering and leaving send this request by themselves
    // when the user has an entry.
    server.Route("POST", "/learn/app/clientapi/live/discuss/speak/singleFinish.do", Reply("0", Json::Value()));
    Json::Value body = RoomBody("R1", "3");
    body["discussStatus"] = "1";
    ChatRoomDetail* room = EnterParsedRoom(body);
    Command("administrator", "4115", Viewer("u1"));
    Command("administrator", "4121", Viewer("v2"));
    WatchAll();
    // Entering: the user's own speaking entry goes and its end is sent.
    chat->OnEnterRoomDone(room);
    // Compared before any reply is awaited: u1's entry is removed at once, and only the
    // announcement of the end waits for the server. The request of v2 is someone else's and stays.
    EXPECT_EQ(State(room), "s=1 teams= cur=- my=/0 sp=v2:1,");
    EXPECT_EQ(CountTo("/learn/app/clientapi/live/discuss/speak/singleFinish.do", 1), 1u);
    // Its reply comes on the client's request threads: once handled it announces the end. A reply handled later, after
    // the user's next speech entry came, would take that entry away before the leaving below.
    ASSERT_TRUE(trdtest::PumpUntil(
        [&] { return std::find(fired.begin(), fired.end(), "OnSpeechFinished(u1)") != fired.end(); }));
    Settle();
    Take();
    // A participant leaving in the speech stage: announced once, after the chat-room service's own handler.
    Command("administrator", "4115", Viewer("v3"));
    // Drops the events of the allowance above, so that the leaving's events can be compared
    // exactly.
    Take();
    chat->OnUserEnterLeaveNotify("R1", "v3", Member_Viewer, false, nullptr);
    // The chat-room service's own handler removed the entry and refreshed first.
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnRoomDetailRefreshed()", "OnSpeechFinished(v3)",
                                                "OnSpeechListChanged()", "OnRoomDetailRefreshed()"}));
    EXPECT_EQ(State(room), "s=1 teams= cur=- my=/0 sp=v2:1,");
    // Someone else's room, an anchor or an arrival: nothing.
    chat->OnUserEnterLeaveNotify("R2", "v2", Member_Viewer, false, nullptr);
    // Near misses of the leaving above, all for v2, who still has an entry: first the wrong room,
    // here the wrong role, next an arrival (true) instead of a leaving (false). The play change
    // below still finds an entry to clear.
    chat->OnUserEnterLeaveNotify("R1", "v2", Member_Anchor, false, nullptr);
    chat->OnUserEnterLeaveNotify("R1", "v2", Member_Viewer, true, nullptr);
    for (const std::string& event : Take()) EXPECT_EQ(event, "OnRoomDetailRefreshed()");  // the chat-room's own
    // A play change empties the list.
    chat->OnPlayStateChanged();
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnSpeechListChanged()", "OnRoomDetailRefreshed()"}));
    EXPECT_EQ(State(room), "s=1 teams= cur=- my=/0 sp=");
    // Leaving: the user's speech is ended and the list emptied.
    Command("administrator", "4115", Viewer("u1"));
    Command("administrator", "4121", Viewer("v2"));
    Take();
    // Forgets the request sent at entering; otherwise the count after the leaving would be 2.
    server.ClearRequests();
    chat->OnLeaveRoomDone();
    // Leaving clears both entries silently: the refresh is all that fires at once, and the end of
    // u1's speech is announced only with the server's reply.
    EXPECT_EQ(Take(), std::vector<std::string>{"OnRoomDetailRefreshed()"});
    EXPECT_EQ(State(room), "s=1 teams= cur=- my=/0 sp=");
    // One request for two cleared entries: v2 was only asking and is not the user, so nothing is
    // sent for it.
    EXPECT_EQ(CountTo("/learn/app/clientapi/live/discuss/speak/singleFinish.do", 1), 1u);
    // Its success announces the user's end.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return fired.size() >= 3; }));
    EXPECT_EQ(Take(),
              (std::vector<std::string>{"OnSpeechFinished(u1)", "OnSpeechListChanged()", "OnRoomDetailRefreshed()"}));
    // After the quit event no handler of the discussion's events runs; the record still follows the commands.
    Get<IApp>()->QuitEvent();
    Command("administrator", "4115", Viewer("v4"));
    for (const std::string& event : Take()) EXPECT_EQ(event, "OnRoomDetailRefreshed()");  // the chat-room's event
    // The entry of v4 is stored although none of the discussion's events fired, so the record and
    // the events are cut off separately.
    EXPECT_EQ(State(room), "s=1 teams= cur=- my=/0 sp=v4:0,");
}

// Unloading must take back the service's handlers and nobody else's. The sizes are therefore
// compared as differences of exactly one, not with fixed numbers.
TEST_F(GroupDiscussTest, UnloadedItHearsNothingMore) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ChatRoomDetail* room = EnterParsedRoom(Body("3"));
    const size_t enter = chat->OnEnterRoomDone.size();
    const size_t left = chat->OnLeaveRoomDone.size();
    const size_t play = chat->OnPlayStateChanged.size();
    const size_t users = chat->OnUserEnterLeaveNotify.size();
    discuss->UnLoad();
    EXPECT_EQ(chat->OnEnterRoomDone.size(), enter - 1);
    EXPECT_EQ(chat->OnLeaveRoomDone.size(), left - 1);
    EXPECT_EQ(chat->OnPlayStateChanged.size(), play - 1);
    EXPECT_EQ(chat->OnUserEnterLeaveNotify.size(), users - 1);
    Command("administrator", "4115", Viewer("v1"));
    // In the other tests the same command creates an entry even without a discussion, so an empty
    // list means that it no longer reached the service.
    EXPECT_TRUE(room->viewerSpeeches.empty());
}

TEST_F(GroupDiscussTest, SyncMyGroupBringsTheTeamsUpToDateAndFindsTheOwnOne) {
    ASSERT_NO_FATAL_FAILURE(Start());
    constexpr const char* kListPath = "/learn/app/clientapi/live/discuss/list.do";
    // Without a room: 1 and nothing asked.
    int code = -1000;
    // No wait follows: without a current room the completion runs before the call returns. Its
    // code 1 is made by the client, as the missing request confirms.
    discuss->SyncMyGroup("R1", [&](int c, std::string, const std::vector<GroupDataInfo*>&) { code = c; });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(server.RequestsTo(kListPath).empty());

    Json::Value body = Body("3");
    body["discussStatus"] = "0";
    body["teamId"] = "t2";
    body["teamSeq"] = "2";
    body["remainTime"] = "90000";
    ChatRoomDetail* room = EnterParsedRoom(body);
    // A tick among the events recorded below would break their exact comparison.
    discuss->StopCountdown();
    // Neither team lists u1, so the user's team is known only from the "t2" of the room's body.
    // Sent before WatchAll() to keep its events out of the record.
    Command("administrator", "4114", Teams({Team("t1", 1, 2, {"v1"}), Team("t2", 2, 2, {"v2"})}));
    WatchAll();
    Json::Value groups;
    for (const char* id : {"t2", "t3"}) {
        Json::Value group;
        group["teamId"] = id;
        // The std::string makes this a comparison of text and not of pointers. The 22 replaces the
        // 2 stored for t2, so an update is visible, while t3 is new to the room.
        group["teamSeq"] = id == std::string("t2") ? 22 : 3;
        group["membersCount"] = 4;
        group["rlDiscussId"] = std::string("D") + id;
        groups["data"].append(group);
    }
    server.Route("POST", kListPath, Reply("0", groups));
    code = -1000;
    size_t listed = 0;
    discuss->SyncMyGroup("R1", [&](int c, std::string, const std::vector<GroupDataInfo*>& list) {
        code = c;
        listed = list.size();
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(listed, 2u);
    // The assignment carries the values of the reply: the new number 22 and its member count 4.
    EXPECT_EQ(Take(), std::vector<std::string>{"OnAssignedToGroup(22,4)"});
    // The reply is merged into the teams: t1 is missing from it and stays, t2 is updated in its
    // place and t3 is appended. A second 4114, in contrast, moves a known team to the end. The
    // room's own number is not touched, so "my" still reads t2/2 beside "cur=t2:22".
    EXPECT_EQ(State(room), "s=0 teams=t1:1,t2:22,t3:3, cur=t2:22 my=t2/2 sp=");
    ASSERT_NE(room->curTeamInfo, nullptr);
    // The command had stored "d-t2"; the new value proves that the team the user points to was
    // updated with the list.
    EXPECT_EQ(room->curTeamInfo->rlDiscussId, "Dt2");
    // A failing list changes nothing and answers its code.
    server.Route("POST", kListPath, Reply("9", groups, "busy"));
    code = -1000;
    discuss->SyncMyGroup("R1", [&](int c, std::string, const std::vector<GroupDataInfo*>& list) {
        code = c;
        listed = list.size();
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1000; }));
    EXPECT_EQ(code, 9);
    // It still held 2 from the successful call, so 0 shows that the failing completion ran with an
    // empty list although the reply carried both groups.
    EXPECT_EQ(listed, 0u);
    EXPECT_EQ(State(room), "s=0 teams=t1:1,t2:22,t3:3, cur=t2:22 my=t2/2 sp=");
    EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace chatroomtest
