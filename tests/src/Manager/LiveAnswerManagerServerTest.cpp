// The live-quiz manager over the real quiz, chat-room, IM and audio/video services (scripted media library) and the
// main window on the headless toolkit: the quiz button's refusals, a pass quiz run by the live anchor and by an
// assistant, the relay of an assistant's steps on the live anchor's client, the competition list and its end, and
// the re-entry into a running quiz.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Manager/LiveAnswerManager.h"
#include "Manager/LiveRoomManager.h"
#include "Manager/WndManager.h"
#include "Service/AV/AVService.h"
#include "Service/LiveAnswer/LiveAnswerService.h"
#include "Service/Thread/ITrd.h"
#include "UI/LiveAnswer/LiveAnswerCompetition.h"
#include "UI/LiveAnswer/LiveAnswerCompetitionViewList.h"
#include "UI/LiveAnswer/LiveAnswerDoingAnswer.h"
#include "UI/LiveAnswer/LiveAnswerRankinglist.h"
#include "UI/LiveAnswer/LiveAnswerSendAnswer2Viewer.h"
#include "UI/LiveAnswer/LiveAnswerStartAnswer.h"
#include "UI/LiveAnswer/LiveAnswerTeamAward.h"
#include "UI/MainWnd.h"
#include "UI/PopupTip.h"
#include "UI/SoUILoader.h"
#include "src/Service/Doubles/FakeRoomManagers.h"
#include "src/Service/LiveAnswer/LiveAnswerFixture.h"
#include "src/UI/UiTestEnv.h"
#include "toolkit/SComponents.h"
#include "toolkit/TestDriver.h"

namespace liveanswertest {
namespace {

using Lines = std::vector<std::string>;

// Quiz kinds (the room's answerType).
constexpr int kPassQuiz = 1;
constexpr int kPersonCompetition = 2;
constexpr int kTeamCompetition = 3;

// Fixture for the manager's tests. Each action is judged by its traces: the requests the server
// recorded, the calls the media library recorded, and the windows found in the registry.
class LiveAnswerManagerTest : public LiveAnswerServerTest {
protected:
    void SetUp() override {
        LiveAnswerServerTest::SetUp();
        toolkit::test::RunUntilIdle();
        AddRow<WndManager>();
        AddRow<LiveRoomManager>();
        AddRow<LiveAnswerManager>();
        AddRow<FakeImQueManager>();
        AddRow<FakeGroupManager>();
        // A fatal assertion inside a helper only leaves that helper; the wrapper makes SetUp stop
        // as well instead of going on with a half-started quiz.
        ASSERT_NO_FATAL_FAILURE(StartQuiz());
        // The platform accepts every quiz step; ranks and pass lists are empty.
        const Json::Value ok(Json::objectValue);
        // These steps need no data back, so they share one successful reply with an empty object.
        // Tests that want a failure route the path again later.
        for (const char* path : {kStartPath, kBattleStartPath, kSponsorPath, kUpStatusPath, kPersonRankPath})
            server.Route("POST", path, Reply("0", ok));
        server.Route("POST", kTeamRankPath, Reply("0", ParseJson(R"({"award":"Cup","firstTeamCount":0,"list":[]})")));
        server.Route("POST", kPassListPath, Reply("0", ParseJson(R"({"award":"Cup","totalPass":0,"rankList":[]})")));
        server.Route("POST", kReAccessPath, Reply("0", ParseJson(R"({"answerStatus":1000})")));
        // Default statistics, so that a collection has a reply even before a test routes its own
        // question.
        RouteResult("q2");
        loader.Load();
        loader.SetUiResDir(uitest::ResourcesDir());
        ASSERT_TRUE(loader.LoadApp(nullptr));
        mgr = LiveAnswerManager::Create();
        // Without a main window no test below makes sense, so a null result ends SetUp here.
        ASSERT_NE(mgr->BindMainWnd(), nullptr);
        av = AVService::Create();
        registry = Get<IWndManager>();
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, so the main window may not exist yet. When
        // it does, it is closed and the loop drained while the services are still up; the base
        // class ends them next, and the UI loader goes after that.
        if (MainWnd::Instance()) MainWnd::Instance()->Close();
        toolkit::test::RunUntilIdle();
        LiveAnswerServerTest::TearDown();
        loader.UnLoad();
        toolkit::SComponents::Reset();
        toolkit::test::RunUntilIdle();
    }

