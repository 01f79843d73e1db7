// The questionnaire service: the room's questionnaire lists of the anchor and the viewer.
#include "Service/Que/QueServiceImpl.h"

#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "Module/ModuleManager.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/Exam/RewardReply.h"
#include "Service/Http/EndpointUrl.h"
#include "Service/Http/ListRequest.h"
#include "Service/Que/AnchorQue.h"
#include "Service/Que/QueResult.h"
#include "Service/Que/ViewerQue.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"

namespace {

// Turns a questionnaire operation into one platform request and the JSON reply into counted
// records. The two list operations go through GetList, which gives PostListRequest a path and a
// reader for one element; the others build a URL and hand Post a lambda that unpacks the reply.
// Both routes use the pointers fetched in Load, so Load has to run first; without them the
// completion gets code 1 before the call returns. On the way, date texts become local stamps and
// fractions become whole percents.
constexpr const char* kPathAnchorList = "/learn/app/clientapi/live/intg/anchor/list.do";
constexpr const char* kPathViewerList = "/learn/app/clientapi/live/intg/viewer/list.do";
constexpr const char* kPathPublish = "/learn/app/clientapi/live/intg/publish.do";
constexpr const char* kPathStatic = "/learn/app/clientapi/question/queryIntgStatic.do";
constexpr const char* kPathStaticDetail = "/learn/app/clientapi/question/queryIntgStaticDetail.do";
constexpr const char* kPathConfigReward = "/learn/app/clientapi/live/intg/redpacket/config.do";
constexpr const char* kPathRefundReward = "/learn/app/clientapi/live/intg/redpacket/refund.do";
constexpr const char* kParamRoomId = "roomId";
constexpr const char* kParamIntgId = "intgId";
constexpr const char* kTextFailed = "failed";
constexpr const char* kTextSuccess = "success";
constexpr const char* kTextOk = "ok";
constexpr const char* kTimeFormat = "%d-%d-%d %d:%d:%d";

using ReplyRead::Flag;
using ReplyRead::Int;
using ReplyRead::Member;
using ReplyRead::Text;

// `month` must be 1 to 12, as it indexes the table unchecked. 2000 and 2024 are leap years, 1900
// is not.
int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// "2020-06-19 10:30:00" as a local-time stamp in seconds. Year, month and day are needed; a missing hour, minute or
// second counts 0. A text without a full date or with a number out of range gives 0.
int64_t LocalTime(const std::string& text) {
    int parts[6] = {0, 0, 0, 0, 0, 0};
    const int read =
        std::sscanf(text.c_str(), kTimeFormat, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4], &parts[5]);
    // sscanf gives the number of fields it filled, or a negative value for an empty text.
    // "2020-06-19 10:30" fills five, so the second keeps its 0.
    if (read < 3) return 0;
    const auto [year, month, day, hour, minute, second] = parts;
    // mktime would not refuse an impossible date but roll it over, 2021-02-30 becoming 2 March, so
    // the ranges are checked first. The month test must stand before DaysIn, which relies on it.
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return 0;
    std::tm local{};
    // std::tm counts years from 1900 and months from 0: June 2020 is stored as 120 and 5.
    local.tm_year = parts[0] - 1900;
    local.tm_mon = parts[1] - 1;
    local.tm_mday = parts[2];
    local.tm_hour = parts[3];
    local.tm_min = parts[4];
    local.tm_sec = parts[5];
    // A negative value lets the C library decide whether daylight saving applies on that date.
    local.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&local);
    return stamp == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(stamp);
}

