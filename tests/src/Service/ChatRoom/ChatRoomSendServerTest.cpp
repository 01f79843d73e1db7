// The room commands the chat-room service sends: each slot's envelope as the scripted library receives it (members,
// JSON kinds, value texts), the sender's own client applying its notification before the slot returns, and the
// prepare-check request ending once with the responder's code, its time-out or an unreadable answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Service/ChatRoom/SPswLiveUserInfo.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomEventLog.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

// One row of the table: the slot call to make and the exact texts its envelope must carry.
// actionParam is compared as text, not as parsed JSON, so member order and spacing count as well
// as values.
struct SendCase {
    const char* name;
    std::function<void(ChatRoomService*)> send;
    std::string userAction;
    std::string actionParam;
};

class ChatRoomSendTest : public ChatRoomServerTest {};

// Runs the whole table against one logged-in service and one record. The enter and leave rows
// capture the plain info pointer, so the record may be released only after the loop and the
// closing count.
TEST_F(ChatRoomSendTest, EachSlotSendsItsNotificationToTheRoom) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    auto* info = new SPswLiveUserInfo;
    info->secretType = 2;
    info->status = 1;
    // The quotes make the name show both levels of escaping: the record is written as JSON text,
    // and that text is then a string member of actionParam.
    info->name = "Me \"quoted\"";
    info->enterpriseId = "E1";
    // JSON inside a JSON string. In the inner text a quote of the name is already \", which the
    // outer string turns into \\\". The record's status 1 appears as authStat and its secretType 2
    // as userRole, and the inner text ends with a newline.
    const std::string exData =
        R"("exData":"{\"authStat\":1,\"enterpriseId\":\"E1\",\"userName\":\"Me \\\"quoted\\\"\",\"userRole\":2}\n")";
    // The second candidate has no avatar and no company, so the roll-call row shows that empty
    // values stay as empty strings. The numbers 1 and 2 have no member in the expected text.
    const std::vector<RandomUserInfo> two{{"v1", "V1", "v1.png", 1, "C1"}, {"v2", "V2", "", 2, ""}};
    // Several rows pin down unlike treatment of similar input. Type_Invalid gives an empty
    // applyType in an application but "viewerInvited" in a prepare check, an empty candidate list
    // becomes null and not [], and Member_RoomAdmin is sent as "roomAdmin" while Member_Manager is
    // sent as "viewer".
    const SendCase cases[] = {
        {"apply", [](ChatRoomService* c) { c->SendApplyMsg("R9", "u1", "Me", "m.png", Type_ViewerApply); }, "4101",
         R"({"applyType":"viewerApply","sender":"u1","senderAvatar":"m.png","senderName":"Me"})"},
        {"apply of no type", [](ChatRoomService* c) { c->SendApplyMsg("R9", "u1", "Me", "", Type_Invalid); }, "4101",
         R"({"applyType":"","sender":"u1","senderAvatar":"","senderName":"Me"})"},
        {"cancel", [](ChatRoomService* c) { c->SendCancelApplyMsg("R9", "u1", Type_AnchorApply); }, "4111",
         R"({"applyType":"anchorApply","sender":"u1"})"},
        {"agree", [](ChatRoomService* c) { c->SendAgreeApplyMsg("R9", "v1", "V1", "v.png", Type_ViewerInvited); },
         "4102",
         R"({"applyType":"viewerInvited","clientType":"Windows","sender":"v1","senderAvatar":"v.png","senderName":"V1"})"},
        {"refuse", [](ChatRoomService* c) { c->SendRefuseApplyMsg("R9", "v1", Type_ViewerApply); }, "4103",
         R"({"applyType":"viewerApply","sender":"v1"})"},
        {"prepare check of no type",
         [](ChatRoomService* c) { c->SendPrepareCheckMsg("R9", "v1", "V1", "v.png", Type_Invalid, "17", 15); }, "4105",
         R"({"applyType":"viewerInvited","context":"17","overTime":15,"userAvatar":"v.png","userId":"v1","userName":"V1"})"},
        {"prepare check result",
         [](ChatRoomService* c) { c->SendPrepareCheckResultMsg("R9", "17", "v1", Type_ViewerApply); }, "4106",
         R"({"applyType":"viewerApply","context":"17","userId":"v1"})"},
        {"roll call without candidates", [](ChatRoomService* c) { c->SendRollCallMsg("R9", "", {}); }, "4107",
         R"({"randomUsers":null,"selectedUserId":""})"},
        {"roll call", [&two](ChatRoomService* c) { c->SendRollCallMsg("R9", "v2", two); }, "4107",
         R"({"randomUsers":[{"companyName":"C1","userAvatar":"v1.png","userId":"v1","userName":"V1"},)"
         R"({"companyName":"","userAvatar":"","userId":"v2","userName":"V2"}],"selectedUserId":"v2"})"},
        {"sign-in switch", [](ChatRoomService* c) { c->SendSignInSwitchMsg("R9", false); }, "4109",
         R"({"enable":false})"},
        {"raise-hand switch", [](ChatRoomService* c) { c->SendRaiseHandSwitchMsg("R9", Type_ViewerApply, true); },
         "4108", R"({"applyType":"viewerApply","enable":true})"},
        {"enter", [info](ChatRoomService* c) { c->SendUserEnterMsg("R9", "u1", Member_RoomAdmin, info); }, "4112",
         "{" + exData + R"(,"isIn":true,"userId":"u1","userType":"roomAdmin"})"},
        {"leave", [info](ChatRoomService* c) { c->SendUserLeaveMsg("R9", "u1", Member_Manager, info); }, "4112",
         "{" + exData + R"(,"isIn":false,"userId":"u1","userType":"viewer"})"},
    };
    size_t sent = 0;
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(chat);
        // The fetched list covers the whole test, so the third row expects three envelopes and
        // looks at the last. The size is asserted because a missing or extra message would pair
        // every later row with the wrong envelope, and back() needs a list that is not empty.
        const auto envelopes = Sent("SendCustomMessage", ++sent);
        ASSERT_EQ(envelopes.size(), sent);
        const Json::Value& envelope = envelopes.back();
        EXPECT_EQ(envelope["type"].asString(), "notify");
        EXPECT_EQ(envelope["userAction"].asString(), c.userAction);
        EXPECT_EQ(envelope["RoomId"].asString(), "R9");
        EXPECT_EQ(envelope["actionParam"].asString(), c.actionParam);
    }
    // A member without its record sends nothing.
    chat->SendUserEnterMsg("R9", "u1", Member_Viewer, nullptr);
    // Lets pending work finish before counting; otherwise a wrongly sent message could still be on
    // its way when the count is compared.
    Settle();
    EXPECT_EQ(sdk->CallsOf("SendCustomMessage(").size(), sent);
    info->Release();
}

