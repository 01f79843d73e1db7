// The IM service's door and sends over the scripted media library: a custom message that the library's IM callback
// delivers on a thread of its own reaches the custom-element handlers on the UI thread, in order, until one consumes
// it; a sent message goes to the audio/video service (group or one member) and its echo is offered at once; request
// handlers are registered once per code.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Gift/Gift.h"
#include "Service/Gift/GiftService.h"
#include "Service/Im/ConvSingle.h"
#include "Service/Im/ImSender.h"
#include "Service/Im/MsgSendInfo.h"
#include "Service/ImQue/ImQueService.h"
#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "src/Service/Im/RecordingElemHandler.h"

namespace chatroomtest {
namespace {

class ImServiceTest : public ChatRoomServerTest {
protected:
    // The gift and ask-wall services load between the chat-room and IM services, as in the program.
    void AddRowsBeforeIm() override {
        AddRow<GiftService>();
        AddRow<ImQueService>();
    }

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
    Deliver("teacher", R"({"userAction":"5002","RoomId":"R1","actionParam":"7","Content":"hi"})");
    EXPECT_EQ(first.Count(), 0u);  // posted, not yet run
    ASSERT_TRUE(trdtest::PumpUntil([&] { return consumer.Count() >= 2; }));
    // A chat line is the IM service's own: consumed before the handlers added after it, and not logged.
    Deliver("teacher", R"({"userAction":"7","RoomId":"R1","actionParam":"7","Content":"hi"})");
    for (int i = 0; i < 5; ++i) trdtest::PumpOnce();

    const auto got = first.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(got[0].outgoing);
    EXPECT_EQ(got[0].record.sender, "teacher");
    EXPECT_EQ(got[0].record.userAction, "5001");
    EXPECT_EQ(got[0].record.actionParamValue["q"].asInt(), 1);
    EXPECT_EQ(got[0].message["NickName"].asString(), "T");
    EXPECT_EQ(got[1].record.userAction, "5002");
    EXPECT_EQ(last.Count(), 0u);  // consumed before it
    EXPECT_EQ(consumer.Count(), 2u);
    // Chat lines are not logged as protocol messages.
    EXPECT_EQ(log.Count("[proto.im]"), 2u) << log.All();
    EXPECT_TRUE(log.Contains("\n<=== sender:teacher")) << log.All();
}

// The services' handlers are asked in module load order: the chat-room, gift and ask-wall services before the IM
// service, and handlers added later after all of them.
TEST_F(ImServiceTest, HandlersAreAskedInModuleLoadOrder) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    Get<IConfig>()->GlobalStore()->SetString(Im::kServerSendersKey, "ops");
    ChatRoomDetail* room = EnterParsedRoom(RoomBody("R1", "3"));
    ASSERT_NE(room, nullptr);
    RecordingElemHandler later;
    im->AddCustomElemHandler(&later);
    int imHandled = 0;
    ASSERT_TRUE(im->RegCmdHandler("4108", [&](std::string, const Json::Value&, Im::CmdRespContext*) { ++imHandled; }));
    int gifts = 0;
    im->OnGiftReceived += [&](std::string, std::string, std::string, Gift*, int) { ++gifts; };

    LogCapture log;
    // A viewer's room command: the chat-room service refuses and consumes it before the IM service could.
    Json::Value param(Json::objectValue);
    param["roomId"] = "R1";
    ReceiveNow("biz_v1", Envelope("req", "4108", param, "R1", "77"));
    EXPECT_TRUE(log.Contains("room command refused: code 4108 from 'biz_v1'")) << log.All();
    EXPECT_EQ(imHandled, 0);
    // A gift: offered to the chat-room service, consumed by the IM service, never seen by the later handler.
    Json::Value gift(Json::objectValue);
    gift["userAction"] = "6";
    gift["RoomId"] = "R1";
    gift["actionParam"] = R"({"giftCode":"1","giftCount":"1"})";
    ReceiveNow("biz_v1", gift);
    EXPECT_TRUE(log.Contains("chatRoom handle :6")) << log.All();
    EXPECT_EQ(gifts, 1);
    EXPECT_EQ(later.Count(), 0u);

