// The chat-room service's room messages and room lists: muting the room or a member (the request, the IM event and
// the room message through the IM service to the scripted media library), the window type, and the refresh of the
// room's exam and questionnaire lists over the real exam and questionnaire services.
#include <gtest/gtest.h>

#include "Service/Exam/BaseExam.h"
#include "Service/Im/MsgSendInfo.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "Service/Que/AnchorQue.h"
#include "Service/Que/ViewerQue.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/Service/Im/RecordingElemHandler.h"

namespace chatroomtest {
namespace {

// One custom message the scripted library was asked to send to the room's group.
struct GroupSend {
    // The text parsed back into JSON, so that a test can compare members by key.
    Json::Value envelope;
    // The payload as it was passed to the library, kept beside the parsed form because some tests
    // check its exact bytes and length.
    std::string text;
    // Starts at -1 because 0 and 1 are both real priorities in these tests; an unfilled value
    // can't pass for either.
    int priority = -1;
};

// Adds a reader for the scripted library's call log, which turns the recorded text of a group send
// back into payload, priority and parsed envelope.
class ChatRoomMessagesTest : public ChatRoomServerTest {
protected:
    // The group sends recorded so far, once `count` of them have arrived (the audio/video service sends on a thread
    // of its own).
    std::vector<GroupSend> GroupSends(size_t count) {
        // The opening parenthesis is part of the prefix, so the arguments start right at
        // prefix.size().
        const std::string prefix = "SendCustomMessage(";
        // A time-out is recorded as a failure but doesn't stop the helper, which then returns
        // fewer entries than asked for. Callers therefore assert the size before they index. More
        // than `count` entries can come back too.
        EXPECT_TRUE(trdtest::PumpUntil([&] { return sdk->CallsOf(prefix).size() >= count; }));
        std::vector<GroupSend> sends;
        for (const auto& call : sdk->CallsOf(prefix)) {
            // Cuts off the prefix and the closing parenthesis: "SendCustomMessage({...},0)" leaves
            // "{...},0".
            const std::string args = call.text.substr(prefix.size(), call.text.size() - prefix.size() - 1);
            // Searched from the end, since the JSON holds commas of its own and the priority is
            // the last argument.
            const size_t comma = args.rfind(',');
            GroupSend send;
            send.text = args.substr(0, comma);
            send.priority = std::stoi(args.substr(comma + 1));
            // An entry that fails to parse is reported and still added, which keeps the indexes in
            // step with the order of sending.
            EXPECT_TRUE(Im::ParseJsonText(send.text, send.envelope)) << send.text;
            sends.push_back(std::move(send));
        }
        return sends;
    }
};

TEST_F(ChatRoomMessagesTest, RoomMuteRaisesTheImEventBeforeItsCallback) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // Event handler and callbacks write to the same list, so that its order shows which of them
    // ran first.
    std::vector<std::string> order;
    im->OnRoomMuted += [&order](std::string roomId, bool muted) {
        order.push_back("event:" + roomId + ":" + (muted ? "muted" : "open"));
    };
    for (const bool mute : {true, false}) {
        const char* path =
            mute ? "/learn/app/clientapi/live/liveRoomMute.do" : "/learn/app/clientapi/live/liveRoomUnmute.do";
        server.Route("POST", path, Reply("0", Json::Value()));
        sessiontest::Result r;
        // The order is noted before the result is handed on, as Wait(r) watches that result and
        // the test goes on once it is filled.
        chat->SetRoomMute("R1", mute, [&](int code, std::string text) {
            order.push_back("callback:" + std::to_string(code));
            sessiontest::Into(r)(code, text);
        });
        ASSERT_TRUE(Wait(r));
        EXPECT_EQ(LastTo(path).Query("roomId"), "R1");
    }
    server.Route("POST", "/learn/app/clientapi/live/liveRoomMute.do", Reply("1001", Json::Value(), "no"));
    sessiontest::Result failed;
    // This callback adds nothing to `order`. The four entries expected below thus also show that a
    // refused mute raises no event.
    chat->SetRoomMute("R1", true, sessiontest::Into(failed));
    ASSERT_TRUE(Wait(failed));
    EXPECT_EQ(failed.code, 1001);
    // The server's "no" isn't handed on; the caller gets the code with an empty text.
    EXPECT_EQ(failed.text, "");
    EXPECT_EQ(order, (std::vector<std::string>{"event:R1:muted", "callback:0", "event:R1:open", "callback:0"}));
}

TEST_F(ChatRoomMessagesTest, MuteMessagesGoToTheRoomFirstAndEchoBeforeTheSlotReturns) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    RecordingElemHandler echoes;
    im->AddCustomElemHandler(&echoes);
    sessiontest::Result roomSent;
    chat->SendRoomMuteMsg("Teacher", "R1", "全体禁言", true, sessiontest::Into(roomSent));
    // Nothing is pumped between the call and this check, so the callback must have run inside
    // SendRoomMuteMsg.
    EXPECT_EQ(roomSent.calls, 1);
    EXPECT_EQ(roomSent.code, 0);
    EXPECT_EQ(echoes.Count(), 1u);  // offered before the slot returned
    sessiontest::Result userSent;
    chat->SendUserMuteMsg("Teacher", "R1", "v7", "你已被禁言", false, sessiontest::Into(userSent));
    EXPECT_EQ(userSent.code, 0);
    ASSERT_EQ(echoes.Count(), 2u);

