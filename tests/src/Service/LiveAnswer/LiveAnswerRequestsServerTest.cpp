// The live-quiz service's platform requests against the loopback server: paths and parameters, replies and failure
// texts, the retries on the manual clock, the room check of every effect, and the quiz state each success changes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Service/LiveAnswer/CompeteRankInfo.h"
#include "Service/LiveAnswer/ReGetQueInfo.h"
#include "src/Service/LiveAnswer/LiveAnswerFixture.h"
#include "support/ReplyGate.h"

namespace liveanswertest {
namespace {

using sessiontest::Into;
using sessiontest::Result;

// A question of the tests' own, outside any description.
QueUnit* Question(const std::string& id, int sort, int answerTimes) {
    // Starts with one reference, which belongs to the test: each caller ends with Release, or
    // calls it early when the request holds a reference of its own.
    auto* question = new QueUnit;
    question->questionId = id;
    question->sort = sort;
    question->answerTimes = answerTimes;
    return question;
}

// A failure reply of the platform.
vktest::ServerReply Failure(const std::string& code, const std::string& message) {
    return Reply(code, Json::Value(), message);
}

// Runs each test on a started quiz service whose wait for unready statistics is 5000 ms, which at
// one request a second allows five repeats after the first. The helpers cover both directions:
// Sent for what went out, Idle for showing that nothing more does.
class LiveAnswerRequestsTest : public LiveAnswerServerTest {
protected:
    void SetUp() override {
        LiveAnswerServerTest::SetUp();
        // A fatal assertion inside StartQuiz would return from that helper alone. The wrapper
        // makes it end SetUp as well, so no test body runs on a half-started service.
        ASSERT_NO_FATAL_FAILURE(StartQuiz("liveAnswer.resultWaitMs=5000\n"));
    }
    // Answers every quiz path with success and an empty body.
    void RouteAllOk() {
        for (const char* path : {kInfoPath, kStartPath, kBattleStartPath, kResultPath, kPassListPath, kReAccessPath,
                                 kRicePayPath, kSponsorPath, kPersonRankPath, kTeamRankPath, kUpStatusPath}) {
            // The body is an empty object, so the record readers answer records of defaults and
            // the requests succeed. A test that needs content routes its path again afterwards.
            server.Route("POST", path, Reply("0", Json::Value(Json::objectValue)));
        }
    }
    // Counts the requests since the last ClearRequests, so each table row clears first.
    size_t Sent(const char* path) { return server.RequestsTo(path).size(); }
    // Pumps a while, so that a request that would go has gone.
    void Idle() {
        // An absent request gives no condition to wait for, so a fixed number of pumps stands in
        // for one. The manual clock does not move here: a retry that is still waiting stays
        // waiting, and callers step the clock first when they want it due.
        for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
        Settle();
    }
};

// The id holds a space and an ampersand, which must arrive as %20 and %26; a raw ampersand would
// split the parameter in two. Kind 1 sends the question's sort as turn and its answerTimes as
// time, here 2 and 30. Kinds 2 and 3 share the battle path and send neither. RicePay's second
// argument, "ACT-1", does not appear in its query.
TEST_F(LiveAnswerRequestsTest, EveryRequestPostsItsPathAndEncodedParameters) {
    RouteAllOk();
    QueUnit* question = Question("q 1&x", 2, 30);
    // The completions differ in their record type, so each row wraps its call to pass on just code
    // and text. That lets one loop run them all.
    struct Case {
        const char* path;
        std::function<void(ResultCallback)> call;
        const char* query;
    } cases[] = {
        {kStartPath, [&](ResultCallback done) { live->StartAnswer("R1", question, 1, done); },
         "roomId=R1&questionId=q%201%26x&turn=2&time=30"},
        {kBattleStartPath, [&](ResultCallback done) { live->StartAnswer("R1", question, 2, done); },
         "roomId=R1&questionId=q%201%26x"},
        {kBattleStartPath, [&](ResultCallback done) { live->StartAnswer("R1", question, 3, done); },
         "roomId=R1&questionId=q%201%26x"},
        {kResultPath,
         [&](ResultCallback done) {
             live->GetQuestionResult("R1", "q1", [done](int c, std::string t, AnswerResult*) { done(c, t); });
         },
         "roomId=R1&questionId=q1"},
        {kPassListPath,
         [&](ResultCallback done) { live->GetPassList("R1", [done](int c, std::string t, RankInfo*) { done(c, t); }); },
         "roomId=R1"},
        {kReAccessPath,
         [&](ResultCallback done) {
             live->ReAccess("R1", [done](int c, std::string t, ReGetQueInfo*) { done(c, t); });
         },
         "roomId=R1"},
        {kRicePayPath, [&](ResultCallback done) { live->RicePay("R1", "ACT-1", 1250, 2, done); },
         "roomId=R1&riceAmount=1250&type=2"},
        {kSponsorPath, [&](ResultCallback done) { live->RecordPlanStartAnswerUser("R1", done); }, "roomId=R1"},
        {kPersonRankPath,
         [&](ResultCallback done) {
             live->GetCompetePersonRank("R1", [done](int c, std::string t, SingleRankInfo*) { done(c, t); });
         },
         "roomId=R1"},
        {kTeamRankPath,
         [&](ResultCallback done) {
             live->GetCompeteTeamRank("R1", 5, [done](int c, std::string t, TeamRankInfo*) { done(c, t); });
         },
         "roomId=R1&accessType=5"},
        {kUpStatusPath, [&](ResultCallback done) { live->UpAnswerStatus("R1", "q1", 1002, done); },
         "roomId=R1&questionId=q1&answerStatus=1002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Clearing per row makes the request count of 1 below mean that this call sent one request
        // and nothing else.
        server.ClearRequests();
        const Result r = Status(c.call);
        EXPECT_EQ(r.code, 0);
        // The statistics report success with an empty text, the other requests with "ok".
        EXPECT_EQ(r.text, std::string(c.path) == kResultPath ? "" : "ok");
        EXPECT_EQ(LastTo(c.path).method, "POST");
        EXPECT_EQ(QueryOf(c.path), c.query);
        EXPECT_EQ(server.RequestCount(), 1u);
    }
    // The description's request, which never completes.
    server.ClearRequests();
    // Status would wait for a completion that does not come, so this request is followed on the
    // server's side instead.
    live->GetLiveAnswerInfo("R 1", [](int, std::string, LiveQueInfo*) { ADD_FAILURE() << "completion called"; });
    EXPECT_TRUE(trdtest::PumpUntil([&] { return Sent(kInfoPath) == 1; }));
    EXPECT_EQ(QueryOf(kInfoPath), "roomId=R%201");
    // Leaves time for the reply to come back, so that a completion called by mistake would be seen
    // before the test ends.
    Idle();
    question->Release();
}

TEST_F(LiveAnswerRequestsTest, RecordRepliesAndFailuresReachTheCompletion) {
    server.Route("POST", kPassListPath,
                 Reply("0", ParseJson(R"({"award":"Cup","totalPass":"2","rankList":[{"userId":"v1","rank":1}]})")));
    std::string seen;
    const Result ok = Status([&](ResultCallback done) {
        // What the test needs is turned into text inside the completion, and the record pointer is
        // not kept beyond it. The expected "Cup/2/v1" also shows that totalPass, sent as the text
        // "2", arrives as a number.
        live->GetPassList("R1", [&, done](int code, std::string text, RankInfo* rank) {
            seen =
                rank ? rank->award + "/" + std::to_string(rank->totalPass) + "/" + rank->rankList.at(0).userId : "null";
            done(code, text);
        });
    });
    EXPECT_EQ(ok.code, 0);
    EXPECT_EQ(ok.text, "ok");
    EXPECT_EQ(seen, "Cup/2/v1");

    // Three layers of failure: the platform's own code and message pass through unchanged, a 200
    // reply that is not JSON becomes code 6, and an HTTP error becomes code 3. The last two carry
    // the client's own texts.
    const struct {
        vktest::ServerReply reply;
        int code;
        const char* text;
    } failures[] = {
        {Failure("55", "quiz closed"), 55, "quiz closed"},
        {vktest::ServerReply::Text("<html>", 200, "text/html"), 6, "json格式错误"},
        {vktest::ServerReply::Status(500), 3, "网络异常"},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.text);
        for (const char* path : {kPassListPath, kPersonRankPath, kTeamRankPath}) server.Route("POST", path, f.reply);
        // Gathers the answers of three completions: a single record that is not null turns it
        // false, and later nulls cannot turn it back.
        bool nullRecords = true;
        const Result pass = Status([&](ResultCallback done) {
            live->GetPassList("R1", [&, done](int c, std::string t, RankInfo* r) {
                nullRecords = nullRecords && r == nullptr;
                done(c, t);
            });
        });
        const Result person = Status([&](ResultCallback done) {
            live->GetCompetePersonRank("R1", [&, done](int c, std::string t, SingleRankInfo* r) {
                nullRecords = nullRecords && r == nullptr;
                done(c, t);
            });
        });
        const Result team = Status([&](ResultCallback done) {
            live->GetCompeteTeamRank("R1", 1, [&, done](int c, std::string t, TeamRankInfo* r) {
                nullRecords = nullRecords && r == nullptr;
                done(c, t);
            });
        });
        for (const Result* r : {&pass, &person, &team}) {
            EXPECT_EQ(r->code, f.code);
            EXPECT_EQ(r->text, f.text);
        }
        EXPECT_TRUE(nullRecords);
    }
}

// StartAnswer, ReAccess, the sponsor's record and the statistics retry a failure three times, 1000 ms apart, and
// report the fourth.
TEST_F(LiveAnswerRequestsTest, CountedRetriesMakeFourAttemptsASecondApart) {
    // The user has to be in the room: a retry is given up once its room is no longer current, and
    // the counts below would then stop at one request.
    EnterQuizRoom(1, "4");
    QueUnit* question = Question("q1", 1, 20);
    const struct {
        const char* path;
        std::function<void(ResultCallback)> call;
    } cases[] = {
        {kStartPath, [&](ResultCallback done) { live->StartAnswer("R1", question, 1, done); }},
        {kBattleStartPath, [&](ResultCallback done) { live->StartAnswer("R1", question, 3, done); }},
        {kReAccessPath,
         [&](ResultCallback done) {
             live->ReAccess("R1", [done](int c, std::string t, ReGetQueInfo*) { done(c, t); });
         }},
        {kSponsorPath, [&](ResultCallback done) { live->RecordPlanStartAnswerUser("R1", done); }},
        {kResultPath,
         [&](ResultCallback done) {
             live->GetQuestionResult("R1", "q1", [done](int c, std::string t, AnswerResult*) { done(c, t); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server.ClearRequests();
        // Each attempt fails with a code of its own, so the final 54 shows that the last failure
        // is reported and not the first.
        server.RouteSequence("POST", c.path,
                             {Failure("51", "m51"), Failure("52", "m52"), Failure("53", "m53"), Failure("54", "m54")});
        Result r;
        c.call(Into(r));
        for (size_t attempt = 2; attempt <= 4; ++attempt) {
            // The clock may move only once the retry is waiting on it. Advancing earlier would
            // spend the time before the wait began, and the 999 and 1 ms steps would measure
            // nothing.
            ASSERT_TRUE(trdtest::PumpUntil([&] { return Waiting() == 1; }));
            // Nothing goes before the second is over.
            clock->Advance(999);
            Idle();
            // For attempt 2 the server has seen 1 request after 999 ms and sees the second once
            // the last millisecond passes. The completion must stay uncalled in between, so the
            // failures on the way are not reported.
            EXPECT_EQ(Sent(c.path), attempt - 1);
            EXPECT_EQ(r.calls, 0);
            clock->Advance(1);
            ASSERT_TRUE(trdtest::PumpUntil([&] { return Sent(c.path) == attempt; }));
        }
        ASSERT_TRUE(trdtest::PumpUntil([&] { return r.calls > 0; }));
        EXPECT_EQ(r.code, 54);
        EXPECT_EQ(r.text, "m54");
        // Two more steps would bring out a fifth attempt or a second completion; the counts below
        // stay at 4 and 1.
        RetryStep();
        RetryStep();
        Idle();
        EXPECT_EQ(Sent(c.path), 4u);
        EXPECT_EQ(r.calls, 1);
    }
    question->Release();
}

// These failures end at once, although the room is current and a retry would be possible. For the
// sponsor's record that depends on the code: 2, 32 and -47 are final, while the codes in the test
// above are retried.
TEST_F(LiveAnswerRequestsTest, FinalSponsorCodesAndUnretriedRequestsReportTheFirstFailure) {
    EnterQuizRoom(1, "4");
    for (const char* code : {"2", "32", "-47"}) {
        SCOPED_TRACE(code);
        server.ClearRequests();
        server.Route("POST", kSponsorPath, Failure(code, std::string("final ") + code));
        const Result r = Status([&](ResultCallback done) { live->RecordPlanStartAnswerUser("R1", done); });
        EXPECT_EQ(r.code, std::stoi(code));
        EXPECT_EQ(r.text, std::string("final ") + code);
        // Steps past the moment a retry would be due, so that a count of 1 means none was planned
        // and not that it was still waiting.
        RetryStep();
        Idle();
        EXPECT_EQ(Sent(kSponsorPath), 1u);
    }
    const struct {
        const char* path;
        std::function<void(ResultCallback)> call;
    } unretried[] = {
        {kPassListPath,
         [&](ResultCallback done) {
             live->GetPassList("R1", [done](int c, std::string t, RankInfo*) { done(c, t); });
         }},
        {kRicePayPath, [&](ResultCallback done) { live->RicePay("R1", "A", 100, 1, done); }},
        {kPersonRankPath,
         [&](ResultCallback done) {
             live->GetCompetePersonRank("R1", [done](int c, std::string t, SingleRankInfo*) { done(c, t); });
         }},
        {kTeamRankPath,
         [&](ResultCallback done) {
             live->GetCompeteTeamRank("R1", 1, [done](int c, std::string t, TeamRankInfo*) { done(c, t); });
         }},
        {kUpStatusPath, [&](ResultCallback done) { live->UpAnswerStatus("R1", "q1", 1002, done); }},
    };
    for (const auto& c : unretried) {
        SCOPED_TRACE(c.path);
        server.ClearRequests();
        // A success waits behind the failure, so a hidden retry would show twice: as code 0 in the
        // result and as a second request.
        server.RouteSequence("POST", c.path, {Failure("51", "m51"), Reply("0", Json::Value(Json::objectValue))});
        const Result r = Status(c.call);
        EXPECT_EQ(r.code, 51);
        EXPECT_EQ(r.text, "m51");
        RetryStep();
        RetryStep();
        Idle();
        EXPECT_EQ(Sent(c.path), 1u);
    }
}

// "Not ready yet" (100) is asked again every second without using up the counted retries, until the wait setting
// (5000 ms here) has passed.
TEST_F(LiveAnswerRequestsTest, NotReadyStatisticsAreAskedAgainUntilTheWaitEnds) {
    // Of the five failures before the success, three are 100 and two are counted, which stays
    // within the three retries. If 100 used them up as well, the fourth attempt would be the last
    // and would report 100. Getting through to the sixth reply, with a correctCount of 7, shows
    // that the two kinds are told apart even when mixed.
    EnterQuizRoom(1, "1");
    server.RouteSequence("POST", kResultPath,
                         {Failure("100", "wait"), Failure("100", "wait"), Failure("51", "m51"), Failure("100", "wait"),
                          Failure("52", "m52"), Reply("0", ParseJson(R"({"questionId":"q1","correctCount":7})"))});
    int calls = 0;
    int code = -1;
    int correct = -1;
    live->GetQuestionResult("R1", "q1", [&](int c, std::string, AnswerResult* result) {
        ++calls;
        code = c;
        correct = result ? result->correctCount : -1;
    });
    // Each round waits until a retry is waiting or the completion has come, then moves the clock
    // one step. The limit of ten makes a request that never completes fail the checks below
    // instead of looping for ever.
    for (int i = 0; i < 10 && calls == 0; ++i) {
        trdtest::PumpUntil([&] { return Waiting() == 1 || calls > 0; });
        RetryStep();
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(correct, 7);
    EXPECT_EQ(Sent(kResultPath), 6u);

    // Only "not ready" from then on: the wait ends after 5000 ms with that failure.
    server.ClearRequests();
    // A single route answers each attempt alike, so only the wait setting can end the asking. With
    // 5000 ms and one request a second that makes 5000 / 1000 + 1 = 6 requests.
    server.Route("POST", kResultPath, Failure("100", "wait"));
    Result r;
    // Into takes just code and text, so this wrapper drops the record.
    live->GetQuestionResult("R1", "q2", [&r](int c, std::string t, AnswerResult*) { Into(r)(c, std::move(t)); });
    for (int i = 0; i < 10 && r.calls == 0; ++i) {
        trdtest::PumpUntil([&] { return Waiting() == 1 || r.calls > 0; });
        // Steps only while the result is still out, so the clock is not moved past the end of the
        // wait before the counts are checked.
        if (r.calls == 0) RetryStep();
    }
    ASSERT_TRUE(trdtest::PumpUntil([&] { return r.calls > 0; }));
    EXPECT_EQ(r.code, 100);
    EXPECT_EQ(r.text, "wait");
    EXPECT_EQ(Sent(kResultPath), 6u);  // at 0, 1000, ..., 5000 ms
    // The wait is over, so one more step must neither ask again nor complete a second time.
    RetryStep();
    Idle();
    EXPECT_EQ(r.calls, 1);
}

TEST_F(LiveAnswerRequestsTest, DescriptionRetriesOnlyWhileItsRoomIsCurrentAndNeverCompletes) {
    // Passed to both requests below: for the description neither failure nor success calls the
    // completion. Success shows in GetLiveQueInfo instead, which the second half polls.
    const auto never = [](int, std::string, LiveQueInfo*) { ADD_FAILURE() << "completion called"; };
    // Without a room a failure ends it silently.
    server.Route("POST", kInfoPath, Failure("51", "m51"));
    live->GetLiveAnswerInfo("R1", never);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Sent(kInfoPath) == 1; }));
    Idle();
    // Steps the clock twice with no room entered. The count staying at 1 shows that the failure
    // planned no retry.
    RetryStep();
    RetryStep();
    Idle();
    EXPECT_EQ(Sent(kInfoPath), 1u);
    EXPECT_EQ(live->GetLiveQueInfo(), nullptr);

    // In its room it is asked again every second until it arrives.
    EnterQuizRoom(1, "1");
    // Five failures come before the description, more than the three retries other requests get,
    // so this request is not limited by a count. The sixth reply ends it.
    server.RouteSequence("POST", kInfoPath,
                         {Failure("51", "m51"), Failure("3", "x"), Failure("52", "m52"), Failure("53", "m53"),
                          Failure("54", "m54"), Reply("0", QuizBody(1))});
    live->GetLiveAnswerInfo("R1", never);
    // The arrival of the description ends the loop, since there is no completion to wait for. The
    // limit of ten rounds keeps a lost request from hanging the test.
    for (int i = 0; i < 10 && live->GetLiveQueInfo() == nullptr; ++i) {
        trdtest::PumpUntil([&] { return Waiting() == 1 || live->GetLiveQueInfo() != nullptr; });
        RetryStep();
    }
    ASSERT_NE(live->GetLiveQueInfo(), nullptr);
    EXPECT_EQ(Sent(kInfoPath), 6u);
    EXPECT_EQ(live->GetLiveQueInfo()->questionList.size(), 3u);
}

// Two requests wait for their retry when the room is left, and they end differently. StartAnswer
// completes once with its last failure, 51, while the description's request ends in silence.
// Neither sends again, so each path stays at one request.
TEST_F(LiveAnswerRequestsTest, LeavingTheRoomDuringARetryCompletesItOnce) {
    EnterQuizRoom(1, "4");
    server.Route("POST", kStartPath, Failure("51", "m51"));
    server.Route("POST", kInfoPath, Failure("52", "m52"));
    QueUnit* question = Question("q1", 1, 20);
    Result r;
    live->StartAnswer("R1", question, 1, Into(r));
    live->GetLiveAnswerInfo("R1", [](int, std::string, LiveQueInfo*) { ADD_FAILURE() << "completion called"; });
    // Both first failures must have come in and both retries be waiting before the room is left;
    // otherwise the test would cover leaving during a request and not during a retry.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Waiting() == 2; }));
    question->Release();  // the request keeps its own reference
    LeaveParsedRoom();
    RetryStep();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return r.calls > 0; }));
    EXPECT_EQ(r.code, 51);
    EXPECT_EQ(r.text, "m51");
    // Further steps show that the abandoned retries are gone: no second completion and no further
    // request.
    RetryStep();
    RetryStep();
    Idle();
    EXPECT_EQ(r.calls, 1);
    EXPECT_EQ(Sent(kStartPath), 1u);
    EXPECT_EQ(Sent(kInfoPath), 1u);
}

// Room B never reads room A's quiz: a description that arrives once its room is no longer current is dropped.
TEST_F(LiveAnswerRequestsTest, ADescriptionArrivingAfterTheRoomChangedIsDropped) {
    EnterQuizRoom(1, "1", "RA");
    vktest::ReplyGate gate;
    // The gate keeps the reply on the server, which fixes the order: asked in RA, room changed to
    // RB, and only then answered.
    server.RouteHandler("POST", kInfoPath, gate.Hold(Reply("0", QuizBody(1, 3, 0, "Quiz of A"))));
    live->GetLiveAnswerInfo("RA", nullptr);
    // Makes sure the request has reached the server before the room changes, so that it is truly
    // under way.
    ASSERT_TRUE(gate.WaitForHeld(1));
    EnterQuizRoom(1, "1", "RB");
    // Taken before the gate opens. Read afterwards, it could already include the late reply, and
    // the wait below would never see a rise.
    const uint64_t before = Replies();
    gate.Open();
    // Waiting for the reply to come in gives the null check its meaning; without it the
    // description could be missing merely because it had not arrived.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Replies() > before; }));
    EXPECT_EQ(live->GetLiveQueInfo(), nullptr);

    // The dropped reply must not block the new room, whose own description still loads.
    LiveQueInfo* info = LoadQuiz(QuizBody(1, 2, 0, "Quiz of B"), "RB");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->activityName, "Quiz of B");
}