    // A paid effect: consumed by the gift service.
    std::vector<std::string> effects;
    GiftService::Create()->EffectEvent +=
        [&](const std::string& code, const std::string& effectCode) { effects.push_back(code + "/" + effectCode); };
    Json::Value effect(Json::objectValue);
    effect["code"] = "o2";
    effect["effectCode"] = "e2";
    ReceiveNow("biz_v1", Envelope("notify", "14", effect, "R1"));
    EXPECT_EQ(effects, std::vector<std::string>{"o2/e2"});
    EXPECT_EQ(later.Count(), 0u);
    // The automatic on-wall notice: consumed by the ask-wall service, from the platform and from a viewer alike.
    std::vector<std::string> walls;
    ImQueService::Create()->OnAutoOnWallChanged +=
        [&](const std::string& roomId, bool enable) { walls.push_back(roomId + (enable ? ":on" : ":off")); };
    Json::Value on(Json::objectValue);
    on["enable"] = true;
    ReceiveNow("ops", Envelope("notify", "4120", on, "R1"));
    ReceiveNow("biz_v1", Envelope("notify", "4120", on, "R1"));
    EXPECT_EQ(walls, std::vector<std::string>{"R1:on"});
    EXPECT_TRUE(room->autoOnWallStatus);
    EXPECT_TRUE(log.Contains("auto on wall from a non-staff sender ignored")) << log.All();
    EXPECT_EQ(later.Count(), 0u);
    // What none of the services claims reaches the later handler.
    ReceiveNow("biz_v1", Envelope("notify", "5001", effect, "R1"));
    EXPECT_EQ(later.Count(), 1u);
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
    im->SendCustomMsg(toRoom, bare, "4300", "", nullptr);
    Json::Value withParam(Json::objectValue);
    im->SendCustomMsg(toRoom, withParam, "4300", "x", nullptr);
    ASSERT_EQ(echoes.Count(), 3u);
    EXPECT_EQ(echoes.Received()[1].message.getMemberNames(), (std::vector<std::string>{"userAction"}));
    EXPECT_EQ(echoes.Received()[2].message["actionParam"].asString(), "x");
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->CallsOf("SendCustomMessage").size() >= 2; }));
}

TEST_F(ImServiceTest, EnvelopesOfUpTo8191BytesGoAtTheirKindsPriorityAndLongerOnesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    RecordingElemHandler echoes;
    im->AddCustomElemHandler(&echoes);
    const std::vector<std::pair<int, int>> priorities = {{0, 1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {7, 1}};
    for (const auto& [kind, sdkPriority] : priorities) {
        Im::MsgSendInfo to("R1");
        to.SetPriority(kind);
        Json::Value message(Json::objectValue);
        message["userAction"] = "4100";
        message["kind"] = kind;
        im->SendTxCustomMsg(to, message, nullptr);
    }
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->CallsOf("SendCustomMessage(").size() >= priorities.size(); }));
    const auto calls = sdk->CallsOf("SendCustomMessage(");
    for (size_t i = 0; i < priorities.size(); ++i) {
        EXPECT_EQ(calls[i].text.substr(calls[i].text.rfind(',')), "," + std::to_string(priorities[i].second) + ")")
            << "kind " << priorities[i].first;
        EXPECT_EQ(calls[i].desc, "SendTxCustomMsg");
    }

    // The envelope is the styled text without its last line break: 8191 bytes of it go, 8192 are refused whole.
    auto sized = [](size_t bytes) {
        Json::Value message(Json::objectValue);
        message["userAction"] = "4100";
        message["pad"] = "";
        const size_t bare = Im::StyledJson(message).size();
        message["pad"] = std::string(bytes - bare, 'x');
        return message;
    };
    const size_t echoed = echoes.Count();
    std::vector<std::string> results;
    for (size_t bytes : {size_t{8191}, size_t{8192}}) {
        Json::Value message = sized(bytes);
        ASSERT_EQ(Im::StyledJson(message).size(), bytes);
        Im::MsgSendInfo to("R1");
        LogCapture log;
        im->SendTxCustomMsg(to, message,
                            [&](int code, std::string text) { results.push_back(std::to_string(code) + ":" + text); });
        if (bytes == 8192) EXPECT_TRUE(log.Contains("custom message refused: 8192 bytes")) << log.All();
    }
    EXPECT_EQ(results, (std::vector<std::string>{"0:", "1:message too long"}));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return sdk->CallsOf("SendCustomMessage(").size() > priorities.size(); }));
    Settle();
    const auto all = sdk->CallsOf("SendCustomMessage(");
    ASSERT_EQ(all.size(), priorities.size() + 1);
    EXPECT_EQ(all.back().text, "SendCustomMessage(" + Im::StyledJson(sized(8191)) + ",1)");
    EXPECT_EQ(echoes.Count(), echoed + 1);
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