    // Room "R1" of quiz kind `answerType` with "u1" in the role `identity`; `liveAnchor` is the live anchor's id.
    ChatRoomDetail* Enter(int answerType, const std::string& identity, const std::string& liveAnchor,
                          const std::string& sponsor = "") {
        // The room id is fixed to "R1", which Step also writes into its envelopes, so steps built
        // there address this room. In these tests identity "1" is an anchor and "4" an assistant.
        ChatRoomDetail* room = EnterQuizRoom(answerType, identity, "R1", sponsor);
        room->liveAnchor.userId = liveAnchor;
        // -1 stands for no discussion and 0 for a running one, as the refusal test sets them; a
        // fresh room must not be refused for this reason.
        room->discussStatus = -1;
        return room;
    }
    // Wraps a step as the IM notification that ReceiveNow delivers. IM steps carry text codes such
    // as "5001", while ReceiveStream takes numbers such as 1001.
    static Json::Value Step(const std::string& action, const Json::Value& payload) {
        return Envelope("notify", action, payload, "R1");
    }
    template <class Wnd>
    Wnd* Open() const {
        // The lookup goes by window type. Null means either that no window of the type is
        // registered or that the entry is of another class, so the tests can use it both to find a
        // window and to prove there is none.
        const WndEntry* entry = registry->FindWnd(IWndManager::KeyOf<Wnd>());
        return entry ? dynamic_cast<Wnd*>(entry->wnd) : nullptr;
    }
    void Pump() {
        // A fixed number of rounds, not a wait for a condition. Replies from the server need
        // PumpUntil first; this lets follow-up work settle, or gives unwanted effects a chance to
        // show before a test checks that there are none.
        for (int i = 0; i < 8; ++i) trdtest::PumpOnce();
        toolkit::test::RunUntilIdle();
    }
    // The quiz requests the server saw, by their last path segment, in order, once at least `atLeast` arrived.
    Lines QuizRequests(size_t atLeast = 0) const {
        // The result of the wait is ignored on purpose of the caller's comparison: after a timeout
        // the list is simply too short, and the failed expectation prints what did arrive. With 0
        // the condition holds at once.
        trdtest::PumpUntil([&] { return QuizRequestsNow().size() >= atLeast; });
        return QuizRequestsNow();
    }
    Lines QuizRequestsNow() const {
        Lines out;
        for (const auto& r : server.Requests()) {
            // A search anchored at position 0 is a prefix test, so requests outside the quiz's
            // path are left out.
            if (r.path.rfind(kPrefix, 0) != 0) continue;
            // Keeps what follows the last slash, so a path ending in "/startAnswer.do" becomes
            // "startAnswer.do".
            out.push_back(r.path.substr(r.path.rfind('/') + 1));
        }
        return out;
    }
    // The user actions of the live messages the client put into its stream ("sendLiveMessage(<escaped>,<size>)").
    Lines StreamCodes(size_t atLeast = 0) {
        // Waits for the number of calls, but returns all of them, so a surplus message makes the
        // comparison fail as well.
        trdtest::PumpUntil([&] { return sdk->CallsOf("sendLiveMessage(").size() >= atLeast; });
        Lines codes;
        for (const auto& call : sdk->CallsOf("sendLiveMessage(")) {
            // "sendLiveMessage(" is 16 characters long, and the last comma separates the text from
            // its size. In "sendLiveMessage(%7B%7D,3)" the comma is at 22, so 22 - 16 = 6
            // characters are taken: "%7B%7D".
            const std::string inner = call.text.substr(16, call.text.rfind(',') - 16);
            int length = 0;
            char* plain = curl_easy_unescape(nullptr, inner.data(), static_cast<int>(inner.size()), &length);
            // The decoded length is used instead of a terminator search, because the text may
            // contain a zero byte. The string copies the bytes, so curl's buffer can be freed
            // right after.
            const Json::Value message = ParseJson(std::string(plain, static_cast<size_t>(length)));
            curl_free(plain);
            // The action is a number in stream messages; asString turns 1000 into "1000", so
            // stream and IM codes compare the same way.
            codes.push_back(message["userAction"].asString());
        }
        return codes;
    }
    // The client receives the step `code` with `payload` inside the live anchor's played stream (PlayRoomStreams),
    // as the library hands it on.
    void ReceiveStream(int code, const Json::Value& payload) {
        Json::Value message;
        message["userAction"] = code;
        message["actionParam"] = payload;
        const std::string text = Im::CompactJson(message) + "\n";
        // The message ends with a newline and a zero byte, and the size counts both: 40 characters
        // including the newline are passed as 41. The zero is added as a one-character string,
        // since appending the literal "\0" would add nothing.
        sdk->RaiseLiveMessage(text + std::string(1, '\0'), static_cast<int>(text.size() + 1),
                              std::string(kLiveAnchorStream));
        Pump();
    }
    static std::string Text(toolkit::SWindow* wnd, const char* name) {
        toolkit::SWindow* child = wnd->FindChildByName(name);
        // A missing child gives a visible marker, so it can't be mistaken for a child with empty
        // text.
        return child ? toolkit::test::TextUtf8(child) : "<missing>";
    }
    // The statistics of question `id` as the platform serves them.
    void RouteResult(const std::string& id) {
        Json::Value body;
        body["questionId"] = id;
        // The numbers agree with each other: 3 correct and 1 wrong make 4 answers, and the two
        // options below got 2 each.
        body["correctCount"] = 3;
        body["errorCount"] = 1;
        for (const char* option : {"o1", "o2"}) {
            Json::Value o;
            // Option ids are built from the question id, so question "q2" has "q2o1" and "q2o2".
            o["optionId"] = id + option;
            o["answerNum"] = 2;
            body["options"].append(o);
        }
        server.Route("POST", kResultPath, Reply("0", body));
    }
    // The user actions of the IM steps the client sent over `op` ("SendC2CCustomMessage" or "SendCustomMessage").
    Lines ImCodes(const std::string& op, size_t atLeast = 0) {
        Lines codes;
        for (const Json::Value& envelope : Sent(op, atLeast)) codes.push_back(envelope["userAction"].asString());
        return codes;
    }
    // Runs `step` on the UI thread from a posted task (also inside a modal run), again on a later turn while it
    // answers false (a bounded number of times).
    struct Stepper {
        std::function<bool()> step;
        // Turns left, counting the current one; it is decremented only after a step that answered
        // false.
        int left;
    };
    // With at least 200 microseconds per failed turn, 20000 turns give a step about four seconds
    // or more. After that it is dropped without reporting anything, so the test itself has to
    // check that the step took effect.
    static void WhenIdle(std::function<bool()> step, int turns = 20000) {
        PostStep(std::make_shared<Stepper>(Stepper{std::move(step), turns}));
    }
    // Each task holds the shared pointer, so the step and its remaining turns live on between
    // turns and go away with the last task.
    static void PostStep(std::shared_ptr<Stepper> stepper) {
        Get<ITrd>()->Post(
            ITrd::kUiThread,
            [stepper](void*) {
                if (stepper->step() || --stepper->left <= 0) return;
                // A short pause on the UI thread, so that a waiting step does not spin at full
                // speed while the server and other threads work.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                // Posting again instead of looping returns control to the message loop, including
                // the loop of a modal dialog. The window the step waits for could not react
                // otherwise.
                PostStep(stepper);
            },
            nullptr);
    }
    // Builds a completion callback that stores the result code and then runs `extra`. The variable
    // is captured by reference and must outlive the callback. Tests start it at -1, so any other
    // value means the operation has completed.
    template <class Done>
    static auto Into(int& code, Done extra) {
        return [&code, extra](int c, const std::string&) {
            code = c;
            extra();
        };
    }