// The shortest decimal text that reads back as `value` ("0.29" for 0.29), without an exponent.
std::string ShortestText(double value) {
    // Written as a negated range so that NaN, which fails every comparison, also ends here. The
    // empty text then counts as 0 in PercentOf.
    if (!(value > -1e9 && value < 1e9)) return std::string();
    char buffer[64];
    // Fixed notation matters because PercentOf knows no exponent: it would read "1e-05" as 1 and
    // give 100. A tiny value whose digits overflow the buffer reports an error and becomes an
    // empty text.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// The fields both lists share.
template <class Que>
void ReadCommon(const Json::Value& item, Que& que) {
    que.intgId = Text(item, "intgId");
    que.intgTitle = Text(item, "intgTitle");
    que.intgAuthor = Text(item, "intgAuthor");
    que.intgPic = Text(item, "intgPic");
    que.intgType = Int(item, "intgType");
    que.intgStartTime = LocalTime(Text(item, "intgStartTime"));
    que.intgEndTime = LocalTime(Text(item, "intgEndTime"));
    que.rpCount = Int(item, "rpCount");
    que.rpMoney = Int(item, "rpMoney");
}

AnchorQue* ReadAnchorQue(const Json::Value& item) {
    auto* que = new AnchorQue;
    ReadCommon(item, *que);
    que->isPush = Flag(item, "isPush");
    que->intgDesc = Text(item, "intgDesc");
    que->amount = Int(item, "amount");
    return que;
}

ViewerQue* ReadViewerQue(const Json::Value& item) {
    auto* que = new ViewerQue;
    ReadCommon(item, *que);
    que->intgStatus = Int(item, "intgStatus");
    que->amount = Int(item, "amount");
    return que;
}

// The "list" of the reply's body (null when there is none).
const Json::Value& BodyList(const Json::Value& reply) {
    const Json::Value& list = Member(Member(reply, "body"), "list");
    // Both branches are references, one into `reply` and one to jsoncpp's static null, so nothing
    // is copied. The result must not outlive `reply`; looping over the null runs zero times.
    return list.isArray() ? list : Json::Value::nullSingleton();
}

// A member that holds a share: its decimal text as the platform wrote it, or the shortest text of its number.
std::string ShareText(const Json::Value& item, const char* key) {
    const Json::Value& value = Member(item, key);
    if (!value.isNumeric() || value.isBool()) return Text(item, key);
    // Multiplying the double 0.29 by 100 and cutting gives 28, because it is stored slightly below
    // 0.29. Going through the shortest text "0.29" keeps the 29.
    return value.isDouble() ? ShortestText(value.asDouble()) : Text(item, key);
}

QueResult* ReadQuestion(const Json::Value& item) {
    auto* result = new QueResult;
    result->seq = Text(item, "seq");
    result->questionId = Text(item, "questionId");
    result->question = Text(item, "question");
    result->questionType = Text(item, "questionType");
    // Starting at 1 keeps the maximum above zero even when no option was chosen.
    int maxRate = 1;
    const Json::Value& sections = Member(item, "sectionArr");
    // A missing or non-array "sectionArr" leaves the question without options instead of failing
    // the whole reply.
    for (Json::ArrayIndex i = 0; sections.isArray() && i < sections.size(); ++i) {
        auto* section = new SectionUnit;
        section->sectionId = Text(sections[i], "sectionId");
        section->index = static_cast<int>(i);
        section->sectionText = Text(sections[i], "sectionText");
        section->selectTotal = Int(sections[i], "selectTotal");
        section->selectRate = PercentOf(ShareText(sections[i], "selectRate"));
        maxRate = std::max(maxRate, section->selectRate);
        // The new section's single reference passes to the question, whose destructor releases it.
        result->sectionArr.push_back(section);
    }
    // The maximum is known only after the loop, hence the second pass. Options with 20, 45 and 35
    // percent all get maxRate 45.
    for (SectionUnit* section : result->sectionArr) section->maxRate = maxRate;
    return result;
}

}  // namespace

// Works on characters, so no floating-point error can shift the result. Reading stops at the first
// character that doesn't fit, so "0.5abc" gives 50, and a text without a digit gives 0.
int PercentOf(const std::string& fraction) {
    // [sign] digits [. digits]: the whole part times 100 plus the first two decimals.
    size_t at = 0;
    const bool negative = at < fraction.size() && fraction[at] == '-';
    if (negative || (at < fraction.size() && fraction[at] == '+')) ++at;
    int64_t percent = 0;
    bool digits = false;
    for (; at < fraction.size() && std::isdigit(static_cast<unsigned char>(fraction[at])); ++at) {
        // Capping after each digit keeps a long run of digits from overflowing, and leaves room in
        // 64 bits for the multiplication by 100 below.
        percent = std::min<int64_t>(percent * 10 + (fraction[at] - '0'), INT32_MAX);
        digits = true;
    }
    percent *= 100;
    if (at < fraction.size() && fraction[at] == '.') {
        ++at;
        // The scale runs 10, 1 and then 0, which ends the loop after two decimals. "0.299" adds 2
        // * 10 and 9 * 1 and gives 29; "0.5" adds 5 * 10 and gives 50.
        for (int scale = 10;
             scale >= 1 && at < fraction.size() && std::isdigit(static_cast<unsigned char>(fraction[at]));
             scale /= 10, ++at) {
            percent += (fraction[at] - '0') * scale;
            digits = true;
        }
    }
    if (!digits) return 0;
    // The cap comes before the sign is applied, so the negated value fits an int too.
    percent = std::min<int64_t>(percent, INT32_MAX);
    return static_cast<int>(negative ? -percent : percent);
}

void QueServiceImpl::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Either pointer may be null; GetList tests both before use.
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
}

void QueServiceImpl::GetAnchorQueList(const std::string& roomId, AnchorQueListCallback done) {
    GetList<AnchorQue>(kPathAnchorList, roomId, ReadAnchorQue, std::move(done));
}

void QueServiceImpl::GetViewerQueList(const std::string& roomId, ViewerQueListCallback done) {
    GetList<ViewerQue>(kPathViewerList, roomId, ReadViewerQue, std::move(done));
}

