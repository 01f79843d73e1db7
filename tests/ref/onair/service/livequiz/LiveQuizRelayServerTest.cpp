// The live anchor's client relays an assistant's pass quiz over the real media library: the steps the sponsor sends
// it over IM go into its stream, which a viewer plays, and the sponsor's ranking is reported to the platform again.
// Steps from members who may not send them reach neither the stream, the platform nor a window.
#include <algorithm>

#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "ref/onair/service/livequiz/LiveQuizOnairFixture.h"

namespace livequiz {
namespace {

// One case, as the process's library object is released once, when the service unloads.
TEST_F(LiveQuizOnair, TheLiveAnchorRelaysOnlyTheSponsorsStepsIntoItsStream) {
    ASSERT_NO_FATAL_FAILURE(StartClient(ILiveAnswer::kPassQuiz));
    ASSERT_NO_FATAL_FAILURE(GoOnAir());
    auto viewer = MediaPeer("viewer");
    ASSERT_EQ(0, viewer->Play(kOwnStream));
    ChatRoomDetail* room = EnterQuizRoom(RoomBody("1", "u1", ILiveAnswer::kPassQuiz));
    ASSERT_NE(room, nullptr);
    auto sponsor = ImPeer("s1");
    auto second = ImPeer("s2");
    auto member = ImPeer("v9");
    server.ClearRequests();

    Json::Value start;
    start["activityName"] = "Quiz";
    start["priceContent"] = "A book";
    const Json::Value question = ParseJson(R"({"questionId":"q1","sort":1,"total":3,"answerTimes":20})");
    const Json::Value answer = ParseJson(R"({"questionId":"q1","sort":1,"total":3,"correctCount":1,"errorCount":0})");
    const Json::Value rank = ParseJson(R"({"totalPass":"1","award":"Cup","rankList":[]})");
    auto nothingHappened = [&](const char* what) {
        SCOPED_TRACE(what);
        Settle();
        EXPECT_EQ(StreamWrites(), 0u);
        EXPECT_TRUE(routes->Requests().empty()) << ::testing::PrintToString(routes->Requests());
        EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), nullptr);
        EXPECT_EQ(Open<LiveAnswerRankinglist>(), nullptr);
    };

    // A viewer's start, one-to-one or to the room, names no sponsor.
    SendStep(*member, "u1", "5000", start);
    SendStep(*member, "", "5000", start);
    EXPECT_EQ(room->sponsorAnswerUser, "");
    nothingHappened("viewer's start");

    // The assistant's start, whose payload names someone else, records the assistant: the stream carries it and the
    // live anchor follows as observer.
    Json::Value claimed = start;
    claimed["sponsorAnswerUser"] = "s2";
    SendStep(*sponsor, "u1", "5000", claimed);
    EXPECT_TRUE(SettleUntil([&] { return room->sponsorAnswerUser == "s1"; })) << room->sponsorAnswerUser;
    EXPECT_EQ(StreamSteps(*viewer, 1), Lines{"1000"});
    LiveAnswerDoingAnswer* wnd = WaitOpen<LiveAnswerDoingAnswer>();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetRole(), 0);

    // While that sponsor runs the quiz: a second assistant's start and steps, a viewer's room steps reach nothing.
    SendStep(*second, "u1", "5000", start);
    SendStep(*second, "u1", "5001", question);
    SendStep(*second, "u1", "5002", answer);
    SendStep(*second, "u1", "5003", rank);
    SendStep(*member, "", "5004", ParseJson(R"({"questionId":"q2","sort":2})"));
    SendStep(*member, "", "5005", rank);
    Settle();
    EXPECT_EQ(room->sponsorAnswerUser, "s1");
    // (The library still repeats the start under its id; the viewer keeps each id once.)
    EXPECT_EQ(StreamSteps(*viewer), Lines{"1000"});
    EXPECT_TRUE(routes->Requests().empty()) << ::testing::PrintToString(routes->Requests());
    EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), wnd);
    EXPECT_EQ(Open<LiveAnswerRankinglist>(), nullptr);

    // The sponsor's question, statistics and ranking go into the stream; the ranking is reported again.
    SendStep(*sponsor, "u1", "5001", question);
    SendStep(*sponsor, "u1", "5002", answer);
    SendStep(*sponsor, "u1", "5003", rank);
    auto reported = [&] {
        const Lines requests = routes->Requests();
        return std::count(requests.begin(), requests.end(), "upAnswerStatus.do?1004");
    };
    ASSERT_TRUE(SettleUntil([&] { return reported() > 0; })) << ::testing::PrintToString(routes->Requests());
    EXPECT_EQ(StreamSteps(*viewer, 4), (Lines{"1000", "1001", "1002", "1003"}));
    EXPECT_EQ(reported(), 1) << ::testing::PrintToString(routes->Requests());
    const auto heard = viewer->ReceivedOf(avcore::Delivery::Kind::kLiveMessage);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(StreamStep(heard[1].data)["actionParam"]["questionId"], "q1");
    EXPECT_EQ(StreamStep(heard[2].data)["actionParam"]["correctCount"].asInt(), 1);
    EXPECT_EQ(StreamStep(heard[3].data)["actionParam"]["award"], "Cup");

    for (IWnd* w : std::vector<IWnd*>{Open<LiveAnswerDoingAnswer>(), Open<LiveAnswerRankinglist>()})
        if (w) w->Close();
    toolkit::test::RunUntilIdle();
    GoOffAir();
}

}  // namespace
}  // namespace livequiz
