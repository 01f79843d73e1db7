// The room commands the chat-room service receives: each code of the current room changes the room's lists and
// fires its events in order; messages of another room, or without a room, pass on to the next handler; invalid values
// are consumed without effect; and only senders allowed to send a code, judged on the IM envelope's id as received,
// change anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Service/ChatRoom/LiveUserInfo.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Im/ImSender.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomEventLog.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

// Searching the log for this text tells a command refused for its sender from one that was
// accepted but had no effect, as neither fires an event.
constexpr char kRefused[] = "room command refused";

// The room "R1": anchors "a1" (live) and "a2", assistant "s1", the user "u1" in the role `identity`.
Json::Value CommandRoom(const std::string& identity = "3") {
    // The second anchor and the assistant give the sender tests more roles to try. The like count
    // of 9 is the starting value that the counter checks compare with.
    Json::Value body = RoomBody("R1", identity);
    Json::Value second;
    second["anchorId"] = "a2";
    second["anchorName"] = "Anchor Two";
    second["isInRoom"] = true;
    body["anchors"].append(second);
    Json::Value assistant;
    assistant["userId"] = "s1";
    body["assistants"].append(assistant);
    body["upCount"] = "9";
    return body;
}

Json::Value Parse(const std::string& text) {
    Json::Value value;
    Im::ParseJsonText(text, value);
    return value;
}

class ChatRoomCommandsTest : public ChatRoomServerTest {
protected:
    // The edit changes the JSON body before it is parsed, so the service reads the altered room as
    // if the platform had sent it. The identity "3" makes the user a viewer and "4" an assistant.
    // A failed assertion leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void EnterRoom(const std::string& identity = "3", const std::function<void(Json::Value&)>& edit = nullptr) {
        Json::Value body = CommandRoom(identity);
        if (edit) edit(body);
        room = EnterParsedRoom(body);
        ASSERT_NE(room, nullptr);
    }
    // Offers the envelope, as received from the platform's "administrator", straight to the service's handler.
    bool Offer(const Json::Value& envelope, const std::string& rawSender = "administrator") {
        // The message carries the id without the business prefix, but only a prefix at the very
        // start is cut: "biz_a2" becomes "a2", and "administrator" stays whole.
        Im::TxCustomMsg msg =
            Im::ReadTxCustomMsg(envelope, rawSender.rfind("biz_", 0) == 0 ? rawSender.substr(4) : rawSender);
        // The id as received is kept beside the stripped one, because permission is judged on it;
        // once the prefix is gone, a member's id could look like a platform id.
        msg.rawSender = rawSender;
        return chat->Handle(envelope, msg, false);
    }
    // Sends as the platform's "administrator", so the outcome depends on the command's content and
    // not on who may send it.
    bool Notify(const std::string& code, const std::string& param, const std::string& roomId = "R1") {
        return Offer(Envelope("notify", code, Parse(param), roomId));
    }

    // Refers to the room entered last; each EnterRoom sets it anew, so a pointer copied from an
    // earlier room must not be used after leaving.
    ChatRoomDetail* room = nullptr;
};

// Two results are kept apart. A command consumed with no events was recognised and ignored, for
// instance because of an unknown type, while one that is not consumed passes on to the next
// handler.
struct CommandCase {
    const char* name;
    std::string code;
    std::string param;  // the "actionParam" object as JSON text; a text when it does not start with "{"
    bool consumed;
    // The complete list in firing order; an additional event or a swapped pair fails the case.
    std::vector<std::string> events;
    std::function<void(Json::Value&)> edit = nullptr;  // changes to the envelope
};

