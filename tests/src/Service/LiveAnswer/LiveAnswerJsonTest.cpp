// The live quiz's records as the platform's replies, the IM messages (texts) and the stream messages (integers)
// carry them: every field kind from every source, wrong kinds and empty lists, and the writers read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Service/Im/TxCustomMsgReader.h"
#include "Service/LiveAnswer/LiveAnswerJson.h"

namespace {

using namespace LiveAnswerJson;

// A text that fails to parse is reported as a test failure naming it, but the function still
// returns, so the caller goes on with whatever value is left. Top-level scalars such as 2 or "abc"
// have to parse too, because the tables below pass them in on their own.
Json::Value Parse(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(Im::ParseJsonText(text, value)) << text;
    return value;
}

// Owns the one reference that a reader or a new record hands over, with Release in place of
// delete. unique_ptr skips its deleter for null, so holding a failed read is harmless but
// dereferencing it is undefined; the tests that expect null therefore compare the raw pointer. A
// temporary such as Hold(...)->options lives until the end of its full expression, so nothing may
// keep a reference into it.
template <class Record>
std::unique_ptr<Record, void (*)(Record*)> Hold(Record* record) {
    return {record, [](Record* r) { r->Release(); }};
}

// One value under a key, in an object.
Json::Value With(const char* key, const Json::Value& value) {
    Json::Value object(Json::objectValue);
    object[key] = value;
    return object;
}

// One JSON text and the int a number field must read from it. The same table runs over replies and
// messages, so a field that follows another rule fails under the traced JSON text.
struct NumberCase {
    const char* json;
    int expected;
};

// Number fields of every source: a JSON number or a decimal text; anything else the default. (Negative numbers:
// CountsBelowZeroFailTheirRecordsReadAndOtherNumbersKeepTheirSign.)
TEST(LiveAnswerJsonTest, NumberFieldsTakeNumbersAndDecimalTextsOfEverySource) {
    // Several cases differ from JsonCpp's own conversions or from a plain cast: true gives 0 and
    // not 1, 2.7 is cut to 2, and 1e300 and 4294967295 do not fit an int and give 0, where a
    // 32-bit wrap of 4294967295 would give -1. A text must be a decimal number: "12" gives 12,
    // while "abc" and "" give 0.
    const NumberCase cases[] = {
        {"2", 2},    {"\"2\"", 2}, {"\"12\"", 12}, {"\"abc\"", 0}, {"{}", 0},   {"[1]", 0},
        {"null", 0}, {"true", 0},  {"2.7", 2},     {"1e300", 0},   {"\"\"", 0}, {"4294967295", 0},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.json);
        const Json::Value value = Parse(c.json);
        // Reply: the description's answerType and question count, a question's sort, the statistics' counts.
        auto info = Hold(ReadLiveQueInfo(With("answerType", value)));
        EXPECT_EQ(info->answerType, c.expected);
        Json::Value question = With("sort", value);
        question["answerTimes"] = value;
        Json::Value body = With("questionCount", value);
        // The list needs no set-up: JsonCpp turns the null under a new key into an array on the
        // first append.
        body["questionList"].append(question);
        auto listed = Hold(ReadLiveQueInfo(body));
        // The count is read from its own field and not taken from the list: for "12" it must be 12
        // although one question is listed.
        EXPECT_EQ(listed->questionCount, c.expected);
        // at(0) throws on an empty list, so a reader that drops the entry fails the test instead
        // of causing a read past the end.
        EXPECT_EQ(listed->questionList.at(0)->sort, c.expected);
        EXPECT_EQ(listed->questionList.at(0)->answerTimes, c.expected);
        auto stats = Hold(ReadAnswerResult(With("correctCount", value)));
        EXPECT_EQ(stats->correctCount, c.expected);
        // The case is spliced in as raw JSON, so its own quotes decide the kind: "2" arrives as a
        // text, 2 as a number.
        auto team = Hold(ReadTeamRankInfo(Parse(R"({"list":[{"averageScore":)" + std::string(c.json) + "}]}")));
        EXPECT_EQ(team->list.at(0).averageScore, c.expected);
        auto again = Hold(ReadReGetQueInfo(With("answerStatus", value)));
        EXPECT_EQ(again->answerStatus, c.expected);
        // Messages (IM texts, stream integers): a question's total and an option's count, the pass list's numbers.
        auto pushed = Hold(ReadQueUnitEx(With("total", value)));
        EXPECT_EQ(pushed->total, c.expected);
        Json::Value option = With("answerNum", value);
        Json::Value answer(Json::objectValue);
        answer["options"].append(option);
        auto answered = Hold(ReadAnswerResultEx(answer));
        EXPECT_EQ(answered->options.at(0).answerNum, c.expected);
        Json::Value user = With("rank", value);
        Json::Value rank = With("totalPass", value);
        rank["rankList"].append(user);
        auto ranked = Hold(ReadRankInfo(rank));
        EXPECT_EQ(ranked->totalPass, c.expected);
        EXPECT_EQ(ranked->rankList.at(0).rank, c.expected);
    }
}

