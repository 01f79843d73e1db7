// The exam and questionnaire windows through the controller over the real chat-room, exam and questionnaire
// services: which list window each role gets, the page windows by id, the viewer's exam-list refresh on the manual
// clock, the statistics windows, and the reward and pay windows answered through their stored callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Manager/IWndManager.h"
#include "Manager/WndGroup.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/Exam/BaseExam.h"
#include "Service/Que/QueResult.h"
#include "UI/ChargeRiceWnd.h"
#include "UI/ExamAnchorWnd.h"
#include "UI/ExamConfigPacketWnd.h"
#include "UI/ExamMainWnd.h"
#include "UI/ExamResultWnd.h"
#include "UI/ExamViewerWnd.h"
#include "UI/PopupTip.h"
#include "UI/QueAnchorWnd.h"
#include "UI/QueConfigPacketWnd.h"
#include "UI/QueMainWnd.h"
#include "UI/QueResultWnd.h"
#include "UI/QueViewerWnd.h"
#include "UI/ResultDetailWnd.h"
#include "src/Manager/LiveRoomManagerTestPeer.h"
#include "src/Manager/LiveRoomMicLinkSupport.h"
#include "support/ReplyGate.h"

namespace {

using Peer = LiveRoomManagerTestPeer;
using liveroomtest::Answer;
using liveroomtest::Into;

// The tests count requests by these exact paths or route replies to them, so a change of endpoint
// in a service has to be matched here. The two viewer paths are counted as proof of a refresh; the
// others are given replies.
constexpr const char* kViewerExamsPath = "/learn/app/clientapi/live/exam/listForViewer.do";
constexpr const char* kViewerQuesPath = "/learn/app/clientapi/live/intg/viewer/list.do";
constexpr const char* kStaticPath = "/learn/app/clientapi/question/queryIntgStatic.do";
constexpr const char* kStaticDetailPath = "/learn/app/clientapi/question/queryIntgStaticDetail.do";
constexpr const char* kBalancePath = "/hrmsv3_qb_payment/app/account/bal";
constexpr const char* kRechargePath = "/hrmsv3_qb_payment/h5/recharge/url";

class LiveRoomExamsTest : public liveroomtest::MicLinkFixture {
protected:
    // The base set-up runs first and the windows are attached on top of it. A fatal assertion
    // inside a called function returns from that function alone, so the macro is what stops SetUp
    // when WithWindows fails. The shown tips are held statically, so they are cleared to keep one
    // test's tips out of the next one's exact comparisons.
    void SetUp() override {
        MicLinkFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(WithWindows());
        PopupTip::ClearShown();
    }
    IWndManager* Wnds() { return Get<IWndManager>(); }
    // Looks a page window up in two steps: the group by window type, then the window by the name
    // it was opened under, here the exam or questionnaire id or a fixed name. A missing group, an
    // unknown name and a window of another type all give nullptr, so a null result serves as the
    // check that nothing opened.
    template <class W>
    W* Named(const std::string& name) {
        const WndGroup* group = Wnds()->FindGroup(IWndManager::KeyOf<W>());
        return group ? dynamic_cast<W*>(group->Find(name)) : nullptr;
    }
    // A type with no group counts as 0, the same as an empty group.
    template <class W>
    size_t CountNamed() {
        const WndGroup* group = Wnds()->FindGroup(IWndManager::KeyOf<W>());
        return group ? group->Windows().size() : 0;
    }
    std::vector<std::wstring> Tips() {
        std::vector<std::wstring> out;
        for (const auto& r : PopupTip::Shown()) out.push_back(r.text);
        return out;
    }
    // The same balance is served for GET and POST, so the reward windows get their coins whichever
    // verb the request uses.
    void RouteBalance(int coins) {
        Json::Value body;
        body["amtByCurrencyMap"]["pebble_coin"] = coins;
        server.Route("GET", kBalancePath, sessiontest::Reply("0", body));
        server.Route("POST", kBalancePath, sessiontest::Reply("0", body));
    }
};

TEST_F(LiveRoomExamsTest, AViewerGetsTheListsWithoutTheQuizCheckAndHostsOnlyWhileNoQuizRuns) {
    ChatRoomDetail* room = EnterSeatRoom("u1", "3");
    ASSERT_NE(room, nullptr);
    // A live quiz runs.
    room->answerType = 1;
    // The quiz belongs to a1 while the user in the room is u1, so the viewer windows below open
    // during somebody else's quiz.
    room->sponsorAnswerUser = "a1";
    mgr->Exams().OpenQueViewerWnd();
    mgr->Exams().OpenExamViewerWnd();
    EXPECT_NE(IWndManager::Find<QueViewerWnd>(Wnds()), nullptr);
    EXPECT_NE(IWndManager::Find<ExamViewerWnd>(Wnds()), nullptr);
    // Opening each list sends one request of its own, and both must arrive before the role is
    // changed.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kViewerExamsPath) == 1 && Requests(kViewerQuesPath) == 1; }));
    // A viewer opens no host list.
    mgr->Exams().OpenQueAnchorWnd();
    mgr->Exams().OpenExamAnchorWnd();
    EXPECT_EQ(IWndManager::Find<QueAnchorWnd>(Wnds()), nullptr);
    EXPECT_EQ(IWndManager::Find<ExamAnchorWnd>(Wnds()), nullptr);

    for (int identity : {Member_Anchor, Member_RoomAdmin}) {
        SCOPED_TRACE(identity);
        // The role and quiz state are written straight into the live room object, without entering
        // again, so the controller has to read them at the moment of each call. The same room
        // serves both passes.
        room->identity = identity;
        room->answerType = 1;
        PopupTip::ClearShown();
        mgr->Exams().OpenQueAnchorWnd();
        mgr->Exams().OpenExamAnchorWnd();
        EXPECT_EQ(IWndManager::Find<QueAnchorWnd>(Wnds()), nullptr);
        EXPECT_EQ(IWndManager::Find<ExamAnchorWnd>(Wnds()), nullptr);
        // The comparison covers the whole list in call order, questionnaire before exam. Without
        // the clearing above, the second pass would find four tips instead of two.
        EXPECT_EQ(Tips(), (std::vector<std::wstring>{L"当前正在进行直播答题活动，禁止问卷",
                                                     L"当前正在进行直播答题活动，禁止考试"}));
        room->answerType = 0;
        mgr->Exams().OpenQueAnchorWnd();
        mgr->Exams().OpenExamAnchorWnd();
        auto* que = IWndManager::Find<QueAnchorWnd>(Wnds());
        auto* exam = IWndManager::Find<ExamAnchorWnd>(Wnds());
        ASSERT_NE(que, nullptr);
        ASSERT_NE(exam, nullptr);
        EXPECT_TRUE(que->IsWindowVisible());
        EXPECT_TRUE(exam->IsWindowVisible());
        // Both windows must be gone before the next pass, which begins by expecting that neither
        // can be found while the quiz runs. Turns lets the closing finish.
        que->Close();
        exam->Close();
        Turns();
    }
}

TEST_F(LiveRoomExamsTest, TheSamePageTwiceRaisesOneWindowAndItsClosingRefreshesTheViewersQuestionnaires) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    Peer::OpenQuestionnairePage(mgr, "q1", "Que q1");
    QueMainWnd* page = Named<QueMainWnd>("q1");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->IsWindowVisible());
    Peer::OpenQuestionnairePage(mgr, "q1", "Que q1");
    // The same pointer and a count of one together show that the second call reused the open
    // window, not that it replaced it or added another.
    EXPECT_EQ(Named<QueMainWnd>("q1"), page);
    EXPECT_EQ(CountNamed<QueMainWnd>(), 1u);
    Peer::OpenExamPage(mgr, "e1", "Exam", nullptr);
    Peer::OpenExamPage(mgr, "e1", "Exam", nullptr);
    EXPECT_EQ(CountNamed<ExamMainWnd>(), 1u);

    // The baseline is taken just before closing, so requests sent earlier do not matter. No
    // questionnaire viewer window is opened in this test, so this refresh does not depend on one,
    // unlike the exam refresh in the next test.
    const size_t asked = Requests(kViewerQuesPath);
    page->Close();
    Turns();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kViewerQuesPath) == asked + 1; }));
    // Without a room nothing opens.
    LeaveParsedRoom();
    Peer::OpenQuestionnairePage(mgr, "q2", "Que q2");
    Answer opened;
    Peer::OpenExamPage(mgr, "e2", "Exam", Into(opened));
    EXPECT_EQ(Named<QueMainWnd>("q2"), nullptr);
    EXPECT_EQ(Named<ExamMainWnd>("e2"), nullptr);
    // Without a room the callback of OpenExamPage is dropped, not answered. The result, publish,
    // push and list calls in the last test answer 1 instead.
    EXPECT_EQ(opened.calls, 0);
}