    SoUILoader loader;
    // Plain pointers filled in by SetUp; the fixture never deletes them.
    LiveAnswerManager* mgr = nullptr;
    AVService* av = nullptr;
    IWndManager* registry = nullptr;
};

// Each row blocks the button for its own reason. A refusal has to show exactly one tip, open no
// window and send no request of its own.
TEST_F(LiveAnswerManagerTest, TheQuizButtonRefusesWhileTheRoomIsNotReady) {
    struct Case {
        const char* what;
        const char* identity;
        const char* liveAnchor;
        bool raiseHand, signIn, discussion;
        int answerStatus;
        bool description, pending;
        int pushState;
    } cases[] = {
        {"raise hand", "1", "u1", true, false, false, 0, true, false, 1},
        {"sign-in", "1", "u1", false, true, false, 0, true, false, 1},
        {"discussion", "1", "u1", false, false, true, 0, true, false, 1},
        {"no description", "1", "u1", false, false, false, 0, false, false, 1},
        {"resume pending", "1", "u1", false, false, false, 0, true, true, 1},
        {"assistant without live anchor", "4", "", false, false, false, 0, true, false, 1},
        {"assistant, no remote stream", "4", "a1", false, false, false, 0, true, false, 1},
        {"anchor not pushing", "1", "u1", false, false, false, 0, true, false, 0},
        {"anchor push blocking", "1", "u1", false, false, false, 0, true, false, 2},
        // A finished quiz skips the room checks; the readiness check still runs.
        {"finished, raise hand open, not pushing", "1", "u1", true, true, true, 2, true, false, 0},
    };
    // The rows share one manager and one server, so each pass sets all room fields again and
    // clears what the previous one recorded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The "no description" row would otherwise find the quiz that an earlier row loaded.
        live->ClearLiveQueInfo();
        ChatRoomDetail* room = Enter(kPassQuiz, c.identity, c.liveAnchor);
        if (c.description) LoadQuiz(QuizBody(1));
        room->viewerApplyOpen = c.raiseHand;
        room->signInOpen = c.signIn;
        room->discussStatus = c.discussion ? 0 : -1;
        room->answerStatus = c.answerStatus;
        // 1 is the state the successful tests use for a pushing camera; the last rows replace it
        // with 0 and 2.
        av->SetCameraPushState(c.pushState);
        server.ClearRequests();
        // Tips of earlier rows may still be alive, so only the difference counts, not the total.
        const int before = PopupTip::LiveCount();
        if (c.pending) {
            // A re-entry asks the platform for the running step (the fixture's reply: none runs).
            room->answerStatus = 1;
            mgr->ResumeLiveAnswer("R1");
            EXPECT_TRUE(mgr->IsResumePending());
            // The resume needs a running quiz, hence the 1 above. The row's own status returns
            // before the button is pressed, so the pending resume is what causes the refusal.
            room->answerStatus = c.answerStatus;
        }
        mgr->StartLiveAnswer();
        EXPECT_EQ(PopupTip::LiveCount() - before, 1);
        EXPECT_EQ(Open<LiveAnswerStartAnswer>(), nullptr);
        EXPECT_EQ(Open<LiveAnswerRankinglist>(), nullptr);
        EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), nullptr);
        // A reply still under way must not arrive during the next row. In rows without a resume
        // the condition holds at once.
        EXPECT_TRUE(trdtest::PumpUntil([&] { return !mgr->IsResumePending(); }));
        Pump();
        Lines requests = QuizRequests();
        // The one request belongs to the resume itself; the refused press adds nothing to it.
        if (c.pending) EXPECT_EQ(requests, Lines{"reAccess.do"});
        if (!c.pending) EXPECT_TRUE(requests.empty()) << ::testing::PrintToString(requests);
        room->answerStatus = 0;
    }
    // No room: nothing at all.
    LeaveParsedRoom();
    const int before = PopupTip::LiveCount();
    mgr->StartLiveAnswer();
    EXPECT_EQ(PopupTip::LiveCount(), before);
}

