// A second anchor follows an assistant's pass quiz over the real media library: it plays the live anchor's stream,
// whose quiz steps open and fill its question window in observer mode (a statistic of 15000 answers reads
// "1.5万人参与答题"), hears the sponsor's next question over IM and sees the ranking; it sends nothing itself.
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "ref/onair/service/livequiz/LiveQuizOnairFixture.h"

namespace livequiz {
namespace {

// One case, as the process's library object is released once, when the service unloads.
TEST_F(LiveQuizOnair, ASecondAnchorFollowsAnAssistantsQuizAsObserver) {
    ASSERT_NO_FATAL_FAILURE(StartClient(ILiveAnswer::kPassQuiz));
    auto anchor = MediaPeer("anchor");
    ASSERT_EQ(0, anchor->Publish(kAnchorStream));
    ASSERT_NO_FATAL_FAILURE(WatchTheLiveAnchor(*anchor));
    auto sponsor = ImPeer("s1");
    auto anchorIm = ImPeer("anchor");
    ChatRoomDetail* room = EnterQuizRoom(RoomBody("1", "anchor", ILiveAnswer::kPassQuiz));
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->liveAnchor.userId, "anchor");
    server.ClearRequests();

    Json::Value start;
    start["activityName"] = "Quiz";
    start["sponsorAnswerUser"] = "s1";
    SendStreamStep(*anchor, 1000, start);
    LiveAnswerDoingAnswer* wnd = WaitOpen<LiveAnswerDoingAnswer>();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(room->sponsorAnswerUser, "s1");
    EXPECT_EQ(wnd->GetRole(), 0);
    SendStreamStep(*anchor, 1001, ParseJson(R"({"questionId":"q1","sort":1,"total":3})"));
    SendStreamStep(*anchor, 1002, ParseJson(R"({"questionId":"q1","sort":1,"total":3,"correctCount":10000,
        "errorCount":5000,"options":[{"optionId":"q1o1","answerNum":10000,"isCorrect":1},
        {"optionId":"q1o2","answerNum":5000,"isCorrect":0}]})"));
    ASSERT_EQ(Open<LiveAnswerDoingAnswer>(), wnd);
    EXPECT_TRUE(SettleUntil([&] { return Text(wnd, "text_answer_peoples") == "1.5万人参与答题"; }))
        << Text(wnd, "text_answer_peoples");

    // The sponsor's next question reaches the room over IM: the window stays and shows it.
    SendStep(*sponsor, "", "5004", ParseJson(R"({"questionId":"q2","sort":2,"total":3})"));
    ASSERT_EQ(Open<LiveAnswerDoingAnswer>(), wnd);
    // The ranking in the stream closes the question window and shows the ranking.
    SendStreamStep(*anchor, 1003, ParseJson(R"({"totalPass":"1","award":"Cup","rankList":[]})"));
    EXPECT_NE(WaitOpen<LiveAnswerRankinglist>(), nullptr);
    EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), nullptr);
    EXPECT_EQ(Open<LiveAnswerStartAnswer>(), nullptr);

    // An observer writes nothing into a stream, sends no step and asks the platform nothing.
    EXPECT_EQ(StreamWrites(), 0u);
    EXPECT_TRUE(ImStepsNow(*sponsor, "biz_u1").empty());
    EXPECT_TRUE(ImStepsNow(*anchorIm, "biz_u1").empty());
    EXPECT_EQ(ImStepsNow(*anchorIm, "biz_s1"), Lines{"5004"});
    EXPECT_TRUE(routes->Requests().empty()) << ::testing::PrintToString(routes->Requests());

    if (auto* ranking = Open<LiveAnswerRankinglist>()) ranking->Close();
    toolkit::test::RunUntilIdle();
    Result left = ExitRoom();
    EXPECT_EQ(left.code, 0) << left.text;
}

}  // namespace
}  // namespace livequiz