// A count below zero (a question count, its message's total, a question's answer time, the statistics' counts, a
// team's persons) fails its record's read: the reader answers null. Other numbers keep their sign.
TEST(LiveAnswerJsonTest, CountsBelowZeroFailTheirRecordsReadAndOtherNumbersKeepTheirSign) {
    // The loop covers both spellings, number and text, and -1 as the nearest value below the limit
    // of zero.
    for (const char* json : {"-3", "\"-2\"", "-1"}) {
        SCOPED_TRACE(json);
        const Json::Value value = Parse(json);
        EXPECT_EQ(ReadLiveQueInfo(With("questionCount", value)), nullptr);
        // The same bad question is read twice: inside a description, where one bad entry must fail
        // the whole description rather than be skipped, and alone as a message.
        Json::Value question = With("answerTimes", value);
        Json::Value body(Json::objectValue);
        body["questionList"].append(question);
        EXPECT_EQ(ReadLiveQueInfo(body), nullptr);
        EXPECT_EQ(ReadQueUnitEx(question), nullptr);
        EXPECT_EQ(ReadQueUnitEx(With("total", value)), nullptr);
        EXPECT_EQ(ReadAnswerResult(With("correctCount", value)), nullptr);
        EXPECT_EQ(ReadAnswerResultEx(With("correctCount", value)), nullptr);
        EXPECT_EQ(ReadAnswerResultEx(With("total", value)), nullptr);
        // One option's negative count fails the whole statistics record, from a reply as well as
        // from a message.
        Json::Value option = With("answerNum", value);
        Json::Value answer(Json::objectValue);
        answer["options"].append(option);
        EXPECT_EQ(ReadAnswerResult(answer), nullptr);
        EXPECT_EQ(ReadAnswerResultEx(answer), nullptr);
        EXPECT_EQ(ReadTeamRankInfo(Parse(R"({"list":[{"teamPersons":)" + std::string(json) + "}]}")), nullptr);

        // answerStatus is read from a fixed -3 in each round, not from the loop's value. The int
        // is copied out before the temporary holder releases the record.
        const int expected = Hold(ReadReGetQueInfo(With("answerStatus", Parse("-3"))))->answerStatus;
        EXPECT_EQ(expected, -3);
        // JsonCpp's asInt throws on a text, so the expected number of the text case is written
        // out: "-2" is the loop's one text, while -3 and -1 take the asInt branch.
        EXPECT_EQ(Hold(ReadLiveQueInfo(With("answerType", value)))->answerType, value.isString() ? -2 : value.asInt());
        EXPECT_EQ(Hold(ReadTeamRankInfo(Parse(R"({"list":[{"averageScore":)" + std::string(json) + "}]}")))
                      ->list.at(0)
                      .averageScore,
                  value.isString() ? -2 : value.asInt());
    }
}

// One flag value and its meaning by source. A message takes 1 as a number or as the text "1"; a
// reply takes the number 1 alone.
struct FlagCase {
    const char* json;
    bool message;  // read from an IM or stream message
    bool reply;    // read from a platform reply
};

