// A whole team competition run by the live anchor over the real media library: from the competition list the client
// pushes each of three questions, collects after the count-down and publishes the answer, returns to the list, ends
// the quiz from the last question's window and publishes the award. A viewer of its stream receives the steps once
// each; the platform sees the requests in order; each failed step gives its button back with the platform's text.
#include <algorithm>

#include "Service/AV/AVTypes.h"
#include "UI/LiveAnswer/LiveAnswerCompetition.h"
#include "UI/LiveAnswer/LiveAnswerCompetitionViewList.h"
#include "UI/LiveAnswer/LiveAnswerTeamAward.h"
#include "ref/onair/service/livequiz/LiveQuizOnairFixture.h"
#include "toolkit/SListView.h"

namespace livequiz {
namespace {

constexpr int kTeamCompetition = 3;

// One case, as the process's library object is released once, when the service unloads.
TEST_F(LiveQuizOnair, ATeamCompetitionRunsFromTheListToThePublishedAward) {
    ASSERT_NO_FATAL_FAILURE(StartClient(kTeamCompetition));
    ASSERT_NO_FATAL_FAILURE(GoOnAir());
    auto viewer = MediaPeer("viewer");
    ASSERT_EQ(0, viewer->Play(kOwnStream));
    ChatRoomDetail* room = EnterQuizRoom(RoomBody("1", "u1", kTeamCompetition));
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(av->GetCameraPushState(), AVCAMERA_PUSH_START);
    server.ClearRequests();

    auto requestsTo = [&](const std::string& name) {
        const Lines all = routes->Requests();
        return static_cast<size_t>(std::count(all.begin(), all.end(), name));
    };
    for (size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        // The quiz button (again) shows the list; its first row is the first question not pushed yet.
        mgr->StartLiveAnswer();
        LiveAnswerCompetitionViewList* list = WaitOpen<LiveAnswerCompetitionViewList>();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(SettleUntil([&] { return list->IsWindowVisible(); }));
        auto* rows = list->FindChildByName2<toolkit::SListView>("list_liveanswer");
        ASSERT_NE(rows, nullptr);
        ASSERT_TRUE(SettleUntil([&] { return rows->GetItemCount() == 3; }));
        // Each showing of the list asks for the team ranks, and for the person ranks once a question has run. Those
        // requests travel on the client's own request threads: they have all landed before anything is counted.
        ASSERT_TRUE(SettleUntil([&] {
            return requestsTo("battle/competeTeamRank.do") == n && requestsTo("battle/competePersonRank.do") == n - 1;
        }));
        toolkit::SItemPanel* row = rows->GetItemPanel(0);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(toolkit::test::Click(row->FindChildByName("btn_send")));
        LiveAnswerCompetition* wnd = WaitOpen<LiveAnswerCompetition>();
        ASSERT_NE(wnd, nullptr);
        // A second press of the quiz button while the question window is open does nothing.
        const size_t before = routes->Requests().size();
        mgr->StartLiveAnswer();
        Settle();
        EXPECT_EQ(routes->Requests().size(), before);

        toolkit::SWindow* button = wnd->FindChildByName("btn_show_topic");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(SettleUntil([&] { return !button->IsDisabled(); }));
        toolkit::test::Click(button);
        ASSERT_TRUE(SettleUntil([&] { return requestsTo("battle/battleStartAnswer.do") == n; }));
        Seconds(20 + 5 + 1);
        ASSERT_TRUE(SettleUntil([&] { return requestsTo("backDoTitleResult.do") == n && !button->IsDisabled(); }));
        if (n == 1) {
            // A failed publication re-enables the button and shows the platform's text; the retry goes through.
            routes->FailOnce("upAnswerStatus.do", "5", "发布失败");
            toolkit::test::Click(button);
            ASSERT_TRUE(
                SettleUntil([&] { return requestsTo("upAnswerStatus.do?1002") == 1 && !button->IsDisabled(); }));
            EXPECT_EQ(LastTip(), "发布失败");
            ASSERT_EQ(Open<LiveAnswerCompetition>(), wnd);
        }
        toolkit::test::Click(button);
        ASSERT_TRUE(
            SettleUntil([&] { return requestsTo("upAnswerStatus.do?1002") == n + 1 && !button->IsDisabled(); }));
        if (n == 3) {
            // A failed end likewise: the end button comes back with the platform's text.
            routes->FailOnce("upAnswerStatus.do", "5", "结束失败");
            toolkit::test::Click(button);
            ASSERT_TRUE(
                SettleUntil([&] { return requestsTo("upAnswerStatus.do?1005") == 1 && !button->IsDisabled(); }));
            EXPECT_EQ(LastTip(), "结束失败");
            ASSERT_EQ(Open<LiveAnswerCompetition>(), wnd);
            EXPECT_EQ(Open<LiveAnswerTeamAward>(), nullptr);
        }
        // Back to the list, or, after the last question, the end of the quiz.
        toolkit::test::Click(button);
        if (n < 3) ASSERT_TRUE(SettleUntil([&] { return Open<LiveAnswerCompetition>() == nullptr; }));
    }
    LiveAnswerTeamAward* award = WaitOpen<LiveAnswerTeamAward>();
    ASSERT_NE(award, nullptr);
    EXPECT_EQ(Open<LiveAnswerCompetition>(), nullptr);
    EXPECT_EQ(requestsTo("upAnswerStatus.do?1005"), 2u);
    // A failed publication of the award keeps it open with its button usable; the retry closes it.
    routes->FailOnce("upAnswerStatus.do", "5", "发送失败");
    Click(award, "btn_ok");
    toolkit::SWindow* awardOk = award->FindChildByName("btn_ok");
    ASSERT_TRUE(SettleUntil([&] { return requestsTo("upAnswerStatus.do?1003") == 1 && !awardOk->IsDisabled(); }));
    EXPECT_EQ(LastTip(), "发送失败");
    ASSERT_EQ(Open<LiveAnswerTeamAward>(), award);
    Click(award, "btn_ok");
    ASSERT_TRUE(SettleUntil([&] { return Open<LiveAnswerTeamAward>() == nullptr; }));
    EXPECT_EQ(requestsTo("upAnswerStatus.do?1003"), 2u);
    EXPECT_EQ(LastTip(), LiveAnswerManager::kAwardSent);

    // The team ranks were asked with access type 1 for the list and 2 for the award, after the end.
    const auto ranks =
        server.RequestsTo(std::string(liveanswertest::LiveQuizRoutes::kPrefix) + "battle/competeTeamRank.do");
    ASSERT_FALSE(ranks.empty());
    EXPECT_EQ(ranks.front().Query("accessType"), "1");
    EXPECT_EQ(ranks.back().Query("accessType"), "2");
    Lines order = routes->Requests();
    // The list asks for the ranks each time it shows; the steps go in order around them.
    for (const char* ranks : {"battle/competeTeamRank.do", "battle/competePersonRank.do"})
        order.erase(std::remove(order.begin(), order.end(), ranks), order.end());
    EXPECT_EQ(order, (Lines{"battle/battleStartAnswer.do", "backDoTitleResult.do", "upAnswerStatus.do?1002",
                            "upAnswerStatus.do?1002", "battle/battleStartAnswer.do", "backDoTitleResult.do",
                            "upAnswerStatus.do?1002", "battle/battleStartAnswer.do", "backDoTitleResult.do",
                            "upAnswerStatus.do?1002", "upAnswerStatus.do?1005", "upAnswerStatus.do?1005",
                            "upAnswerStatus.do?1003", "upAnswerStatus.do?1003"}));
    const Lines steps = StreamSteps(*viewer, 7);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "1020"), 3) << ::testing::PrintToString(steps);
    EXPECT_EQ(steps.back(), "1022") << ::testing::PrintToString(steps);

    toolkit::test::RunUntilIdle();
    GoOffAir();
}

}  // namespace
}  // namespace livequiz