TEST_F(LiveRoomExamsTest, ClosingAnExamPageRefreshesAnOpenViewerListFiveTimesAndStopsWhenItCloses) {
    ASSERT_NE(EnterSeatRoom("a1", "3"), nullptr);
    // The list must be open before the exam page closes, because the refresh ticks ask on its
    // behalf. Its own first request is the 1 from which the counts below start.
    mgr->Exams().OpenExamViewerWnd();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kViewerExamsPath) == 1; }));
    Answer opened;
    Peer::OpenExamPage(mgr, "e1", "Exam", Into(opened));
    // The exam page answers as soon as it opens, with no pumping between; the result page in the
    // last test answers when it closes.
    EXPECT_EQ(opened.calls, 1);
    EXPECT_EQ(opened.code, 0);
    ASSERT_NE(Named<ExamMainWnd>("e1"), nullptr);
    Named<ExamMainWnd>("e1")->Close();
    Turns();
    EXPECT_NE(Peer::ExamListTimer(mgr), 0u);
    // Each pass checks both sides of the 1500 ms interval. On tick 1 the count is still 1 after
    // 1499 ms and becomes 2 one millisecond later; after tick 5 it is 6. The wait is needed
    // because the request reaches the server only after the loop is pumped.
    for (size_t tick = 1; tick <= 5; ++tick) {
        AdvanceMs(1499);
        EXPECT_EQ(Requests(kViewerExamsPath), tick);
        AdvanceMs(1);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kViewerExamsPath) == tick + 1; })) << tick;
    }
    // Two further intervals send nothing, so the count stays at 6 and the timer id is back to 0.
    AdvanceMs(1500);
    AdvanceMs(1500);
    EXPECT_EQ(Requests(kViewerExamsPath), 6u);
    EXPECT_EQ(Peer::ExamListTimer(mgr), 0u);

    // A second closing while a refresh runs replaces it: five ticks in all from then on.
    Peer::OpenExamPage(mgr, "e2", "Exam", nullptr);
    // Both pages are opened before either closes, so the second closing falls inside the refresh
    // started by the first.
    Peer::OpenExamPage(mgr, "e3", "Exam", nullptr);
    Named<ExamMainWnd>("e2")->Close();
    Turns();
    AdvanceMs(1500);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kViewerExamsPath) == 7; }));
    Named<ExamMainWnd>("e3")->Close();
    Turns();
    // One tick of the first refresh has brought the count to 7, and five new ones end at 12. Had
    // the old refresh merely carried on, it would stop at 11; had both run, they would reach 16.
    // Seven intervals leave room for surplus ticks to show up.
    for (int i = 0; i < 7; ++i) AdvanceMs(1500);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Requests(kViewerExamsPath) == 12; }));
    Turns();
    EXPECT_EQ(Requests(kViewerExamsPath), 12u);

    // The list closed: the first tick stops the refresh.
    Peer::OpenExamPage(mgr, "e4", "Exam", nullptr);
    Named<ExamMainWnd>("e4")->Close();
    // The list is closed before the loop turns, yet the timer still starts: whether the list is
    // open is looked at on the tick, not when the exam page closes.
    IWndManager::Find<ExamViewerWnd>(Wnds())->Close();
    Turns();
    EXPECT_NE(Peer::ExamListTimer(mgr), 0u);
    AdvanceMs(1500);
    EXPECT_EQ(Peer::ExamListTimer(mgr), 0u);
    for (int i = 0; i < 4; ++i) AdvanceMs(1500);
    EXPECT_EQ(Requests(kViewerExamsPath), 12u);
}

