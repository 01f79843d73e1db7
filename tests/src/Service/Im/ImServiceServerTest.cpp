// The IM service's door and sends over the scripted media library: a custom message that the library's IM callback
// delivers on a thread of its own reaches the custom-element handlers on the UI thread, in order, until one consumes
// it; a sent message goes to the audio/video service (group or one member) and its echo is offered at once; request
// handlers are registered once per code.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Service/Im/ConvSingle.h"
#include "Service/Im/MsgSendInfo.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/Service/Im/RecordingElemHandler.h"

namespace chatroomtest {
namespace {

class ImServiceTest : public ChatRoomServerTest {
protected:
    // Hands the library's registered IM callback one custom message from `senderId`, on an SDK thread.
    void Deliver(const std::string& senderId, const std::string& data) {
        IMSender sender{};
        std::snprintf(sender.userId, sizeof sender.userId, "%s", senderId.c_str());
        auto message = std::make_unique<IMCustomMsg>();
        std::memset(message.get(), 0, sizeof *message);
        std::memcpy(message->data, data.data(), std::min(data.size(), sizeof message->data - 1));
        sdk->RunOnSdkThread([&] { sdk->ImCallback()->onCustomMessage(&sender, message.get()); });
    }
};

TEST_F(ImServiceTest, ReceivedMessagesReachTheHandlersOnTheUiThreadInOrderUntilOneConsumes) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NE(sdk->ImCallback(), nullptr);
    RecordingElemHandler first;
    RecordingElemHandler consumer(true);
    RecordingElemHandler last;
    im->AddCustomElemHandler(&first);
    im->AddCustomElemHandler(&consumer);
    im->AddCustomElemHandler(&last);

    LogCapture log;
    Deliver("teacher", R"({"userAction":"5001","RoomId":"R1","NickName":"T","actionParam":"{\"q\":1}"})");
    Deliver("teacher", R"({"userAction":"7","RoomId":"R1","actionParam":"7","Content":"hi"})");
    EXPECT_EQ(first.Count(), 0u);  // posted, not yet run
    ASSERT_TRUE(trdtest::PumpUntil([&] { return consumer.Count() >= 2; }));

    const auto got = first.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(got[0].outgoing);
    EXPECT_EQ(got[0].record.sender, "teacher");
    EXPECT_EQ(got[0].record.userAction, "5001");
    EXPECT_EQ(got[0].record.actionParamValue["q"].asInt(), 1);
    EXPECT_EQ(got[0].message["NickName"].asString(), "T");
    EXPECT_EQ(got[1].record.userAction, "7");
    EXPECT_EQ(last.Count(), 0u);  // consumed before it
    // Chat lines are not logged as protocol messages.
    EXPECT_EQ(log.Count("[proto.im]"), 1u) << log.All();
    EXPECT_TRUE(log.Contains("\n<=== sender:teacher")) << log.All();
}

TEST_F(ImServiceTest, SentMessagesGoToTheirConversationAndEchoAtOnce) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    RecordingElemHandler echoes;
    im->AddCustomElemHandler(&echoes);
    std::vector<std::string> order;
    im->AddCustomElemHandler(nullptr);  // ignored

    Im::MsgSendInfo toPeer;
    auto* peer = new Im::ConvSingle("p5", "R1");
    toPeer.SetConversation(peer);
    peer->Release();
    toPeer.SetPriority(Im::MsgSendInfo::kPriorityLow);
    Json::Value message(Json::objectValue);
    // A notify: the echoes of requests and responses stop at the IM service's own handler.
    message["type"] = "notify";
    message["id"] = "12";
    message["userAction"] = "4100";
    message["RoomId"] = "R1";
    message["NickName"] = "Me";
    message["HeadUrl"] = "h.png";
    message["Company"] = "C";
    message["actionParam"] = R"({"roomId":"R1"})";
    im->SendTxCustomMsg(toPeer, message, [&](int code, std::string text) {
        order.push_back("done:" + std::to_string(code) + text + ":echoes=" + std::to_string(echoes.Count()));
    });
    ASSERT_EQ(order, (std::vector<std::string>{"done:0:echoes=0"}));  // answered before the echo
    ASSERT_EQ(echoes.Count(), 1u);
    const auto echo = echoes.Received()[0];
    EXPECT_TRUE(echo.outgoing);
    EXPECT_EQ(echo.thread, std::this_thread::get_id());
    EXPECT_EQ(echo.record.type, Im::TxCustomMsg::kNotify);
    EXPECT_EQ(echo.record.id, "");
    EXPECT_EQ(echo.record.sender, "u1");
    EXPECT_EQ(echo.record.time, -1);
    EXPECT_EQ(echo.record.NickName, "Me");
    EXPECT_EQ(echo.record.HeadUrl, "h.png");
    EXPECT_EQ(echo.record.Company, "C");
    EXPECT_EQ(echo.record.actionParam, R"({"roomId":"R1"})");
    EXPECT_EQ(echo.record.actionParamValue["roomId"].asString(), "R1");
    EXPECT_EQ(echo.message["id"].asString(), "12");

    ASSERT_TRUE(trdtest::PumpUntil([&] { return !sdk->CallsOf("SendC2CCustomMessage").empty(); }));
    const auto calls = sdk->CallsOf("SendC2CCustomMessage");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "SendC2CCustomMessage(p5," + Im::StyledJson(message) + ",2)");
    EXPECT_TRUE(sdk->CallsOf("SendCustomMessage").empty());

    // SendCustomMsg fills the action and its parameter, which it leaves out when empty.
    Im::MsgSendInfo toRoom("R1");
    Json::Value bare(Json::objectValue);
    im->SendCustomMsg(toRoom, bare, "3", "", nullptr);
    Json::Value withParam(Json::objectValue);
    im->SendCustomMsg(toRoom, withParam, "3", "x", nullptr);
    ASSERT_EQ(echoes.Count(), 3u);
    EXPECT_EQ(echoes.Received()[1].message.getMemberNames(), (std::vector<std::string>{"userAction"}));
    EXPECT_EQ(echoes.Received()[2].message["actionParam"].asString(), "x");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->CallsOf("SendCustomMessage").size() >= 2; }));
}

TEST_F(ImServiceTest, RequestHandlersAreRegisteredOncePerCode) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    LogCapture log;
    auto handler = [](std::string, const Json::Value&, Im::CmdRespContext*) {};
    EXPECT_TRUE(im->RegCmdHandler("4200", handler));
    EXPECT_FALSE(im->RegCmdHandler("4200", handler));
    EXPECT_TRUE(log.Contains("reg cmd handler fail. cmd:4200")) << log.All();
    im->UnRegCmdHandler("4200");
    im->UnRegCmdHandler("4201");
    EXPECT_TRUE(im->RegCmdHandler("4200", handler));
}

}  // namespace
}  // namespace chatroomtest
