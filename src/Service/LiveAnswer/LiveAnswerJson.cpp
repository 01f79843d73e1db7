// The live quiz's JSON readers and writers.
#include "Service/LiveAnswer/LiveAnswerJson.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "Service/UserSession/ReplyRead.h"
#include "Util/Log.h"
#include "base/StrUtil.h"

namespace {

// Converts the live quiz's JSON into counted records and writes quiz records back as message
// payloads. Reading is lenient: a missing or mistyped member becomes a default value, and only a
// negative number read through Count refuses a record. Readers that use Count run inside Checked,
// which then releases the half-filled record and returns null, so their callers have to test the
// result. The question and statistics writers share WriteQuestion and WriteAnswer, where Shape
// picks between the IM and the stream form. The caller owns each record a reader returns.
constexpr char kTag[] = "liveAnswer";
constexpr char kLogOutOfRange[] = "quiz record refused: \"%s\" is %d, out of its range";

// A count below 0: the record's read stops.
struct OutOfRange {};

// A count (0 or more) of a record; a negative one stops the read after a log line.
int Count(const Json::Value& object, const char* key) {
    const int value = LiveAnswerJson::Int(object, key);
    // Int gives 0 for a missing or unreadable number, so such a count passes as 0; only a real
    // negative such as -3 is refused.
    if (value >= 0) return value;
    VKLOG_WARN(kTag, kLogOutOfRange, key, value);
    // Only Checked catches this type. A reader that calls Count, directly or through
    // ReadQuestionCommon, has to run inside Checked, or the exception leaves this file.
    throw OutOfRange{};
}

// A new record filled by `fill`; null (the record released) when a count stopped the read.
template <class Record, class Fill>
Record* Checked(Fill fill) {
    auto* record = new Record;
    try {
        // The record is filled in place, so a stop midway leaves it partly filled; it is released
        // below and never handed out in that state.
        fill(*record);
    } catch (const OutOfRange&) {
        record->Release();
        return nullptr;
    }
    return record;
}

constexpr char kFlagOn[] = "1";
constexpr char kFlagOff[] = "0";

// Keys of the records.
constexpr char kActivityName[] = "activityName";
constexpr char kAnswerType[] = "answerType";
constexpr char kPriceType[] = "priceType";
constexpr char kPriceContent[] = "priceContent";
constexpr char kQuestionCount[] = "questionCount";
constexpr char kQuestionList[] = "questionList";
constexpr char kQuestionId[] = "questionId";
constexpr char kQuestionName[] = "questionName";
constexpr char kQuestionType[] = "questionType";
constexpr char kIsPush[] = "isPush";
constexpr char kQuestionScore[] = "questionScore";
constexpr char kSort[] = "sort";
constexpr char kAnswerTimes[] = "answerTimes";
constexpr char kOptions[] = "options";
constexpr char kOptionId[] = "optionId";
constexpr char kOptionContent[] = "optionContent";
constexpr char kIsCorrect[] = "isCorrect";
constexpr char kTotal[] = "total";
constexpr char kCorrectCount[] = "correctCount";
constexpr char kErrorCount[] = "errorCount";
constexpr char kAnswerNum[] = "answerNum";
constexpr char kAward[] = "award";
constexpr char kTotalPass[] = "totalPass";
constexpr char kPersonalAward[] = "personalAward";
constexpr char kRewardWay[] = "rewardWay";
constexpr char kRankList[] = "rankList";
constexpr char kUserId[] = "userId";
constexpr char kEmpName[] = "empName";
constexpr char kRank[] = "rank";
constexpr char kAvatar[] = "avatar";
constexpr char kAnswerTakeTimes[] = "answerTakeTimes";
constexpr char kList[] = "list";
constexpr char kHeadImg[] = "headImg";
constexpr char kName[] = "name";
constexpr char kScore[] = "score";
constexpr char kFirstTeamCount[] = "firstTeamCount";
constexpr char kTeamHeadImg[] = "teamHeadImg";
constexpr char kTeamId[] = "teamId";
constexpr char kTeamName[] = "teamName";
constexpr char kAverageScore[] = "averageScore";
constexpr char kTeamPersons[] = "teamPersons";
constexpr char kIsHaveMemberAnswer[] = "isHaveMemberAnswer";
constexpr char kSponsorId[] = "sponsorId";
constexpr char kQuestionSort[] = "questionSort";
constexpr char kStartTime[] = "startTime";
constexpr char kAnswerStatus[] = "answerStatus";

// The array member `key` of `object`, or an empty array.
const Json::Value& Array(const Json::Value& object, const char* key) {
    // Static, because the function returns a reference that must outlive the call. Callers can
    // loop over the result directly: a missing or mistyped list just runs zero times.
    static const Json::Value kEmpty(Json::arrayValue);
    const Json::Value& value = ReplyRead::Member(object, key);
    return value.isArray() ? value : kEmpty;
}

std::string IntText(int value) { return std::to_string(value); }

// How a message writes its numbers and flags: IM messages as texts ("12", "1"/"0"), stream messages as integers.
enum class Shape { kIm, kStream };
Json::Value Number(int value, Shape shape) {
    // 12 becomes the text "12" in an IM message and the integer 12 in a stream message.
    return shape == Shape::kIm ? Json::Value(IntText(value)) : Json::Value(value);
}
Json::Value Flag(bool flag, Shape shape) {
    if (shape == Shape::kIm) return Json::Value(flag ? kFlagOn : kFlagOff);
    return Json::Value(flag ? 1 : 0);
}

// The question's fields that the reply and the messages share.
void ReadQuestionCommon(const Json::Value& item, QueUnit& question, bool fromMessage) {
    using LiveAnswerJson::Int;
    using LiveAnswerJson::Text;
    question.questionId = Text(item, kQuestionId);
    question.questionName = Text(item, kQuestionName);
    question.questionType = Text(item, kQuestionType);
    question.questionScore = Int(item, kQuestionScore);
    question.sort = Int(item, kSort);
    // The only count among these fields: a negative answerTimes refuses the whole record, which
    // for the question list means all its questions, while a negative score or sort is kept.
    question.answerTimes = Count(item, kAnswerTimes);
    for (const Json::Value& element : Array(item, kOptions)) {
        QueOption option;
        option.optionId = Text(element, kOptionId);
        option.optionContent = Text(element, kOptionContent);
        // The sources write the flag differently: a reply as the integer 1, a message as the text
        // "1". ReplyFlag would read that text as false, so the caller has to say where the item
        // came from.
        option.isCorrect = fromMessage ? LiveAnswerJson::MessageFlag(element, kIsCorrect)
                                       : LiveAnswerJson::ReplyFlag(element, kIsCorrect);
        question.options.push_back(std::move(option));
    }
}

// A question as the messages carry it; only the stream's carries its score and pushed flag.
Json::Value WriteQuestion(const QueUnit& question, int total, Shape shape) {
    Json::Value payload(Json::objectValue);
    payload[kQuestionId] = question.questionId;
    payload[kQuestionName] = question.questionName;
    payload[kQuestionType] = question.questionType;
    payload[kSort] = Number(question.sort, shape);
    // The total is not taken from the question; the caller supplies it.
    payload[kTotal] = Number(total, shape);
    payload[kAnswerTimes] = Number(question.answerTimes, shape);
    if (shape == Shape::kStream) {
        payload[kQuestionScore] = question.questionScore;
        payload[kIsPush] = Flag(question.isPush, shape);
    }
    // `options` refers into the payload, so the elements appended below land there directly.
    // Assigning an empty array first makes a question without options write [] and not null.
    Json::Value& options = payload[kOptions] = Json::Value(Json::arrayValue);
    for (const QueOption& option : question.options) {
        Json::Value element(Json::objectValue);
        element[kOptionId] = option.optionId;
        element[kOptionContent] = option.optionContent;
        element[kIsCorrect] = Flag(option.isCorrect, shape);
        options.append(element);
    }
    return payload;
}

// A question's statistics as the messages carry them; the option counts are integers in both, the score only in the
// stream's.
Json::Value WriteAnswer(const AnswerResultEx& result, int total, Shape shape) {
    Json::Value payload(Json::objectValue);
    payload[kQuestionId] = result.questionId;
    payload[kQuestionName] = result.questionName;
    payload[kQuestionType] = result.questionType;
    payload[kSort] = Number(result.sort, shape);
    // Uses the total passed in, not result.total; the two can differ for an IM message, while
    // WriteAnswerStream passes the record's own.
    payload[kTotal] = Number(total, shape);
    payload[kAnswerTimes] = Number(result.answerTimes, shape);
    payload[kCorrectCount] = Number(result.correctCount, shape);
    payload[kErrorCount] = Number(result.errorCount, shape);
    if (shape == Shape::kStream) payload[kQuestionScore] = result.questionScore;
    Json::Value& options = payload[kOptions] = Json::Value(Json::arrayValue);
    for (const AnswerOptionEx& option : result.options) {
        Json::Value element(Json::objectValue);
        element[kOptionId] = option.optionId;
        element[kOptionContent] = option.optionContent;
        element[kIsCorrect] = Flag(option.isCorrect, shape);
        element[kAnswerNum] = option.answerNum;
        options.append(element);
    }
    return payload;
}

}  // namespace

