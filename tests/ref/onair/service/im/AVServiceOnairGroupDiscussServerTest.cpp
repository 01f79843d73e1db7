// The group discussion's IM commands over the real media library and the IM hub: peers of the room's group send
// through the IM layer; a viewer's commands change nothing, the platform's change the client's room record, and a code
// that is not the discussion's goes on to the later handlers.
#include <json/value.h>

#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/ChatRoomService.h"
#include "Service/GroupDiscuss/GroupDiscussService.h"
#include "Service/GroupDiscuss/TeamStructInfo.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Im/ImService.h"
#include "ref/onair/service/AVServiceOnairFixture.h"
#include "src/Service/ChatRoom/ChatRoomServiceTestPeer.h"
#include "src/Service/Im/RecordingElemHandler.h"

namespace {

using namespace avonair;

std::string Notify(const std::string& code, const std::string& param) {
    return R"({"id":"9","type":"notify","RoomId":"R1","userAction":")" + code + R"(","actionParam":)" +
           Json::Value(param).toStyledString() + "}";
}

// A code outside the discussion's seven that no earlier handler takes ("4119" would not do here: it is also the
// chat-room service's exam push, which that service, ahead of the discussion, refuses from a viewer and consumes).
constexpr char kPassedOn[] = "4120";

class AVServiceOnairGroupDiscuss : public AVServiceOnairTest {
protected:
    void SetUp() override {
        AVServiceOnairTest::SetUp();
        // The IM, chat-room and group-discussion services join after the others have loaded, in the program's order.
        AddRow<Im::ImService>();
        AddRow<ChatRoomService>();
        AddRow<GroupDiscussService>();
        Im::ImService::Create()->Load();
        chat = ChatRoomService::Create();
        chat->Load();
        discuss = GroupDiscussService::Create();
        discuss->Load();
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
    GroupDiscussService* discuss = nullptr;
    RecordingElemHandler others;
};

TEST_F(AVServiceOnairGroupDiscuss, ThePlatformsCommandsReachTheRoomAndAViewersDoNot) {
    ASSERT_NO_FATAL_FAILURE(LoginAndStart());
    Live(kApplyPath, kOneStream);
    Live(kLeavePath, kOk);
    Live(kEnterPath, kEnterMeeting);
    Result entered = EnterRoom();
    ASSERT_EQ(entered.code, 0) << entered.text;
    ASSERT_TRUE(InGroup("biz_u1"));

    // The client ("u1") is a viewer of "R1" without a discussion.
    auto* room = new ChatRoomDetail;
    room->roomId = kRoom;
    room->identity = Member_Viewer;
    room->discussStatus = Discuss_None;
    ChatRoomServiceTestPeer::SetCurRoom(chat, room);
    room->Release();
    int assigned = -1;
    discuss->OnAssignedToGroup += [&](int seq, int) { assigned = seq; };

    auto viewer = Peer("biz_viewer");
    auto platform = Peer("administrator");
    const std::string teams =
        R"({"teams":[{"teamId":"t1","teamSeq":4,"limitTime":5,"rlDiscussId":"d1","rlVoipId":"v1","members":["u1"]}]})";

    // A viewer's commands change nothing; what follows them on the same link arrives after them.
    ASSERT_EQ(0, viewer->SendCustom(2, kGroup, Notify("4114", teams), "SendTxCustomMsg"));
    ASSERT_EQ(0, viewer->SendCustom(2, kGroup, Notify("4115", R"({"viewerId":"viewer"})"), "SendTxCustomMsg"));
    ASSERT_EQ(0, viewer->SendCustom(2, kGroup, Notify(kPassedOn, "{}"), "SendTxCustomMsg"));
    ASSERT_TRUE(SettleUntil([&] { return others.Count() >= 1; }));
    EXPECT_EQ(others.Received()[0].record.userAction, kPassedOn);
    EXPECT_EQ(others.Received()[0].record.rawSender, "biz_viewer");
    EXPECT_EQ(room->discussStatus, Discuss_None);
    EXPECT_TRUE(room->teamList.empty());
    EXPECT_EQ(room->curTeamInfo, nullptr);
    EXPECT_TRUE(room->viewerSpeeches.empty());
    EXPECT_EQ(assigned, -1);

    // The platform's start the discussion with the own team and let a viewer speak.
    const uint64_t sent = clock->NowMs();
    ASSERT_EQ(0, platform->SendCustom(2, kGroup, Notify("4114", teams), "SendTxCustomMsg"));
    ASSERT_EQ(0, platform->SendCustom(2, kGroup, Notify("4115", R"({"viewerId":"v7"})"), "SendTxCustomMsg"));
    ASSERT_EQ(0, platform->SendCustom(2, kGroup, Notify(kPassedOn, "{}"), "SendTxCustomMsg"));
    ASSERT_TRUE(SettleUntil([&] { return others.Count() >= 2; }));
    EXPECT_EQ(others.Received()[1].record.rawSender, "administrator");
    EXPECT_EQ(room->discussStatus, Discuss_Running);
    ASSERT_EQ(room->teamList.size(), 1u);
    ASSERT_NE(room->curTeamInfo, nullptr);
    EXPECT_EQ(room->curTeamInfo->rlVoipId, "v1");
    EXPECT_EQ(room->teamSeq, 4);
    EXPECT_EQ(assigned, 4);
    ASSERT_EQ(room->viewerSpeeches.size(), 1u);
    EXPECT_EQ(room->viewerSpeeches[0]->viewerId, "v7");
    EXPECT_EQ(room->viewerSpeeches[0]->requestState, 0);
    // Five minutes, counted down by the second on the clock that moved meanwhile.
    const int elapsed = static_cast<int>((clock->NowMs() - sent) / 1000);
    EXPECT_LE(room->remainTime, 300);
    EXPECT_GE(room->remainTime, 300 - elapsed - 1);

    discuss->StopCountdown();
    ChatRoomServiceTestPeer::SetCurRoom(chat, nullptr);
    Result left = ExitRoom();
    EXPECT_EQ(left.code, 0) << left.text;
}

}  // namespace