    // The echoes are there at once, but the sends are recorded from another thread and have to be
    // waited for.
    const auto sends = GroupSends(2);
    ASSERT_EQ(sends.size(), 2u);
    const char* keys[] = {"userAction", "NickName", "actionParam", "RoomId", "Content", "MuteUserId"};
    // The columns follow `keys`. The last one differs in meaning between the rows: "1" for the
    // room mute, the member's id for the member mute.
    const std::vector<std::vector<std::string>> expected = {{"7", "Teacher", "13", "R1", "全体禁言", "1"},
                                                            {"7", "Teacher", "9", "R1", "你已被禁言", "v7"}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sends[i].priority, 0);  // the highest priority kind
        // Comparing key by key would miss a surplus member; the count catches it.
        EXPECT_EQ(sends[i].envelope.size(), 6u);
        for (size_t k = 0; k < 6; ++k) EXPECT_EQ(sends[i].envelope[keys[k]].asString(), expected[i][k]) << keys[k];
        // Writing the parsed envelope again must give the same bytes. The size test below relies
        // on this, as it measures a probe with the same writer.
        EXPECT_EQ(sends[i].text, Im::StyledJson(sends[i].envelope));
        const auto echo = echoes.Received()[i];
        EXPECT_TRUE(echo.outgoing);
        EXPECT_EQ(echo.record.sender, "u1");
        EXPECT_EQ(echo.record.userAction, "7");
        EXPECT_EQ(echo.record.actionParam, expected[i][2]);
        EXPECT_EQ(echo.record.RoomId, "R1");
        EXPECT_EQ(echo.record.time, -1);
        EXPECT_EQ(echo.record.id, "");
    }
    // Muting a member goes to the group as well: the member is named in MuteUserId and gets no
    // private message.
    EXPECT_TRUE(sdk->CallsOf("SendC2CCustomMessage").empty());
}

TEST_F(ChatRoomMessagesTest, AnEnvelopeOfMoreThan8191BytesIsRefusedWhole) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    RecordingElemHandler echoes;
    im->AddCustomElemHandler(&echoes);
    // The envelope's size without content, to fill it up to the limit exactly.
    Json::Value probe(Json::objectValue);
    // All six keys are created, Content included, so that the measured size covers the empty
    // Content pair with its quotes and separators.
    for (const char* key : {"userAction", "NickName", "actionParam", "RoomId", "Content", "MuteUserId"}) {
        probe[key] = "";
    }
    probe["userAction"] = "7";
    probe["NickName"] = "T";
    probe["actionParam"] = "9";
    probe["RoomId"] = "R1";
    probe["MuteUserId"] = "v1";
    // Each 'x' put into Content adds exactly one byte, as it needs no escaping. Were `bare` 191,
    // then 8000 of them would make 8191. The probe's values matter by their length alone.
    const size_t bare = Im::StyledJson(probe).size();
    // Guards the unsigned subtraction below, which would wrap round to a huge length if the bare
    // envelope were already over the limit.
    ASSERT_LT(bare, 8191u);

    sessiontest::Result fits;
    // Fills the envelope to exactly 8191 bytes, the largest size that is still accepted.
    chat->SendUserMuteMsg("T", "R1", "v1", std::string(8191 - bare, 'x'), true, sessiontest::Into(fits));
    EXPECT_EQ(fits.code, 0);
    const auto sends = GroupSends(1);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].text.size(), 8191u);

    sessiontest::Result tooLong;
    // One byte more, 8192 in total, crosses the limit.
    chat->SendUserMuteMsg("T", "R1", "v1", std::string(8192 - bare, 'x'), true, sessiontest::Into(tooLong));
    // The refusal too is told before the call returns, once, with nothing pumped in between.
    EXPECT_EQ(tooLong.calls, 1);
    EXPECT_EQ(tooLong.code, 1);
    EXPECT_EQ(tooLong.text, "message too long");
    EXPECT_EQ(echoes.Count(), 1u);  // no echo of the refused one
    // There is no event to wait for when nothing should be sent. Letting the library go idle and
    // pumping a while gives a wrongly sent message time to show before the count.
    sdk->WaitIdle();
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(sdk->CallsOf("SendCustomMessage").size(), 1u);
}