namespace LiveAnswerJson {

std::string Text(const Json::Value& object, const char* key) { return ReplyRead::Text(object, key); }

// Accepts a number or its text, which lets one reader take the numbers of both IM and stream
// messages. Null, booleans, arrays and objects give 0.
int Int(const Json::Value& object, const char* key) {
    const Json::Value& value = ReplyRead::Member(object, key);
    if (value.isString()) return base::TextToInt(value.asString(), 10);
    // isInt holds only for whole numbers that fit an int. 3000000000 goes on to the double test,
    // fails its range and gives 0; -2.7 passes there and gives -2.
    if (value.isInt()) return value.asInt();
    // A fraction is cut; a number out of range has no integer and reads as the default.
    if (value.isDouble() && value.asDouble() >= INT_MIN && value.asDouble() <= INT_MAX) {
        return static_cast<int>(value.asDouble());
    }
    return 0;
}

int64_t Int64(const Json::Value& object, const char* key) {
    const Json::Value& value = ReplyRead::Member(object, key);
    if (value.isString()) return std::strtoll(value.asString().c_str(), nullptr, 10);
    if (value.isInt64()) return value.asInt64();
    // The bounds lie just inside the int64_t range, because converting a double beyond it is
    // undefined. 1e19 therefore gives 0.
    if (value.isDouble() && value.asDouble() >= -9.2e18 && value.asDouble() <= 9.2e18) {
        return static_cast<int64_t>(value.asDouble());
    }
    return 0;
}

// Only the exact text "1" is true; "true" and "01" are false.
bool MessageFlag(const Json::Value& object, const char* key) { return Text(object, key) == kFlagOn; }

bool ReplyFlag(const Json::Value& object, const char* key) {
    const Json::Value& value = ReplyRead::Member(object, key);
    // jsoncpp does not count a boolean as an integer, so a JSON true reads as false here, and so
    // does the text "1".
    return value.isInt() && value.asInt() == 1;
}

// Returns null when questionCount or the answerTimes of one question is negative.
LiveQueInfo* ReadLiveQueInfo(const Json::Value& body) {
    return Checked<LiveQueInfo>([&](LiveQueInfo& info) {
        info.activityName = Text(body, kActivityName);
        info.answerType = Int(body, kAnswerType);
        info.priceType = Text(body, kPriceType);
        info.priceContent = Text(body, kPriceContent);
        // Taken as the platform gives it and not compared with the length of the list read below.
        info.questionCount = Count(body, kQuestionCount);
        for (const Json::Value& item : Array(body, kQuestionList)) {
            auto* question = new QueUnit;
            // The question joins the list before its fields are read. If Count stops the read
            // halfway, the question is already held by the record that Checked releases and is not
            // lost.
            info.questionList.push_back(question);
            ReadQuestionCommon(item, *question, false);
            question->isPush = ReplyFlag(item, kIsPush);
            // The status is derived from the pushed flag alone: a question that was already pushed
            // starts as finished, so this reader marks none as still running.
            question->queStatus = question->isPush ? QueUnit::kFinished : QueUnit::kNotPushed;
        }
    });
}

AnswerResult* ReadAnswerResult(const Json::Value& body) {
    return Checked<AnswerResult>([&](AnswerResult& result) {
        result.questionId = Text(body, kQuestionId);
        result.correctCount = Count(body, kCorrectCount);
        // Read with Int, so a negative errorCount is kept as it came, while a negative
        // correctCount above refuses the record.
        result.errorCount = Int(body, kErrorCount);
        result.questionScore = Int(body, kQuestionScore);
        for (const Json::Value& element : Array(body, kOptions)) {
            // The values follow the member order of AnswerOptionStat. One option with a negative
            // answerNum refuses the whole result, not just that option.
            result.options.push_back({Text(element, kOptionId), Count(element, kAnswerNum)});
        }
    });
}

// Reads its numbers with Int only, so it needs no Checked and does not return null. A Count added
// here would need that wrapper.
RankInfo* ReadRankInfo(const Json::Value& body) {
    auto* rank = new RankInfo;
    rank->award = Text(body, kAward);
    rank->totalPass = Int(body, kTotalPass);
    rank->personalAward = Text(body, kPersonalAward);
    rank->rewardWay = Text(body, kRewardWay);
    for (const Json::Value& element : Array(body, kRankList)) {
        RankUser user;
        user.userId = Text(element, kUserId);
        user.empName = Text(element, kEmpName);
        user.rank = Int(element, kRank);
        user.avatar = Text(element, kAvatar);
        user.answerTakeTimes = Int(element, kAnswerTakeTimes);
        rank->rankList.push_back(std::move(user));
    }
    return rank;
}

SingleRankInfo* ReadSingleRankInfo(const Json::Value& body) {
    auto* ranks = new SingleRankInfo;
    for (const Json::Value& element : Array(body, kList)) {
        // The values are matched to PersonRankItem by position: rank, headImg, name, score.
        // Swapping the two texts in the struct would still compile and exchange picture and name.
        ranks->list.push_back(
            {Int(element, kRank), Text(element, kHeadImg), Text(element, kName), Int(element, kScore)});
    }
    return ranks;
}

TeamRankInfo* ReadTeamRankInfo(const Json::Value& body) {
    return Checked<TeamRankInfo>([&](TeamRankInfo& ranks) {
        ranks.award = Text(body, kAward);
        ranks.firstTeamCount = Int(body, kFirstTeamCount);
        for (const Json::Value& element : Array(body, kList)) {
            TeamRankItem team;
            team.rank = Int(element, kRank);
            team.teamHeadImg = Text(element, kTeamHeadImg);
            team.teamId = Text(element, kTeamId);
            team.teamName = Text(element, kTeamName);
            team.averageScore = Int(element, kAverageScore);
            // The one count of this record: a single team with a negative teamPersons makes the
            // whole ranking null.
            team.teamPersons = Count(element, kTeamPersons);
            team.isHaveMemberAnswer = ReplyFlag(element, kIsHaveMemberAnswer);
            ranks.list.push_back(std::move(team));
        }
    });
}

ReGetQueInfo* ReadReGetQueInfo(const Json::Value& body) {
    auto* info = new ReGetQueInfo;
    info->sponsorId = Text(body, kSponsorId);
    info->questionId = Text(body, kQuestionId);
    info->questionSort = Int(body, kQuestionSort);
    // Read in 64 bits, because Int would turn a number above 2147483647 into 0.
    info->startTime = Int64(body, kStartTime);
    info->answerStatus = Int(body, kAnswerStatus);
    return info;
}

QueUnitEx* ReadQueUnitEx(const Json::Value& payload) {
    return Checked<QueUnitEx>([&](QueUnitEx& question) {
        // QueUnitEx is filled through its QueUnit part, with flags read the message way. An IM
        // question carries no score, so questionScore reads as 0 from one.
        ReadQuestionCommon(payload, question, true);
        // Read last, yet a negative total still discards all that was read before it.
        question.total = Count(payload, kTotal);
    });
}

AnswerResultEx* ReadAnswerResultEx(const Json::Value& payload) {
    return Checked<AnswerResultEx>([&](AnswerResultEx& result) {
        result.questionId = Text(payload, kQuestionId);
        result.questionName = Text(payload, kQuestionName);
        result.questionType = Text(payload, kQuestionType);
        result.sort = Int(payload, kSort);
        result.total = Count(payload, kTotal);
        result.answerTimes = Count(payload, kAnswerTimes);
        result.correctCount = Count(payload, kCorrectCount);
        result.errorCount = Int(payload, kErrorCount);
        result.questionScore = Int(payload, kQuestionScore);
        for (const Json::Value& element : Array(payload, kOptions)) {
            AnswerOptionEx option;
            option.optionId = Text(element, kOptionId);
            // Int beneath Count takes texts and integers alike, which matters here: an IM message
            // writes its totals as texts but its option counts as integers.
            option.answerNum = Count(element, kAnswerNum);
            option.optionContent = Text(element, kOptionContent);
            option.isCorrect = MessageFlag(element, kIsCorrect);
            result.options.push_back(std::move(option));
        }
    });
}

Json::Value WriteQuestionIm(const QueUnit& question, int total) { return WriteQuestion(question, total, Shape::kIm); }

Json::Value WriteAnswerIm(const AnswerResultEx& result, int total) { return WriteAnswer(result, total, Shape::kIm); }

// Ranks have a single form, with each number written as text: a totalPass of 3 is sent as "3".
// ReadRankInfo uses the same keys and accepts numbers given as text.
Json::Value WriteRank(const RankInfo& rank) {
    Json::Value payload(Json::objectValue);
    payload[kAward] = rank.award;
    payload[kTotalPass] = IntText(rank.totalPass);
    payload[kRewardWay] = rank.rewardWay;
    payload[kPersonalAward] = rank.personalAward;
    Json::Value& list = payload[kRankList] = Json::Value(Json::arrayValue);
    for (const RankUser& user : rank.rankList) {
        Json::Value element(Json::objectValue);
        element[kAnswerTakeTimes] = IntText(user.answerTakeTimes);
        element[kEmpName] = user.empName;
        element[kUserId] = user.userId;
        element[kAvatar] = user.avatar;
        element[kRank] = IntText(user.rank);
        list.append(element);
    }
    return payload;
}

Json::Value WriteQuestionStream(const QueUnit& question, int total) {
    return WriteQuestion(question, total, Shape::kStream);
}

// Takes no separate total, unlike WriteAnswerIm, so result.total has to be set before the call.
Json::Value WriteAnswerStream(const AnswerResultEx& result) {
    return WriteAnswer(result, result.total, Shape::kStream);
}

}  // namespace LiveAnswerJson
