// The IM service's requests and notifies over the scripted media library: a request waits for the response with its
// id or ends by time-out on the manual clock, exactly once; a request of another member reaches the handler of its
// code with a context whose answer goes back one-to-one; notifies carry their room; a request too long to send never
// waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Service/Im/CmdRespContext.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/MsgSendInfo.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/Service/Im/RecordingElemHandler.h"

namespace chatroomtest {
namespace {

struct Completion {
    int calls = 0;
    int code = -1000;
    Json::Value reply;
};

Im::IImService::ReqCallback Into(Completion& c) {
    return [&c](int code, Json::Value& reply) {
        ++c.calls;
        c.code = code;
        c.reply = reply;
    };
}

Im::MsgSendInfo ToPeer(const std::string& peerId, const std::string& roomId) {
    Im::MsgSendInfo to;
    auto* peer = new Im::ConvSingle(peerId, roomId);
    to.SetConversation(peer);
    peer->Release();
    return to;
}

Json::Value Param(const std::string& roomId) {
    Json::Value param(Json::objectValue);
    if (!roomId.empty()) param["roomId"] = roomId;
    param["k"] = 1;
    return param;
}

Json::Value Answer(const std::string& text) {
    Json::Value envelope(Json::objectValue);
    envelope["type"] = "resp";
    envelope["userAction"] = "4100";
    envelope["actionParam"] = text;
    return envelope;
}

class ImServiceRequestTest : public ChatRoomServerTest {
protected:
    // The response of peer "p5" to the request with `id`.
    void Respond(const std::string& id, const std::string& actionParam) {
        Json::Value envelope = Answer(actionParam);
        envelope["id"] = id;
        ReceiveNow("biz_p5", envelope);
    }
};

TEST_F(ImServiceRequestTest, ARequestEndsOnceWithItsResponseOrItsTimeOut) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Im::MsgSendInfo to = ToPeer("p5", "88");
    Completion answered, unreadable, notJsonObject, unanswered;
    im->SendReq(to, "4100", Param("88"), Into(answered), 20);
    im->SendReq(to, "4100", Param(""), Into(unreadable), 20);
    im->SendReq(to, "4100", Param("88"), Into(notJsonObject), 20);
    im->SendReq(to, "4100", Param("88"), Into(unanswered), 3);
    const auto sent = Sent("SendC2CCustomMessage", 4);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(SentTo(), (std::vector<std::string>{"p5", "p5", "p5", "p5"}));
    const std::string first = sent[0]["id"].asString();
    // Consecutive ids of the process-wide counter; the room from the parameter.
    EXPECT_EQ(sent[1]["id"].asString(), std::to_string(std::stoi(first) + 1));
    EXPECT_EQ(sent[0]["type"].asString(), "req");
    EXPECT_EQ(sent[0]["userAction"].asString(), "4100");
    EXPECT_EQ(sent[0]["actionParam"].asString(), R"({"k":1,"roomId":"88"})");
    EXPECT_EQ(sent[0]["RoomId"].asString(), "88");
    EXPECT_EQ(sent[1]["RoomId"].asString(), "");

    LogCapture log;
    Respond(sent[0]["id"].asString(), R"({"code":0,"x":"y"})");
    Respond(sent[1]["id"].asString(), "not json");
    Respond(sent[2]["id"].asString(), "[1,2]");
    EXPECT_EQ(answered.calls, 1);
    EXPECT_EQ(answered.code, 0);
    EXPECT_EQ(answered.reply["x"].asString(), "y");
    EXPECT_EQ(unreadable.calls, 1);
    EXPECT_EQ(unreadable.code, 6);
    EXPECT_TRUE(unreadable.reply.isNull());
    EXPECT_EQ(notJsonObject.code, 6);
    EXPECT_TRUE(log.Contains("parse cmd resp fail. data: not json")) << log.All();

