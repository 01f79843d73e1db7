// The exam service: the room's exam lists of the anchor and the viewer, in ordinary and secret rooms.
#include "Service/Exam/ExamServiceImpl.h"

#include <json/value.h>

#include "Module/ModuleManager.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/Exam/BaseExam.h"
#include "Service/Exam/RewardReply.h"
#include "Service/Http/EndpointUrl.h"
#include "Service/Http/ListRequest.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"

namespace {

// Secret rooms have endpoints of their own for the two lists and for the push. The score, error,
// statistics and reward paths have no secret counterpart, so those calls go to the same address
// whatever the room's kind.
constexpr const char* kPathAnchorList = "/learn/app/clientapi/live/exam/listForAnchor.do";
constexpr const char* kPathSecretAnchorList = "/learn/app/clientapi/live/secret/exam/listForAnchor.do";
constexpr const char* kPathViewerList = "/learn/app/clientapi/live/exam/listForViewer.do";
constexpr const char* kPathSecretViewerList = "/learn/app/clientapi/live/secret/exam/listForViewer.do";
constexpr const char* kPathPush = "/learn/app/clientapi/live/exam/push.do";
constexpr const char* kPathSecretPush = "/learn/app/clientapi/live/secret/exam/push.do";
constexpr const char* kPathScoreList = "/learn/app/clientapi/exam/getScoreList.do";
constexpr const char* kPathErrorInfo = "/learn/app/clientapi/exam/getErrQuestionInfo.do";
constexpr const char* kPathStatInfo = "/learn/app/clientapi/exam/getExamStatInfo.do";
constexpr const char* kPathConfigReward = "/learn/app/clientapi/live/exam/redpacket/config.do";
constexpr const char* kPathRefundReward = "/learn/app/clientapi/live/exam/redpacket/refund.do";
constexpr const char* kParamRoomId = "roomId";
constexpr const char* kParamExamId = "examId";
constexpr const char* kTextFailed = "failed";
constexpr const char* kTextSuccess = "success";
constexpr const char* kTextOk = "ok";

using ReplyRead::Flag;
using ReplyRead::Int;
using ReplyRead::Member;
using ReplyRead::Text;

float Float(const Json::Value& item, const char* key) { return static_cast<float>(ReplyRead::Number(item, key)); }

// The score-list pages: everything on one.
constexpr std::pair<const char*, const char*> kFirstPage = {"curPage", "1"};
// GetScoreList and GetExamStatInfo both send this pair with kFirstPage. No code here asks for a
// second page, so 10000 is the largest number of rows one call requests.
constexpr std::pair<const char*, const char*> kPageSize = {"numPerPage", "10000"};

// Passed to PostListRequest as the reader of one list entry. The record is allocated here and not
// released here; the raw pointer goes back to the caller.
ViewerScore* ReadScore(const Json::Value& item) {
    auto* line = new ViewerScore;
    line->attemptId = Text(item, "attemptId");
    line->empName = Text(item, "empName");
    line->enterpriseName = Text(item, "enterpriseName");
    line->score = Int(item, "score");
    line->status = Text(item, "status");
    return line;
}

// Pairs each option text with whether it is one of the right answers. The reply gives the two as
// separate arrays, so the flag is worked out here by comparing texts.
ErrorAnswer* ReadErrorAnswer(const Json::Value& item) {
    auto* answer = new ErrorAnswer;
    answer->questionText = Text(item, "questionText");
    answer->questionScore = Text(item, "questionScore");
    const Json::Value& options = Member(item, "setionTexts");
    const Json::Value& answers = Member(item, "questionAnswer");
    // The isArray test belongs to the loop condition: a missing or differently typed "setionTexts"
    // gives no options, and the value is never indexed as an array when it isn't one.
    for (Json::ArrayIndex i = 0; options.isArray() && i < options.size(); ++i) {
        // asString throws on an array or object, hence the type test first. An option that is not
        // a string still takes its place in the list, as empty text, so the positions stay those
        // of the reply.
        const std::string option = options[i].isString() ? options[i].asString() : std::string();
        bool correct = false;
        for (Json::ArrayIndex j = 0; answers.isArray() && j < answers.size() && !correct; ++j) {
            const std::string key = answers[j].isString() ? answers[j].asString() : std::string();
            // An answer key matches the option that starts with it. With option "B. Paris" and
            // answers ["A", "B"], key "A" differs from the leading "B", key "B" equals it, and the
            // inner loop stops with correct set.
            correct = option.compare(0, key.size(), key) == 0;
        }
        answer->setionTexts.emplace_back(option, correct);
    }
    answer->attemptNum = Int(item, "attemptNum");
    answer->errorNum = Int(item, "errorNum");
    answer->errorRate = ReplyRead::Number(item, "errorRate");
    return answer;
}

void ReadBase(const Json::Value& item, BaseExam& exam) {
    exam.testId = Text(item, "testId");
    exam.testName = Text(item, "testName");
    exam.testAuthor = Text(item, "testAuthor");
}

void ReadReward(const Json::Value& item, RedPacketUnit& reward) {
    reward.amount = Int(item, "amount");
    reward.rpCount = Int(item, "rpCount");
    reward.rpMoney = Int(item, "rpMoney");
    reward.limitScore = Int(item, "limitScore");
}

// The two room kinds differ in two ways: a secret-room entry carries its own "examId" and gets no
// reward fields read, while an ordinary entry is identified by its test id and has its reward
// filled in.
BaseExam* ReadAnchorExam(const Json::Value& item, bool secret) {
    auto* exam = new AnchorExam;
    ReadBase(item, *exam);
    exam->isPush = Flag(item, "isPush");
    exam->totalScore = Int(item, "totalScore");
    if (secret) {
        exam->examId = Text(item, "examId");
    } else {
        // Relies on ReadBase having filled testId above; an entry with testId "7" gets examId "7".
        exam->examId = exam->testId;
        ReadReward(item, *exam);
    }
    return exam;
}

BaseExam* ReadViewerExam(const Json::Value& item, bool secret) {
    ViewerExamEts* exam = nullptr;
    if (secret) {
        exam = new ViewerExamEts;
    } else {
        // The reward is read through the ViewerExam pointer before it is narrowed to
        // ViewerExamEts, the type the secret room uses. The fields common to both are then filled
        // once through the narrower pointer.
        auto* rewarded = new ViewerExam;
        ReadReward(item, *rewarded);
        exam = rewarded;
    }
    ReadBase(item, *exam);
    exam->testStatus = Int(item, "testStatus");
    exam->score = Float(item, "score");
    return exam;
}

}  // namespace