TEST(LiveAnswerJsonTest, FlagsFollowTheRuleOfTheirSource) {
    // Being truthy is not enough: true, 2 and "yes" are false for both sources. The text " 1" is
    // false as well, so a flag's text is compared without trimming.
    const FlagCase cases[] = {
        {"\"1\"", true, false}, {"\"0\"", false, false},   {"1", true, true},      {"0", false, false},
        {"2", false, false},    {"\"yes\"", false, false}, {"true", false, false}, {"{}", false, false},
        {"null", false, false}, {"\" 1\"", false, false},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.json);
        const Json::Value flag = Parse(c.json);
        Json::Value options(Json::objectValue);
        options["options"].append(With("isCorrect", flag));
        auto pushed = Hold(ReadQueUnitEx(options));
        EXPECT_EQ(pushed->options.at(0).isCorrect, c.message);
        auto answered = Hold(ReadAnswerResultEx(options));
        EXPECT_EQ(answered->options.at(0).isCorrect, c.message);

        // Json::Value copies deeply, so the isPush added here stays out of the options object the
        // message readers were given.
        Json::Value question = options;
        question["isPush"] = flag;
        Json::Value body(Json::objectValue);
        body["questionList"].append(question);
        auto info = Hold(ReadLiveQueInfo(body));
        const QueUnit* read = info->questionList.at(0);
        EXPECT_EQ(read->options.at(0).isCorrect, c.reply);
        // A question the description lists as pushed is finished.
        EXPECT_EQ(read->isPush, c.reply);
        // queStatus is not in the JSON; the reader derives it from isPush. The number 1 gives
        // kFinished, while the text "1" is no flag in a reply and leaves kNotPushed.
        EXPECT_EQ(read->queStatus, c.reply ? QueUnit::kFinished : QueUnit::kNotPushed);
        auto team = Hold(ReadTeamRankInfo(Parse(R"({"list":[{"isHaveMemberAnswer":)" + std::string(c.json) + "}]}")));
        EXPECT_EQ(team->list.at(0).isHaveMemberAnswer, c.reply);
    }
}

