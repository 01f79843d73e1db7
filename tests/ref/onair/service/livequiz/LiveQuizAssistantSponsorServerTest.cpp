// A whole pass quiz run by an assistant over the real media library: the client plays the live anchor's stream (its
// first frame makes the quiz button usable), starts the quiz, steps through three questions and publishes the
// ranking. Every step for the stream goes to the live anchor as an IM message, the next questions and the pass list
// go to the room, and nothing goes into a stream; the live anchor's echo of the start leaves the operator's window
// as it is.
#include <algorithm>

#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "ref/onair/service/livequiz/LiveQuizOnairFixture.h"

namespace livequiz {
namespace {

// One case, as the process's library object is released once, when the service unloads.
TEST_F(LiveQuizOnair, AnAssistantsQuizGoesToTheLiveAnchorAndTheRoomAndNothingIntoAStream) {
    ASSERT_NO_FATAL_FAILURE(StartClient(ILiveAnswer::kPassQuiz));
    auto anchor = MediaPeer("anchor");
    ASSERT_EQ(0, anchor->Publish(kAnchorStream));
    ASSERT_NO_FATAL_FAILURE(WatchTheLiveAnchor(*anchor));
    auto anchorIm = ImPeer("anchor", false);
    auto roomViewer = ImPeer("v1");
    ChatRoomDetail* room = EnterQuizRoom(RoomBody("4", "anchor", ILiveAnswer::kPassQuiz));
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->liveAnchor.userId, "anchor");
    server.ClearRequests();

    mgr->StartLiveAnswer();
    LiveAnswerStartAnswer* dialog = WaitOpen<LiveAnswerStartAnswer>();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, "btn_start");
    LiveAnswerDoingAnswer* wnd = WaitOpen<LiveAnswerDoingAnswer>();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(Open<LiveAnswerStartAnswer>(), nullptr);
    EXPECT_EQ(wnd->GetRole(), 1);
    EXPECT_EQ(room->sponsorAnswerUser, "u1");
    EXPECT_EQ(ImSteps(*anchorIm, 1), Lines{"5000"});

    // The live anchor relays the start into its stream: the sponsor's window stays the operator's.
    Json::Value start;
    start["activityName"] = "Quiz";
    start["sponsorAnswerUser"] = "u1";
    SendStreamStep(*anchor, 1000, start);
    EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), wnd);
    EXPECT_EQ(wnd->GetRole(), 1);
    EXPECT_EQ(Open<LiveAnswerStartAnswer>(), nullptr);

    toolkit::SWindow* button = wnd->FindChildByName("btn_show_topic");
    ASSERT_NE(button, nullptr);
    auto requestsTo = [&](const std::string& name) {
        const Lines all = routes->Requests();
        return static_cast<size_t>(std::count(all.begin(), all.end(), name));
    };
    for (size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(SettleUntil([&] { return !button->IsDisabled(); }));
        toolkit::test::Click(button);
        ASSERT_TRUE(SettleUntil([&] { return requestsTo("startAnswer.do") == n; }));
        // The live anchor's echo of the question changes nothing on the sponsor's side.
        if (n == 1) SendStreamStep(*anchor, 1001, ParseJson(R"({"questionId":"q1","sort":1,"total":3})"));
        EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), wnd);
        Seconds(20 + 5 + 1);
        ASSERT_TRUE(SettleUntil([&] { return requestsTo("backDoTitleResult.do") == n && !button->IsDisabled(); }));
        toolkit::test::Click(button);
        ASSERT_TRUE(SettleUntil([&] { return requestsTo("upAnswerStatus.do?1002") == n; }));
        Seconds(5);
        ASSERT_TRUE(SettleUntil([&] { return !button->IsDisabled(); }));
        toolkit::test::Click(button);
    }
    LiveAnswerRankinglist* ranking = WaitOpen<LiveAnswerRankinglist>();
    ASSERT_NE(ranking, nullptr);
    Click(ranking, "btn_show");
    ASSERT_TRUE(SettleUntil([&] { return requestsTo("upAnswerStatus.do?1004") == 1; }));

    EXPECT_EQ(routes->Requests(),
              (Lines{"recordPlanStartAnswerUser.do", "startAnswer.do", "backDoTitleResult.do", "upAnswerStatus.do?1002",
                     "startAnswer.do", "backDoTitleResult.do", "upAnswerStatus.do?1002", "startAnswer.do",
                     "backDoTitleResult.do", "upAnswerStatus.do?1002", "listPass.do", "upAnswerStatus.do?1004"}));
    // The reported end finishes the room's quiz once its answer is back.
    EXPECT_TRUE(SettleUntil([&] { return room->answerStatus == ILiveAnswer::kRoomQuizOver; })) << room->answerStatus;
    EXPECT_EQ(ImSteps(*anchorIm, 8), (Lines{"5000", "5001", "5002", "5001", "5002", "5001", "5002", "5003"}));
    EXPECT_EQ(ImSteps(*roomViewer, 3), (Lines{"5004", "5004", "5005"}));
    EXPECT_EQ(StreamWrites(), 0u);

    ranking->Close();
    toolkit::test::RunUntilIdle();
    Result left = ExitRoom();
    EXPECT_EQ(left.code, 0) << left.text;
}

}  // namespace
}  // namespace livequiz
