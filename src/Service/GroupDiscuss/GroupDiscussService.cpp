// The group-discussion module: discussion requests, the count-down and the discussion's events.
#include "Service/GroupDiscuss/GroupDiscussService.h"

#include <json/value.h>

#include "Module/ModuleManager.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/GroupDiscuss/ViewerSpeechInfo.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/ReplyRead.h"
#include "base/Url.h"

namespace {

constexpr const char* kPathSpeakList = "/learn/app/clientapi/live/discuss/speak/list.do";
constexpr int kTimeoutSec = 15;
constexpr int kNoTransfer = 1;
constexpr int kCountdownTickMs = 1000;

using ReplyRead::Member;
using ReplyRead::Text;

// The 64-bit number of a member (0 when missing or not a number).
int64_t Int64(const Json::Value& object, const char* key) {
    const Json::Value& value = Member(object, key);
    return value.isInt64() ? value.asInt64() : value.isNumeric() ? static_cast<int64_t>(value.asDouble()) : 0;
}

}  // namespace

void GroupDiscussService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
    chatRoom_ = Get<IChatRoom>();
    timer_ = Get<ITimer>();
}

void GroupDiscussService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    StopCountdown();
}

void GroupDiscussService::CreateDiscuss(std::string, int, int, int, ResultCallback) {}

void GroupDiscussService::GetDiscussList(std::string, GroupListCallback) {}

void GroupDiscussService::FinishDiscuss(std::string, ResultCallback) {}

void GroupDiscussService::SaveNote(std::string, std::string, std::string, std::string, std::vector<std::string>,
                                   std::string, std::string, ResultCallback) {}

void GroupDiscussService::GetNoteSimpleList(std::string, NoteOverviewCallback) {}

void GroupDiscussService::GetNoteDetail(std::string, std::string, int, int, NoteDetailCallback) {}

void GroupDiscussService::ApplySpeak(std::string, std::string, ResultCallback) {}

void GroupDiscussService::ApproveSpeak(std::string, std::string, std::string, std::string, ResultCallback) {}

void GroupDiscussService::GetSpeakList(std::string roomId, int start, int pageSize, SpeakListCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (!done) return;
    if (http_ == nullptr || session_ == nullptr) {
        done(kNoTransfer, std::string(), {});
        return;
    }
    base::Url url = base::Url::FromPath(kPathSpeakList);
    url.SetEscapeParams(true);
    url.AddParam({"roomId", roomId});
    url.AddParam({"start", std::to_string(start)});
    url.AddParam({"pageSize", std::to_string(pageSize)});
    base::WeakToken::Ref alive = alive_.Token();
    auto reply = [alive, done = std::move(done)](int code, Json::Value& value) {
        if (!alive.IsValid()) return;
        std::vector<ViewerSpeechInfo*> speeches;
        if (code == 0) {
            const Json::Value& data = Member(Member(value, "body"), "data");
            for (Json::Value::ArrayIndex i = 0; data.isArray() && i < data.size(); ++i) {
                const Json::Value& element = data[i];
                auto* speech = new ViewerSpeechInfo;
                speech->viewerId = Text(element, "viewerId");
                speech->userName = Text(element, "viewerName");
                speech->userPhoto = Text(element, "viewerPhotoUrl");
                const Json::Value& speaking = Member(element, "isSpeak");
                speech->requestState = speaking.isBool() && speaking.asBool() ? 0 : 1;
                speech->startTime = Int64(element, "startTime") / 1000;
                speech->teamId = Text(element, "teamId");
                speech->teamSeq = Text(element, "teamSeq");
                speeches.push_back(speech);
            }
        }
        done(code, std::string(), speeches);
        for (ViewerSpeechInfo* speech : speeches) speech->Release();
    };
    http_->JsonApiPost(url, std::string(), std::move(reply), session_->GetAppContext(1), kTimeoutSec,
                       IHttpClient::kBodyForm);
}

void GroupDiscussService::FinishSingleSpeak(std::string, std::string, ResultCallback) {}

void GroupDiscussService::FinishSpeak(std::string, ResultCallback) {}

void GroupDiscussService::GetConfiguration(ConfigurationCallback) {}

void GroupDiscussService::GetStatus(StatusCallback) {}

void GroupDiscussService::UploadPublicImage(std::string, std::string, UploadCallback) {}

void GroupDiscussService::SyncMyGroup(std::string, GroupListCallback) {}

void GroupDiscussService::StartCountdown() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    StopCountdown();
    ChatRoomDetail* room = chatRoom_ != nullptr ? chatRoom_->GetCurRoom() : nullptr;
    if (room == nullptr || timer_ == nullptr) return;
    // The tick holds the room record: a count-down that outlives its room never touches a released one.
    room->AddRef();
    std::shared_ptr<ChatRoomDetail> held(room, [](ChatRoomDetail* r) { r->Release(); });
    countdownTimerId_ = timer_->SetRepeatTimer(kCountdownTickMs, [this, held](uint64_t) { CountdownTick(held.get()); });
}

void GroupDiscussService::StopCountdown() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (countdownTimerId_ == 0) return;
    if (timer_ != nullptr) timer_->KillTimer(countdownTimerId_);
    countdownTimerId_ = 0;
}

void GroupDiscussService::CountdownTick(ChatRoomDetail* room) {
    room->remainTime -= 1;
    OnCountdown(room->remainTime);
    if (room->remainTime > 0) return;
    StopCountdown();
    if (room->discussStatus != Discuss_Speech) {
        room->discussStatus = Discuss_Speech;
        if (chatRoom_ != nullptr) chatRoom_->OnDiscussStatusChanged(Discuss_Speech);
        OnSpeechStage();
    }
}

std::string GroupDiscussService::NoteToHtml(const Im::MsgContent&) { return {}; }

void GroupDiscussService::HtmlToNote(Im::MsgContent&, const NotepadDetailInfo&) {}