TEST_F(ChatRoomSendTest, TheOwnViewerApplicationIsAppliedBeforeTheSlotReturns) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ChatRoomDetail* room = EnterParsedRoom(RoomBody("R1", "3"));
    // Attached after the room was entered, so the log holds only what the send causes.
    ChatRoomEventLog events(chat);
    chat->SendApplyMsg("R1", "u1", "Me", "m.png", Type_ViewerApply);
    // Read straight after the call without settling, so both events must have fired inside
    // SendApplyMsg, the list change before the application notice.
    EXPECT_EQ(events.Take(), (std::vector<std::string>{"OnStageListChanged(1)", "OnApplyNotify(R1,u1,Me,m.png,2)"}));
    ASSERT_EQ(room->viewerApplies.size(), 1u);
    EXPECT_EQ(room->viewerApplies.front().userId, "u1");
    // Agreeing carries no "managerType": every client, the sender's too, consumes it without acting.
    room->identity = Member_Anchor;
    chat->SendAgreeApplyMsg("R1", "u1", "Me", "m.png", Type_ViewerApply);
    EXPECT_TRUE(events.Take().empty());
    EXPECT_TRUE(room->preparedViewers.empty());
}

// What a callback delivered. The start values -1000 and "unset" differ from an answer of 0 with
// empty text, and calls shows whether a request ended twice.
struct ReqResult {
    int calls = 0;
    int code = -1000;
    std::string text = "unset";
};

