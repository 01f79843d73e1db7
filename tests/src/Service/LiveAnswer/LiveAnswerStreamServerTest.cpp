// The live quiz's steps inside the stream: the codes and payloads the senders hand to the audio/video service (as the
// scripted media library records them, percent-encoded with their zero byte), and the steps received inside a played
// stream, plain or encoded, by room kind and by the user's role.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Service/AV/AVService.h"
#include "Service/LiveAnswer/LiveAnswerJson.h"
#include "src/LogCapture.h"
#include "src/Service/LiveAnswer/LiveAnswerEventLog.h"
#include "src/Service/LiveAnswer/LiveAnswerFixture.h"

namespace liveanswertest {
namespace {

using Lines = std::vector<std::string>;

std::string Unescape(const std::string& text) {
    int length = 0;
    char* plain = curl_easy_unescape(nullptr, text.data(), static_cast<int>(text.size()), &length);
    std::string out(plain, static_cast<size_t>(length));
    curl_free(plain);
    return out;
}
std::string Escape(const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
    std::string out(escaped);
    curl_free(escaped);
    return out;
}

class LiveAnswerStreamTest : public LiveAnswerServerTest {
protected:
    void SetUp() override {
        LiveAnswerServerTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartQuiz());
        av = AVService::Create();
        ASSERT_NO_FATAL_FAILURE(PlayRoomStreams());
        events = std::make_unique<LiveAnswerEventLog>(live);
    }
    // The live messages sent so far, once `count` have reached the library: the text as the sender wrote it.
    std::vector<std::string> SentTexts(size_t count) {
        EXPECT_TRUE(trdtest::PumpUntil([&] { return sdk->CallsOf("sendLiveMessage(").size() >= count; }));
        std::vector<std::string> texts;
        for (const auto& call : sdk->CallsOf("sendLiveMessage(")) {
            const std::string inner = call.text.substr(16, call.text.size() - 17);  // "<escaped>,<size>"
            const size_t comma = inner.rfind(',');
            const std::string escaped = inner.substr(0, comma);
            // The size counts the zero byte after the encoded text.
            EXPECT_EQ(std::stoul(inner.substr(comma + 1)), escaped.size() + 1) << call.text;
            texts.push_back(Unescape(escaped));
        }
        return texts;
    }
    Json::Value SentMessage(size_t index) {
        const std::vector<std::string> texts = SentTexts(index + 1);
        if (texts.size() <= index) return Json::Value();
        EXPECT_EQ(texts[index].back(), '\n');
        return ParseJson(texts[index]);
    }
    // Hands the client a live message received inside the played stream `stream` (the live anchor's unless named),
    // with its zero byte, and lets it arrive.
    void Receive(const std::string& text, const std::string& stream = kLiveAnchorStream) {
        sdk->RaiseLiveMessage(text + std::string(1, '\0'), static_cast<int>(text.size() + 1), stream);
        for (int i = 0; i < 5; ++i) trdtest::PumpOnce();
    }
    static std::string Message(int code, const Json::Value& payload) {
        Json::Value message;
        message["userAction"] = code;
        message["actionParam"] = payload;
        return Im::CompactJson(message) + "\n";
    }

    AVService* av = nullptr;
    std::unique_ptr<LiveAnswerEventLog> events;
};

TEST_F(LiveAnswerStreamTest, StepsCarryTheirCodeByQuizKind) {
    EnterQuizRoom(1, "1");
    LiveQueInfo* info = LoadQuiz(QuizBody(1));
    auto* result = new AnswerResultEx;
    auto* rank = new RankInfo;
    const struct {
        int answerType;
        int push, answer, stop;
    } cases[] = {{1, 1001, 1002, 1022}, {2, 1010, 1011, 1012}, {3, 1020, 1021, 1022}, {0, 1020, 1021, 1022}};
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answerType);
        live->SendStartAnswerStream();
        live->SendPushQueStream(info->questionList[0], c.answerType);
        live->SendQueAnswerStream(result, c.answerType);
        live->SendRankStream(rank);
        live->SendStopAnswerStream(c.answerType);
        const int codes[] = {1000, c.push, c.answer, 1003, c.stop};
        for (int code : codes) EXPECT_EQ(SentMessage(sent++)["userAction"], code);
        EXPECT_EQ(SentMessage(sent - 1)["actionParam"], "");
    }
    result->Release();
    rank->Release();
}