// Values are read leniently where the table shows it. The red packet amount "150.9" is cut to 150
// and an empty amount becomes 0, while the score keeps its fraction as 88.5. For the double stream
// only the exact text "1" gives 2; "01" or an object gives 1. A member's exData that is not JSON
// still fires the event, with a null record.
TEST_F(ChatRoomCommandsTest, EachCodeOfTheCurrentRoomChangesTheRoomAndFiresItsEvents) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // Stopping the live anchor touches several parts of the room, so six events are expected.
    // OnPlayStopped comes last, when the seats, the lists and the play state have already been
    // reported.
    const std::string stopAnchor[] = {"OnRoomDetailRefreshed()", "OnVideoSeqsChanged([])",
                                      "OnApplyListChanged(0)",   "OnStageListChanged(0)",
                                      "OnPlayStateChanged()",    "OnPlayStopped(R1,a1,1,false,false,1)"};
    // The seat order entry shows the sorting. The live anchor a1 sent the indexes 2 and 3 and the
    // viewer v1 the index 1, yet a1 takes the first two seats and v1 the third, numbered anew from
    // 1. Each seat prints as user, video type, connect type and position: "camera" and the unknown
    // "other" both give 1 and "shareScreen" gives 4, and the connect types "1" and "2" both give 1
    // in this room.
    const CommandCase cases[] = {
        {"double stream on", "13", "1", true, {"OnDoubleStreamChanged(2)"}},
        {"double stream other text", "13", "01", true, {"OnDoubleStreamChanged(1)"}},
        {"double stream object", "13", R"({"a":1})", true, {"OnDoubleStreamChanged(1)"}},
        {"viewer applies",
         "4101",
         R"({"sender":"v1","senderName":"V One","senderAvatar":"p.png","applyType":"viewerApply"})",
         true,
         {"OnStageListChanged(1)", "OnApplyNotify(R1,v1,V One,p.png,2)"}},
        {"anchor applies",
         "4101",
         R"({"sender":"a2","senderName":"A Two","applyType":"anchorApply"})",
         true,
         {"OnApplyListChanged(1)", "OnApplyNotify(R1,a2,A Two,,1)"}},
        {"withdrawn viewer application",
         "4111",
         R"({"sender":"v1","applyType":"viewerApply"})",
         true,
         {"OnStageListChanged(0)", "OnCancelApplyNotify(R1,v1,2)"}},
        {"withdrawn anchor application",
         "4111",
         R"({"sender":"a2","applyType":"anchorApply"})",
         true,
         {"OnCancelApplyNotify(R1,a2,1)"}},
        {"start without managerType", "4102", R"({"sender":"a2","applyType":"anchorApply"})", true, {}},
        {"start with an unknown apply type",
         "4102",
         R"({"sender":"a2","applyType":"x","managerType":"anchor"})",
         true,
         {}},
        {"stop of the live anchor",
         "4103",
         R"({"sender":"a1","applyType":"anchorApply","managerType":"anchor"})",
         true,
         {std::begin(stopAnchor), std::end(stopAnchor)}},
        {"stop with an unknown managerType",
         "4103",
         R"({"sender":"a1","applyType":"anchorApply","managerType":"x"})",
         true,
         {}},
        {"seat order",
         "4104",
         R"({"seqs":[{"index":2,"videoType":"camera","connectType":"1","userId":"a1"},
                     {"index":1,"videoType":"other","connectType":"0","userId":"v1"},
                     {"index":3,"videoType":"shareScreen","connectType":"2","userId":"a1","hide":"yes"}]})",
         true,
         {"OnVideoSeqsChanged([a1:1:1:1 a1:4:1:2 v1:1:0:3])"}},
        {"prepare check of an unknown type", "4105", R"({"userId":"v5","applyType":"other","overTime":15})", true, {}},
        {"invitation check",
         "4105",
         R"({"context":"c1","userId":"v5","userName":"V Five","userAvatar":"v.png","companyName":"C",
             "applyType":"viewerInvited","overTime":15})",
         true,
         {"OnPrepareCheckNotify(R1,administrator,v5,V Five,v.png,3,c1,15)"}},
        {"check passed by somebody else",
         "4106",
         R"({"context":"c1"})",
         true,
         {"OnPrepareCheckResultNotify(R1,administrator,c1)"}},
        {"roll call",
         "4107",
         R"({"selectedUserId":"v2","randomUsers":[{"userId":"v1","userName":"V1"},{"userId":"v2"}]})",
         true,
         {"OnRollCallNotify(R1,administrator,v2,[v1|v2])"}},
        {"viewer applications opened",
         "4108",
         R"({"enable":true,"applyType":"viewerApply"})",
         true,
         {"OnStageListChanged(0)", "OnRaiseHandSwitchNotify(R1,2,true)"}},
        {"anchor applications opened",
         "4108",
         R"({"enable":true,"applyType":"anchorApply"})",
         true,
         {"OnRaiseHandSwitchNotify(R1,1,true)"}},
        {"sign-in opened", "4109", R"({"enable":true})", true, {"OnSignInSwitchNotify(R1,true)"}},
        {"viewer enters",
         "4112",
         R"({"userId":"v1","userType":"viewer","isIn":true,
             "exData":"{\"authStat\":1,\"userRole\":2,\"userName\":\"V1\",\"enterpriseId\":\"E\"}\n"})",
         true,
         {"OnUserEnterLeaveNotify(R1,v1,3,true,record)"}},
        {"assistant leaves, exData not JSON",
         "4112",
         R"({"userId":"s1","userType":"roomAdmin","isIn":false,"exData":"oops"})",
         true,
         {"OnUserEnterLeaveNotify(R1,s1,4,false,null)"}},
        {"member of an unknown type", "4112", R"({"userId":"v1","userType":"boss","isIn":true})", true, {}},
        {"questionnaire",
         "4113",
         R"({"publisher":"a1","intgId":"q1","intgTitle":"Q","managerType":"roomAdmin"})",
         true,
         {"OnQuestionnairePushNotify(R1,q1,Q)"}},
        {"questionnaire of a viewer", "4113", R"({"intgId":"q1","managerType":"viewer"})", true, {}},
        {"exam",
         "4119",
         R"({"testId":"e1","testName":"E","managerType":"anchor"})",
         true,
         {"OnExamPushNotify(R1,e1,E)"}},
        {"questionnaire red packet",
         "4123",
         R"({"code":0,"message":"ok","body":{"roomId":"R1","userId":"v1","intgId":"q1","rpMoney":"150.9"}})",
         true,
         {"OnQuestionnaireRedPacketNotify(0,ok,R1,v1,q1,150)"}},
        {"exam red packet",
         "4124",
         R"({"code":3,"message":"no","body":{"roomId":"R1","userId":"v1","examId":"e1","rpMoney":"",
             "limitScore":"60","score":"88.5"}})",
         true,
         {"OnExamRedPacketNotify(3,no,R1,v1,e1,0,88.5)"}},
        {"counters",
         "11",
         "{}",
         true,
         {"OnRoomCountChanged(R1)"},
         [](Json::Value& e) {
             // The counters sit at the top level of the envelope, beside "actionParam" and not
             // inside it, so the parameter text of the case cannot carry them. They arrive as
             // text.
             e["giftCount"] = "3";
             e["goods"] = "5";
             e["members"] = "12";
         }},
        {"web file page",
         "6000",
         R"({"sender":"a1","fileId":"f1","pageNo":"4"})",
         true,
         {"OnWebFilePageNotify(a1,f1,4)"}},
        {"web file closed", "6001", R"({"sender":"a1","fileId":"f1"})", true, {"OnWebFileCloseNotify(a1,f1)"}},
        {"secret authorisation outside a secret room", "6200", R"({"status":"1","authorizeUserId":"v1"})", true, {}},
        {"lottery",
         "6300",
         R"({"sender":"a1","lotteryId":"L1","remainingTime":60})",
         true,
         {"OnLotteryPushNotify(R1,a1,L1,60)"}},
        {"lottery won", "6301", R"({"prizeName":"Pen","userName":"V1"})", true, {"OnLotteryWinNotify(R1,Pen,V1)"}},
        {"a code of another handler", "4120", "{}", false, {}},
        {"a text where a flag is read", "4109", R"({"enable":"yes"})", true, {}},
        {"room one character off",
         "4109",
         R"({"enable":true})",
         false,
         {},
         [](Json::Value& e) { e["RoomId"] = "R11"; }},
    };
    // Each case gets a freshly entered room and leaves it at the end, so an application or a
    // switch from one case cannot change the events of the next.
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(EnterRoom());
        // The log is created after the room is entered, so the expected lists hold only what the
        // command itself fires.
        ChatRoomEventLog events(chat);
        // A parameter that does not start with a brace is sent as a plain string, as the double
        // stream code needs with "1"; anything else is parsed into an object.
        const bool text = c.param.empty() || c.param[0] != '{';
        Json::Value envelope = Envelope("notify", c.code, text ? Json::Value() : Parse(c.param), "R1");
        if (text) envelope["actionParam"] = c.param;
        // The edit runs last, so it can override whatever the envelope was built with. One case
        // uses this to change the room id to "R11", which must not match "R1" although it begins
        // with it.
        if (c.edit) c.edit(envelope);
        EXPECT_EQ(Offer(envelope), c.consumed);
        EXPECT_EQ(events.Take(), c.events);
        LeaveParsedRoom();
    }
    // Without a room nothing is consumed.
    ChatRoomEventLog events(chat);
    // The table has the same command consumed inside the room, so the refusal to take it here
    // comes from the missing room alone.
    EXPECT_FALSE(Notify("4109", R"({"enable":true})"));
    EXPECT_TRUE(events.Take().empty());
}