TEST_F(ChatRoomMessagesTest, WindowTypeIsToldToTheRoomThenStoredOnlyInARoom) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    const char* path = "/learn/app/clientapi/live/setLiveWindowType.do";
    server.Route("POST", path, Reply("0", Json::Value()));
    // No room has been entered yet, so this must neither send a message nor make a request, though
    // 2 is a type used again below.
    chat->ChangeLiveWindowType(2);
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    sdk->WaitIdle();
    EXPECT_TRUE(sdk->CallsOf("SendCustomMessage").empty());
    EXPECT_TRUE(server.RequestsTo(path).empty());

    ASSERT_NE(EnterParsedRoom(RoomBody("R5")), nullptr);
    // Type 2 is sent as "1"; 1 and the unlisted 7 are both sent as "0".
    for (const auto& [type, value] : {std::pair{2, "1"}, std::pair{1, "0"}, std::pair{7, "0"}}) {
        SCOPED_TRACE(type);
        // Counted before the call, so that the wait below ends on this round's request and LastTo
        // doesn't read the previous one.
        const size_t before = server.RequestsTo(path).size();
        chat->ChangeLiveWindowType(type);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return server.RequestsTo(path).size() > before; }));
        const auto req = LastTo(path);
        EXPECT_EQ(req.Query("roomId"), "R5");
        EXPECT_EQ(req.Query("type"), value);
    }
    // Exactly three, one for each change made in the room; the call made before entering would
    // show here as a fourth.
    const auto sends = GroupSends(3);
    ASSERT_EQ(sends.size(), 3u);
    const char* values[] = {"1", "0", "0"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sends[i].envelope["userAction"].asString(), "13");
        EXPECT_EQ(sends[i].envelope["actionParam"].asString(), values[i]);
        EXPECT_EQ(sends[i].envelope["RoomId"].asString(), "R5");
        EXPECT_EQ(sends[i].priority, 1);  // the normal priority kind
    }
}

// The room-list endpoints of the exam and questionnaire services.
constexpr const char* kAnchorQuePath = "/learn/app/clientapi/live/intg/anchor/list.do";
constexpr const char* kViewerQuePath = "/learn/app/clientapi/live/intg/viewer/list.do";
constexpr const char* kAnchorExamPath = "/learn/app/clientapi/live/exam/listForAnchor.do";
constexpr const char* kViewerExamPath = "/learn/app/clientapi/live/exam/listForViewer.do";
constexpr const char* kSecretAnchorExamPath = "/learn/app/clientapi/live/secret/exam/listForAnchor.do";

// Builds {"data":[{"intgId":"x1"},...]}. The key is a parameter because questionnaires are
// identified by "intgId" and exams by "testId".
Json::Value ListOf(const char* idKey, std::vector<std::string> ids) {
    Json::Value body;
    // Set to an array explicitly, so that an empty `ids` would give [] and not null.
    body["data"] = Json::Value(Json::arrayValue);
    for (const std::string& id : ids) {
        Json::Value item;
        item[idKey] = id;
        body["data"].append(item);
    }
    return body;
}

