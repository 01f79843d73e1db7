// The chat-room service's room commands over the real media library and the IM hub: peers of the room's group send
// through the IM layer, which hands the client each sender's id as received; the anchor's and the platform's commands
// change the client's room while a viewer's, an anchor's id without the business prefix and a member named like the
// platform are refused; the client's own commands and its answer to a peer's request reach the peers; a peer joining
// the group sets the room's count.
#include <json/value.h>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/Im/ImService.h"
#include "Service/Im/TxCustomMsgReader.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"
#include "src/Service/Im/RecordingElemHandler.h"

namespace {

using namespace avonair;

// The custom messages a peer received, parsed, in order.
std::vector<Json::Value> CustomReceived(const im::ImPeer& peer) {
    std::vector<Json::Value> messages;
    for (const std::string& text : peer.Received()) {
        Json::Value message;
        if (!Im::ParseJsonText(text, message)) continue;
        for (const Json::Value& elem : message["message_elem_array"]) {
            Json::Value data;
            if (elem.isMember("custom_elem_data") && Im::ParseJsonText(elem["custom_elem_data"].asString(), data)) {
                messages.push_back(data);
            }
        }
    }
    return messages;
}

std::string Notify(const std::string& code, const std::string& param) {
    return R"({"id":"9","type":"notify","RoomId":"R1","userAction":")" + code + R"(","actionParam":)" +
           Json::Value(param).toStyledString() + "}";
}

class AVServiceOnairRoomCommands : public AVServiceOnairTest {
protected:
    void SetUp() override {
        AVServiceOnairTest::SetUp();
        // The IM and chat-room services join after the others have loaded, in the program's order.
        AddRow<Im::ImService>();
        AddRow<ChatRoomService>();
        Im::ImService::Create()->Load();
        chat = ChatRoomService::Create();
        chat->Load();
        Im::ImService::Create()->AddCustomElemHandler(&others);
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

    ChatRoomService* chat = nullptr;
    RecordingElemHandler others;
};

TEST_F(AVServiceOnairRoomCommands, PeersCommandsAreJudgedOnTheirIdAsReceived) {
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
    // Each join told the client the group's count.
    ASSERT_TRUE(SettleUntil([&] { return room->nowPerson == 6; }));

    const std::string start = R"({"applyType":"viewerInvited","managerType":"anchor","connectType":"1","sender":")";
    ASSERT_EQ(0, viewerPeer->SendCustom(2, kGroup, Notify("4102", start + "x1\"}"), "SendTxCustomMsg"));
    ASSERT_EQ(0, lookAlike->SendCustom(2, kGroup, Notify("4102", start + "x2\"}"), "SendTxCustomMsg"));
    ASSERT_EQ(0, anchorPeer->SendCustom(2, kGroup, Notify("4102", start + "viewer\"}"), "SendTxCustomMsg"));
    const std::string seats = R"({"seqs":[{"index":1,"userId":")";
    ASSERT_EQ(0, namedLikePlatform->SendCustom(2, kGroup, Notify("4104", seats + "fake\"}]}"), "SendTxCustomMsg"));
    ASSERT_EQ(0, platform->SendCustom(2, kGroup, Notify("4104", seats + "anchor\"}]}"), "SendTxCustomMsg"));
    ASSERT_EQ(0, anchorPeer->SendCustom(2, kGroup, Notify("5001", "{}"), "SendTxCustomMsg"));
    ASSERT_TRUE(SettleUntil([&] { return others.Count() >= 1; }));
    ASSERT_EQ(room->preparedViewers.size(), 1u);
    EXPECT_EQ(room->preparedViewers[0].userId, "viewer");
    ASSERT_EQ(chat->GetVideoSeqs(true)->size(), 1u);
    EXPECT_EQ(chat->GetVideoSeqs(true)->front().userId, "anchor");
    // The record carries the sender as the IM layer received it.
    EXPECT_EQ(others.Received()[0].record.sender, "anchor");
    EXPECT_EQ(others.Received()[0].record.rawSender, "biz_anchor");

    // The client's prepare check reaches the peers; the checked peer's request gets its answer.
    int code = -1;
    int connect = -9;
    chat->DoPrepareCheck(kRoom, "u1", "viewer", "V", "", Type_ViewerApply, 15, [&](int c, std::string, ConnectType t) {
        code = c;
        connect = t;
    });
    std::string context;
    ASSERT_TRUE(SettleUntil([&] {
        for (const Json::Value& m : CustomReceived(*viewerPeer)) {
            if (m["userAction"].asString() != "4105") continue;
            Json::Value param;
            Im::ParseJsonText(m["actionParam"].asString(), param);
            context = param["context"].asString();
        }
        return !context.empty();
    }));
    const std::string ready =
        R"({"id":"501","type":"req","RoomId":"R1","userAction":"4100","actionParam":)" +
        Json::Value(R"({"context":")" + context + R"(","roomId":"R1","applyType":"viewerApply","connectType":"1"})")
            .toStyledString() +
        "}";
    ASSERT_EQ(0, viewerPeer->SendCustom(1, "biz_u1", ready, "SendTxCustomMsg"));
    ASSERT_TRUE(SettleUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(connect, 1);
    bool answered = false;
    ASSERT_TRUE(SettleUntil([&] {
        for (const Json::Value& m : CustomReceived(*viewerPeer)) {
            if (m["type"].asString() == "resp" && m["id"].asString() == "501") {
                answered = m["actionParam"].asString() == R"({"code":0})";
            }
        }
        return answered;
    }));

    ChatRoomServiceTestPeer::SetCurRoom(chat, nullptr);
    Result left = ExitRoom();
    EXPECT_EQ(left.code, 0) << left.text;
}

}  // namespace