// The table checks the events; here the commands run one after another in a single room, and the
// stored lists, switches and counters are checked between them.
TEST_F(ChatRoomCommandsTest, ApplicationsAndSwitchesKeepTheRoomsLists) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("3", [](Json::Value& body) { body["upCount"] = "9"; }));
    ChatRoomEventLog events(chat);
    // The same application is sent twice. Both fire their events, but the list keeps one entry per
    // sender, so its reported size stays at 1.
    const std::string apply = R"({"sender":"v1","senderName":"V1","applyType":"viewerApply"})";
    Notify("4101", apply);
    Notify("4101", apply);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"OnStageListChanged(1)", "OnApplyNotify(R1,v1,V1,,2)",
                                                       "OnStageListChanged(1)", "OnApplyNotify(R1,v1,V1,,2)"}));
    ASSERT_EQ(room->viewerApplies.size(), 1u);
    // A viewer already on stage is told, and no list changes.
    room->preparedViewers.emplace_back("v2", "V2", "");
    // The viewer v2 was put among the prepared viewers, so the application is announced without
    // OnStageListChanged and is not added to the waiting list.
    Notify("4101", R"({"sender":"v2","applyType":"viewerApply"})");
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"OnApplyNotify(R1,v2,,,2)"}));
    EXPECT_EQ(room->viewerApplies.size(), 1u);

    Notify("4101", R"({"sender":"a2","applyType":"anchorApply"})");
    // Opening the anchor applications keeps those already there. The viewer switch further down
    // behaves differently: opening it empties the waiting viewers, so the earlier application of
    // v1 is gone.
    Notify("4108", R"({"enable":true,"applyType":"anchorApply"})");
    EXPECT_EQ(room->anchorApplies.size(), 1u);
    EXPECT_TRUE(room->anchorApplyOpen);
    Notify("4111", R"({"sender":"a2","applyType":"anchorApply"})");
    EXPECT_TRUE(room->anchorApplies.empty());
    Notify("4108", R"({"enable":true,"applyType":"viewerApply"})");
    EXPECT_TRUE(room->viewerApplies.empty());
    EXPECT_TRUE(room->viewerApplyOpen);

    // The user counts as signed in from an earlier round. Opening the sign-in starts a new one, so
    // the mark must be cleared.
    room->signedIn = true;
    Notify("4109", R"({"enable":true})");
    EXPECT_TRUE(room->signInOpen);
    EXPECT_FALSE(room->signedIn);

    // The like count never goes down; the others follow the platform.
    Json::Value counters = Envelope("notify", "11", Json::Value(), "R1");
    // The likes arrive as 5, which is below the room's 9, so 9 stays. The gift count is set to 3
    // and the number of people to 12 as sent.
    counters["giftCount"] = "3";
    counters["goods"] = "5";
    counters["members"] = "12";
    Offer(counters);
    EXPECT_EQ(room->upCount, 9);
    EXPECT_EQ(room->giftCount, 3);
    EXPECT_EQ(room->nowPerson, 12);
    Notify("6000", R"({"sender":"a1","fileId":"f1","pageNo":"4"})");
    EXPECT_EQ(room->fileId, "f1");
    EXPECT_EQ(room->filePageNo, 4);
    // Closing the file only notifies; the room goes on remembering "f1" as its file.
    Notify("6001", R"({"sender":"a1","fileId":"f1"})");
    EXPECT_EQ(room->fileId, "f1");
    // A secret room's authorisation is told there only.
    events.Take();
    // This makes the room a secret one. The same command is consumed without an event in an
    // ordinary room, as the table above shows.
    room->liveKind = 1;
    EXPECT_TRUE(Notify("6200", R"({"status":"1","authorizeUserId":"v1"})"));
    EXPECT_EQ(events.Take(), std::vector<std::string>{"OnSecretAuthorizeNotify(v1,1)"});
}

