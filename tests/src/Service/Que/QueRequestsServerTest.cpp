// The questionnaire service's publish, statistics and reward requests against the loopback platform server, the whole
// percents of the statistics and the time texts of the lists.
#include <gtest/gtest.h>

#include "Service/Que/AnchorQue.h"
#include "Service/Que/QueResult.h"
#include "src/Service/ChatRoom/ChatRoomFixture.h"
#include "support/ScopedTz.h"

namespace chatroomtest {
namespace {

// Holds the characters that separate form fields, a space and non-ASCII text, so a parameter sent
// without escaping would arrive split or altered.
const std::string kOdd = "a&b=c 问卷";
using Pairs = std::vector<std::pair<std::string, std::string>>;

class QueRequestsTest : public ChatRoomServerTest {
protected:
    IQueService* que() { return Get<IQueService>(); }
    // Picks the named parameters from the last request to the path, in the order they were sent. A
    // key that was not sent is simply absent, so comparing the result checks order, values and
    // omissions together.
    Pairs Params(const std::string& path, const std::vector<std::string>& keys) {
        Pairs params;
        for (const auto& [key, value] : LastTo(path).query) {
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) params.emplace_back(key, value);
        }
        return params;
    }
};

TEST(QuePercent, SharesAreCutFromTheirDecimalDigitsNeverRounded) {
    // Multiplying doubles would go wrong here: 0.29 * 100 comes out just below 29 and would be cut
    // to 28. Working on the digits gives 29. Further digits are dropped (0.666 is 66, 1.005 is
    // 100), the sign is kept, and empty or non-numeric text counts as 0.
    const std::vector<std::pair<const char*, int>> cases = {
        {"0.25", 25}, {"0.5", 50}, {"0.29", 29}, {"0.53", 53},   {"0.57", 57}, {"0.666", 66},  {"1", 100},
        {"0", 0},     {"", 0},     {"x", 0},     {"1.005", 100}, {"0.07", 7},  {"-0.29", -29}, {".5", 50},
    };
    for (const auto& [text, percent] : cases) EXPECT_EQ(PercentOf(text), percent) << text;
}

TEST_F(QueRequestsTest, StatisticsGiveWholePercentsAndTheLargestPerQuestion) {
    // A fatal failure inside a helper returns from that helper alone; this wrapper makes it end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    constexpr const char* kStatic = "/learn/app/clientapi/question/queryIntgStatic.do";
    // The reply mixes JSON types on purpose: totalSubmit and one selectRate are text, the other
    // rates are numbers. The last question has no sectionArr at all and must still appear in the
    // list.
    server.Route("POST", kStatic, Reply("0", JsonOf(R"({"totalSubmit":"7","list":[
        {"seq":"1","questionId":"q1","question":"Q","questionType":"1","sectionArr":[
            {"sectionId":"s1","sectionText":"A","selectTotal":1,"selectRate":0.25},
            {"sectionId":"s2","sectionText":"B","selectTotal":2,"selectRate":0.5}]},
        {"seq":"2","questionId":"q2","questionType":"2","sectionArr":[
            {"selectRate":0.29},{"selectRate":0.53},{"selectRate":0.57},{"selectRate":"0.666"}]},
        {"seq":"3","questionId":"q3","questionType":"2","sectionArr":[{"selectRate":0},{"selectRate":0}]},
        {"seq":"4","questionType":"3"}]})")));
    int calls = 0;
    que()->QueryIntgStatic("not sent", kOdd,
                           [&](int code, std::string text, int total, const std::vector<QueResult*>& list) {
                               // Counted before the checks, because a failed ASSERT_EQ leaves the
                               // callback early and the pump below would then wait for a count
                               // that never comes.
                               ++calls;
                               EXPECT_EQ(code, 0);
                               EXPECT_EQ(text, "success");
                               EXPECT_EQ(total, 7);
                               ASSERT_EQ(list.size(), 4u);
                               auto rates = [](const QueResult* q) {
                                   std::vector<std::pair<int, int>> out;
                                   for (const SectionUnit* s : q->sectionArr)
                                       out.emplace_back(s->selectRate, s->maxRate);
                                   return out;
                               };
                               using Rates = std::vector<std::pair<int, int>>;
                               // Each option carries its own percent and the largest percent of
                               // its question: rates 0.25 and 0.5 give 25 and 50, both with
                               // maxRate 50.
                               EXPECT_EQ(rates(list[0]), (Rates{{25, 50}, {50, 50}}));
                               EXPECT_EQ(rates(list[1]), (Rates{{29, 66}, {53, 66}, {57, 66}, {66, 66}}));
                               // When no option was chosen, maxRate is 1 instead of 0, so a share
                               // taken relative to it stays defined.
                               EXPECT_EQ(rates(list[2]), (Rates{{0, 1}, {0, 1}}));
                               EXPECT_TRUE(list[3]->sectionArr.empty());
                               // The index counts from 0 in reply order and is not part of the
                               // reply, so the second option has 1.
                               EXPECT_EQ(list[0]->sectionArr[1]->index, 1);
                               EXPECT_EQ(list[0]->sectionArr[1]->sectionId, "s2");
                               EXPECT_EQ(list[0]->sectionArr[1]->selectTotal, 2);
                               EXPECT_EQ(list[0]->questionType, "1");
                               EXPECT_EQ(list[0]->optionsAdapter, nullptr);
                           });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 1; }));
    // Both keys are asked for but intgId alone comes back, which proves that the room id passed to
    // QueryIntgStatic is left out of the request.
    EXPECT_EQ(Params(kStatic, {"roomId", "intgId"}), (Pairs{{"intgId", kOdd}}));

    constexpr const char* kDetail = "/learn/app/clientapi/question/queryIntgStaticDetail.do";
    server.Route("POST", kDetail, Reply("0", JsonOf(R"({"list":[{"sectionText":"因为 & ="},{"sectionText":"b"}]})")));
    que()->QueryIntgStaticDetail(kOdd, "q&1", [&](int code, std::string text, const std::vector<SectionUnit*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        // Success gives an empty text here, while the statistics request above reports "success".
        EXPECT_EQ(text, "");
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->sectionText, "因为 & =");
        EXPECT_EQ(list[1]->index, 1);
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 2; }));
    EXPECT_EQ(Params(kDetail, {"intgId", "questionId"}), (Pairs{{"intgId", kOdd}, {"questionId", "q&1"}}));

    // Failures and replies without a list.
    server.Route("POST", kStatic, vktest::ServerReply::Text("x", 500));
    // A successful reply whose body has no list counts as an empty result with code 0. The HTTP
    // 500 set for the statistics request is reported as code 3 with "failed" and a total of 0.
    server.Route("POST", kDetail, Reply("0", Json::Value()));
    que()->QueryIntgStatic("R1", "i1", [&](int code, std::string text, int total, const std::vector<QueResult*>& l) {
        ++calls;
        EXPECT_EQ(code, 3);
        EXPECT_EQ(text, "failed");
        EXPECT_EQ(total, 0);
        EXPECT_TRUE(l.empty());
    });
    que()->QueryIntgStaticDetail("i1", "q1", [&](int code, std::string, const std::vector<SectionUnit*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(list.empty());
    });
    // The counter runs through the whole test, so 4 means that both of the last two callbacks have
    // arrived, in whichever order.
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 4; }));
}