// The callback refers to r and does not copy it, so r must live until the request has ended. The
// test below brings each request that uses it to its end before returning.
ResultCallback Into(ReqResult& r) {
    return [&r](int code, std::string text) {
        ++r.calls;
        r.code = code;
        r.text = std::move(text);
    };
}

TEST_F(ChatRoomSendTest, ThePrepareCheckRequestEndsOnceWithTheAnswerItsTimeOutOrAnUnreadableAnswer) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ReqResult accepted, refused, unreadable, unanswered;
    // Five requests wait at the same time, so an answer can only reach the right callback through
    // its id. sent[i] below is the i-th of these calls.
    chat->SendPrepareCheckReq("a1", "R1", "17", Type_ViewerApply, false, Into(accepted));
    chat->SendPrepareCheck("a1", "R1", "18", Type_ViewerInvited, Into(refused));
    chat->SendPrepareCheck("a1", "R1", "19", Type_ViewerApply, Into(unreadable));
    chat->SendPrepareCheck("a1", "R1", "20", Type_ViewerApply, Into(unanswered));
    // A request without a callback: both its time-out and its late answer must pass with nothing
    // to call.
    chat->SendPrepareCheck("a1", "R1", "21", Type_ViewerApply, nullptr);
    const auto sent = Sent("SendC2CCustomMessage", 5);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(SentTo()[0], "a1");
    EXPECT_EQ(sent[0]["type"].asString(), "req");
    EXPECT_EQ(sent[0]["userAction"].asString(), "4100");
    EXPECT_EQ(sent[0]["RoomId"].asString(), "R1");
    EXPECT_EQ(sent[0]["actionParam"].asString(),
              R"({"applyType":"viewerApply","connectType":"0","context":"17","roomId":"R1"})");
    EXPECT_EQ(sent[1]["actionParam"].asString(),
              R"({"applyType":"viewerInvited","connectType":"1","context":"18","roomId":"R1"})");

    // Answers request i by copying the id from its envelope. The sender is "biz_a1", although the
    // request was addressed to "a1".
    auto respond = [&](size_t i, const std::string& actionParam) {
        Json::Value envelope(Json::objectValue);
        envelope["id"] = sent[i]["id"];
        envelope["type"] = "resp";
        envelope["userAction"] = "4100";
        envelope["RoomId"] = "R1";
        envelope["actionParam"] = actionParam;
        ReceiveNow("biz_a1", envelope);
    };
    respond(0, R"({"code":0})");
    respond(1, R"({"code":2})");
    // Broken JSON still ends its request, with code 6, and does not leave it waiting for the
    // time-out.
    respond(2, "{oops");
    EXPECT_EQ(accepted.calls, 1);
    EXPECT_EQ(accepted.code, 0);
    EXPECT_EQ(accepted.text, "");
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(unreadable.code, 6);

    // No answer: 5, between 20 and 21 seconds after the send; a late answer only logs.
    Seconds(20);
    EXPECT_EQ(unanswered.calls, 0);
    Seconds(1);
    EXPECT_EQ(unanswered.calls, 1);
    EXPECT_EQ(unanswered.code, 5);
    EXPECT_EQ(unanswered.text, "");
    // Started after the time-out, so it holds only what the late answers log.
    LogCapture log;
    respond(3, R"({"code":0})");
    respond(4, R"({"code":0})");
    EXPECT_EQ(unanswered.calls, 1);
    EXPECT_TRUE(log.Contains("unknown resp. id:" + sent[3]["id"].asString())) << log.All();
    EXPECT_EQ(accepted.calls, 1);
    EXPECT_EQ(refused.calls, 1);

    // A request too long to send ends at once with 1 and leaves nothing waiting.
    ReqResult tooLong;
    // The 9000 digits travel as the context. The count is read right after the call, so the
    // callback must run before SendPrepareCheck returns.
    chat->SendPrepareCheck("a1", "R1", std::string(9000, '7'), Type_ViewerApply, Into(tooLong));
    EXPECT_EQ(tooLong.calls, 1);
    EXPECT_EQ(tooLong.code, 1);
    // Goes past the 21 seconds in which a waiting request times out; a leftover entry would show
    // as a second call.
    Seconds(22);
    EXPECT_EQ(tooLong.calls, 1);
}

}  // namespace
}  // namespace chatroomtest