// Changing the live anchor decides whose seat orders count, so both are tested in one sequence: a2
// takes over from a1, then orders arrive from a2, from the platform and finally with nobody live.
TEST_F(ChatRoomCommandsTest, StartAndSeatOrderFollowTheLiveAnchor) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("3", [](Json::Value& body) { body["liveMode"] = "1"; }));
    ChatRoomEventLog events(chat);
    // The old anchor is taken off before the new one starts.
    Notify("4102", R"({"sender":"a2","senderName":"A Two","senderAvatar":"a2.png","senderGender":"Female",
                       "applyType":"anchorApply","connectType":"1","oldAnchorId":"a1","managerType":"anchor"})");
    // Only the names are taken, since this part checks the order of the events and not their
    // arguments.
    const auto names = events.TakeNames();
    ASSERT_FALSE(names.empty());
    // The old anchor a1 is stopped exactly once, although the start message both names a1 as the
    // old anchor and replaces the live one.
    EXPECT_EQ(std::count(names.begin(), names.end(), "OnPlayStopped"), 1);
    EXPECT_LT(std::find(names.begin(), names.end(), "OnPlayStopped") - names.begin(),
              std::find(names.begin(), names.end(), "OnPlayStarted") - names.begin());
    EXPECT_EQ(room->liveAnchor.userId, "a2");
    ASSERT_NE(chat->FindRoomUser("a2"), nullptr);
    // The text "Female" is stored as 2, the same number that the roll call gives for "F".
    EXPECT_EQ(chat->FindRoomUser("a2")->gender, 2);

    // The live anchor's own order is its client's; a sound room's unknown connect type is sound.
    LiveUserInfo* known = chat->FindRoomUser("a2");
    EXPECT_NE(known, nullptr);
    // The order comes from a2, who is live now, and is left without effect, so it cannot overwrite
    // what the anchor's own client has already arranged.
    Offer(Envelope("notify", "4104", Parse(R"({"seqs":[{"index":1,"userId":"x"}]})"), "R1"), "biz_a2");
    EXPECT_TRUE(events.Take().empty());
    // From the platform an order is applied. The connect type "2" comes out as 0 in this sound
    // room, while the table's room turned it into 1; the missing video type gives 1.
    Notify("4104", R"({"seqs":[{"index":1,"userId":"a2","connectType":"2"}]})");
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"OnVideoSeqsChanged([a2:1:0:1])"}));
    // Nobody live: no order.
    room->liveAnchor.userId.clear();
    // The order is the same kind the platform just had accepted; only the emptied live anchor id
    // makes it void.
    Notify("4104", R"({"seqs":[{"index":1,"userId":"a2"}]})");
    EXPECT_TRUE(events.Take().empty());
}