// A text field never fails its record here: 12 becomes "12", and an object, array or null becomes
// the empty text. One field of a question message and one of the pass list stand for the rule.
TEST(LiveAnswerJsonTest, TextFieldsReadNumbersAsDigitsAndWrongKindsAsEmpty) {
    const struct {
        const char* json;
        const char* expected;
    } cases[] = {{"\"q1\"", "q1"}, {"12", "12"}, {"{}", ""}, {"[]", ""}, {"null", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto question = Hold(ReadQueUnitEx(With("questionId", Parse(c.json))));
        EXPECT_EQ(question->questionId, c.expected);
        auto rank = Hold(ReadRankInfo(With("award", Parse(c.json))));
        EXPECT_EQ(rank->award, c.expected);
    }
}

// A wrong shape is not a failed read. Unlike a negative count, which gives null, these bodies must
// give a record of defaults, and the unchecked dereferences below rely on that. The bodies that
// are an array, text or number matter because JsonCpp refuses a lookup by key on them, so a reader
// has to check the kind first.
TEST(LiveAnswerJsonTest, EmptyOrMisshapenListsAndBodiesGiveEmptyRecords) {
    for (const char* json :
         {R"({"options":[],"rankList":[],"list":[],"questionList":[]})",
          R"({"options":{},"rankList":"x","list":3,"questionList":{"a":1}})", "null", "[]", "\"text\"", "7"}) {
        SCOPED_TRACE(json);
        const Json::Value body = Parse(json);
        auto info = Hold(ReadLiveQueInfo(body));
        EXPECT_TRUE(info->questionList.empty());
        EXPECT_EQ(info->questionCount, 0);
        EXPECT_TRUE(Hold(ReadQueUnitEx(body))->options.empty());
        EXPECT_TRUE(Hold(ReadAnswerResult(body))->options.empty());
        EXPECT_TRUE(Hold(ReadAnswerResultEx(body))->options.empty());
        EXPECT_TRUE(Hold(ReadRankInfo(body))->rankList.empty());
        EXPECT_TRUE(Hold(ReadSingleRankInfo(body))->list.empty());
        EXPECT_TRUE(Hold(ReadTeamRankInfo(body))->list.empty());
        EXPECT_TRUE(Hold(ReadReGetQueInfo(body))->sponsorId.empty());
    }
    // A list element that is no object gives an entry of defaults.
    auto rank = Hold(ReadRankInfo(Parse(R"({"rankList":[5,"x"]})")));
    // Both misshapen elements keep their place, so the record's list is as long as the JSON's and
    // later entries do not shift. The size is asserted because the indexing below has no bounds
    // check.
    ASSERT_EQ(rank->rankList.size(), 2u);
    EXPECT_EQ(rank->rankList[0].rank, 0);
    EXPECT_TRUE(rank->rankList[1].userId.empty());
}

// Number fields arrive in both spellings: answerType "1" and questionCount 2 both end as ints, and
// so does a score of "90". priceType is a text field and keeps its "2" as text.
TEST(LiveAnswerJsonTest, ReplyRecordsReadEveryField) {
    auto info = Hold(ReadLiveQueInfo(Parse(R"({"activityName":"Quiz","answerType":"1","priceType":"2",
        "priceContent":"Book","questionCount":2,"questionList":[
        {"questionId":"q1","questionName":"One","questionType":"1","isPush":1,"questionScore":5,"sort":1,
         "answerTimes":20,"options":[{"optionId":"o1","optionContent":"A","isCorrect":1},
                                     {"optionId":"o2","optionContent":"B","isCorrect":0}]},
        {"questionId":"q2","sort":2}]})")));
    EXPECT_EQ(info->activityName, "Quiz");
    EXPECT_EQ(info->answerType, 1);
    EXPECT_EQ(info->priceType, "2");
    EXPECT_EQ(info->priceContent, "Book");
    ASSERT_EQ(info->questionList.size(), 2u);
    // Borrowed from the list inside info, so it is valid while info is held.
    const QueUnit& first = *info->questionList[0];
    EXPECT_EQ(first.questionName, "One");
    EXPECT_EQ(first.questionType, "1");
    EXPECT_EQ(first.questionScore, 5);
    EXPECT_EQ(first.answerTimes, 20);
    ASSERT_EQ(first.options.size(), 2u);
    EXPECT_EQ(first.options[1].optionContent, "B");
    EXPECT_TRUE(first.options[0].isCorrect);
    // FindQuestion answers the list's own record, not a copy, and null for an unknown id. q2 has
    // just an id and a sort in the JSON, which is enough for it to be listed and found.
    EXPECT_EQ(info->FindQuestion("q2"), info->questionList[1]);
    EXPECT_EQ(info->FindQuestion("q9"), nullptr);

    auto again = Hold(ReadReGetQueInfo(Parse(
        R"({"sponsorId":"s1","questionId":"q2","questionSort":2,"startTime":1700000000123,"answerStatus":1001})")));
    EXPECT_EQ(again->sponsorId, "s1");
    EXPECT_EQ(again->questionSort, 2);
    // 1700000000123 needs more than 32 bits, so this field must be read as a 64-bit number; the
    // int rule would have turned it into 0.
    EXPECT_EQ(again->startTime, 1700000000123);
    auto persons = Hold(ReadSingleRankInfo(Parse(R"({"list":[{"rank":1,"headImg":"h","name":"N","score":"90"}]})")));
    ASSERT_EQ(persons->list.size(), 1u);
    EXPECT_EQ(persons->list[0].score, 90);
    EXPECT_EQ(persons->list[0].name, "N");
    auto teams = Hold(ReadTeamRankInfo(Parse(R"({"award":"Cup","firstTeamCount":3,"list":[{"rank":1,"teamHeadImg":"t",
        "teamId":"T1","teamName":"Reds","averageScore":"77","teamPersons":4,"isHaveMemberAnswer":1}]})")));
    EXPECT_EQ(teams->award, "Cup");
    EXPECT_EQ(teams->firstTeamCount, 3);
    EXPECT_EQ(teams->list.at(0).teamName, "Reds");
    EXPECT_EQ(teams->list.at(0).teamPersons, 4);
}

// Returns a new record with one reference, which the caller has to release; both callers pass it
// to Hold. Its name mixes non-ASCII characters with quotes, which the JSON text must escape and
// restore.
QueUnit* SampleQuestion() {
    auto* question = new QueUnit;
    question->questionId = "q1";
    question->questionName = "名字 \"quoted\"";
    question->questionType = "1";
    question->isPush = true;
    question->questionScore = 5;
    question->sort = 1;
    question->answerTimes = 20;
    question->options = {{"o1", "A", true}, {"o2", "B", false}};
    return question;
}

// The IM payloads carry every value as text except the option counts; the stream's carry numbers and flags as
// integers; both read back into the same records.
TEST(LiveAnswerJsonTest, WritersUseTheirSourcesShapesAndReadBack) {
    auto question = Hold(SampleQuestion());
    // The total comes from the second argument. The sample never sets its own total, so the 3
    // found in both payloads can have no other source.
    const Json::Value im = WriteQuestionIm(*question, 3);
    EXPECT_EQ(im["sort"], "1");
    EXPECT_EQ(im["total"], "3");
    EXPECT_EQ(im["answerTimes"], "20");
    EXPECT_EQ(im["options"][0]["isCorrect"], "1");
    EXPECT_EQ(im["options"][1]["isCorrect"], "0");
    EXPECT_FALSE(im.isMember("isPush"));
    EXPECT_FALSE(im.isMember("questionScore"));
    const Json::Value stream = WriteQuestionStream(*question, 3);
    EXPECT_EQ(stream["sort"], 1);
    EXPECT_EQ(stream["total"], 3);
    EXPECT_EQ(stream["questionScore"], 5);
    EXPECT_EQ(stream["isPush"], 1);
    EXPECT_EQ(stream["options"][0]["isCorrect"], 1);
    for (const Json::Value* payload : {&im, &stream}) {
        // The payload goes through text and back before it is read, so the quotes and the
        // non-ASCII name are tested against real serialisation and not just against the
        // Json::Value in memory.
        auto back = Hold(ReadQueUnitEx(Parse(Im::CompactJson(*payload))));
        EXPECT_EQ(back->questionName, question->questionName);
        EXPECT_EQ(back->sort, 1);
        EXPECT_EQ(back->total, 3);
        EXPECT_EQ(back->answerTimes, 20);
        EXPECT_FALSE(back->isPush);  // messages do not carry it back
        ASSERT_EQ(back->options.size(), 2u);
        EXPECT_TRUE(back->options[0].isCorrect);
        EXPECT_FALSE(back->options[1].isCorrect);
    }

    auto result = Hold(new AnswerResultEx);
    result->questionId = "q1";
    result->sort = 2;
    result->total = 9;
    result->correctCount = 4;
    result->errorCount = 1;
    result->questionScore = 5;
    // The count stands second in this option type, before the content, unlike the options of a
    // question, which have no count.
    result->options = {{"o1", 4, "A", true}};
    const Json::Value imAnswer = WriteAnswerIm(*result, 3);
    EXPECT_EQ(imAnswer["total"], "3");  // the cached description's count, not the record's
    EXPECT_EQ(imAnswer["correctCount"], "4");
    EXPECT_EQ(imAnswer["options"][0]["answerNum"], 4);
    EXPECT_EQ(imAnswer["options"][0]["isCorrect"], "1");
    // The stream writer takes no total argument and writes the record's own 9, where the IM
    // payload above carries the 3 it was given.
    const Json::Value streamAnswer = WriteAnswerStream(*result);
    EXPECT_EQ(streamAnswer["total"], 9);
    EXPECT_EQ(streamAnswer["questionScore"], 5);
    EXPECT_EQ(streamAnswer["options"][0]["isCorrect"], 1);
    // The total is left out of these shared checks because the two payloads differ in it, 3
    // against 9. The fields compared here must agree although one payload holds texts and the
    // other integers.
    for (const Json::Value* payload : {&imAnswer, &streamAnswer}) {
        auto back = Hold(ReadAnswerResultEx(*payload));
        EXPECT_EQ(back->correctCount, 4);
        EXPECT_EQ(back->errorCount, 1);
        ASSERT_EQ(back->options.size(), 1u);
        EXPECT_EQ(back->options[0].answerNum, 4);
        EXPECT_TRUE(back->options[0].isCorrect);
    }

    auto rank = Hold(new RankInfo);
    rank->award = "Cup";
    rank->totalPass = 12;
    rank->rankList = {{"u7", "Ann", 1, "http://a/1.png", 35}};
    const Json::Value written = WriteRank(*rank);
    // The pass list's numbers are written as texts, those inside its entries too. The reader below
    // turns "12" and "35" back into 12 and 35.
    EXPECT_EQ(written["totalPass"], "12");
    EXPECT_EQ(written["rankList"][0]["rank"], "1");
    EXPECT_EQ(written["rankList"][0]["answerTakeTimes"], "35");
    auto back = Hold(ReadRankInfo(written));
    EXPECT_EQ(back->totalPass, 12);
    EXPECT_EQ(back->rankList.at(0).avatar, "http://a/1.png");
    EXPECT_EQ(back->rankList.at(0).answerTakeTimes, 35);
}

// A question copied for a search or reorder is a record of its own.
TEST(LiveAnswerJsonTest, QuestionCopyIsANewRecordWithEveryField) {
    auto question = Hold(SampleQuestion());
    // The extra reference raises the original's count to 2, so the copy's count of 1 shows that
    // the count itself is not copied.
    question->AddRef();
    // Had the copy taken over the 2, its holder's single Release would leave it at 1 and the
    // record would leak.
    auto copy = Hold(new QueUnit(*question));
    EXPECT_EQ(copy->RefCount(), 1);
    EXPECT_EQ(copy->questionName, question->questionName);
    EXPECT_EQ(copy->options.size(), 2u);
    // Gives back the extra reference; the holder's Release at the end of the scope then drops the
    // last one.
    question->Release();
}

}  // namespace