TEST_F(QueRequestsTest, PublishingAndRewardsMapTheirReplies) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    constexpr const char* kPublish = "/learn/app/clientapi/live/intg/publish.do";
    constexpr const char* kConfig = "/learn/app/clientapi/live/intg/redpacket/config.do";
    constexpr const char* kRefund = "/learn/app/clientapi/live/intg/redpacket/refund.do";
    struct Publish {
        vktest::ServerReply reply;
        int code;
        const char* text;
    };
    // The three outcomes: code 0 becomes "ok", an HTTP failure becomes code 3 with a general
    // network text, and a refusal by the server passes its own code and message through unchanged.
    for (const Publish& p :
         {Publish{Reply("0", Json::Value()), 0, "ok"}, Publish{vktest::ServerReply::Text("x", 500), 3, "网络异常"},
          Publish{Reply("-51", Json::Value(), "问卷已结束"), -51, "问卷已结束"}}) {
        server.Route("POST", kPublish, p.reply);
        // The callback refers to this local counter and to p, so the pump has to see the answer
        // before the loop body ends.
        int calls = 0;
        que()->PublishQue(kOdd + "r", kOdd, [&](int code, std::string text) {
            ++calls;
            EXPECT_EQ(code, p.code);
            EXPECT_EQ(text, p.text);
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 1; }));
    }
    // The room id has an extra "r", so swapped ids would show up here.
    EXPECT_EQ(Params(kPublish, {"roomId", "intgId"}), (Pairs{{"roomId", kOdd + "r"}, {"intgId", kOdd}}));

    // The expected values of one reply. perPacket is not a field of the reply but is worked out
    // from amount and rpCount.
    struct Reward {
        const char* name;
        vktest::ServerReply reply;
        int code;
        std::string text, id;
        int perPacket, count;
    };
    // The money per packet is the amount divided by the count, cut to a whole number: 1000 / 3
    // gives 333 and 9 / 2 gives 4. A count of 0 gives 0 instead of a division. The amount may
    // arrive as text or as a number. The third case shows that a reply without a message keeps
    // code 0 but carries the network error text, so the code alone tells success.
    const std::vector<Reward> rewards = {
        {"three", Reply("0", JsonOf(R"({"redPacketId":"rp1","amount":"1000","rpCount":3})")), 0, "ok", "rp1", 333, 3},
        {"none", Reply("0", JsonOf(R"({"redPacketId":"rp2","amount":1000,"rpCount":0})")), 0, "ok", "rp2", 0, 0},
        {"no message", vktest::ServerReply::Json(JsonOf(R"({"code":"0","body":{"amount":9,"rpCount":2}})")), 0,
         "网络异常，请稍后重试", "", 4, 2},
        {"refused", Reply("-7", Json::Value(), "余额不足"), -7, "余额不足", "", 0, 0},
    };
    for (const Reward& r : rewards) {
        SCOPED_TRACE(r.name);
        server.Route("POST", kConfig, r.reply);
        // The refund gets the same reply, so both callbacks can be held to the same code and text;
        // it just ignores the id and the amounts.
        server.Route("POST", kRefund, r.reply);
        int calls = 0;
        que()->ConfigQueRedPacket(kOdd + "r", "房间&1", kOdd, "付款=人", 250, 4,
                                  [&](int code, std::string text, std::string id, int money, int count) {
                                      ++calls;
                                      EXPECT_EQ(code, r.code);
                                      EXPECT_EQ(text, r.text);
                                      EXPECT_EQ(id, r.id);
                                      EXPECT_EQ(money, r.perPacket);
                                      EXPECT_EQ(count, r.count);
                                  });
        que()->RefundQueRedPacket(kOdd + "r", kOdd, [&](int code, std::string text) {
            ++calls;
            EXPECT_EQ(code, r.code);
            EXPECT_EQ(text, r.text);
        });
        ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 2; }));
    }
    // The numbers 250 and 4 travel as text, and the names with "&" and "=" must come back whole.
    // LastTo sees the request of the last round, and each round sends the same values.
    EXPECT_EQ(Params(kConfig, {"roomId", "roomName", "intgId", "rpMoney", "rpCount", "rpPayerName"}),
              (Pairs{{"roomId", kOdd + "r"},
                     {"roomName", "房间&1"},
                     {"intgId", kOdd},
                     {"rpMoney", "250"},
                     {"rpCount", "4"},
                     {"rpPayerName", "付款=人"}}));
    EXPECT_EQ(Params(kRefund, {"roomId", "intgId"}), (Pairs{{"roomId", kOdd + "r"}, {"intgId", kOdd}}));
}