// Keeps the two services for later requests. Either may be null, so the list methods test both
// before they use the session, and the others learn of it from Post returning false.
void ExamServiceImpl::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
}

// Picks the endpoint from role and room kind, then lets PostListRequest build the entries with the
// matching reader. An unknown role is refused first, so the else branches below can take the role
// to be the viewer.
void ExamServiceImpl::GetExamList(const std::string& roomId, int role, int roomKind, ExamListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (role != kRoleAnchor && role != kRoleViewer) {
        if (done) done(1, kTextFailed, {});
        return;
    }
    // Only the value 2 selects the secret endpoints; any other kind is treated as an ordinary
    // room.
    const bool secret = roomKind == kSecretRoomKind;
    const char* path = nullptr;
    if (role == kRoleAnchor) {
        path = secret ? kPathSecretAnchorList : kPathAnchorList;
    } else {
        path = secret ? kPathSecretViewerList : kPathViewerList;
    }
    if (http_ == nullptr || session_ == nullptr) {
        if (done) done(1, kTextFailed, {});
        return;
    }
    base::Url url = base::Url::FromPath(path);
    url.AddParam({kParamRoomId, roomId, true});
    // Captures by value because the reader runs when the reply comes, after this call has
    // returned. Both readers return BaseExam*, which lets the conditional have one type.
    auto read = [role, secret](const Json::Value& item) {
        return role == kRoleAnchor ? ReadAnchorExam(item, secret) : ReadViewerExam(item, secret);
    };
    PostListRequest<BaseExam>(http_, session_->GetAppContext(1), url, alive_.Token(), read, std::move(done));
}

// A false return is the caller's cue to report the failure itself. Callers do so with code 1 and
// otherwise leave the answer to `reply`, which keeps it to one answer per operation.
bool ExamServiceImpl::Post(const base::Url& url, std::function<void(int, Json::Value&)> reply) {
    return PostToPlatform(http_, session_, url, alive_.Token(), std::move(reply));
}

// Without a completion nothing is sent, unlike GetExamList, which accepts an empty one up to the
// request itself.
void ExamServiceImpl::PushExam(const std::string& roomId, const std::string& examId, int roomKind, PushCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    const bool secret = roomKind == kSecretRoomKind;
    const base::Url url =
        EndpointUrl(secret ? kPathSecretPush : kPathPush, {{kParamRoomId, roomId}, {kParamExamId, examId}});
    // The completion is copied, not moved, into the reply: the last line of the method still needs
    // it after `reply` has been moved into Post.
    auto reply = [done, secret, examId](int code, Json::Value& value) {
        if (code != 0) {
            done(code, RoomReply::ErrorText(code, value), std::string());
            return;
        }
        // In a secret room the exam is known afterwards by the id in the reply's body; in an
        // ordinary room the id that was sent is handed back.
        done(0, kTextOk, secret ? Text(Member(value, "body"), "id") : examId);
    };
    if (!Post(url, std::move(reply))) done(1, kTextFailed, std::string());
}