// Runs a quiz of three questions in the order the operator would: start dialog, then push, collect
// and publish for each question, then pass list and ranking. The traces are compared at the end.
TEST_F(LiveAnswerManagerTest, ThePassQuizOfTheLiveAnchorGoesIntoItsStreamAndTheRoomEndsFinished) {
    ChatRoomDetail* room = Enter(kPassQuiz, "1", "u1");
    LiveQueInfo* info = LoadQuiz(QuizBody(1));
    ASSERT_NE(info, nullptr);
    av->SetCameraPushState(1);
    // Cleared after the quiz is loaded, so the list checked below begins with the first request
    // caused by the button.
    server.ClearRequests();
    sdk->ClearCalls();

    mgr->StartLiveAnswer();
    LiveAnswerStartAnswer* dialog = Open<LiveAnswerStartAnswer>();
    ASSERT_NE(dialog, nullptr);
    // A second press only brings the dialog back.
    mgr->StartLiveAnswer();
    EXPECT_EQ(Open<LiveAnswerStartAnswer>(), dialog);
    toolkit::test::Click(dialog->FindChildByName("btn_start"));
    // The question window is not there right after the click: the sponsor is recorded on the
    // server first, so the test has to pump until it opens.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Open<LiveAnswerDoingAnswer>() != nullptr; }));
    Pump();
    EXPECT_EQ(Open<LiveAnswerStartAnswer>(), nullptr);
    EXPECT_EQ(room->sponsorAnswerUser, "u1");
    LiveAnswerDoingAnswer* wnd = Open<LiveAnswerDoingAnswer>();
    // Role 1 is the side that runs the quiz; the tests of clients that only follow one expect 0.
    EXPECT_EQ(wnd->GetRole(), 1);

    // Loops over a copy of the list, so the iteration stays valid even if the manager changes
    // questionList meanwhile. The copy holds the same question pointers.
    for (QueUnit* question : std::vector<QueUnit*>(info->questionList)) {
        const std::string id = question->questionId;
        int pushed = -1, published = -1;
        mgr->PushQuestion(question, Into(pushed, [] {}));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return pushed != -1; }));
        EXPECT_EQ(pushed, 0);
        AnswerResultEx* collected = nullptr;
        // The route must be in place before the collection asks for it, and it has to carry the id
        // of the current question.
        RouteResult(id);
        mgr->CollectAnswers(id, [&](int code, const std::string&, AnswerResultEx* r) {
            EXPECT_EQ(code, 0);
            // The result is used after the callback has returned, so the test takes a reference of
            // its own here and gives it back after the publication.
            if (r) r->AddRef();
            collected = r;
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return collected != nullptr; }));
        mgr->PublishAnswer(collected, Into(published, [] {}));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return published != -1; }));
        EXPECT_EQ(published, 0);
        collected->Release();
        // There is no next question after the last one, so three questions make two calls, which
        // are the two "5004" steps checked below.
        if (question != info->questionList.back()) mgr->NextQuestion(question, nullptr);
    }
    mgr->ShowPassList(false, nullptr);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Open<LiveAnswerRankinglist>() != nullptr; }));
    Pump();
    EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), nullptr);
    auto* rank = new RankInfo;
    int ranked = -1;
    mgr->PublishRanking(rank, Into(ranked, [] {}));
    // Gives up the test's reference while the publication may still be running, so the manager
    // can't depend on the caller keeping the object alive.
    rank->Release();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return ranked != -1; }));
    Pump();
    EXPECT_EQ(ranked, 0);

    // Twelve requests: one to record the sponsor, three for each of the three questions (push,
    // collect, publish), one for the pass list and one for the ranking.
    EXPECT_EQ(QuizRequests(),
              (Lines{"recordPlanStartAnswerUser.do", "startAnswer.do", "backDoTitleResult.do", "upAnswerStatus.do",
                     "startAnswer.do", "backDoTitleResult.do", "upAnswerStatus.do", "startAnswer.do",
                     "backDoTitleResult.do", "upAnswerStatus.do", "listPass.do", "upAnswerStatus.do"}));
    // Eight messages: 1000 for the start, a pair of 1001 and 1002 for each of the three questions,
    // and 1003 for the ranking.
    EXPECT_EQ(StreamCodes(8), (Lines{"1000", "1001", "1002", "1001", "1002", "1001", "1002", "1003"}));
    EXPECT_EQ(ImCodes("SendCustomMessage", 3), (Lines{"5004", "5004", "5005"}));
    // The user is the live anchor, so there is nobody to ask for a relay and no step goes out as a
    // direct message.
    EXPECT_TRUE(sdk->CallsOf("SendC2CCustomMessage(").empty());
    EXPECT_EQ(room->answerStatus, ILiveAnswer::kRoomQuizOver);
    // The finished quiz's button shows the pass list again, read-only, without telling the room.
    sdk->ClearCalls();
    // The window must be gone before the button is pressed again, or the wait below would be met
    // by the old one.
    Open<LiveAnswerRankinglist>()->Close();
    Pump();
    mgr->StartLiveAnswer();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Open<LiveAnswerRankinglist>() != nullptr; }));
    Pump();
    EXPECT_TRUE(sdk->CallsOf("SendCustomMessage(").empty());
}

TEST_F(LiveAnswerManagerTest, AnAssistantsStepsGoToTheLiveAnchorAndNothingIntoAStream) {
    // The user "u1" is an assistant and already the room's sponsor, while "a1" is the live anchor
    // who receives the steps.
    ChatRoomDetail* room = Enter(kPassQuiz, "4", "a1", "u1");
    LiveQueInfo* info = LoadQuiz(QuizBody(1));
    ASSERT_NE(info, nullptr);
    sdk->ClearCalls();
    QueUnit* first = info->questionList.front();
    int pushed = -1, published = -1, ranked = -1;
    mgr->PushQuestion(first, Into(pushed, [] {}));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return pushed != -1; }));
    auto* result = new AnswerResultEx;
    // The question id is the only field set, which is enough to publish; no collection has to come
    // before it.
    result->questionId = first->questionId;
    mgr->PublishAnswer(result, Into(published, [] {}));
    result->Release();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return published != -1; }));
    mgr->NextQuestion(first, nullptr);
    auto* rank = new RankInfo;
    mgr->PublishRanking(rank, Into(ranked, [] {}));
    rank->Release();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return ranked != -1; }));
    Pump();
    // Question, answer and ranking go to the live anchor as 5001, 5002 and 5003. Only the
    // next-question step 5004 goes to the whole room, and unlike the live anchor's own ranking,
    // this one brings no 5005 from the assistant.
    EXPECT_EQ(ImCodes("SendC2CCustomMessage", 3), (Lines{"5001", "5002", "5003"}));
    EXPECT_EQ(SentTo(), (Lines{"a1", "a1", "a1"}));
    EXPECT_EQ(ImCodes("SendCustomMessage", 1), (Lines{"5004"}));
    EXPECT_TRUE(sdk->CallsOf("sendLiveMessage(").empty());
    // An anchor-kind user who is not the live anchor sends nothing and completes at once.
    room->identity = 1;
    sdk->ClearCalls();
    server.ClearRequests();
    pushed = -1;
    mgr->PushQuestion(first, Into(pushed, [] {}));
    // Checked without pumping, which proves that the callback ran inside the call.
    EXPECT_EQ(pushed, 0);
    Pump();
    EXPECT_TRUE(QuizRequests().empty());
    EXPECT_TRUE(sdk->CallsOf("SendC2CCustomMessage(").empty());
}

