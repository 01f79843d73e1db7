// The exam service: the room's exam lists of the anchor and the viewer, in ordinary and secret rooms.
#include "Service/Exam/ExamServiceImpl.h"

#include <json/value.h>

#include "Module/ModuleManager.h"
#include "Service/Exam/BaseExam.h"
#include "Service/Http/IHttpClient.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"
#include "base/StrUtil.h"
#include "base/Url.h"

namespace {

constexpr const char* kPathAnchorList = "/learn/app/clientapi/live/exam/listForAnchor.do";
constexpr const char* kPathSecretAnchorList = "/learn/app/clientapi/live/secret/exam/listForAnchor.do";
constexpr const char* kPathViewerList = "/learn/app/clientapi/live/exam/listForViewer.do";
constexpr const char* kPathSecretViewerList = "/learn/app/clientapi/live/secret/exam/listForViewer.do";
constexpr const char* kParamRoomId = "roomId";
constexpr const char* kKeyBody = "body";
constexpr const char* kKeyData = "data";
constexpr const char* kTextSuccess = "success";
constexpr const char* kTextFailed = "failed";
constexpr int kTimeoutSec = 15;

using ReplyRead::Member;
using ReplyRead::Text;

int TextInt(const Json::Value& item, const char* key) { return base::TextToInt(Text(item, key), 10); }
float TextFloat(const Json::Value& item, const char* key) {
    return static_cast<float>(base::TextToDouble(Text(item, key)));
}
bool Flag(const Json::Value& item, const char* key) {
    const Json::Value& value = Member(item, key);
    return value.isBool() ? value.asBool() : ReplyRead::Int(item, key) != 0;
}

void ReadBase(const Json::Value& item, BaseExam& exam) {
    exam.testId = Text(item, "testId");
    exam.testName = Text(item, "testName");
    exam.testAuthor = Text(item, "testAuthor");
}

void ReadReward(const Json::Value& item, RedPacketUnit& reward) {
    reward.amount = TextFloat(item, "amount");
    reward.rpCount = ReplyRead::Int(item, "rpCount");
    reward.rpMoney = TextFloat(item, "rpMoney");
    reward.limitScore = ReplyRead::Int(item, "limitScore");
}

BaseExam* ReadAnchorExam(const Json::Value& item, bool secret) {
    auto* exam = new AnchorExam;
    ReadBase(item, *exam);
    exam->isPush = Flag(item, "isPush");
    exam->totalScore = ReplyRead::Int(item, "totalScore");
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
    exam->testStatus = TextInt(item, "testStatus");
    exam->score = TextFloat(item, "score");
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
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [alive, role, secret, done = std::move(done)](int code, Json::Value& value) {
        if (!alive.IsValid() || !done) return;
        std::vector<BaseExam*> list;
        if (code == 0) {
            const Json::Value& data = Member(Member(value, kKeyBody), kKeyData);
            if (data.isArray()) {
                for (const Json::Value& item : data) {
                    list.push_back(role == kRoleAnchor ? ReadAnchorExam(item, secret) : ReadViewerExam(item, secret));
                }
            }
        }
        done(code, code == 0 ? kTextSuccess : kTextFailed, list);
        for (BaseExam* exam : list) exam->Release();
    };
    http_->JsonApiPost(url, std::string(), std::move(reply), session_->GetAppContext(1), kTimeoutSec,
                       IHttpClient::kBodyForm);
}
