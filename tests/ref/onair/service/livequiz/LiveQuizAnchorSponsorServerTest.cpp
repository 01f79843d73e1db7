// A whole pass quiz run by the live anchor over the real media library: the client, on air in a core-road meeting
// room, starts the quiz from the quiz button, steps through three questions in its question window (the answering
// count-down on the manual clock), comes back into the room in the middle (the re-entry asks the platform where the
// quiz stands and opens the next question), shows the pass list and publishes the ranking. A viewer of its stream
// receives every step once, a viewer in the room's IM group the next-question and pass-list steps, and the platform
// the requests in order.
#include <algorithm>

#include "Service/AV/AVTypes.h"
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "ref/onair/service/livequiz/LiveQuizOnairFixture.h"

namespace livequiz {
namespace {

// One case, as the process's library object is released once, when the service unloads.
TEST_F(LiveQuizOnair, ThePassQuizOfTheLiveAnchorGoesIntoItsStreamAndTheRoomEndsFinished) {
    ASSERT_NO_FATAL_FAILURE(StartClient(ILiveAnswer::kPassQuiz));
    ASSERT_NO_FATAL_FAILURE(GoOnAir());
    auto viewer = MediaPeer("viewer");
    ASSERT_EQ(0, viewer->Play(kOwnStream));
    auto roomViewer = ImPeer("v1");
    ChatRoomDetail* room = EnterQuizRoom(RoomBody("1", "u1", ILiveAnswer::kPassQuiz));
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->liveAnchor.userId, "u1");
    ASSERT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_START);
    server.ClearRequests();

    // The quiz button opens the start dialog; its start makes the client the sponsor and opens the question window.
    mgr->StartLiveAnswer();
    LiveAnswerStartAnswer* dialog = WaitOpen<LiveAnswerStartAnswer>();
    ASSERT_NE(dialog, nullptr);
    Click(dialog, "btn_start");
    LiveAnswerDoingAnswer* wnd = WaitOpen<LiveAnswerDoingAnswer>();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(Open<LiveAnswerStartAnswer>(), nullptr);
    EXPECT_EQ(wnd->GetRole(), 1);
    EXPECT_EQ(room->sponsorAnswerUser, "u1");

    toolkit::SWindow* button = wnd->FindChildByName("btn_show_topic");
    ASSERT_NE(button, nullptr);
    auto requestsTo = [&](const std::string& name) {
        const Lines all = routes->Requests();
        return static_cast<size_t>(std::count(all.begin(), all.end(), name));
    };
    for (size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // Push: the question goes out, the count-down runs, the statistics are collected after it.
        ASSERT_TRUE(SettleUntil([&] { return !button->IsDisabled(); }));
        toolkit::test::Click(button);
        ASSERT_TRUE(SettleUntil([&] { return requestsTo("startAnswer.do") == n; }));
        Seconds(20 + 5 + 1);
        ASSERT_TRUE(SettleUntil([&] { return requestsTo("backDoTitleResult.do") == n && !button->IsDisabled(); }));
        // Publish, then after the short pause the next question (or, after the last, the pass list).
        toolkit::test::Click(button);
        ASSERT_TRUE(SettleUntil([&] { return requestsTo("upAnswerStatus.do?1002") == n; }));
        Seconds(5);
        ASSERT_TRUE(SettleUntil([&] { return !button->IsDisabled(); }));
        if (n == 2) {
            // The client comes back into the room: the re-entry asks the platform where the quiz stands (the second
            // question published) and opens the third for the sponsor.
            wnd->Close();
            toolkit::test::RunUntilIdle();
            ASSERT_EQ(Open<LiveAnswerDoingAnswer>(), nullptr);
            mgr->ResumeLiveAnswer(kRoom);
            EXPECT_TRUE(mgr->IsResumePending());
            ASSERT_TRUE(SettleUntil([&] { return !mgr->IsResumePending(); }));
            wnd = WaitOpen<LiveAnswerDoingAnswer>();
            ASSERT_NE(wnd, nullptr);
            EXPECT_EQ(wnd->GetRole(), 1);
            button = wnd->FindChildByName("btn_show_topic");
            ASSERT_NE(button, nullptr);
            continue;
        }
        toolkit::test::Click(button);
    }
    LiveAnswerRankinglist* ranking = WaitOpen<LiveAnswerRankinglist>();
    ASSERT_NE(ranking, nullptr);
    EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), nullptr);
    Click(ranking, "btn_show");
    ASSERT_TRUE(SettleUntil([&] { return requestsTo("upAnswerStatus.do?1004") == 1; }))
        << ::testing::PrintToString(routes->Requests());

    EXPECT_EQ(
        routes->Requests(),
        (Lines{"recordPlanStartAnswerUser.do", "startAnswer.do", "backDoTitleResult.do", "upAnswerStatus.do?1002",
               "startAnswer.do", "backDoTitleResult.do", "upAnswerStatus.do?1002", "reAccess.do", "startAnswer.do",
               "backDoTitleResult.do", "upAnswerStatus.do?1002", "listPass.do", "upAnswerStatus.do?1004"}));
    const auto starts = server.RequestsTo(std::string(liveanswertest::LiveQuizRoutes::kPrefix) + "startAnswer.do");
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[2].Query("questionId"), "q3");
    // The reported end finishes the room's quiz once its answer is back.
    EXPECT_TRUE(SettleUntil([&] { return room->answerStatus == ILiveAnswer::kRoomQuizOver; })) << room->answerStatus;

    // The stream's viewer received every step once, in order, with its payload.
    EXPECT_EQ(StreamSteps(*viewer, 8), (Lines{"1000", "1001", "1002", "1001", "1002", "1001", "1002", "1003"}));
    std::vector<Json::Value> steps;
    for (const auto& message : viewer->ReceivedOf(avcore::Delivery::Kind::kLiveMessage)) {
        ASSERT_FALSE(message.data.empty());
        EXPECT_EQ(message.data.back(), '\0');
        steps.push_back(StreamStep(message.data)["actionParam"]);
    }
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps[0]["activityName"], "Quiz");
    for (int n = 0; n < 3; ++n) {
        const Json::Value& question = steps[1 + 2 * n];
        const Json::Value& answer = steps[2 + 2 * n];
        EXPECT_EQ(question["questionId"], "q" + std::to_string(n + 1));
        EXPECT_EQ(question["sort"].asInt(), n + 1);
        EXPECT_EQ(question["total"].asInt(), 3);
        EXPECT_EQ(question["options"].size(), 2u);
        EXPECT_EQ(answer["questionId"], "q" + std::to_string(n + 1));
        EXPECT_EQ(answer["correctCount"].asInt(), 3);
        EXPECT_EQ(answer["errorCount"].asInt(), 1);
    }
    EXPECT_EQ(steps[7]["totalPass"].asString(), "2");
    EXPECT_EQ(steps[7]["rankList"].size(), 2u);

    // The room's members heard of the next question pressed and of the pass list, nothing else.
    EXPECT_EQ(ImSteps(*roomViewer, 2), (Lines{"5004", "5005"}));

    ranking->Close();
    toolkit::test::RunUntilIdle();
    GoOffAir();
}

}  // namespace
}  // namespace livequiz