TEST_F(QueRequestsTest, TimeTextsNeedAFullDateInRange) {
    ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
    // The expected stamps are absolute, so the zone must be fixed. Midnight of 2020-06-19 in
    // Shanghai is 16:00 UTC the day before, which is 1592496000.
    const vktest::ScopedTz zone("Asia/Shanghai");
    struct Case {
        const char* text;
        int64_t stamp;
    };
    // The date must be complete, while missing time parts count as zero: "2020-06-19 10" is ten
    // hours, or 36000 seconds, after midnight. Values out of range give 0 and do not roll over to
    // the next month, day or hour, as mktime alone would let them. 29 February is accepted for
    // 2020 and refused for 2021.
    const std::vector<Case> cases = {
        {"2020-06-19 10:30:00", 1592533800},
        {"2020-06-19", 1592496000},
        {"2020-06-19 10", 1592532000},
        {"", 0},
        {"2020-06", 0},
        {"2020-13-01 00:00:00", 0},
        {"2021-02-29 00:00:00", 0},
        {"2020-02-29 00:00:00", 1582905600},
        {"2020-06-19 24:00:00", 0},
        {"2020-06-19 10:60:00", 0},
        {"abc", 0},
    };
    // All the cases go out in a single reply, so list entry i belongs to case i.
    Json::Value body;
    body["data"] = Json::Value(Json::arrayValue);
    for (const Case& c : cases) {
        Json::Value item;
        item["intgStartTime"] = c.text;
        body["data"].append(item);
    }
    server.Route("POST", "/learn/app/clientapi/live/intg/anchor/list.do", Reply("0", body));
    int calls = 0;
    que()->GetAnchorQueList("R1", [&](int code, std::string, const std::vector<AnchorQue*>& list) {
        ++calls;
        EXPECT_EQ(code, 0);
        // Guards the indexing below: an item dropped for its bad time would otherwise shift or
        // overrun the comparison.
        ASSERT_EQ(list.size(), cases.size());
        for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(list[i]->intgStartTime, cases[i].stamp) << cases[i].text;
    });
    ASSERT_TRUE(trdtest::PumpUntil([&] { return calls == 1; }));
}

}  // namespace
}  // namespace chatroomtest