// The receiving end of the assistant's direct messages: the live anchor's client turns 5000 into
// 1000 and 5003 into 1003 in its own stream.
TEST_F(LiveAnswerManagerTest, TheLiveAnchorRelaysTheSponsorsStepsIntoItsStream) {
    ChatRoomDetail* room = Enter(kPassQuiz, "1", "u1");
    LiveQueInfo* info = LoadQuiz(QuizBody(1));
    ASSERT_NE(info, nullptr);
    sdk->ClearCalls();
    server.ClearRequests();
    Json::Value start;
    start["activityName"] = "Quiz";
    start["priceContent"] = "A book";
    // The sender's account is "biz_s1", while the room records the plain user id "s1".
    ReceiveNow("biz_s1", Step("5000", start));
    Pump();
    EXPECT_EQ(room->sponsorAnswerUser, "s1");
    ASSERT_NE(Open<LiveAnswerDoingAnswer>(), nullptr);
    EXPECT_EQ(Open<LiveAnswerDoingAnswer>()->GetRole(), 0);
    // A second assistant and a viewer claim steps: nothing reaches the stream or the server.
    ReceiveNow("biz_s2", Step("5000", start));
    ReceiveNow("biz_v9", Step("5004", Json::Value(Json::objectValue)));
    Pump();
    // Still a single 1000 after three received steps, so neither "s2" nor "v9" caused a second
    // message.
    EXPECT_EQ(StreamCodes(1), Lines{"1000"});
    // The sponsor's ranking: reported again and put into the stream.
    Json::Value rank;
    rank["totalPass"] = "1";
    ReceiveNow("biz_s1", Step("5003", rank));
    EXPECT_EQ(StreamCodes(2), (Lines{"1000", "1003"}));
    // The exact match also shows that the accepted start sent no quiz request; the ranking's
    // report is the first one.
    EXPECT_EQ(QuizRequests(1), Lines{"upAnswerStatus.do"});
}

// Every payload is one a permitted sender could use, so the sender's role or the recorded sponsor
// is what makes each row fail. The sponsor must stay unchanged, including the empty one of the
// first row.
TEST_F(LiveAnswerManagerTest, StepsFromMembersWhoMayNotSendThemReachNothing) {
    ChatRoomDetail* room = Enter(kPassQuiz, "1", "u1");
    ASSERT_NE(LoadQuiz(QuizBody(1)), nullptr);
    Json::Value start;
    start["activityName"] = "Quiz";
    const Json::Value question = ParseJson(R"({"questionId":"q1","sort":1,"total":3})");
    const Json::Value answer = ParseJson(R"({"questionId":"q1","sort":1,"correctCount":1,"errorCount":0})");
    const Json::Value rank = ParseJson(R"({"totalPass":"1","award":"Cup"})");
    struct Case {
        const char* what;
        const char* sponsor;  // the room's sponsor before the step
        const char* sender;
        const char* action;
        Json::Value payload;
    } cases[] = {
        {"start from a viewer", "", "v9", "5000", start},
        {"start from a second assistant", "s1", "s2", "5000", start},
        {"question from an assistant who is not the sponsor", "s1", "s2", "5001", question},
        {"answer from an assistant who is not the sponsor", "s1", "s2", "5002", answer},
        {"ranking from an assistant who is not the sponsor", "s1", "s2", "5003", rank},
        {"next question from a viewer", "s1", "v9", "5004", question},
        {"competition ranking from a viewer", "s1", "v9", "5005", rank},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written directly into the room, so that no row depends on a start step having been
        // accepted before it.
        room->sponsorAnswerUser = c.sponsor;
        sdk->ClearCalls();
        server.ClearRequests();
        ReceiveNow(std::string("biz_") + c.sender, Step(c.action, c.payload));
        Pump();
        EXPECT_EQ(room->sponsorAnswerUser, c.sponsor);
        EXPECT_TRUE(sdk->CallsOf("sendLiveMessage(").empty());
        // Reads the list without waiting, since there is no count to wait for; the Pump above gave
        // a wrong request its chance.
        EXPECT_TRUE(QuizRequestsNow().empty());
        EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), nullptr);
        EXPECT_EQ(Open<LiveAnswerRankinglist>(), nullptr);
    }
    // A start naming someone else records the assistant who sent it.
    room->sponsorAnswerUser.clear();
    Json::Value named = start;
    named["sponsorAnswerUser"] = "s2";
    // With no sponsor recorded, a start from "s1" is accepted, and the sender wins over the name
    // in the payload.
    ReceiveNow("biz_s1", Step("5000", named));
    Pump();
    EXPECT_EQ(room->sponsorAnswerUser, "s1");
}

