// The exam service's push, result and reward requests against the loopback platform server: paths by room kind,
// parameters in order with awkward values, the reply mapping, money as integer fen and the wrong-answer marks.
#include <gtest/gtest.h>

#include "Service/Exam/BaseExam.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"

namespace chatroomtest {
namespace {

// Checks what the exam service sends and what it makes of the answers, with a local server playing
// the platform. Each test logs in first, sets a reply for a path, calls the service and pumps
// messages until a counter shows that the completions have run. The recorded requests are then
// read back through Params and compared as ordered pairs. Two tests end by passing null
// completions and checking that no request went out. This value is used in ids because its "&",
// "=", space and Chinese text would change the query if they were not escaped.
const std::string kOdd = "a&b=c 考试";

class ExamRequestsTest : public ChatRoomServerTest {
protected:
    IExamService* exam() { return Get<IExamService>(); }
    // The decoded parameters of the last request to `path` named in `keys`, in the order sent.
    std::vector<std::pair<std::string, std::string>> Params(const std::string& path,
                                                            const std::vector<std::string>& keys) {
        // A vector of pairs keeps order and repeats, which a map would lose. The loop walks the
        // query and not `keys`, so a parameter sent twice appears twice and a missing one makes
        // the result shorter.
        std::vector<std::pair<std::string, std::string>> params;
        for (const auto& [key, value] : LastTo(path).query) {
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) params.emplace_back(key, value);
        }
        return params;
    }
};

// Runs push replies one after another through the same call; the room kind alone decides the path.
TEST_F(ExamRequestsTest, PushesGoToTheRoomKindsPathAndAnswerTheirId) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    struct Case {
        int roomKind;
        const char* path;
        vktest::ServerReply reply;
        int code;
        std::string text, id;
    };
    // In an ordinary room the completion gets the exam id that was passed in, although the reply
    // says "srv"; in a secret room it gets the reply's "srv9". A refusal keeps the platform's code
    // and text, while HTTP status 500 becomes 3 and a page that is not JSON becomes 6, both with
    // fixed texts and no id.
    const std::vector<Case> cases = {
        {1, "/learn/app/clientapi/live/exam/push.do", Reply("0", JsonOf(R"({"id":"srv"})")), 0, "ok", kOdd},
        {2, "/learn/app/clientapi/live/secret/exam/push.do", Reply("0", JsonOf(R"({"id":"srv9"})")), 0, "ok", "srv9"},
        {1, "/learn/app/clientapi/live/exam/push.do", Reply("-42", Json::Value(), "已推送"), -42, "已推送", ""},
        {2, "/learn/app/clientapi/live/secret/exam/push.do", vktest::ServerReply::Text("x", 500), 3, "网络异常", ""},
        {1, "/learn/app/clientapi/live/exam/push.do", vktest::ServerReply::Text("<html>", 200, "text/html"), 6,
         "json格式错误", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + std::to_string(c.code));
        // Paths recur in the table, so the reply is set again before each call.
        server.Route("POST", c.path, c.reply);
        int calls = 0;
        exam()->PushExam(kOdd + "r", kOdd, c.roomKind, [&](int code, std::string text, std::string id) {
            ++calls;
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(text, c.text);
            EXPECT_EQ(id, c.id);
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 1; }));
        // The "r" added to the room id makes it differ from the exam id, so swapping the two
        // arguments would fail here.
        EXPECT_EQ(Params(c.path, {"roomId", "examId"}),
                  (std::vector<std::pair<std::string, std::string>>{{"roomId", kOdd + "r"}, {"examId", kOdd}}));
    }
    // No completion: nothing is sent.
    server.ClearRequests();
    exam()->PushExam("R1", "e1", 1, nullptr);
    exam()->ConfigExamRedPacket("R1", "n", "e1", "p", 1, 1, 0, nullptr);
    // A request sent by mistake would need some pumping to reach the server, so the count is read
    // only after twenty rounds.
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(server.RequestCount(), 0u);
}