TEST_F(LiveAnswerStreamTest, PayloadsCarryIntegersWhereTheStreamWantsThem) {
    ChatRoomDetail* room = EnterQuizRoom(1, "1", "R1", "s1");
    LiveQueInfo* info = LoadQuiz(QuizBody(1));
    QueUnit* first = info->questionList[0];
    live->SendStartAnswerStream();
    live->SendPushQueStream(first, 1);
    auto* result = new AnswerResultEx;
    result->questionId = "q1";
    result->sort = 1;
    result->total = 9;
    result->correctCount = 3;
    result->questionScore = 10;
    result->options = {{"q1o1", 3, "Yes", true}};
    live->SendQueAnswerStream(result, 1);
    result->Release();
    auto* rank = new RankInfo;
    rank->totalPass = 4;
    rank->rankList = {{"v1", "Vic", 2, "", 33}};
    live->SendRankStream(rank);
    rank->Release();

    const Json::Value start = SentMessage(0)["actionParam"];
    EXPECT_EQ(start["activityName"], "Quiz");
    EXPECT_EQ(start["priceType"], "2");  // the description's own, unlike the IM step
    EXPECT_EQ(start["priceContent"], "A book");
    EXPECT_EQ(start["sponsorAnswerUser"], room->sponsorAnswerUser);
    const Json::Value pushed = SentMessage(1)["actionParam"];
    EXPECT_EQ(pushed["questionId"], "q1");
    EXPECT_EQ(pushed["sort"], 1);
    EXPECT_EQ(pushed["total"], 3);
    EXPECT_EQ(pushed["answerTimes"], 21);
    EXPECT_EQ(pushed["questionScore"], 10);
    EXPECT_EQ(pushed["isPush"], 0);
    EXPECT_EQ(pushed["options"][0]["isCorrect"], 1);
    const Json::Value answered = SentMessage(2)["actionParam"];
    EXPECT_EQ(answered["total"], 9);  // the record's own total
    EXPECT_EQ(answered["correctCount"], 3);
    EXPECT_EQ(answered["options"][0]["answerNum"], 3);
    EXPECT_EQ(answered["options"][0]["isCorrect"], 1);
    const Json::Value ranked = SentMessage(3)["actionParam"];
    EXPECT_EQ(ranked["totalPass"], "4");
    EXPECT_EQ(ranked["rankList"][0]["rank"], "2");
    EXPECT_EQ(ranked["rankList"][0]["answerTakeTimes"], "33");

    // Without a description the start and the questions send nothing.
    live->ClearLiveQueInfo();
    QueUnit* loose = new QueUnit;
    live->SendStartAnswerStream();
    live->SendPushQueStream(loose, 1);
    loose->Release();
    Settle();
    EXPECT_EQ(sdk->CallsOf("sendLiveMessage(").size(), 4u);
}

// What the live anchor's client sends reaches an assistant's client as the stream's events.
TEST_F(LiveAnswerStreamTest, ReceivedStepsFireTheirEventsPlainOrEncoded) {
    ChatRoomDetail* room = EnterQuizRoom(1, "4");
    LiveQueInfo* info = LoadQuiz(QuizBody(1));
    live->SendPushQueStream(info->questionList[0], 1);
    const std::string sent = SentTexts(1).at(0);

    LogCapture log;
    Receive(Escape(sent));  // as the library hands it on: still encoded
    EXPECT_EQ(events->lines, Lines{"streamPush:q1/1/3/21/10/q1o1=1,q1o2=0,"});
    EXPECT_EQ(room->answerStatus, 1);
    EXPECT_EQ(log.Count("LiveAnswer recv decode:"), 1u);
    // The same step twice fires twice; a plain one is read as it is.
    Receive(sent);
    EXPECT_EQ(events->lines.size(), 2u);
    EXPECT_EQ(log.Count("LiveAnswer recv decode:"), 1u);

    events->lines.clear();
    Json::Value answer = ParseJson(
        R"({"questionId":"q1","sort":1,"total":3,"correctCount":5,"errorCount":1,"questionScore":10,
            "options":[{"optionId":"o+1","answerNum":5,"isCorrect":1}]})");
    Receive(Escape(Message(1002, answer)));
    RankInfo rank;
    rank.award = "A+B";
    rank.totalPass = 3;
    rank.rankList = {{"v1", "Vic", 1, "", 30}};
    Receive(Escape(Message(1003, LiveAnswerJson::WriteRank(rank))));
    EXPECT_EQ(events->lines, (Lines{"streamAnswer:q1/1/3/5/1/o+1=5!,", "streamRank:A+B/3/v1#1,"}));
    EXPECT_EQ(room->answerStatus, 2);

    // The start records the sponsor it names only when that is staff of the room.
    events->lines.clear();
    for (const char* sponsor : {"s2", "v9", "a1"}) {
        Json::Value start;
        start["activityName"] = "Quiz";
        start["priceContent"] = "P";
        start["sponsorAnswerUser"] = sponsor;
        Receive(Message(1000, start));
    }
    EXPECT_EQ(events->lines, (Lines{"streamStart:Quiz/P", "streamStart:Quiz/P", "streamStart:Quiz/P"}));
    EXPECT_EQ(room->sponsorAnswerUser, "a1");
    events->lines.clear();
    Json::Value start = ParseJson(R"({"sponsorAnswerUser":"v9"})");
    Receive(Message(1000, start));
    EXPECT_EQ(room->sponsorAnswerUser, "a1");
}