// Here "a1" is the live anchor and the user is another anchor, so the quiz reaches this client
// through the played stream and, for the next question, through IM.
TEST_F(LiveAnswerManagerTest, ASecondAnchorFollowsAnAssistantsQuizAsObserver) {
    // The steps below arrive inside a played stream, so the streams must be playing before the
    // first one is raised.
    ASSERT_NO_FATAL_FAILURE(PlayRoomStreams());
    ChatRoomDetail* room = Enter(kPassQuiz, "1", "a1");
    ASSERT_NE(LoadQuiz(QuizBody(1)), nullptr);
    sdk->ClearCalls();
    Json::Value start;
    start["activityName"] = "Quiz";
    start["sponsorAnswerUser"] = "s1";
    ReceiveStream(1000, start);
    EXPECT_EQ(room->sponsorAnswerUser, "s1");
    LiveAnswerDoingAnswer* wnd = Open<LiveAnswerDoingAnswer>();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetRole(), 0);
    ReceiveStream(1001, ParseJson(R"({"questionId":"q1","sort":1,"total":3})"));
    ReceiveStream(1002, ParseJson(R"({"questionId":"q1","sort":1,"total":3,"correctCount":10000,"errorCount":5000,
        "options":[{"optionId":"q1o1","answerNum":10000,"isCorrect":1},
                   {"optionId":"q1o2","answerNum":5000,"isCorrect":0}]})"));
    // The same window must have taken in the question and its answer; a reopened one would fail
    // here.
    ASSERT_EQ(Open<LiveAnswerDoingAnswer>(), wnd);
    // The count is the sum of right and wrong answers: 10000 + 5000 = 15000, shown in units of ten
    // thousand as 1.5.
    EXPECT_EQ(Text(wnd, "text_answer_peoples"), "1.5万人参与答题");
    // The sponsor's next question arrives over IM; its ranking closes the question window.
    ReceiveNow("biz_s1", Step("5004", ParseJson(R"({"questionId":"q2","sort":2})")));
    Pump();
    ASSERT_NE(Open<LiveAnswerDoingAnswer>(), nullptr);
    ReceiveStream(1003, ParseJson(R"({"totalPass":"1","award":"Cup","rankList":[]})"));
    EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), nullptr);
    EXPECT_NE(Open<LiveAnswerRankinglist>(), nullptr);
    // An observer puts nothing into a stream and sends no step.
    EXPECT_TRUE(sdk->CallsOf("sendLiveMessage(").empty());
    EXPECT_TRUE(sdk->CallsOf("SendCustomMessage(").empty());
    EXPECT_TRUE(sdk->CallsOf("SendC2CCustomMessage(").empty());
}

// The user is the sponsor, so its own steps come back through the live anchor's stream and the
// room's messages. They must not open a window a second time.
TEST_F(LiveAnswerManagerTest, AnAssistantSponsorIgnoresTheEchoesOfItsOwnSteps) {
    ASSERT_NO_FATAL_FAILURE(PlayRoomStreams());
    Enter(kPassQuiz, "4", "a1", "u1");
    ASSERT_NE(LoadQuiz(QuizBody(1)), nullptr);
    Json::Value start;
    start["activityName"] = "Quiz";
    start["sponsorAnswerUser"] = "u1";
    ReceiveStream(1000, start);
    ReceiveStream(1001, ParseJson(R"({"questionId":"q1","sort":1,"total":3})"));
    // "biz_u1" is the user's own account, so this is the client's own message returning.
    ReceiveNow("biz_u1", Step("5004", ParseJson(R"({"questionId":"q2","sort":2})")));
    ReceiveNow("biz_u1", Step("5005", ParseJson(R"({"award":"Cup"})")));
    Pump();
    EXPECT_EQ(Open<LiveAnswerStartAnswer>(), nullptr);
    EXPECT_EQ(Open<LiveAnswerDoingAnswer>(), nullptr);
    EXPECT_EQ(Open<LiveAnswerRankinglist>(), nullptr);
}

TEST_F(LiveAnswerManagerTest, ACompetitionRunsFromTheListToThePublishedAward) {
    ChatRoomDetail* room = Enter(kTeamCompetition, "1", "u1");
    LiveQueInfo* info = LoadQuiz(QuizBody(3));
    ASSERT_NE(info, nullptr);
    av->SetCameraPushState(1);
    server.ClearRequests();
    sdk->ClearCalls();
    mgr->StartLiveAnswer();
    LiveAnswerCompetitionViewList* list = Open<LiveAnswerCompetitionViewList>();
    ASSERT_NE(list, nullptr);
    // The list asks for the current ranks as it opens; no step has been reported at this point.
    EXPECT_EQ(QuizRequests(1), Lines{"competeTeamRank.do"});
    // Pushing the first question from the list opens the question window with the five callbacks.
    mgr->SelectCompetitionQuestion(info->questionList.front(), false, true);
    // No pumping before the lookup: the window has to exist as soon as the selection returns.
    LiveAnswerCompetition* wnd = Open<LiveAnswerCompetition>();
    ASSERT_NE(wnd, nullptr);
    // Another press while the question window exists does nothing.
    server.ClearRequests();
    mgr->StartLiveAnswer();
    Pump();
    EXPECT_TRUE(QuizRequests().empty());
    int pushed = -1;
    // Calls the callback the manager put on the window, just as the window would when its push
    // button is used.
    wnd->onPushQuestion(info->questionList.front(), Into(pushed, [] {}));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return pushed != -1; }));
    EXPECT_EQ(pushed, 0);
    wnd->Close();
    Pump();
    // The end from the question window: 1005, the award ranks (access type 2), the award; publishing it reports
    // 1003 and stops the quiz in the stream.
    server.ClearRequests();
    int ended = -1;
    mgr->EndCompetition(Into(ended, [] {}));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Open<LiveAnswerTeamAward>() != nullptr; }));
    // The end has already completed successfully when the award opens.
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(QuizRequests(2), (Lines{"upAnswerStatus.do", "competeTeamRank.do"}));
    ASSERT_EQ(server.RequestsTo(kTeamRankPath).size(), 1u);
    EXPECT_NE(server.RequestsTo(kTeamRankPath)[0].rawQuery.find("accessType=2"), std::string::npos)
        << server.RequestsTo(kTeamRankPath)[0].rawQuery;
    // A failed publication re-enables the award's button; the retry closes it.
    server.Route("POST", kUpStatusPath, Reply("5", Json::Value(), "busy"));
    toolkit::test::Click(Open<LiveAnswerTeamAward>()->FindChildByName("btn_ok"));
    // This pointer is used throughout the wait below, so the award window has to stay open after
    // the failure, which is asserted right after.
    toolkit::SWindow* awardOk = Open<LiveAnswerTeamAward>()->FindChildByName("btn_ok");
    // Two status reports are expected since the last clearing: the one that ended the competition
    // and the failed publication. The button being enabled again shows that the failure has been
    // handled, not just sent.
    ASSERT_TRUE(
        trdtest::PumpUntil([&] { return server.RequestsTo(kUpStatusPath).size() == 2 && !awardOk->IsDisabled(); }));
    Pump();
    ASSERT_NE(Open<LiveAnswerTeamAward>(), nullptr);
    server.Route("POST", kUpStatusPath, Reply("0", Json::Value(Json::objectValue)));
    toolkit::test::Click(Open<LiveAnswerTeamAward>()->FindChildByName("btn_ok"));
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Open<LiveAnswerTeamAward>() == nullptr; }));
    // 1020 comes from the pushed question and 1022 from the final publication. Ending the
    // competition and the failed attempt put nothing into the stream.
    EXPECT_EQ(StreamCodes(2), (Lines{"1020", "1022"}));
    (void)room;
}