    // Three seconds are not more than three: the time-out comes with the next job, once.
    Seconds(3);
    EXPECT_EQ(unanswered.calls, 0);
    Seconds(1);
    EXPECT_EQ(unanswered.calls, 1);
    EXPECT_EQ(unanswered.code, 5);
    EXPECT_EQ(unanswered.reply["message"].asString(), "请求超时");
    EXPECT_TRUE(log.Contains("req over time. id: " + sent[3]["id"].asString())) << log.All();
    Seconds(2);
    Respond(sent[3]["id"].asString(), R"({"code":0})");
    Respond(sent[0]["id"].asString(), R"({"code":0})");
    EXPECT_EQ(unanswered.calls, 1);
    EXPECT_EQ(answered.calls, 1);
    EXPECT_TRUE(log.Contains("unknown resp. id:" + sent[3]["id"].asString())) << log.All();
}

TEST_F(ImServiceRequestTest, ARequestTooLongToSendEndsAtOnceAndNeverWaits) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Im::MsgSendInfo to = ToPeer("p5", "88");
    Json::Value param = Param("88");
    param["blob"] = std::string(8200, 'x');
    Completion refused;
    im->SendReq(to, "4100", param, Into(refused), 20);
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.reply["message"].asString(), "message too long");
    Seconds(22);
    EXPECT_EQ(refused.calls, 1);
    EXPECT_TRUE(sdk->CallsOf("SendC2CCustomMessage(").empty());
}

TEST_F(ImServiceRequestTest, AnotherMembersRequestReachesItsHandlerAndTheAnswerGoesBackToIt) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    struct Seen {
        std::string action;
        Json::Value param;
        std::string requester;
        Im::CmdRespContext* context = nullptr;
    };
    std::vector<Seen> seen;
    ASSERT_TRUE(im->RegCmdHandler("4200", [&](std::string action, const Json::Value& param, Im::CmdRespContext* c) {
        seen.push_back({action, param, c->Requester(), c});
    }));
    RecordingElemHandler later;
    im->AddCustomElemHandler(&later);

    Json::Value param(Json::objectValue);
    param["roomId"] = "R1";
    param["q"] = 7;
    ReceiveNow("biz_p5", Envelope("req", "4200", param, "R1", "31"));
    ReceiveNow("p6", Envelope("req", "4200", param, "R1", "32"));
    ReceiveNow("biz_p5", Envelope("req", "4299", param, "R1", "33"));  // no handler: consumed, unanswered
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].action, "4200");
    EXPECT_EQ(seen[0].param["q"].asInt(), 7);
    EXPECT_EQ(seen[0].requester, "p5");
    EXPECT_EQ(seen[1].requester, "");  // an id without the business prefix is nobody in the room
    EXPECT_EQ(later.Count(), 0u);

    // Answered later, one-to-one to the requester, with the request's id, code and room.
    seen[0].context->ReplyCode(0);
    seen[1].context->ReplyCode(2);
    const auto sent = Sent("SendC2CCustomMessage", 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(SentTo(), (std::vector<std::string>{"p5", "p6"}));
    EXPECT_EQ(sent[0]["id"].asString(), "31");
    EXPECT_EQ(sent[0]["type"].asString(), "resp");
    EXPECT_EQ(sent[0]["userAction"].asString(), "4200");
    EXPECT_EQ(sent[0]["actionParam"].asString(), R"({"code":0})");
    EXPECT_EQ(sent[0]["RoomId"].asString(), "R1");
    EXPECT_EQ(sent[1]["actionParam"].asString(), R"({"code":2})");

    // The echo of an own request is consumed before any handler of this client sees it.
    Im::MsgSendInfo to = ToPeer("p5", "R1");
    im->SendReq(to, "4200", param, nullptr, 20);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(later.Count(), 0u);
}

TEST_F(ImServiceRequestTest, NotifiesCarryTheirRoomWhenSentToARoom) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    RecordingElemHandler echoes;
    im->AddCustomElemHandler(&echoes);
    Json::Value param(Json::objectValue);
    param["b"] = "x";
    param["a"] = true;
    im->SendRoomNotify("R7", "4109", param);
    Im::MsgSendInfo to = ToPeer("p5", "R7");
    im->SendNotify(to, "4109", param);
    const auto group = Sent("SendCustomMessage", 1);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0]["type"].asString(), "notify");
    EXPECT_EQ(group[0]["userAction"].asString(), "4109");
    EXPECT_EQ(group[0]["actionParam"].asString(), R"({"a":true,"b":"x"})");
    EXPECT_EQ(group[0]["RoomId"].asString(), "R7");
    EXPECT_FALSE(group[0]["id"].asString().empty());
    const auto single = Sent("SendC2CCustomMessage", 1);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_FALSE(single[0].isMember("RoomId"));
    ASSERT_EQ(echoes.Count(), 2u);
    EXPECT_EQ(echoes.Received()[0].record.RoomId, "R7");
    EXPECT_TRUE(echoes.Received()[0].outgoing);
}

}  // namespace
}  // namespace chatroomtest
