// The live quiz's IM steps: what each sender writes and to whom, the steps received from each kind of sender in
// each kind of room, and the quiz state kept between them (merge, clear, stage).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Service/LiveAnswer/LiveAnswerJson.h"
#include "src/LogCapture.h"
#include "src/Service/Im/RecordingElemHandler.h"
#include "src/Service/LiveAnswer/LiveAnswerEventLog.h"
#include "src/Service/LiveAnswer/LiveAnswerFixture.h"

namespace liveanswertest {
namespace {

using Lines = std::vector<std::string>;

// Tests enter a room with EnterQuizRoom, then either send steps through live or feed them in with
// ReceiveNow. What the service raised is read from events, and what it declined to consume from
// after.
class LiveAnswerImTest : public LiveAnswerServerTest {
protected:
    void SetUp() override {
        LiveAnswerServerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartQuiz());
        // Has to follow StartQuiz, since live is null until then.
        events = std::make_unique<LiveAnswerEventLog>(live);
        // Offered what the quiz service passes on.
        im->AddCustomElemHandler(&after);
    }
    // The payload of a sent envelope.
    static Json::Value Payload(const Json::Value& envelope) {
        // The payload travels as JSON text inside the JSON envelope, so it needs a second parse.
        // The text is expected to end in a newline.
        const std::string text = envelope["actionParam"].asString();
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        return ParseJson(text);
    }
    // The caller owns the returned reference and must call Release on it.
    RankInfo* SampleRank() {
        auto* rank = new RankInfo;
        rank->award = "Cup";
        rank->totalPass = 2;
        rank->rewardWay = "1";
        rank->personalAward = "5";
        rank->rankList = {{"v1", "Vic", 1, "http://a/v1.png", 31}};
        return rank;
    }
    // The envelope of quiz step `action` with `payload` for room `roomId`.
    static Json::Value Step(const std::string& action, const Json::Value& payload, const std::string& roomId = "R1") {
        return Envelope("notify", action, payload, roomId);
    }