TEST_F(LiveAnswerStreamTest, OtherCodesKindsAndRolesFireNothing) {
    const std::string push = Message(1001, ParseJson(R"({"questionId":"q1","sort":1})"));
    // Competition codes and unreadable text, in a pass-quiz room of an anchor.
    ChatRoomDetail* room = EnterQuizRoom(1, "1");
    LogCapture log;
    for (int code : {1010, 1011, 1012, 1020, 1021, 1022, 999}) Receive(Message(code, ParseJson(R"({"sort":1})")));
    Receive(Im::CompactJson(ParseJson(R"({"userAction":1022,"actionParam":""})")));
    Receive("hello %7B");
    Receive("%ZZ{");
    EXPECT_TRUE(events->lines.empty());
    EXPECT_EQ(room->answerStatus, 0);
    EXPECT_EQ(log.Count("live Answer json format err"), 2u);
    // Competition rooms and viewers.
    for (const auto& [answerType, identity] : {std::pair{2, "1"}, std::pair{3, "4"}, std::pair{1, "3"}}) {
        SCOPED_TRACE(identity);
        room = EnterQuizRoom(answerType, identity);
        Receive(push);
        Receive(Escape(push));
        EXPECT_TRUE(events->lines.empty());
        EXPECT_EQ(room->answerStatus, 0);
    }
    LeaveParsedRoom();
    Receive(push);
    EXPECT_TRUE(events->lines.empty());
}

// The staff's clients also play the stream of a viewer on the mic-link: a step inside it, or inside a stream nobody
// announced, or one the library cannot place, changes nothing; the same step inside the live anchor's stream does.
TEST_F(LiveAnswerStreamTest, StepsCountOnlyInsideTheLiveAnchorsStream) {
    ChatRoomDetail* room = EnterQuizRoom(1, "4");
    const std::string push = Message(1001, ParseJson(R"({"questionId":"q1","sort":1})"));
    Json::Value start;
    start["activityName"] = "Quiz";
    start["sponsorAnswerUser"] = "s1";
    LogCapture log;
    for (const char* stream : {kGuestStream, "s-unknown", ""}) {
        SCOPED_TRACE(stream);
        Receive(push, stream);
        Receive(Escape(Message(1000, start)), stream);
        Receive(Message(1003, ParseJson(R"({"totalPass":"1","award":"Cup","rankList":[]})")), stream);
    }
    sdk->RaiseLiveMessage(push + std::string(1, '\0'), static_cast<int>(push.size() + 1));
    Settle();
    EXPECT_TRUE(events->lines.empty());
    EXPECT_EQ(room->answerStatus, 0);
    EXPECT_EQ(room->sponsorAnswerUser, "");
    EXPECT_EQ(log.Count("not the live anchor's: ignored"), 10u) << log.All();

    Receive(push);
    EXPECT_EQ(events->lines.size(), 1u);
    EXPECT_EQ(room->answerStatus, 1);
}

// Unloading takes the service's own handler off the live-message event; the other subscribers stay.
TEST_F(LiveAnswerStreamTest, UnloadLeavesTheOtherLiveMessageSubscribers) {
    EnterQuizRoom(1, "1");
    std::vector<std::string> other;
    av->OnLiveMessage += [&other](std::string text, std::string, std::string) { other.push_back(std::move(text)); };
    const std::string push = Message(1001, ParseJson(R"({"questionId":"q1","sort":1})"));
    Receive(push);
    ASSERT_EQ(events->lines.size(), 1u);
    live->UnLoad();
    Receive(push);
    ASSERT_TRUE(trdtest::PumpUntil([&] { return other.size() == 2; }));
    EXPECT_EQ(other[1], push);
    EXPECT_EQ(events->lines.size(), 1u);
}

}  // namespace
}  // namespace liveanswertest