// The template is defined in this source file, so a list of a new record type needs its GetList
// call here as well.
template <class Record, class Read>
void QueServiceImpl::GetList(const char* path, const std::string& roomId, Read read,
                             std::function<void(int, std::string, const std::vector<Record*>&)> done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, kTextFailed, {});
        return;
    }
    base::Url url = base::Url::FromPath(path);
    url.AddParam({kParamRoomId, roomId, true});
    // The token ties the reply to this module's lifetime.
    PostListRequest<Record>(http_, session_->GetAppContext(1), url, alive_.Token(), read, std::move(done));
}

bool QueServiceImpl::Post(const base::Url& url, std::function<void(int, Json::Value&)> reply) {
    return PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply));
}

void QueServiceImpl::PublishQue(const std::string& roomId, const std::string& intgId, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Without a completion nothing is sent at all, so a caller that wants the push must pass one.
    // The operations below keep the same rule.
    if (!done) return;
    const base::Url url = EndpointUrl(kPathPublish, {{kParamRoomId, roomId}, {kParamIntgId, intgId}});
    // `done` is copied, not moved, because the failure path below still needs it when Post returns
    // false.
    auto reply = [done](int code, Json::Value& value) {
        done(code, code == 0 ? std::string(kTextOk) : RoomReply::ErrorText(code, value));
    };
    if (!Post(url, std::move(reply))) done(1, kTextFailed);
}

void QueServiceImpl::QueryIntgStatic(const std::string&, const std::string& intgId, StaticCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    const base::Url url = EndpointUrl(kPathStatic, {{kParamIntgId, intgId}});
    auto reply = [done](int code, Json::Value& value) {
        std::vector<QueResult*> questions;
        int totalSubmit = 0;
        if (code == 0) {
            totalSubmit = Int(Member(value, "body"), "totalSubmit");
            for (const Json::Value& item : BodyList(value)) questions.push_back(ReadQuestion(item));
        }
        // On a failure code the list is empty and the total 0; the reply's own error text is not
        // passed on.
        done(code, code == 0 ? kTextSuccess : kTextFailed, totalSubmit, questions);
        // Drops the references made by ReadQuestion. A question the receiver did not retain is
        // destroyed here together with its options.
        for (QueResult* question : questions) question->Release();
    };
    if (!Post(url, std::move(reply))) done(1, kTextFailed, 0, {});
}

void QueServiceImpl::QueryIntgStaticDetail(const std::string& intgId, const std::string& questionId,
                                           SectionListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    const base::Url url = EndpointUrl(kPathStaticDetail, {{kParamIntgId, intgId}, {"questionId", questionId}});
    auto reply = [done](int code, Json::Value& value) {
        std::vector<SectionUnit*> answers;
        if (code == 0) {
            for (const Json::Value& item : BodyList(value)) {
                auto* answer = new SectionUnit;
                // Taken before the push, so the first answer gets 0.
                answer->index = static_cast<int>(answers.size());
                answer->sectionText = Text(item, "sectionText");
                answers.push_back(answer);
            }
        }
        // The text is empty on success and on failure alike; only the code tells them apart.
        done(code, std::string(), answers);
        for (SectionUnit* answer : answers) answer->Release();
    };
    if (!Post(url, std::move(reply))) done(1, std::string(), {});
}

void QueServiceImpl::ConfigQueRedPacket(const std::string& roomId, const std::string& roomName,
                                        const std::string& intgId, const std::string& payerName, int rpMoney,
                                        int rpCount, RedPacketCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    const base::Url url = EndpointUrl(kPathConfigReward, {{kParamRoomId, roomId},
                                                          {"roomName", roomName},
                                                          {kParamIntgId, intgId},
                                                          {"rpMoney", std::to_string(rpMoney)},
                                                          {"rpCount", std::to_string(rpCount)},
                                                          {"rpPayerName", payerName}});
    auto reply = [done](int result, Json::Value& value) {
        // The code is derived from both the request's result and the reply's content, so test
        // `code` here, not `result`.
        const int code = RewardReply::Code(result, value);
        const std::string text = RewardReply::Message(value);
        if (code != 0) {
            done(code, text, std::string(), 0, 0);
            return;
        }
        const Json::Value& body = Member(value, "body");
        // Id, money and count are taken from the reply, not from the arguments that were sent.
        done(0, text, Text(body, "redPacketId"), RewardReply::PerPacketFen(value), Int(body, "rpCount"));
    };
    if (!Post(url, std::move(reply))) done(1, kTextFailed, std::string(), 0, 0);
}

void QueServiceImpl::RefundQueRedPacket(const std::string& roomId, const std::string& intgId, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    const base::Url url = EndpointUrl(kPathRefundReward, {{kParamRoomId, roomId}, {kParamIntgId, intgId}});
    auto reply = [done](int result, Json::Value& value) {
        // Uses the same code and message helpers as ConfigQueRedPacket, so callers can treat both
        // answers alike.
        done(RewardReply::Code(result, value), RewardReply::Message(value));
    };
    if (!Post(url, std::move(reply))) done(1, kTextFailed);
}