TEST_F(ChatRoomMessagesTest, RoomListsFollowTheExamAndQuestionnaireServices) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ChatRoomDetail* room = EnterParsedRoom(RoomBody("R6"));
    ASSERT_NE(room, nullptr);
    // One row for each list, so that the four queries are held to the same contract. `call` starts
    // the query, and `ids` reads the room's list anew at every call.
    struct Case {
        const char* name;
        const char* path;
        const char* idKey;
        std::function<void(ResultCallback)> call;
        std::function<std::vector<std::string>()> ids;
    };
    // Taking a pointer to member lets one helper serve all three entry types. The ids are copied
    // out, so the result doesn't depend on entries that a later refresh may replace.
    auto ids = [](const auto& list, auto field) {
        std::vector<std::string> out;
        for (const auto* entry : list) out.push_back(entry->*field);
        return out;
    };
    const Case cases[] = {
        {"anchor questionnaires", kAnchorQuePath, "intgId",
         [&](ResultCallback cb) { chat->QueryAnchorQuestionnaires(room, cb); },
         [&] { return ids(room->anchorQuestionnaires, &AnchorQue::intgId); }},
        {"viewer questionnaires", kViewerQuePath, "intgId",
         [&](ResultCallback cb) { chat->QueryViewerQuestionnaires(room, cb); },
         [&] { return ids(room->viewerQuestionnaires, &ViewerQue::intgId); }},
        {"anchor exams", kAnchorExamPath, "testId", [&](ResultCallback cb) { chat->QueryAnchorExams(room, cb); },
         [&] { return ids(room->anchorExams, &BaseExam::testId); }},
        {"viewer exams", kViewerExamPath, "testId", [&](ResultCallback cb) { chat->QueryViewerExams(room, cb); },
         [&] { return ids(room->viewerExams, &BaseExam::testId); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the scripted answer for the path and waits for the callback, so that the
        // replies below take effect one after another. The text must be empty whatever message the
        // server gave.
        auto run = [&](const vktest::ServerReply& reply) {
            server.Route("POST", c.path, reply);
            sessiontest::Result r;
            c.call(sessiontest::Into(r));
            EXPECT_TRUE(Wait(r));
            EXPECT_EQ(r.text, "");
            return r.code;
        };
        // The order of the three replies matters: the list must be filled first for "kept on
        // failure" and "emptied by none" to mean anything.
        EXPECT_EQ(run(Reply("0", ListOf(c.idKey, {"x1", "x2"}))), 0);
        EXPECT_EQ(c.ids(), (std::vector<std::string>{"x1", "x2"}));
        EXPECT_EQ(LastTo(c.path).Query("roomId"), "R6");
        EXPECT_EQ(run(Reply("1001", Json::Value(), "busy")), 1001);
        EXPECT_EQ(c.ids(), (std::vector<std::string>{"x1", "x2"}));  // a failure keeps the list
        // Code "7" reaches the caller as 0, a success with an empty list, unlike "1001" above,
        // which is passed through.
        EXPECT_EQ(run(Reply("7", Json::Value(), "none")), 0);
        EXPECT_TRUE(c.ids().empty());  // "none" empties it
    }
    // A secret room's exams come from the secret endpoints.
    room->dataSource = 2;
    // The ordinary anchor path still answers "none" from the loop, which would leave the list
    // empty, so "s1" can have come from the secret path alone.
    server.Route("POST", kSecretAnchorExamPath, Reply("0", ListOf("testId", {"s1"})));
    sessiontest::Result secret;
    chat->QueryAnchorExams(room, sessiontest::Into(secret));
    ASSERT_TRUE(Wait(secret));
    EXPECT_EQ(secret.code, 0);
    ASSERT_EQ(room->anchorExams.size(), 1u);
    EXPECT_EQ(room->anchorExams[0]->testId, "s1");

    // Without a room nothing is asked.
    server.ClearRequests();
    sessiontest::Result none;
    // A null room is answered before the call returns, once, with code 1 and no text.
    chat->QueryViewerExams(nullptr, sessiontest::Into(none));
    EXPECT_EQ(none.calls, 1);
    EXPECT_EQ(none.code, 1);
    EXPECT_EQ(none.text, "");
    // Gives a stray request time to go out; the count then covers every path, not just the exam
    // ones.
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace chatroomtest