// The effects of each success, as a table over the room's quiz kinds.
TEST_F(LiveAnswerRequestsTest, SuccessesChangeTheQuizStateOfTheirRoom) {
    RouteAllOk();
    for (int answerType : {1, 2, 3}) {
        SCOPED_TRACE(answerType);
        ChatRoomDetail* room = EnterQuizRoom(answerType, "4");
        // Each kind starts without a description of the kind before it, so the questions and the
        // stage of 1000 checked next come from this round's load.
        live->ClearLiveQueInfo();
        LiveQueInfo* info = LoadQuiz(QuizBody(answerType, 3, 1));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(live->GetAnswerStage(), 1000);

        // A question starts: the room's quiz runs, the question is pushed and running.
        QueUnit* second = info->FindQuestion("q2");
        EXPECT_EQ(Status([&](ResultCallback done) { live->StartAnswer("R1", second, answerType, done); }).code, 0);
        EXPECT_EQ(room->answerStatus, 1);
        EXPECT_EQ(live->GetAnswerStage(), 1001);
        EXPECT_EQ(second->queStatus, QueUnit::kRunning);
        EXPECT_TRUE(second->isPush);

        // The sponsor recorded on the platform is the user.
        EXPECT_EQ(Status([&](ResultCallback done) { live->RecordPlanStartAnswerUser("R1", done); }).code, 0);
        EXPECT_EQ(room->sponsorAnswerUser, "u1");

        // Entering again: the platform's sponsor and stage; at 1001 its question runs.
        server.Route(
            "POST", kReAccessPath,
            Reply("0", ParseJson(R"({"sponsorId":"s2","questionId":"q3","questionSort":3,"answerStatus":1001})")));
        // At 1001 the reply sets q3 running but does not mark it as pushed, which decides its
        // place in the order checked further down.
        EXPECT_EQ(Status([&](ResultCallback done) {
                      live->ReAccess("R1", [done](int c, std::string t, ReGetQueInfo*) { done(c, t); });
                  }).code,
                  0);
        EXPECT_EQ(room->sponsorAnswerUser, "s2");
        EXPECT_EQ(live->GetAnswerStage(), 1001);
        EXPECT_EQ(info->FindQuestion("q3")->queStatus, QueUnit::kRunning);
        server.Route("POST", kReAccessPath, Reply("0", ParseJson(R"({"questionId":"q1","answerStatus":1005})")));
        Status([&](ResultCallback done) {
            live->ReAccess("R1", [done](int c, std::string t, ReGetQueInfo*) { done(c, t); });
        });
        EXPECT_EQ(live->GetAnswerStage(), 1005);
        // The description listed q1 as pushed, so it was finished already; a reply with stage 1005
        // must not set it running as 1001 would.
        EXPECT_EQ(info->FindQuestion("q1")->queStatus, QueUnit::kFinished);

        // The second question's answer is published.
        room->answerStatus = 1;
        Status([&](ResultCallback done) { live->UpAnswerStatus("R1", "q2", 1002, done); });
        EXPECT_EQ(second->queStatus, QueUnit::kFinished);
        EXPECT_EQ(live->GetAnswerStage(), 1002);
        // Competition quizzes list the questions still to push first (q3 has not been pushed).
        std::string order;
        for (const QueUnit* q : info->questionList) order += q->questionId;
        // The order goes by isPush and not by queStatus: q3 still counts as unpushed although it
        // is running. The pushed q1 and q2 keep their order behind it, and kind 1 is not reordered
        // at all.
        EXPECT_EQ(order, answerType == 1 ? "q1q2q3" : "q3q1q2");
        EXPECT_EQ(room->answerStatus, 1);

        // The end of the quiz, by kind.
        if (answerType == 1) {
            Status([&](ResultCallback done) { live->UpAnswerStatus("R1", "q2", 1004, done); });
            EXPECT_EQ(room->answerStatus, 2);
        } else if (answerType == 2) {
            // Over once every question is pushed and finished when the status is reported.
            QueUnit* third = info->FindQuestion("q3");
            // q1 is finished from the description and q2 through the 1002 above, so q3 is the one
            // question still open. Both fields are needed for it to count as done.
            third->isPush = true;
            third->queStatus = QueUnit::kFinished;
            Status([&](ResultCallback done) { live->UpAnswerStatus("R1", "q3", 1003, done); });
            EXPECT_EQ(room->answerStatus, 2);
        } else {
            // Kind 3 ends on a 1003 that follows a 1005. The first report comes after 1002 and
            // leaves the quiz running; the pair below reports 1005 and then 1003 and ends it.
            Status([&](ResultCallback done) { live->UpAnswerStatus("R1", "q3", 1003, done); });
            EXPECT_EQ(room->answerStatus, 1);  // the stage was 1002, not 1005
            Status([&](ResultCallback done) { live->UpAnswerStatus("R1", "q3", 1005, done); });
            Status([&](ResultCallback done) { live->UpAnswerStatus("R1", "q3", 1003, done); });
            EXPECT_EQ(room->answerStatus, 2);
        }
        // The stage follows the last status reported, whether or not that report ended the quiz.
        EXPECT_EQ(live->GetAnswerStage(), answerType == 1 ? 1004 : 1003);
    }
}

