// The exam service: the room's exam lists of the anchor and the viewer, in ordinary and secret rooms.
#include "Service/Exam/ExamServiceImpl.h"

#include <json/value.h>

#include "Module/ModuleManager.h"
#include "Service/Exam/BaseExam.h"
#include "Service/Http/ListRequest.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"

namespace {

constexpr const char* kPathAnchorList = "/learn/app/clientapi/live/exam/listForAnchor.do";
constexpr const char* kPathSecretAnchorList = "/learn/app/clientapi/live/secret/exam/listForAnchor.do";
constexpr const char* kPathViewerList = "/learn/app/clientapi/live/exam/listForViewer.do";
constexpr const char* kPathSecretViewerList = "/learn/app/clientapi/live/secret/exam/listForViewer.do";
constexpr const char* kParamRoomId = "roomId";
constexpr const char* kTextFailed = "failed";

using ReplyRead::Flag;
using ReplyRead::Int;
using ReplyRead::Text;

float Float(const Json::Value& item, const char* key) { return static_cast<float>(ReplyRead::Number(item, key)); }

void ReadBase(const Json::Value& item, BaseExam& exam) {
    exam.testId = Text(item, "testId");
    exam.testName = Text(item, "testName");
    exam.testAuthor = Text(item, "testAuthor");
}

void ReadReward(const Json::Value& item, RedPacketUnit& reward) {
    reward.amount = Float(item, "amount");
    reward.rpCount = Int(item, "rpCount");
    reward.rpMoney = Float(item, "rpMoney");
    reward.limitScore = Int(item, "limitScore");
}

BaseExam* ReadAnchorExam(const Json::Value& item, bool secret) {
    auto* exam = new AnchorExam;
    ReadBase(item, *exam);
    exam->isPush = Flag(item, "isPush");
    exam->totalScore = Int(item, "totalScore");
    if (secret) {
        exam->examId = Text(item, "examId");
    } else {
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

void ExamServiceImpl::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
}

void ExamServiceImpl::GetExamList(const std::string& roomId, int role, int roomKind, ExamListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (role != kRoleAnchor && role != kRoleViewer) return;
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
    auto read = [role, secret](const Json::Value& item) {
        return role == kRoleAnchor ? ReadAnchorExam(item, secret) : ReadViewerExam(item, secret);
    };
    PostListRequest<BaseExam>(http_, session_->GetAppContext(1), url, alive_.Token(), read, std::move(done));
}