TEST_F(LiveRoomExamsTest, StatisticsReplaceTheirWindowAndABusyQuestionIsRefused) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    Json::Value body;
    body["totalSubmit"] = 3;
    body["list"] = Json::Value(Json::arrayValue);
    Route(kStaticPath, "0", body);
    Answer first;
    Peer::QueryQuestionnaireResult(mgr, "q1", "Que", Into(first));
    ASSERT_TRUE(WaitFor(first));
    EXPECT_EQ(first.code, 0);
    auto* shown = IWndManager::Find<ResultDetailWnd>(Wnds());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->IsWindowVisible());
    bool replaced = false;
    // A destroy handler records the replacement, since comparing pointers would prove nothing: the
    // new window may be allocated at the address of the old one.
    shown->destroyHandlers += [&replaced] { replaced = true; };
    Answer second;
    Peer::QueryQuestionnaireResult(mgr, "q1", "Que", Into(second));
    ASSERT_TRUE(WaitFor(second));
    Turns();
    EXPECT_TRUE(replaced);
    auto* again = IWndManager::Find<ResultDetailWnd>(Wnds());
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsWindowVisible());

    // A question whose answers are being fetched refuses a second click.
    vktest::ReplyGate gate;
    Json::Value answers;
    answers["list"].append(Json::Value(Json::objectValue));
    answers["list"][0]["sectionText"] = "an answer";
    // The gate holds the reply back, which keeps the first request in flight while the second
    // click is made. Waiting for one held request below makes sure that it has really been sent.
    server.RouteHandler("POST", kStaticDetailPath, gate.Hold(sessiontest::Reply("0", answers)));
    auto* question = new QueResult;
    question->questionId = "x1";
    question->question = "Why?";
    Peer::ShowQuestionAnswers(mgr, "q1", question);
    ASSERT_TRUE(gate.WaitForHeld(1));
    // The answer to the message box is set before the call that raises it, because the box appears
    // during that call: its text is checked straight afterwards without pumping.
    AnswerMsgBox(1);
    Peer::ShowQuestionAnswers(mgr, "q1", question);
    EXPECT_EQ(boxTexts, std::vector<std::wstring>{L"正在操作中，请稍后再试"});
    gate.Open();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return IWndManager::Find<QueResultWnd>(Wnds()) != nullptr; }));
    EXPECT_FALSE(question->detailPending);
    EXPECT_EQ(IWndManager::Find<QueResultWnd>(Wnds())->Adapter()->getCount(), 1);
    // The test keeps its reference until the pending flag and the window have been checked, then
    // gives it up.
    question->Release();

    // A failed statistics request: its box, and the caller is answered.
    Route(kStaticPath, "5");
    AnswerMsgBox(1);
    Answer failed;
    Peer::QueryQuestionnaireResult(mgr, "q1", "Que", Into(failed));
    ASSERT_TRUE(WaitFor(failed));
    // A failed request also answers 0, so the code does not tell the outcomes apart; the box text
    // does. Only the last text is compared because the busy box is already recorded.
    EXPECT_EQ(failed.code, 0);
    EXPECT_EQ(boxTexts.back(), L"获取问卷结果失败");
}