// The current room is R1, the requests name R9. They are still sent and report success; just their
// effects on the quiz are left out.
TEST_F(LiveAnswerRequestsTest, SuccessesForAnotherRoomChangeNothing) {
    RouteAllOk();
    ChatRoomDetail* room = EnterQuizRoom(2, "4");
    LiveQueInfo* info = LoadQuiz(QuizBody(2, 3));
    QueUnit* first = info->FindQuestion("q1");
    EXPECT_EQ(Status([&](ResultCallback done) { live->StartAnswer("R9", first, 2, done); }).code, 0);
    Status([&](ResultCallback done) { live->RecordPlanStartAnswerUser("R9", done); });
    Status([&](ResultCallback done) { live->UpAnswerStatus("R9", "q1", 1002, done); });
    // Replaces the empty reply with a sponsor and a running stage, so that an effect applied to
    // the wrong room would show in the checks below.
    server.Route("POST", kReAccessPath, Reply("0", ParseJson(R"({"sponsorId":"s2","answerStatus":1001})")));
    Status([&](ResultCallback done) {
        live->ReAccess("R9", [done](int c, std::string t, ReGetQueInfo*) { done(c, t); });
    });
    // These are the values right after loading, so any of the four requests leaking into R1 would
    // break one of them.
    EXPECT_EQ(room->answerStatus, 0);
    EXPECT_EQ(room->sponsorAnswerUser, "");
    EXPECT_EQ(live->GetAnswerStage(), 1000);
    EXPECT_EQ(first->queStatus, QueUnit::kNotPushed);
    EXPECT_FALSE(first->isPush);
}