TEST_F(LiveAnswerManagerTest, PublishingPersonScoresIsConfirmedAndAFailureLetsTheOperatorTryAgain) {
    ChatRoomDetail* room = Enter(kPersonCompetition, "1", "u1");
    room->answerStatus = 1;
    // The last argument is the number of questions already pushed, here one of three, which fits a
    // quiz in progress.
    LiveQueInfo* info = LoadQuiz(QuizBody(2, 3, 1));
    ASSERT_NE(info, nullptr);
    av->SetCameraPushState(1);
    server.ClearRequests();
    sdk->ClearCalls();
    mgr->StartLiveAnswer();
    ASSERT_NE(Open<LiveAnswerCompetitionViewList>(), nullptr);
    EXPECT_EQ(QuizRequests(1), Lines{"competePersonRank.do"});

    // A failing publication: the toast, the buttons enabled again; the operator cancels.
    server.ClearRequests();
    server.Route("POST", kUpStatusPath, Reply("5", Json::Value(), "busy"));
    int phase = 0;
    // ConfirmPublishScores returns only after its dialog has closed, so the clicks must be posted
    // beforehand and run inside the dialog's own loop. Capturing `phase` by reference works
    // because the call ends before the variable does.
    WhenIdle([&] {
        auto* dialog = Open<LiveAnswerSendAnswer2Viewer>();
        if (!dialog) return false;
        toolkit::SWindow* ok = dialog->FindChildByName("btn_ok");
        // The first phase presses OK once and answers false to be run again; the second waits for
        // the outcome. Without the phase, OK would be pressed on every turn.
        if (phase == 0) {
            toolkit::test::Click(ok);
            phase = 1;
            return false;
        }
        // A recorded request alone is not enough, since its reply may still be under way; the
        // enabled button marks the end of the failed attempt.
        if (server.RequestsTo(kUpStatusPath).empty() || ok->IsDisabled()) return false;
        toolkit::test::Click(dialog->FindChildByName("btn_cancel"));
        phase = 2;
        return true;
    });
    mgr->ConfirmPublishScores(false);
    // Phase 2 is reached only through the cancel click, so it also proves that the buttons became
    // usable again.
    EXPECT_EQ(phase, 2);
    Pump();
    EXPECT_EQ(Open<LiveAnswerSendAnswer2Viewer>(), nullptr);
    EXPECT_TRUE(sdk->CallsOf("sendLiveMessage(").empty());

    // Confirmed again with the platform answering: 1003, the stop message of a person competition, the dialog closed.
    server.ClearRequests();
    // Routed before the dialog opens, because the click happens while the call below is still
    // running.
    server.Route("POST", kUpStatusPath, Reply("0", Json::Value(Json::objectValue)));
    WhenIdle([&] {
        auto* dialog = Open<LiveAnswerSendAnswer2Viewer>();
        if (!dialog) return false;
        toolkit::test::Click(dialog->FindChildByName("btn_ok"));
        return true;
    });
    mgr->ConfirmPublishScores(false);
    Pump();
    EXPECT_EQ(Open<LiveAnswerSendAnswer2Viewer>(), nullptr);
    EXPECT_EQ(QuizRequests(1), Lines{"upAnswerStatus.do"});
    EXPECT_NE(LastTo(kUpStatusPath).rawQuery.find("answerStatus=1003"), std::string::npos)
        << LastTo(kUpStatusPath).rawQuery;
    // A person competition stops with 1012, where the team competition above stops with 1022.
    EXPECT_EQ(StreamCodes(1), Lines{"1012"});
}