TEST_F(LiveRoomExamsTest, RewardWindowsAnswerTheirListWhenClosedAndThePayPageWhenItGoes) {
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    RouteBalance(500);
    // The exam reward callback has more parameters than Answer can take. The fields start at -1 so
    // that an untouched one is noticed: the three numbers would sum to -3, not 0.
    struct ExamAnswer {
        int calls = 0;
        int code = -1;
        std::string text;
        std::string id;
        int money = -1, count = -1, limit = -1;
    } exam;
    Peer::SetUpExamReward(mgr, "T1", 0, 0, 0, 100,
                          [&exam](int code, const std::string& text, const std::string& id, int m, int c, int l) {
                              ++exam.calls;
                              exam.code = code;
                              exam.text = text;
                              exam.id = id;
                              exam.money = m;
                              exam.count = c;
                              exam.limit = l;
                          });
    auto* examWnd = Named<ExamConfigPacketWnd>("T1");
    ASSERT_NE(examWnd, nullptr);
    // The window fetches the balance by itself after opening, so the route has to be in place
    // before SetUpExamReward is called.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return examWnd->Balance() == 500; }));
    examWnd->Close();
    Turns();
    EXPECT_EQ(exam.calls, 1);
    EXPECT_EQ(exam.code, 2);
    EXPECT_EQ(exam.text, "closed config window");
    EXPECT_EQ(exam.id, "");
    EXPECT_EQ(exam.money + exam.count + exam.limit, 0);

    int queCalls = 0;
    int queCode = -1;
    std::string queText;
    Peer::SetUpQueReward(mgr, "Q1", 150, 4, [&](int code, const std::string& text, const std::string&, int, int) {
        ++queCalls;
        queCode = code;
        queText = text;
    });
    auto* queWnd = Named<QueConfigPacketWnd>("Q1");
    ASSERT_NE(queWnd, nullptr);
    queWnd->Close();
    Turns();
    EXPECT_EQ(queCalls, 1);
    EXPECT_EQ(queCode, 2);
    EXPECT_EQ(queText, "closed config window");

    // The pay button: a failed address answers at once and toasts; a page answers when it closes.
    Route(kRechargePath, "5", Json::Value(), "down");
    Answer failed;
    Peer::OpenRewardPayPage(mgr, Into(failed));
    ASSERT_TRUE(WaitFor(failed));
    EXPECT_EQ(failed.code, 1);
    // The caller gets the controller's own text, not the message "down" from the server. The exact
    // tip list also shows that neither reward window raised a tip before this.
    EXPECT_EQ(failed.text, "network invalid");
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"网络异常，请稍后重试"});
    EXPECT_EQ(Named<ChargeRiceWnd>("H5ChargeCenter"), nullptr);

    server.Route("POST", kRechargePath, sessiontest::Reply("0", Json::Value("https://pay.example/r?o=2")));
    Answer paid;
    Peer::OpenRewardPayPage(mgr, Into(paid));
    // The wait is for the window, not the answer, because on success the callback is kept until
    // the page closes. Waiting on the answer here would run out.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Named<ChargeRiceWnd>("H5ChargeCenter") != nullptr; }));
    ChargeRiceWnd* charge = Named<ChargeRiceWnd>("H5ChargeCenter");
    EXPECT_EQ(charge->PayUrl(), "https://pay.example/r?o=2");
    EXPECT_EQ(paid.calls, 0);
    charge->Close();
    Turns();
    EXPECT_EQ(paid.calls, 1);
    EXPECT_EQ(paid.code, 0);
    EXPECT_EQ(paid.text, "closed pay window");
}

