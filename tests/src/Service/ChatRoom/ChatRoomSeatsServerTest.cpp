// The video seat orders: the live anchor's operations and what they store on the platform, the guest arrangement
// kept in step with a new anchor order, who owns and may close each seat, swaps that cannot happen, and the stored
// "layout" text.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "src/LogCapture.h"
#include "src/Service/ChatRoom/ChatRoomEventLog.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

std::string Seats(const IChatRoom::VideoSeqs& seats) { return ArgText(seats); }

class ChatRoomSeatsTest : public ChatRoomServerTest {
protected:
    void EnterRoom(const std::string& liveAnchor, const std::string& identity, int liveMode = 0) {
        room = EnterSeatRoom(liveAnchor, identity, liveMode);
        ASSERT_NE(room, nullptr);
    }
    size_t Stored(size_t expected) { return StoredLayouts(expected); }

    ChatRoomDetail* room = nullptr;
};

TEST_F(ChatRoomSeatsTest, TheLiveAnchorsOperationsChangeStoreAndPublishTheOrder) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("u1", "1"));
    ChatRoomEventLog events(chat);
    int answers = 0;
    auto count = [&answers](int, std::string) { ++answers; };

    // Pushes of somebody who is not the live anchor, and repeated pushes, never answer.
    chat->PushFrontVideoSeqAnchor("a1", AV_DEV_REMOTE_CAMERA, Connect_Video, false, false, true, count);
    chat->PushFrontVideoSeqAnchor("u1", AV_DEV_REMOTE_CAMERA, Connect_Video, false, false, false, count);
    chat->PushFrontVideoSeqAnchor("u1", AV_DEV_REMOTE_CAMERA, Connect_Video, false, false, false, count);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(Stored(0u), 0u);
    chat->PushFrontVideoSeqAnchor("u1", AV_DEV_REMOTE_SHARE, Connect_Video, false, true, true, count);
    EXPECT_TRUE(trdtest::PumpUntil([&] { return answers == 2; }));
    EXPECT_EQ(Stored(1u), 1u);
    chat->PushBackVideoSeqAnchor("v1", AV_DEV_REMOTE_CAMERA, Connect_Audio, false, true);
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(true)), "[u1:4:1:1p u1:1:1:2 v1:1:0:3]");
    EXPECT_EQ(Stored(2u), 2u);
    EXPECT_EQ(events.TakeNames(), std::vector<std::string>(3, "OnVideoSeqsChanged"));

    // Who owns and may close which seat: the live anchor closes viewers' seats only.
    const IChatRoom::VideoSeqs& seats = *chat->GetVideoSeqs(true);
    EXPECT_EQ(seats[1].memberType, Member_Anchor);
    EXPECT_FALSE(seats[1].closable);
    EXPECT_EQ(seats[2].memberType, Member_Viewer);
    EXPECT_TRUE(seats[2].closable);

    // A swap with a seat connected by sound, of a seat with itself, or of a place nobody has sends nothing.
    LogCapture log;
    EXPECT_FALSE(chat->SwitchVideoSeq(2, 3));
    EXPECT_FALSE(chat->SwitchVideoSeq(1, 1));
    EXPECT_FALSE(chat->SwitchVideoSeq(2, 9));
    EXPECT_EQ(log.Count("switch data error. index1:1 index2:1"), 1u) << log.All();
    EXPECT_TRUE(log.Contains("index:2  type:1  userId:u1\n")) << log.All();
    EXPECT_EQ(Stored(2u), 2u);
    EXPECT_TRUE(chat->SwitchVideoSeq(1, 2));
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(true)), "[u1:1:1:1 u1:4:1:2p v1:1:0:3]");
    EXPECT_EQ(Stored(3u), 3u);

    // A hide of a place nobody has is still stored and published; a hide keeps the seat in its place.
    events.Take();
    chat->HideVideoSeqAnchor(7, true);
    EXPECT_EQ(Stored(4u), 4u);
    EXPECT_EQ(events.TakeNames(), std::vector<std::string>{"OnVideoSeqsChanged"});
    chat->HideVideoSeqAnchor(1, true);
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(true)), "[u1:1:1:1h u1:4:1:2p v1:1:0:3]");

    // A viewer's seat goes with its stream, and the live anchor's client stores the order; removing the anchor's
    // share in a video room shows the anchor's camera again.
    EXPECT_EQ(Stored(5u), 5u);
    chat->RemoveVideoSeqAnchor("v1", AV_DEV_REMOTE_CAMERA, true);
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(true)), "[u1:4:1:1p u1:1:1:2h]");
    EXPECT_EQ(Stored(6u), 6u);
    chat->RemoveVideoSeqAnchor("v1", AV_DEV_REMOTE_CAMERA, true);  // gone already: nothing stored
    chat->RemoveVideoSeqAnchor("u1", AV_DEV_REMOTE_SHARE, true);
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(true)), "[u1:1:1:1]");
    EXPECT_EQ(Stored(7u), 7u);
}