// The reply's step, its question and the quiz kind decide which window opens. In a pass quiz, 1002
// for "q1" returns to the question window because more questions follow, while 1002 for "q3", the
// last of three, leads to the pass list.
TEST_F(LiveAnswerManagerTest, ReEntryOpensTheRunningStepAndAlwaysClearsThePendingFlag) {
    struct Case {
        const char* what;
        int answerType;
        const char* identity;
        const char* liveAnchor;
        const char* state;  // the re-access reply, null: no request expected
        bool doing, competition, ranking;
        // Defaults for the common case; rows name these fields only when they differ.
        int pushed = 1;  // questions of the description already pushed
        const char* resumed = "R1";
        bool award = false;
        bool description = true;
    } cases[] = {
        {"pass 1001", 1, "1", "u1", R"({"questionId":"q2","answerStatus":1001})", true, false, false},
        {"pass 1002 earlier", 1, "1", "u1", R"({"questionId":"q1","answerStatus":1002})", true, false, false},
        {"pass 1002 last", 1, "1", "u1", R"({"questionId":"q3","answerStatus":1002})", false, false, true},
        {"person 1001", 2, "1", "u1", R"({"questionId":"q2","answerStatus":1001})", false, true, false},
        {"team 1002 some unpushed", 3, "1", "u1", R"({"questionId":"q2","answerStatus":1002})", false, false, false},
        {"assistant in a competition", 2, "4", "a1", nullptr, false, false, false},
        {"pass, another room", 1, "1", "u1", nullptr, false, false, false, 1, "R2"},
        {"person 1002 all pushed", 2, "1", "u1", R"({"questionId":"q3","answerStatus":1002})", false, false, false, 3},
        {"team 1001", 3, "1", "u1", R"({"questionId":"q2","answerStatus":1001})", false, true, false},
        {"team 1005", 3, "1", "u1", R"({"questionId":"q3","answerStatus":1005})", false, false, false, 3, "R1", true},
        // The last question of a team quiz published: its window collects again and offers the end.
        {"team 1002 all pushed", 3, "1", "u1", R"({"questionId":"q3","answerStatus":1002})", false, true, false, 3},
        {"pass 1001, no description", 1, "1", "u1", R"({"questionId":"q2","answerStatus":1001})", false, false, false,
         1, "R1", false, false},
    };
    // Rows that expect no window count as much as the others: the pending flag has to clear there
    // too, or the quiz button would stay refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatRoomDetail* room = Enter(c.answerType, c.identity, c.liveAnchor, "u1");
        room->answerStatus = 1;
        if (c.description) {
            LoadQuiz(QuizBody(c.answerType, 3, c.pushed));
        } else {
            // The description of the previous row would otherwise still be loaded.
            live->ClearLiveQueInfo();
        }
        // A row without a state leaves the previous route in place, which has no effect because
        // that row must send no request.
        if (c.state) server.Route("POST", kReAccessPath, Reply("0", ParseJson(c.state)));
        server.ClearRequests();
        mgr->ResumeLiveAnswer(c.resumed);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !mgr->IsResumePending(); }));
        Pump();
        EXPECT_EQ(server.RequestsTo(kReAccessPath).size(), c.state ? 1u : 0u);
        EXPECT_EQ(Open<LiveAnswerDoingAnswer>() != nullptr, c.doing);
        EXPECT_EQ(Open<LiveAnswerCompetition>() != nullptr, c.competition);
        // The ranking may open later than the end of the resume, so it gets a wait of its own. The
        // result is left to the expectation below, which reports the row.
        if (c.ranking) trdtest::PumpUntil([&] { return Open<LiveAnswerRankinglist>() != nullptr; });
        EXPECT_EQ(Open<LiveAnswerRankinglist>() != nullptr, c.ranking);
        if (c.award) trdtest::PumpUntil([&] { return Open<LiveAnswerTeamAward>() != nullptr; });
        EXPECT_EQ(Open<LiveAnswerTeamAward>() != nullptr, c.award);
        // Closes whatever the row opened, so the next row's checks can't find an old window.
        // Lookups that found nothing are null and skipped.
        for (IWnd* w : std::vector<IWnd*>{Open<LiveAnswerDoingAnswer>(), Open<LiveAnswerCompetition>(),
                                          Open<LiveAnswerRankinglist>(), Open<LiveAnswerTeamAward>()})
            if (w) w->Close();
        Pump();
    }
    // A failing server clears the flag too.
    ChatRoomDetail* room = Enter(1, "1", "u1", "u1");
    // The loop below takes a count above zero as a retry standing by, so no wait from the earlier
    // rows may be left.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Waiting() == 0; }));
    room->answerStatus = 1;
    server.Route("POST", kReAccessPath, Reply("5", Json::Value(), "busy"));
    mgr->ResumeLiveAnswer("R1");
    EXPECT_TRUE(mgr->IsResumePending());
    // One first request and three retries. Each pass waits until its request has arrived and
    // either a retry is waiting or the manager has given up; RetryStep then lets the next attempt
    // go.
    for (size_t attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_TRUE(trdtest::PumpUntil([&] {
            return server.RequestsTo(kReAccessPath).size() >= attempt && (Waiting() > 0 || !mgr->IsResumePending());
        })) << attempt;
        if (!mgr->IsResumePending()) break;
        RetryStep();
    }
    EXPECT_FALSE(mgr->IsResumePending());
    // The number of requests is fixed as well, so the flag may not clear before the last retry has
    // failed.
    EXPECT_EQ(server.RequestsTo(kReAccessPath).size(), 4u);
}

// Three things must hold together: the user is an assistant, the frame belongs to the live anchor
// "a1", and it is reported as the first one. Every later row breaks exactly one of them.
TEST_F(LiveAnswerManagerTest, OnlyAnAssistantResumesOnTheLiveAnchorsFirstFrame) {
    struct Case {
        const char* identity;
        const char* user;
        int first;
        bool resumes;
    } cases[] = {{"4", "a1", 1, true}, {"4", "a2", 1, false}, {"4", "a1", 0, false}, {"1", "a1", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.identity) + " " + c.user + " " + std::to_string(c.first));
        ChatRoomDetail* room = Enter(1, c.identity, "a1");
        room->answerStatus = 1;
        server.Route("POST", kReAccessPath, Reply("0", ParseJson(R"({"answerStatus":1000})")));
        server.ClearRequests();
        // The event is raised directly on the service, and the flag is read before any pumping, so
        // the resume must begin inside this call.
        av->OnFirstRemoteFrame(c.user, c.first, 0);
        EXPECT_EQ(mgr->IsResumePending(), c.resumes);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return !mgr->IsResumePending(); }));
        Pump();
        EXPECT_EQ(server.RequestsTo(kReAccessPath).size(), c.resumes ? 1u : 0u);
    }
}

}  // namespace
}  // namespace liveanswertest