TEST_F(LiveRoomExamsTest, WithoutARoomTheCallbacksAnswerOneAndOpenNothing) {
    // No room has been entered yet, and the answers are checked without pumping, so these calls
    // must answer before they return.
    Answer result;
    Peer::OpenExamResult(mgr, "E1", "Exam", Into(result));
    EXPECT_EQ(result.calls, 1);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(Named<ExamResultWnd>("E1"), nullptr);
    Answer published;
    Peer::PublishQuestionnaire(mgr, "q1", Into(published));
    EXPECT_EQ(published.code, 1);
    int pushCode = -1;
    Peer::PushExam(mgr, "E1", [&pushCode](int code, const std::string&, const std::string&) { pushCode = code; });
    EXPECT_EQ(pushCode, 1);
    int listCode = -1;
    // The size starts at 99 so that 0 can only come from the callback having been given an empty
    // list.
    size_t listSize = 99;
    Peer::QueryAnchorExamList(mgr, [&](int code, const std::string&, const std::vector<BaseExam*>& exams) {
        listCode = code;
        listSize = exams.size();
    });
    EXPECT_EQ(listCode, 1);
    EXPECT_EQ(listSize, 0u);

    // In a room the result page opens under the exam's id and answers when it closes.
    ASSERT_NE(EnterSeatRoom("u1", "1"), nullptr);
    Answer shown;
    Peer::OpenExamResult(mgr, "E1", "Exam", Into(shown));
    ExamResultWnd* page = Named<ExamResultWnd>("E1");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(shown.calls, 0);
    page->Close();
    Turns();
    EXPECT_EQ(shown.calls, 1);
    EXPECT_EQ(shown.code, 0);
}

}  // namespace