void ExamServiceImpl::GetScoreList(const std::string& roomId, const std::string& examId, ScoreListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    // Tested here rather than through Post, because this path calls session_->GetAppContext
    // directly.
    if (http_ == nullptr || session_ == nullptr) {
        done(1, kTextFailed, {});
        return;
    }
    const base::Url url =
        EndpointUrl(kPathScoreList, {{kParamRoomId, roomId}, {kParamExamId, examId}, kFirstPage, kPageSize});
    PostListRequest<ViewerScore>(http_, session_->GetAppContext(1), url, alive_.Token(), ReadScore, std::move(done));
}

// Sends the exam id alone, without a page, and turns each entry of the reply into an ErrorAnswer
// through ReadErrorAnswer.
void ExamServiceImpl::GetErrQuestionInfo(const std::string&, const std::string& examId, ErrorListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    if (http_ == nullptr || session_ == nullptr) {
        done(1, kTextFailed, {});
        return;
    }
    const base::Url url = EndpointUrl(kPathErrorInfo, {{kParamExamId, examId}});
    PostListRequest<ErrorAnswer>(http_, session_->GetAppContext(1), url, alive_.Token(), ReadErrorAnswer,
                                 std::move(done));
}

void ExamServiceImpl::GetExamStatInfo(const std::string& roomId, const std::string& examId, StatCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    const base::Url url =
        EndpointUrl(kPathStatInfo, {{kParamRoomId, roomId}, {kParamExamId, examId}, kFirstPage, kPageSize});
    auto reply = [done](int code, Json::Value& value) {
        PassRate rate;
        if (code == 0) {
            // The figures sit two levels down, in "data" inside "body". On a failure code they are
            // not read and the receiver gets a default PassRate.
            const Json::Value& data = Member(Member(value, "body"), "data");
            rate.attendNum = Int(data, "attendNum");
            rate.passNum = Int(data, "passNum");
            rate.passRate = ReplyRead::Number(data, "passRate");
        }
        done(code, code == 0 ? kTextSuccess : kTextFailed, rate);
    };
    if (!Post(url, std::move(reply))) done(1, kTextFailed, PassRate());
}

// The numbers travel as decimal text. `rpMoney` is the money of one packet, whereas the reply
// gives a total, which is why the answer's money is computed from the reply instead of repeated
// from the request.
void ExamServiceImpl::ConfigExamRedPacket(const std::string& roomId, const std::string& roomName,
                                          const std::string& examId, const std::string& payerName, int rpMoney,
                                          int rpCount, int limitScore, RedPacketCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    const base::Url url = EndpointUrl(kPathConfigReward, {{kParamRoomId, roomId},
                                                          {"roomName", roomName},
                                                          {kParamExamId, examId},
                                                          {"rpMoney", std::to_string(rpMoney)},
                                                          {"rpCount", std::to_string(rpCount)},
                                                          {"limitScore", std::to_string(limitScore)},
                                                          {"rpPayerName", payerName}});
    auto reply = [done, limitScore](int result, Json::Value& value) {
        // The platform's own code outranks the HTTP one: result 0 with a reply code of 3 ends in
        // the failure branch with 3.
        const int code = RewardReply::Code(result, value);
        const std::string text = RewardReply::Message(value);
        if (code != 0) {
            done(code, text, std::string(), 0, 0, 0);
            return;
        }
        const Json::Value& body = Member(value, "body");
        // For an "amount" of 1000 and an "rpCount" of 5 the receiver gets 200 fen and 5. The score
        // limit is the one from the request, captured for this purpose.
        done(0, text, Text(body, "redPacketId"), RewardReply::PerPacketFen(value), Int(body, "rpCount"), limitScore);
    };
    if (!Post(url, std::move(reply))) done(1, kTextFailed, std::string(), 0, 0, 0);
}

void ExamServiceImpl::RefundExamRedPacket(const std::string& roomId, const std::string& examId, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    const base::Url url = EndpointUrl(kPathRefundReward, {{kParamRoomId, roomId}, {kParamExamId, examId}});
    // Success and failure take the same way: code and message are passed on as RewardReply reads
    // them.
    auto reply = [done](int result, Json::Value& value) {
        done(RewardReply::Code(result, value), RewardReply::Message(value));
    };
    if (!Post(url, std::move(reply))) done(1, kTextFailed);
}
