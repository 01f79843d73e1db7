// The IM service's chat lines and mutes over the real media library and the IM hub: a staff peer's line and mute
// arrive; a viewer's mute, a mute from an anchor's id without the business prefix and one from a member named like
// the platform change nothing, while the platform's own sender mutes the room; the client's line reaches the peers
// with its envelope and description.
#include <json/value.h>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Im/ConvChatRoom.h"
#include "Service/Im/ImService.h"
#include "Service/Im/ItemText.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"
#include "src/Service/Im/ImEventLog.h"

namespace {

using namespace avonair;

// The custom elements a peer received: (data, description), in order.
std::vector<std::pair<Json::Value, std::string>> CustomReceived(const im::ImPeer& peer) {
    std::vector<std::pair<Json::Value, std::string>> elements;
    for (const std::string& text : peer.Received()) {
        Json::Value message;
        if (!Im::ParseJsonText(text, message)) continue;
        for (const Json::Value& elem : message["message_elem_array"]) {
            Json::Value data;
            if (elem.isMember("custom_elem_data") && Im::ParseJsonText(elem["custom_elem_data"].asString(), data)) {
                elements.emplace_back(data, elem["custom_elem_desc"].asString());
            }
        }
    }
    return elements;
}

std::string ChatLine(const std::string& code, const std::string& content) {
    return R"({"userAction":"7","actionParam":")" + code + R"(","NickName":"","RoomId":"R1","Content":")" + content +
           R"("})";
}
std::string UserMute(const std::string& userId) {
    return R"({"userAction":"9","RoomId":"R1","NickName":"N","MuteUserId":")" + userId + R"("})";
}

class AVServiceOnairChat : public AVServiceOnairTest {
protected:
    void SetUp() override {
        AVServiceOnairTest::SetUp();
        AddRow<Im::ImService>();
        AddRow<ChatRoomService>();
        im = Im::ImService::Create();
        im->Load();
        chat = ChatRoomService::Create();
        chat->Load();
        log = std::make_unique<ImEventLog>(im);
    }
    void Settle() {
        onair_test::Waiter::WaitRequestsEnded();
        ASSERT_TRUE(im::ImHub::Instance().Drain());
        Retry(2);
    }
    std::shared_ptr<im::ImPeer> Peer(const std::string& identifier) {
        auto peer = im::ImHub::Instance().AddPeer();
        EXPECT_EQ(0, peer->Login(identifier));
        EXPECT_EQ(0, peer->Join(kGroup));
        return peer;
    }
    template <class Pred>
    bool SettleUntil(Pred pred) {
        return trdtest::PumpUntil([&] {
            Settle();
            return pred();
        });
    }

    Im::ImService* im = nullptr;
    ChatRoomService* chat = nullptr;
    std::unique_ptr<ImEventLog> log;
};

TEST_F(AVServiceOnairChat, StaffLinesAndMutesCountOnlyFromStaffAndTheClientsLineReachesThePeers) {
    ASSERT_NO_FATAL_FAILURE(LoginAndStart());
    Live(kApplyPath, kOneStream);
    Live(kLeavePath, kOk);
    Live(kEnterPath, kEnterMeeting);
    Result entered = EnterRoom();
    ASSERT_EQ(entered.code, 0) << entered.text;
    ASSERT_TRUE(InGroup("biz_u1"));

    // The client is a viewer of "R1", whose live anchor is "anchor".
    auto* room = new ChatRoomDetail;
    room->roomId = kRoom;
    room->identity = Member_Viewer;
    PreparePlayUser anchor("anchor", "The Anchor", "");
    room->anchors.push_back(anchor);
    room->liveAnchor = anchor;
    ChatRoomServiceTestPeer::SetCurRoom(chat, room);
    room->Release();

    auto anchorPeer = Peer("biz_anchor");
    auto viewerPeer = Peer("biz_viewer");
    auto platform = Peer("administrator");
    auto lookAlike = Peer("anchor");
    auto namedLikePlatform = Peer("biz_administrator");

    ASSERT_EQ(0, viewerPeer->SendCustom(2, kGroup, UserMute("v1"), "SendTxCustomMsg"));
    ASSERT_EQ(0, lookAlike->SendCustom(2, kGroup, UserMute("v2"), "SendTxCustomMsg"));
    ASSERT_EQ(0, namedLikePlatform->SendCustom(2, kGroup, UserMute("v3"), "SendTxCustomMsg"));
    ASSERT_EQ(0, lookAlike->SendCustom(2, kGroup, ChatLine("6", "fake"), "SendTxCustomMsg"));
    ASSERT_EQ(0, anchorPeer->SendCustom(2, kGroup, UserMute("v4"), "SendTxCustomMsg"));
    ASSERT_EQ(0, anchorPeer->SendCustom(2, kGroup, ChatLine("6", "real"), "SendTxCustomMsg"));
    ASSERT_EQ(0,
              platform->SendCustom(2, kGroup, R"({"userAction":"7","actionParam":"13","RoomId":"R1","MuteUserId":"1"})",
                                   "SendTxCustomMsg"));
    ASSERT_TRUE(SettleUntil([&] { return log->lines.size() >= 3; }));
    EXPECT_EQ(log->userMutes, (std::vector<std::string>{"R1/v4/N"}));
    EXPECT_EQ(log->roomMutes, (std::vector<std::string>{"R1/on"}));
    ASSERT_EQ(log->lines.size(), 3u);
    EXPECT_EQ(log->lines[0].sender, "anchor");
    EXPECT_EQ(log->lines[0].situation, 1);  // the look-alike's "anchor line"
    EXPECT_EQ(log->lines[0].text, "fake");
    EXPECT_EQ(log->lines[1].situation, 3);
    EXPECT_EQ(log->lines[1].text, "real");
    EXPECT_EQ(log->lines[2].situation, 4);
    EXPECT_EQ(log->lines[2].senderName, "管理员");

    // The client's own line reaches the peers of the group.
    auto* content = new Im::MsgContent(std::make_unique<Im::ItemText>("hello peers"));
    auto* msg = new Im::ImMsg;
    msg->SetSenderName("Me");
    auto* conversation = new Im::ConvChatRoom(kRoom);
    msg->SetConversation(conversation);
    msg->SetContent(content);
    content->Release();
    int sent = -1;
    im->SendMsg(conversation, msg, [&](int code, std::string) { sent = code; });
    conversation->Release();
    msg->Release();
    EXPECT_EQ(sent, 0);
    std::pair<Json::Value, std::string> line;
    ASSERT_TRUE(SettleUntil([&] {
        for (const auto& element : CustomReceived(*anchorPeer)) {
            // The group's other lines reach the peer too: the client's is the one under its name.
            if (element.first["userAction"].asString() == "7" && element.first["NickName"].asString() == "Me") {
                line = element;
            }
        }
        return !line.second.empty();
    }));
    EXPECT_EQ(line.first["Content"].asString(), "hello peers");
    EXPECT_EQ(line.first["actionParam"].asString(), "7");
    EXPECT_EQ(line.first["NickName"].asString(), "Me");
    EXPECT_EQ(line.first["RoomId"].asString(), kRoom);
    EXPECT_EQ(line.second, "SendTxCustomMsg");

    ChatRoomServiceTestPeer::SetCurRoom(chat, nullptr);
    Result left = ExitRoom();
    EXPECT_EQ(left.code, 0) << left.text;
}

}  // namespace