// Sends a reward configuration and a refund for each reply and compares both completions with the
// same expected code and text.
TEST_F(ExamRequestsTest, RewardsAreConfiguredInFenAndRefunded) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    constexpr const char* kConfig = "/learn/app/clientapi/live/exam/redpacket/config.do";
    constexpr const char* kRefund = "/learn/app/clientapi/live/exam/redpacket/refund.do";
    struct Case {
        const char* name;
        vktest::ServerReply reply;
        int code;
        std::string text, id;
        int perPacket, count, limit;
    };
    // The money per packet is worked out from the reply, not from the 333 asked for: 1000 / 3
    // gives 333, and 500 / 2 gives 250. The text "1000.9" is cut to 1000 before the division. With
    // a count of 0 the result is 0, so there is no division by zero. No reply holds a limit, so
    // the 60 is the one passed in, and on failure it is 0 like the other numbers.
    const std::vector<Case> cases = {
        {"three packets", Reply("0", JsonOf(R"({"redPacketId":"rp1","amount":1000,"rpCount":3})"), "配置成功"), 0,
         "配置成功", "rp1", 333, 3, 60},
        {"amount as decimal text", Reply("0", JsonOf(R"({"redPacketId":"rp2","amount":"1000.9","rpCount":"3"})")), 0,
         "ok", "rp2", 333, 3, 60},
        {"no packets", Reply("0", JsonOf(R"({"redPacketId":"rp3","amount":1000,"rpCount":0})")), 0, "ok", "rp3", 0, 0,
         60},
        {"missing message", vktest::ServerReply::Json(JsonOf(R"({"code":"0","body":{"redPacketId":"rp4",
            "amount":500,"rpCount":2}})")),
         0, "网络异常，请稍后重试", "rp4", 250, 2, 60},
        {"refused", Reply("-3", Json::Value(), "余额不足"), -3, "余额不足", "", 0, 0, 0},
        {"network", vktest::ServerReply::Text("down", 502), 3, "网络异常，请稍后重试", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.Route("POST", kConfig, c.reply);
        // Both paths get the same reply, which is why one row can hold the expected code and text
        // of both calls.
        server.Route("POST", kRefund, c.reply);
        int calls = 0;
        exam()->ConfigExamRedPacket(kOdd + "r", "房间 & =", kOdd, "付款人&x", 333, 3, 60,
                                    [&](int code, std::string text, std::string id, int money, int count, int limit) {
                                        // The two completions share this counter and may arrive in
                                        // either order; the wait below ends when both have run.
                                        ++calls;
                                        EXPECT_EQ(code, c.code);
                                        EXPECT_EQ(text, c.text);
                                        EXPECT_EQ(id, c.id);
                                        EXPECT_EQ(money, c.perPacket);
                                        EXPECT_EQ(count, c.count);
                                        EXPECT_EQ(limit, c.limit);
                                    });
        exam()->RefundExamRedPacket(kOdd + "r", kOdd, [&](int code, std::string text) {
            ++calls;
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(text, c.text);
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 2; }));
    }
    // Checked once after the loop, on the last request, since each row sends the same values. The
    // amount goes out as the plain integer 333, with no decimal point.
    EXPECT_EQ(Params(kConfig, {"roomId", "roomName", "examId", "rpMoney", "rpCount", "limitScore", "rpPayerName"}),
              (std::vector<std::pair<std::string, std::string>>{{"roomId", kOdd + "r"},
                                                                {"roomName", "房间 & ="},
                                                                {"examId", kOdd},
                                                                {"rpMoney", "333"},
                                                                {"rpCount", "3"},
                                                                {"limitScore", "60"},
                                                                {"rpPayerName", "付款人&x"}}));
    EXPECT_EQ(Params(kRefund, {"roomId", "examId"}),
              (std::vector<std::pair<std::string, std::string>>{{"roomId", kOdd + "r"}, {"examId", kOdd}}));
}