    std::unique_ptr<LiveAnswerEventLog> events;
    // Registered by address behind the quiz service, so a count of 0 after a step means the
    // service consumed it.
    RecordingElemHandler after{true};
};

TEST_F(LiveAnswerImTest, StepsGoToTheirConversationWithTheirPayloads) {
    ChatRoomDetail* room = EnterQuizRoom(1, "4", "R1", "u1");
    LiveQueInfo* info = LoadQuiz(QuizBody(1));
    ASSERT_NE(info, nullptr);
    // Borrowed from the loaded description and not released here, unlike result and rank.
    QueUnit* first = info->FindQuestion("q1");
    // The deleter calls Release, so the reference is dropped even when an ASSERT below returns
    // early.
    auto result = std::unique_ptr<AnswerResultEx, void (*)(AnswerResultEx*)>(new AnswerResultEx,
                                                                             [](AnswerResultEx* r) { r->Release(); });
    result->questionId = "q1";
    result->questionName = "Question 1";
    result->sort = 1;
    // Deliberately unlike the description's three questions: the 5002 payload must say "3", which
    // shows that this field is not what gets sent.
    result->total = 9;
    result->answerTimes = 21;
    result->correctCount = 4;
    result->errorCount = 2;
    result->options = {{"q1o1", 4, "Yes", true}, {"q1o2", 2, "No", false}};
    RankInfo* rank = SampleRank();

    // The order of these calls fixes the indexes used below: the four single messages become
    // single[0] to single[3] and the two room-wide ones group[0] and group[1].
    live->SendStartAnswerMsg("R1", "a1");
    live->SendPushQueMsg("R1", "a1", first);
    live->SendQueAnswerMsg("R1", "a1", result.get());
    live->SendRankMsg("R1", "a1", rank);
    live->SendNextQueMsg("R1", first);
    live->SendCompeteRankMsg("R1", rank);
    rank->Release();

    const std::vector<Json::Value> single = Sent("SendC2CCustomMessage", 4);
    const std::vector<Json::Value> group = Sent("SendCustomMessage", 2);
    ASSERT_EQ(single.size(), 4u);
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(SentTo(), (Lines{"a1", "a1", "a1", "a1"}));
    for (const Json::Value* envelope : {&single[0], &single[1], &single[2], &single[3], &group[0], &group[1]}) {
        EXPECT_EQ((*envelope)["RoomId"], "R1");
        for (const char* key : {"Content", "NickName", "HeadUrl", "Company"}) EXPECT_EQ((*envelope)[key], "") << key;
    }
    const char* actions[] = {"5000", "5001", "5002", "5003"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(single[i]["userAction"], actions[i]);
    EXPECT_EQ(group[0]["userAction"], "5004");
    EXPECT_EQ(group[1]["userAction"], "5005");

    // 5000: the description's texts, always the rice prize kind, the room's sponsor.
    const Json::Value start = Payload(single[0]);
    EXPECT_EQ(start["activityName"], "Quiz");
    // QuizBody sets priceType "2", so this value does not come from the description.
    EXPECT_EQ(start["priceType"], "1");
    EXPECT_EQ(start["priceContent"], "A book");
    EXPECT_EQ(start["sponsorAnswerUser"], "u1");
    // 5001 and 5004: texts only, the description's question count as total.
    for (const Json::Value& envelope : {single[1], group[0]}) {
        const Json::Value pushed = Payload(envelope);
        EXPECT_EQ(pushed["questionId"], "q1");
        EXPECT_EQ(pushed["sort"], "1");
        EXPECT_EQ(pushed["total"], "3");
        EXPECT_EQ(pushed["answerTimes"], "21");
        EXPECT_EQ(pushed["options"][0]["isCorrect"], "1");
        EXPECT_EQ(pushed["options"][1]["isCorrect"], "0");
        EXPECT_EQ(pushed["options"][1]["optionContent"], "No");
    }
    // 5002: the description's count too, the option counts as integers.
    const Json::Value answer = Payload(single[2]);
    EXPECT_EQ(answer["total"], "3");
    EXPECT_EQ(answer["correctCount"], "4");
    EXPECT_EQ(answer["errorCount"], "2");
    EXPECT_EQ(answer["options"][0]["answerNum"], 4);
    EXPECT_EQ(answer["options"][0]["isCorrect"], "1");
    // 5003 and 5005: numbers as text.
    for (const Json::Value& envelope : {single[3], group[1]}) {
        const Json::Value ranked = Payload(envelope);
        EXPECT_EQ(ranked["totalPass"], "2");
        EXPECT_EQ(ranked["rankList"][0]["rank"], "1");
        EXPECT_EQ(ranked["rankList"][0]["answerTakeTimes"], "31");
        EXPECT_EQ(ranked["rankList"][0]["avatar"], "http://a/v1.png");
    }
    // The user is the sponsor and an assistant: the echoes of its own steps act as received ones.
    Settle();
    // The lines follow the order of sending. The score reads 0 in the push and next lines although
    // the description holds 10, because it does not survive the trip through the message.
    EXPECT_EQ(events->lines,
              (Lines{"start:Quiz/A book", "push:q1/1/3/21/0/q1o1=1,q1o2=0,", "answer:q1/1/3/4/2/q1o1=4!,q1o2=2,",
                     "rank:Cup/2/v1#1,", "next:q1/1/3/21/0/q1o1=1,q1o2=0,", "competeRank:Cup/2/v1#1,"}));
    EXPECT_EQ(room->sponsorAnswerUser, "u1");
    // Set by the 5001 step for the first question; the 5004 step for the same question does not
    // touch it.
    EXPECT_EQ(room->answerStatus, 1);
}

// The room is current but LoadQuiz is never called, so the senders that take texts or the question
// count from the description have nothing to work from.
TEST_F(LiveAnswerImTest, WithoutADescriptionTheQuizStepsSendNothing) {
    EnterQuizRoom(1, "4");
    LogCapture log;
    QueUnit* question = new QueUnit;
    auto* result = new AnswerResultEx;
    live->SendStartAnswerMsg("R1", "a1");
    live->SendPushQueMsg("R1", "a1", question);
    live->SendQueAnswerMsg("R1", "a1", result);
    live->SendNextQueMsg("R1", question);
    Settle();
    EXPECT_TRUE(sdk->CallsOf("SendC2CCustomMessage(").empty());
    EXPECT_TRUE(sdk->CallsOf("SendCustomMessage(").empty());
    // One log entry for each of the four refused calls.
    EXPECT_EQ(log.Count("get live info error"), 4u);
    // The pass lists need no description.
    RankInfo* rank = SampleRank();
    // The payload comes entirely from the RankInfo, which is why these two still go out.
    live->SendRankMsg("R1", "a1", rank);
    live->SendCompeteRankMsg("R1", rank);
    EXPECT_EQ(Sent("SendC2CCustomMessage", 1).size(), 1u);
    EXPECT_EQ(Sent("SendCustomMessage", 1).size(), 1u);
    // Sending leaves the caller's references with the caller, so each record is released here.
    rank->Release();
    result->Release();
    question->Release();
}

// Received steps, as a table over their senders: the live anchor "a1", another anchor "a2", the assistants "s1" and
// "s2", a viewer "v1", a look-alike of "s1" without the business prefix, someone of another room "x1".
TEST_F(LiveAnswerImTest, ReceivedStepsActOnlyFromThoseWhoMaySendThem) {
    // Builds the payload with the sender's own writer, so the received form matches the sent one.
    // push(2) comes back from the log as "q2/2/3/20/0/o1=1,", where the 3 is the total passed to
    // the writer.
    auto push = [](int sort) {
        QueUnit q;
        q.questionId = "q" + std::to_string(sort);
        q.sort = sort;
        q.answerTimes = 20;
        q.options = {{"o1", "Yes", true}};
        return LiveAnswerJson::WriteQuestionIm(q, 3);
    };
    RankInfo* rank = SampleRank();
    // The JSON value stands on its own, so the record can be released straight away.
    const Json::Value ranked = LiveAnswerJson::WriteRank(*rank);
    rank->Release();
    Json::Value started;
    started["activityName"] = "Quiz";
    started["priceContent"] = "A book";
    started["sponsorAnswerUser"] = "s2";  // never believed: the sender is the sponsor
    Json::Value answer = ParseJson(
        R"({"questionId":"q1","sort":"1","total":"3","correctCount":"5","errorCount":"1",
            "options":[{"optionId":"o1","answerNum":5,"isCorrect":"1"}]})");
    // The rows follow three rules. 5000 needs an assistant, and the sponsor's place must be empty
    // or already theirs. 5001 to 5003 need the recorded sponsor. 5004 and 5005 are accepted from
    // anchors and assistants alike, whoever the sponsor is.
    struct Case {
        const char* from;
        const char* action;
        Json::Value payload;
        const char* sponsorBefore;
        Lines fired;
        const char* sponsorAfter;
        int answerStatus;
    } cases[] = {
        {"biz_s1", "5000", started, "", {"start:Quiz/A book"}, "s1", 0},
        {"biz_s1", "5000", started, "s1", {"start:Quiz/A book"}, "s1", 0},
        {"biz_s2", "5000", started, "s1", {}, "s1", 0},
        {"biz_a1", "5000", started, "", {}, "", 0},
        {"biz_a2", "5000", started, "", {}, "", 0},
        {"biz_v1", "5000", started, "", {}, "", 0},
        {"s1", "5000", started, "", {}, "", 0},
        {"biz_x1", "5000", started, "", {}, "", 0},
        {"biz_s1", "5001", push(1), "s1", {"push:q1/1/3/20/0/o1=1,"}, "s1", 1},
        {"biz_s1", "5001", push(2), "s1", {"push:q2/2/3/20/0/o1=1,"}, "s1", 0},
        {"biz_s2", "5001", push(1), "s1", {}, "s1", 0},
        {"biz_a1", "5001", push(1), "s1", {}, "s1", 0},
        {"biz_a1", "5001", push(1), "", {}, "", 0},
        {"biz_s1", "5002", answer, "s1", {"answer:q1/1/3/5/1/o1=5!,"}, "s1", 0},
        {"biz_a2", "5002", answer, "s1", {}, "s1", 0},
        {"biz_s1", "5003", ranked, "s1", {"rank:Cup/2/v1#1,"}, "s1", 0},
        {"biz_a1", "5003", ranked, "s1", {}, "s1", 0},
        {"biz_a1", "5004", push(1), "s1", {"next:q1/1/3/20/0/o1=1,"}, "s1", 0},
        {"biz_s2", "5004", push(2), "s1", {"next:q2/2/3/20/0/o1=1,"}, "s1", 0},
        {"biz_v1", "5004", push(1), "s1", {}, "s1", 0},
        {"biz_x1", "5004", push(1), "s1", {}, "s1", 0},
        {"biz_a2", "5005", ranked, "s1", {"competeRank:Cup/2/v1#1,"}, "s1", 0},
        {"biz_v1", "5005", ranked, "s1", {}, "s1", 0},
    };
    // No description is loaded: received steps carry their own texts and totals and fire without
    // one.
    ChatRoomDetail* room = EnterQuizRoom(1, "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.action + " sponsor " + c.sponsorBefore);
        // Sponsor and status are put back for every row, so unlike a running quiz the rows do not
        // depend on each other.
        room->sponsorAnswerUser = c.sponsorBefore;
        room->answerStatus = 0;
        events->lines.clear();
        LogCapture log;
        ReceiveNow(c.from, Step(c.action, c.payload));
        EXPECT_EQ(events->lines, c.fired);
        EXPECT_EQ(room->sponsorAnswerUser, c.sponsorAfter);
        // Only an accepted 5001 with sort 1 turns this to 1; the push of question 2 leaves it at
        // 0.
        EXPECT_EQ(room->answerStatus, c.answerStatus);
        // Refused steps are consumed, with one warning naming the step and the sender.
        EXPECT_EQ(after.Count(), 0u);
        // A refused 5000 from s2 logs "quiz step 5000 from biz_s2" once; an accepted step must not
        // log it at all.
        EXPECT_EQ(log.Count(std::string("quiz step ") + c.action + " from " + c.from), c.fired.empty() ? 1u : 0u);
    }
}

TEST_F(LiveAnswerImTest, StepsOfAnotherRoomOrQuizKindAreConsumedWithoutEffect) {
    const Json::Value started = ParseJson(R"({"activityName":"Quiz","priceContent":"P"})");
    // Kind 1 is the one that takes these steps; in the others even an assistant's valid start
    // changes nothing.
    for (int answerType : {0, 2, 3}) {
        SCOPED_TRACE(answerType);
        ChatRoomDetail* room = EnterQuizRoom(answerType, "1");
        ReceiveNow("biz_s1", Step("5000", started));
        EXPECT_TRUE(events->lines.empty());
        EXPECT_EQ(room->sponsorAnswerUser, "");
    }
    ChatRoomDetail* room = EnterQuizRoom(1, "1");
    // The envelope names R2 while R1 is current, so a valid sender is not enough.
    ReceiveNow("biz_s1", Step("5000", started, "R2"));
    EXPECT_TRUE(events->lines.empty());
    EXPECT_EQ(room->sponsorAnswerUser, "");
    // With no current room the step is still consumed, which the count of after confirms below.
    LeaveParsedRoom();
    ReceiveNow("biz_s1", Step("5000", started));
    EXPECT_TRUE(events->lines.empty());
    EXPECT_EQ(after.Count(), 0u);

    // Other codes pass on to the handlers after it.
    EnterQuizRoom(1, "1");
    ReceiveNow("biz_s1", Step("5006", started));
    // Exactly one, so none of the earlier steps slipped through either.
    ASSERT_EQ(after.Count(), 1u);
    EXPECT_EQ(after.Received()[0].record.userAction, "5006");
    // A received step names no sponsor of its own, and the live anchor's echo of 5000 is no assistant's.
    EXPECT_TRUE(events->lines.empty());
}

// The user's own steps come back as echoes and pass for the user's own role: an assistant's start records the user
// as the sponsor; an anchor's start is no assistant's and acts on nothing; a room-wide step acts for both.
TEST_F(LiveAnswerImTest, EchoesOfOwnStepsPassForTheUsersRole) {
    // "4" enters as an assistant and "1" as an anchor; only the first may start a quiz.
    for (const char* identity : {"4", "1"}) {
        SCOPED_TRACE(identity);
        ChatRoomDetail* room = EnterQuizRoom(1, identity);
        LoadQuiz(QuizBody(1));
        events->lines.clear();
        live->SendStartAnswerMsg("R1", "a1");
        const bool assistant = std::string(identity) == "4";
        // Read with no pump in between, so the echo must have been handled before the send
        // returned.
        EXPECT_EQ(events->lines, assistant ? Lines{"start:Quiz/A book"} : Lines{});
        EXPECT_EQ(room->sponsorAnswerUser, assistant ? "u1" : "");
        events->lines.clear();
        live->SendNextQueMsg("R1", live->GetLiveQueInfo()->FindQuestion("q2"));
        // QuizBody gives question i an answerTimes of 20 + i, hence 22 for q2.
        EXPECT_EQ(events->lines, Lines{"next:q2/2/3/22/0/q2o1=1,q2o2=0,"});
    }
}

TEST_F(LiveAnswerImTest, MergePairsOptionsByPositionAndCountsMissingOnesAsZero) {
    EnterQuizRoom(1, "1");
    auto* stats = new AnswerResult;
    stats->questionId = "q2";
    stats->correctCount = 6;
    stats->errorCount = 3;
    // Runs before LoadQuiz on purpose: without a description there is nothing to merge with, and
    // the result is null.
    EXPECT_EQ(live->MergeAnswerResultInfo(stats), nullptr);  // nothing cached
    EXPECT_EQ(live->MergeAnswerResultInfo(nullptr), nullptr);
    LoadQuiz(QuizBody(1));

    LogCapture log;
    // Counts are matched by position, not by id. The 3 of q2o2 stands first and so lands on q2o1,
    // the first option of the description; the second option has no counterpart and gets 0.
    stats->options = {{"q2o2", 3}};  // fewer options, in another order
    AnswerResultEx* merged = live->MergeAnswerResultInfo(stats);
    ASSERT_NE(merged, nullptr);
    // The merged record is a new one that belongs to the caller, who releases it.
    EXPECT_EQ(merged->RefCount(), 1);
    EXPECT_EQ(merged->questionId, "q2");
    EXPECT_EQ(merged->questionName, "Question 2");
    EXPECT_EQ(merged->sort, 2);
    EXPECT_EQ(merged->total, 3);
    EXPECT_EQ(merged->answerTimes, 22);
    EXPECT_EQ(merged->questionScore, 10);
    EXPECT_EQ(merged->correctCount, 6);
    EXPECT_EQ(merged->errorCount, 3);
    ASSERT_EQ(merged->options.size(), 2u);
    EXPECT_EQ(merged->options[0].optionId, "q2o1");
    EXPECT_EQ(merged->options[0].answerNum, 3);
    EXPECT_TRUE(merged->options[0].isCorrect);
    EXPECT_EQ(merged->options[1].optionContent, "No");
    EXPECT_EQ(merged->options[1].answerNum, 0);
    // The ids differ at the first position, which is logged once; the missing second entry adds no
    // warning.
    EXPECT_EQ(log.Count("question and answerResult order is diffrent"), 1u);
    merged->Release();

    // The description holds only q1 to q3, so an unknown question gives null.
    stats->questionId = "q9";
    EXPECT_EQ(live->MergeAnswerResultInfo(stats), nullptr);
    stats->Release();
}

TEST_F(LiveAnswerImTest, ClearDropsTheDescriptionAndIdlesTheStageOnlyWhenOneIsCached) {
    EnterQuizRoom(1, "1");
    server.Route("POST", kUpStatusPath, Reply("0", Json::Value(Json::objectValue)));
    // With nothing cached this does nothing, and the stage stays at its initial 1000.
    live->ClearLiveQueInfo();
    EXPECT_EQ(live->GetAnswerStage(), 1000);
    LoadQuiz(QuizBody(1));
    // Status waits for the server's answer, so the stage is read only after the change has been
    // accepted.
    Status([&](ResultCallback done) { live->UpAnswerStatus("R1", "q1", 1003, done); });
    EXPECT_EQ(live->GetAnswerStage(), 1003);
    live->ClearLiveQueInfo();
    EXPECT_EQ(live->GetLiveQueInfo(), nullptr);
    EXPECT_EQ(live->GetAnswerStage(), 1000);
    // No description is cached any more, yet the stage still moves to 1001. The clear that follows
    // finds nothing to drop and therefore leaves the stage alone.
    Status([&](ResultCallback done) { live->UpAnswerStatus("R1", "q1", 1001, done); });
    live->ClearLiveQueInfo();
    EXPECT_EQ(live->GetAnswerStage(), 1001);
}

}  // namespace
}  // namespace liveanswertest