TEST_F(ChatRoomSeatsTest, AReceivedOrderKeepsThePinnedSeatAndTheGuestArrangement) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("a1", "3"));
    ChatRoomEventLog events(chat);
    IChatRoom::VideoSeqs received{{1, AV_DEV_REMOTE_CAMERA, 1, "a1", false}, {2, AV_DEV_REMOTE_CAMERA, 1, "v1", false}};
    chat->GetVideoSeqs(true)->push_back(VideoShowSeq(2, AV_DEV_REMOTE_SHARE, 1, "a1", false, true));
    chat->ApplyVideoSeqs(received);
    // The pinned seat keeps its place in front of the received seat of the same index.
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(true)), "[a1:1:1:1 a1:4:1:2p v1:1:1:3]");

    // The user's own arrangement: B before A; a new order A, B, C keeps it, C joins at the end and a seat the new
    // order no longer has goes.
    chat->ClearVideoSeqs();
    chat->SetGuestVideoSeqs({{1, AV_DEV_REMOTE_CAMERA, 1, "B", false},
                             {2, AV_DEV_REMOTE_CAMERA, 1, "A", false},
                             {3, AV_DEV_REMOTE_CAMERA, 1, "gone", false}});
    events.Take();
    IChatRoom::VideoSeqs order{{1, AV_DEV_REMOTE_CAMERA, 1, "A", false},
                               {2, AV_DEV_REMOTE_CAMERA, 1, "B", false},
                               {3, AV_DEV_REMOTE_CAMERA, 1, "C", false}};
    chat->ApplyVideoSeqs(order);
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(false)), "[B:1:1:1 A:1:1:2 C:1:1:3]");
    EXPECT_EQ(events.Take(), std::vector<std::string>{"OnVideoSeqsChanged([B:1:1:1 A:1:1:2 C:1:1:3])"});
    // A viewer closes only its own seats; nothing is stored from a viewer's client.
    const IChatRoom::VideoSeqs& guest = *chat->GetVideoSeqs(false);
    for (const VideoShowSeq& seat : guest) EXPECT_FALSE(seat.closable);
    EXPECT_EQ(Stored(0u), 0u);

    // The guest operations start from the anchor order when the user has none.
    chat->ClearVideoSeqs();
    chat->ApplyVideoSeqs(order);
    EXPECT_TRUE(chat->SwitchGuestVideoSeq(1, 3));
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(false)), "[C:1:1:1 B:1:1:2 A:1:1:3]");
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(true)), "[A:1:1:1 B:1:1:2 C:1:1:3]");
    chat->SetGuestVideoSeqFlag(2, true);
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(false)), "[C:1:1:1 B:1:1:2h A:1:1:3]");
    EXPECT_EQ(Stored(0u), 0u);
}

TEST_F(ChatRoomSeatsTest, TheOrderIsRebuiltAfterEntryAndStoredOnlyWhenASeatIsNew) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    ASSERT_NO_FATAL_FAILURE(EnterRoom("u1", "1"));
    room->preparedViewers.emplace_back("v1", "V1", "");
    chat->GetVideoSeqs(true)->push_back(VideoShowSeq(4, AV_DEV_REMOTE_CAMERA, 0, "u1", false));
    chat->GetVideoSeqs(true)->push_back(VideoShowSeq(5, AV_DEV_REMOTE_SHARE, 1, "x", false));
    chat->RebuildVideoSeqs();
    EXPECT_EQ(Seats(*chat->GetVideoSeqs(true)), "[v1:1:1:1 u1:1:0:2]");
    EXPECT_EQ(Stored(1u), 1u);
    chat->RebuildVideoSeqs();
    EXPECT_EQ(Stored(1u), 1u);
}

TEST_F(ChatRoomSeatsTest, TheStoredLayoutLeavesPinnedSeatsOutAndNumbersTheOthers) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    server.Route("POST", kLayoutPath, Reply("1001", Json::Value(Json::objectValue)));
    IChatRoom::VideoSeqs seats{{1, AV_DEV_REMOTE_CAMERA, -1, "A", false},
                               {2, AV_DEV_REMOTE_SHARE, 0, "P", false, true},
                               {3, AV_DEV_REMOTE_SHARE, 0, "B", true}};
    int code = -1;
    std::string text = "unset";
    chat->SetLiveWindowLayout("R 1", seats, [&](int c, std::string t) {
        code = c;
        text = t;
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(text, "");
    const auto request = LastTo(kLayoutPath);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.Query("roomId"), "R 1");
    EXPECT_EQ(request.Query("layout"),
              "{\"seqs\":[{\"connectType\":\"1\",\"hide\":false,\"index\":1,\"userId\":\"A\",\"videoType\":"
              "\"camera\"},{\"connectType\":\"0\",\"hide\":true,\"index\":2,\"userId\":\"B\",\"videoType\":"
              "\"shareScreen\"}]}\n");
}

}  // namespace
}  // namespace chatroomtest