// Reads the three result lists from replies that mix numbers and texts, then repeats two of them
// with a failure and an empty reply.
TEST_F(ExamRequestsTest, ResultsReadScoresWrongAnswersAndPassRates) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    constexpr const char* kScores = "/learn/app/clientapi/exam/getScoreList.do";
    constexpr const char* kErrors = "/learn/app/clientapi/exam/getErrQuestionInfo.do";
    constexpr const char* kStats = "/learn/app/clientapi/exam/getExamStatInfo.do";
    // The second entry has no name or status and a score that is no number; it must still be
    // listed, with a score of 0.
    server.Route("POST", kScores, Reply("0", JsonOf(R"({"data":[{"attemptId":"t1","empName":"王五",
        "enterpriseName":"E","score":"88","status":"1"},{"attemptId":"t2","score":"x"}]})")));
    // Numbers arrive in both forms: "10" as text is read as the number 10, and the score 5 as a
    // number is read as the text "5". The second and third questions leave fields out.
    server.Route("POST", kErrors, Reply("0", JsonOf(R"({"data":[
        {"questionText":"Q1","questionScore":5,"setionTexts":["A. 1","B. 2","C. 3"],"questionAnswer":["A","C"],
         "attemptNum":"10","errorNum":4,"errorRate":0.4},
        {"questionText":"Q2","setionTexts":["A. x","B. y"],"questionAnswer":[""]},
        {"questionText":"Q3","setionTexts":["a. x"],"questionAnswer":["A"]}]})")));
    server.Route("POST", kStats, Reply("0", JsonOf(R"({"data":{"attendNum":"12","passNum":9,"passRate":0.75}})")));
    // The three requests below are started without waiting in between, and the counter tells when
    // all have answered.
    int calls = 0;
    exam()->GetScoreList(kOdd + "r", kOdd, [&](int code, std::string text, const std::vector<ViewerScore*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(text, "success");
        // An ASSERT inside a lambda leaves only the lambda. The counter was raised before it, so
        // the wait below still ends when the size is wrong.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->empName, "王五");
        EXPECT_EQ(list[0]->score, 88);
        EXPECT_EQ(list[0]->status, "1");
        EXPECT_EQ(list[1]->score, 0);
    });
    // The room id given here must not reach the server; the parameter check further down expects
    // the exam id alone.
    exam()->GetErrQuestionInfo("not sent", kOdd, [&](int code, std::string, const std::vector<ErrorAnswer*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        ASSERT_EQ(list.size(), 3u);
        using Marks = std::vector<std::pair<std::string, bool>>;
        // An option is marked when it starts with one of the answers: with "A" and "C", "A. 1" and
        // "C. 3" are marked and "B. 2" is not.
        EXPECT_EQ(list[0]->setionTexts, (Marks{{"A. 1", true}, {"B. 2", false}, {"C. 3", true}}));
        EXPECT_EQ(list[0]->questionScore, "5");
        EXPECT_EQ(list[0]->attemptNum, 10);
        EXPECT_DOUBLE_EQ(list[0]->errorRate, 0.4);
        EXPECT_EQ(list[1]->setionTexts, (Marks{{"A. x", true}, {"B. y", true}}));  // an empty answer marks all
        EXPECT_EQ(list[2]->setionTexts, (Marks{{"a. x", false}}));                 // case counts
    });
    exam()->GetExamStatInfo(kOdd + "r", kOdd, [&](int code, std::string text, const PassRate& rate) {
        ++calls;
        EXPECT_EQ(code, 0);
        EXPECT_EQ(text, "success");
        EXPECT_EQ(rate.attendNum, 12);
        EXPECT_EQ(rate.passNum, 9);
        EXPECT_DOUBLE_EQ(rate.passRate, 0.75);
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 3; }));
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    const std::vector<std::string> keys = {"roomId", "examId", "curPage", "numPerPage"};
    // The caller passes no page values. The service adds them itself, asking for page 1 with 10000
    // entries.
    const Pairs paged = {{"roomId", kOdd + "r"}, {"examId", kOdd}, {"curPage", "1"}, {"numPerPage", "10000"}};
    EXPECT_EQ(Params(kScores, keys), paged);
    EXPECT_EQ(Params(kStats, keys), paged);
    // All four names are looked for, so finding just the exam id also proves that no room id or
    // page value was sent.
    EXPECT_EQ(Params(kErrors, keys), (Pairs{{"examId", kOdd}}));

    // Failures: empty lists and a rate of zeros; a reply without "body" reads as empty.
    server.Route("POST", kStats, Reply("1009", Json::Value(), "no"));
    // Code 0 with a null body counts as success, so the completion gets code 0 and an empty list.
    server.Route("POST", kScores, Reply("0", Json::Value()));
    exam()->GetExamStatInfo("R1", "e1", [&](int code, std::string text, const PassRate& rate) {
        ++calls;
        EXPECT_EQ(code, 1009);
        // The platform's own text "no" is not passed on; these result requests report a fixed
        // "failed".
        EXPECT_EQ(text, "failed");
        EXPECT_EQ(rate.attendNum, 0);
    });
    exam()->GetScoreList("R1", "e1", [&](int code, std::string, const std::vector<ViewerScore*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(list.empty());
    });
    // The counter goes on from the 3 completions above, so 5 means both of these have run.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 5; }));
    // Empty completions are never called and send nothing.
    server.ClearRequests();
    exam()->GetScoreList("R1", "e1", nullptr);
    exam()->GetErrQuestionInfo("R1", "e1", nullptr);
    exam()->GetExamStatInfo("R1", "e1", nullptr);
    exam()->RefundExamRedPacket("R1", "e1", nullptr);
    for (int i = 0; i < 20; ++i) trdtest::PumpOnce();
    EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace chatroomtest