// A question referenced before the list was reordered, or before a new description replaced it, is still that
// question (clean under AddressSanitizer).
TEST_F(LiveAnswerRequestsTest, AHeldQuestionOutlivesReordersAndNewDescriptions) {
    RouteAllOk();
    EnterQuizRoom(3, "4");
    LiveQueInfo* info = LoadQuiz(QuizBody(3, 3, 1));
    QueUnit* held = info->questionList[0];  // q1, pushed
    // Without this reference, held would depend on the description's list, which is replaced
    // further down.
    held->AddRef();
    QueUnit* running = info->FindQuestion("q2");
    Status([&](ResultCallback done) { live->StartAnswer("R1", running, 3, done); });
    Status([&](ResultCallback done) { live->UpAnswerStatus("R1", "q2", 1002, done); });
    // With q1 and q2 pushed, the unpushed q3 moves to the front, so index 0 now names another
    // question while held still points at q1.
    EXPECT_EQ(info->questionList[0]->questionId, "q3");
    EXPECT_EQ(held->questionId, "q1");
    EXPECT_EQ(held->questionName, "Question 1");
    // Comparing pointers shows that the reorder moves the records themselves; copies would have
    // left held cut off from the list.
    EXPECT_EQ(info->FindQuestion("q1"), held);

    // A request that started on a question of the old description finishes on that question.
    server.Route("POST", kBattleStartPath, Failure("51", "m51"));
    QueUnit* third = info->FindQuestion("q3");
    Result r;
    live->StartAnswer("R1", third, 3, Into(r));
    // The retry must be waiting before the new description is loaded, so that the request spans
    // both.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return Waiting() == 1; }));
    // From here on info, running and third may point to released records and are not used again.
    // The request lives on its own reference to the old q3, and held on the one taken above.
    LoadQuiz(QuizBody(3, 2, 0, "Second quiz"));
    server.Route("POST", kBattleStartPath, Reply("0", Json::Value(Json::objectValue)));
    RetryStep();
    ASSERT_TRUE(trdtest::PumpUntil([&] { return r.calls > 0; }));
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(held->questionId, "q1");
    EXPECT_EQ(held->sort, 1);
    EXPECT_EQ(live->GetLiveQueInfo()->activityName, "Second quiz");
    // The new description has two questions, so the finished request must not have brought the old
    // q3 into it.
    EXPECT_EQ(live->GetLiveQueInfo()->FindQuestion("q3"), nullptr);
    // Gives back the test's reference, which may be the last one now that the old description is
    // replaced, so held is not read after it.
    held->Release();
}

}  // namespace
}  // namespace liveanswertest
