// The group-discussion service's speak list against the loopback server and its count-down on the current room.
#include <gtest/gtest.h>

#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "src/Service/ChatRoom/ChatRoomEntryFixture.h"

namespace chatroomtest {
namespace {

class GroupDiscussTest : public ChatRoomEntryTest {
protected:
    // Records the count-down's events of both services in firing order.
    void Watch() {
        discuss->OnCountdown += [this](int left) { fired.push_back("OnCountdown(" + std::to_string(left) + ")"); };
        discuss->OnSpeechStage += [this] { fired.push_back("OnSpeechStage()"); };
        chat->OnDiscussStatusChanged +=
            [this](DiscussStatus status) { fired.push_back("OnDiscussStatusChanged(" + std::to_string(status) + ")"); };
    }
    std::vector<std::string> Take() { return std::exchange(fired, {}); }

    std::vector<std::string> fired;
};

struct Speech {
    std::string viewerId, userName, userPhoto, teamId, teamSeq;
    int requestState = -2;
    int64_t startTime = -1;
    int refs = 0;
};

TEST_F(GroupDiscussTest, SpeakListReadsEachSpeakerAndAsksWithoutATeam) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value speaking;
    speaking["viewerId"] = "v1";
    speaking["viewerName"] = "Viewer One";
    speaking["viewerPhotoUrl"] = "https://img/v1.png";
    speaking["isSpeak"] = true;
    speaking["startTime"] = Json::Int64(1700000000999);
    speaking["teamId"] = "t1";
    speaking["teamSeq"] = 3;
    Json::Value asking;
    asking["viewerId"] = "v2";
    asking["startTime"] = 999;
    Json::Value body;
    body["data"].append(speaking);
    body["data"].append(asking);
    server.Route("POST", kSpeakListPath, Reply("0", body));
    int code = -1;
    std::vector<Speech> got;
    ViewerSpeechInfo* kept = nullptr;
    discuss->GetSpeakList("R1", 0, 10000, [&](int c, std::string, const std::vector<ViewerSpeechInfo*>& list) {
        code = c;
        for (ViewerSpeechInfo* s : list) {
            got.push_back({s->viewerId, s->userName, s->userPhoto, s->teamId, s->teamSeq, s->requestState, s->startTime,
                           s->RefCount()});
        }
        if (!list.empty()) {
            kept = list[0];
            kept->AddRef();
        }
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].viewerId, "v1");
    EXPECT_EQ(got[0].userName, "Viewer One");
    EXPECT_EQ(got[0].userPhoto, "https://img/v1.png");
    EXPECT_EQ(got[0].requestState, 0);
    EXPECT_EQ(got[0].startTime, 1700000000);
    EXPECT_EQ(got[0].teamId, "t1");
    EXPECT_EQ(got[0].teamSeq, "3");
    EXPECT_EQ(got[0].refs, 1);
    EXPECT_EQ(got[1].requestState, 1);  // no "isSpeak": a request
    EXPECT_EQ(got[1].startTime, 0);
    // The list's references went with the call; the one kept is the receiver's.
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->RefCount(), 1);
    kept->Release();
    const auto asked = LastTo(kSpeakListPath);
    EXPECT_EQ(asked.Query("roomId"), "R1");
    EXPECT_EQ(asked.Query("start"), "0");
    EXPECT_EQ(asked.Query("pageSize"), "10000");
    EXPECT_FALSE(asked.HasQuery("teamId"));
    // A refusal answers its code and no record.
    server.Route("POST", kSpeakListPath, Reply("5", Json::Value(Json::objectValue)));
    code = -1;
    got.clear();
    discuss->GetSpeakList("R1", 0, 10000, [&](int c, std::string, const std::vector<ViewerSpeechInfo*>& list) {
        code = c;
        EXPECT_TRUE(list.empty());
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return code != -1; }));
    EXPECT_EQ(code, 5);
}

TEST_F(GroupDiscussTest, CountdownTicksEverySecondAndEndsInTheSpeechStageOnce) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Json::Value body = RoomBody("R1", "3");
    body["discussStatus"] = "0";
    ChatRoomDetail* room = EnterParsedRoom(body);
    Watch();
    room->remainTime = 3;
    discuss->StartCountdown();
    discuss->StartCountdown();  // a second start replaces the first
    Pass(3000);
    EXPECT_EQ(Take(), (std::vector<std::string>{"OnCountdown(2)", "OnCountdown(1)", "OnCountdown(0)",
                                                "OnDiscussStatusChanged(1)", "OnSpeechStage()"}));
    EXPECT_EQ(room->discussStatus, Discuss_Speech);
    Pass(3000);
    EXPECT_TRUE(Take().empty());
    // Already in the speech stage: the last second changes nothing more.
    room->remainTime = 1;
    discuss->StartCountdown();
    Pass(2000);
    EXPECT_EQ(Take(), std::vector<std::string>{"OnCountdown(0)"});
    // Stopped: no tick.
    room->remainTime = 10;
    discuss->StartCountdown();
    Pass(1000);
    discuss->StopCountdown();
    Pass(3000);
    EXPECT_EQ(Take(), std::vector<std::string>{"OnCountdown(9)"});
    // Without a room nothing starts.
    LeaveParsedRoom();
    discuss->StartCountdown();
    Pass(2000);
    EXPECT_TRUE(Take().empty());
}

}  // namespace
}  // namespace chatroomtest