// Who may send what: the id as received decides, never a field of the message.
struct SenderCase {
    // One message and the id it came from. The same code and parameter appear with several
    // senders, so the sender is the only thing that changes the outcome.
    std::string code;
    std::string param;
    std::string from;  // the id as received; "biz_" is the business prefix
    bool allowed;
};

// Three kinds of rule are covered: codes for anchors, assistants and the platform, codes for the
// platform alone, and codes that a member may send only about itself. A few notices, such as 4106
// and 6301, are accepted from anybody.
TEST_F(ChatRoomCommandsTest, OnlySendersAllowedToSendACodeChangeTheRoom) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // The message names a2 while the senders differ, which shows that the named anchor gives no
    // right to start the play.
    const std::string start = R"({"sender":"a2","applyType":"anchorApply","managerType":"anchor","connectType":"1"})";
    const std::string apply = R"({"sender":"v1","applyType":"viewerApply"})";
    const std::string member = R"({"userId":"v1","userType":"viewer","isIn":true})";
    // The pairs differ in small ways. An application naming v1 is accepted from "biz_v1", but
    // refused from "biz_v2" and from "v1" without the prefix. The id "biz_administrator" would
    // turn into the platform's name once the prefix is cut, so comparing the stripped id would let
    // a member act as the platform; the table expects it to be refused.
    const SenderCase cases[] = {
        {"4102", start, "biz_a1", true},              // an anchor
        {"4102", start, "biz_s1", true},              // an assistant
        {"4102", start, "administrator", true},       // the platform
        {"4102", start, "biz_v1", false},             // a viewer
        {"4102", start, "a1", false},                 // an anchor's id without the prefix
        {"4102", start, "biz_administrator", false},  // a member named like the platform
        {"11", "{}", "administrator", true},
        {"11", "{}", "biz_a1", false},
        {"11", "{}", "biz_administrator", false},
        {"4123", "{}", "biz_s1", false},
        {"4101", apply, "biz_v1", true},  // the member named
        {"4101", apply, "biz_v2", false},
        {"4101", apply, "v1", false},
        {"4101", apply, "biz_s1", true},
        {"4101", apply, "administrator", true},
        {"4111", apply, "biz_v2", false},
        {"4112", member, "biz_v1", true},
        {"4112", member, "biz_v2", false},
        {"4106", R"({"context":"c"})", "biz_v9", true},
        {"4106", R"({"context":"c"})", "v9", true},
        {"6301", "{}", "v9", true},
        {"6300", "{}", "biz_v9", false},
        {"4105", R"({"userId":"v1","applyType":"viewerInvited"})", "biz_v9", false},
    };
    // The platform's senders come from the client's global configuration.
    Get<IConfig>()->GlobalStore()->SetString(Im::kServerSendersKey, " ops , administrator");
    // The setting above has blanks around its names, and "administrator" must still be accepted,
    // so the entries are compared without the surrounding blanks.
    for (const SenderCase& c : cases) {
        SCOPED_TRACE(c.code + " from " + c.from);
        ASSERT_NO_FATAL_FAILURE(EnterRoom());
        ChatRoomEventLog events(chat);
        // A new capture for each pass keeps the refusal of one case from counting for the next.
        LogCapture log;
        // The message goes in together with the id as received, so the service derives the sender
        // itself; Offer, by contrast, fills in the sender by hand.
        ReceiveNow(c.from, Envelope("notify", c.code, Parse(c.param), "R1"));
        // The log is checked both ways: a refused command must leave the text, and an allowed one
        // must not. Events are compared only for refused commands, as the table test covers the
        // effects of accepted ones.
        EXPECT_EQ(log.Contains(kRefused), !c.allowed) << log.All();
        if (!c.allowed) EXPECT_TRUE(events.Take().empty());
        LeaveParsedRoom();
    }
    // The record's sender as received arrives from the scripted library's IM sender.
    ASSERT_NO_FATAL_FAILURE(EnterRoom());
    LogCapture log;
    // The list is changed after the room was entered and still takes effect, so the allowed
    // senders are not fixed at entry. From here on "administrator" is no longer one of them.
    Get<IConfig>()->GlobalStore()->SetString(Im::kServerSendersKey, "ops");
    ReceiveNow("ops", Envelope("notify", "4109", Parse(R"({"enable":true})"), "R1"));
    EXPECT_TRUE(room->signInOpen);
    // The command would close the sign-in, so the switch staying open proves that the refused
    // message changed nothing.
    ReceiveNow("administrator", Envelope("notify", "4109", Parse(R"({"enable":false})"), "R1"));
    EXPECT_TRUE(room->signInOpen);
    // The log line names the code and the id as received, which is what a maintainer needs to find
    // out why a command had no effect.
    EXPECT_TRUE(log.Contains(std::string(kRefused) + ": code 4109 from 'administrator'")) << log.All();
}

// Commands that the client sends are also applied to its own room, under the same sender rules as
// received ones. The effects are checked right after each call, without pumping, so they must be
// in place when the call returns.
TEST_F(ChatRoomCommandsTest, OwnEchoesPassForTheOwnRole) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // An assistant's client applies its own switch.
    ASSERT_NO_FATAL_FAILURE(EnterRoom("4"));
    chat->SendSignInSwitchMsg("R1", true);
    EXPECT_TRUE(room->signInOpen);
    LeaveParsedRoom();
    // A viewer's client does not.
    ASSERT_NO_FATAL_FAILURE(EnterRoom("3"));
    // The capture starts after the viewer's room is entered, so it covers only the switch message
    // that follows.
    LogCapture log;
    // The call is the same as for the assistant; only the role in the room differs, and the switch
    // stays closed.
    chat->SendSignInSwitchMsg("R1", true);
    EXPECT_FALSE(room->signInOpen);
    EXPECT_TRUE(log.Contains(kRefused)) << log.All();
    // Its own application names itself.
    ChatRoomEventLog events(chat);
    // The user of this client is u1, so the application names its own sender and is accepted
    // although a viewer may not change switches.
    chat->SendApplyMsg("R1", "u1", "Me", "m.png", Type_ViewerApply);
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"OnStageListChanged(1)", "OnApplyNotify(R1,u1,Me,m.png,2)"}));
    // Here u1 sends an application in the name of v1, so the sender and the named member differ
    // and no list or event may change.
    chat->SendApplyMsg("R1", "v1", "Them", "", Type_ViewerApply);
    EXPECT_TRUE(events.Take().empty());
}

}  // namespace
}  // namespace chatroomtest
