// The live-quiz service: the module, its platform requests with their retries, and the quiz state they change.
#include "Service/LiveAnswer/LiveAnswerService.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/ChatRoom/RoomReplyRead.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Im/IImService.h"
#include "Service/LiveAnswer/LiveAnswerJson.h"
#include "Service/Timer/ITimer.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "base/Url.h"
#include "win/Clock.h"

namespace {

// Runs a room's live quiz against the platform and keeps the cached description and the answer
// stage in step with what the platform accepted. Every request is packed into a Call by Request;
// Attempt posts it, and a failure with a retry rule goes to AfterFailure, which ends the call or
// schedules another Attempt. The success replies change quiz state only while the call's room is
// still the current one. Load must run before the requests because it fills the service pointers,
// and after UnLoad replies and retry timers that still arrive do nothing.
constexpr const char* kPathInfo = "/learn/app/clientapi/live/answer/getLiveAnswerInfoById.do";
constexpr const char* kPathStart = "/learn/app/clientapi/live/answer/startAnswer.do";
constexpr const char* kPathBattleStart = "/learn/app/clientapi/live/answer/battle/battleStartAnswer.do";
constexpr const char* kPathResult = "/learn/app/clientapi/live/answer/backDoTitleResult.do";
constexpr const char* kPathPassList = "/learn/app/clientapi/live/answer/listPass.do";
constexpr const char* kPathReAccess = "/learn/app/clientapi/live/answer/reAccess.do";
constexpr const char* kPathRicePay = "/learn/app/clientapi/live/answer/ricePay.do";
constexpr const char* kPathRecordSponsor = "/learn/app/clientapi/live/answer/recordPlanStartAnswerUser.do";
constexpr const char* kPathPersonRank = "/learn/app/clientapi/live/answer/battle/competePersonRank.do";
constexpr const char* kPathTeamRank = "/learn/app/clientapi/live/answer/battle/competeTeamRank.do";
constexpr const char* kPathUpStatus = "/learn/app/clientapi/live/answer/upAnswerStatus.do";

constexpr const char* kParamRoomId = "roomId";
constexpr const char* kParamQuestionId = "questionId";
constexpr const char* kParamTurn = "turn";
constexpr const char* kParamTime = "time";
constexpr const char* kParamRiceAmount = "riceAmount";
constexpr const char* kParamType = "type";
constexpr const char* kParamAccessType = "accessType";
constexpr const char* kParamAnswerStatus = "answerStatus";
constexpr const char* kTextOk = "ok";

constexpr int kTimeoutSec = 15;
constexpr int kNoTransfer = 1;
constexpr int kRetryMs = 1000;
// Retries come on top of the first attempt: counters 0, 1 and 2 allow another try and 3 does not,
// so a call that keeps failing is sent four times.
constexpr int kCountedRetries = 3;
constexpr int kCodeNotReady = 100;  // the statistics of the question are not ready yet
// Sponsor replies that no retry changes.
constexpr int kFinalSponsorCodes[] = {2, 32, -47};

// These values are sent by UpAnswerStatus and, once accepted, stored in answerStage_, so a report
// can be judged against the one before it.
constexpr int kStatusPublished = 1002;
constexpr int kStatusScoreQuizEnd = 1003;
constexpr int kStatusPassQuizEnd = 1004;
constexpr int kStageScoreQuizLast = 1005;

const Json::Value& Body(const Json::Value& reply) { return RoomReply::Body(reply); }

std::string Failure(int code, const Json::Value& reply) { return RoomReply::ErrorText(code, reply); }

// The call of a record request: the record read from the reply's body on success, null on failure (a record that
// does not read is a malformed reply, code 6).
template <class Record, class Read>
std::function<void(int, const Json::Value&)> RecordReply(ILiveAnswer::RecordCallback<Record> done, Read read,
                                                         const char* okText) {
    // The record is only lent to `done`: it is released as soon as `done` returns, so a completion
    // that keeps it must take its own reference. Without a completion the body is not read at all.
    // `okText` is held as a bare pointer and must outlive the request, as the string literals
    // passed here do.
    return [done = std::move(done), read, okText](int code, const Json::Value& reply) {
        if (!done) return;
        if (code != 0) {
            done(code, Failure(code, reply), nullptr);
            return;
        }
        Record* record = read(Body(reply));
        // The transfer itself succeeded, but the completion gets kBadJson instead of 0, so code 0
        // always comes with a record.
        if (record == nullptr) {
            done(RoomReply::kBadJson, Failure(RoomReply::kBadJson, reply), nullptr);
            return;
        }
        done(0, okText, record);
        record->Release();
    };
}

// The call of a status request; `effects` runs on success before the completion.
std::function<void(int, const Json::Value&)> StatusReply(ResultCallback done, std::function<void()> effects) {
    // The effects come first so that a completion reading the room or the stage sees the new
    // values. They run even when the caller gave no completion.
    return [done = std::move(done), effects = std::move(effects)](int code, const Json::Value& reply) {
        if (code == 0 && effects) effects();
        if (done) done(code, code == 0 ? kTextOk : Failure(code, reply));
    };
}

}  // namespace

// Gives back the service's own reference; a holder with a reference of its own keeps the
// description.
LiveAnswerService::~LiveAnswerService() { base::SafeRelease(info_); }

void LiveAnswerService::Load() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    http_ = Get<IHttpClient>();
    session_ = Get<IUserSession>();
    im_ = Get<Im::IImService>();
    chat_ = Get<IChatRoom>();
    timer_ = Get<ITimer>();
    av_ = Get<IAVService>();
    config_ = Get<IConfig>();
    // The handlers are added after the pointers are filled, because handling a step looks up the
    // current room and the user's own id through chat_ and session_.
    if (im_ != nullptr) im_->AddCustomElemHandler(this);
    if (av_ != nullptr) av_->OnLiveMessage += LiveMessageHandler{this};
}

void LiveAnswerService::UnLoad() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Only this service's own handler leaves: other subscribers keep receiving live messages.
    if (av_ != nullptr) av_->OnLiveMessage -= LiveMessageHandler{this};
    if (im_ != nullptr) im_->RemoveCustomElemHandler(this);
    // Replies and timers under way then return at their first check, so the completions of those
    // requests are not called.
    alive_.Invalidate();
}

// ----- requests and retries

void LiveAnswerService::Request(const char* path, std::vector<base::UrlParam> params, const std::string& roomId,
                                RetryRule retry, ReplyHandler done) {
    // `done` must be callable, since Attempt and AfterFailure call it without a test; the caller's
    // optional completion is tested inside the handler built around it.
    Call call;
    call.path = path;
    call.params = std::move(params);
    call.roomId = roomId;
    call.retry = std::move(retry);
    call.done = std::move(done);
    // Set once for the whole call, not per attempt, so that a retry rule can limit the total time.
    call.startMs = win::NowMs();
    Attempt(std::move(call));
}

void LiveAnswerService::Attempt(Call call) {
    // Without a transport or a session the call ends at once, before Request returns, and the
    // retry rule is not asked.
    if (http_ == nullptr || session_ == nullptr) {
        call.done(kNoTransfer, Json::Value::nullSingleton());
        return;
    }
    base::Url url = base::Url::FromPath(call.path);
    // Works on a copy of each parameter, so `call.params` stays as given and the next attempt
    // builds its address from the same values.
    for (base::UrlParam param : call.params) {
        param.escape = true;
        url.AddParam(param);
    }
    base::WeakToken::Ref alive = alive_.Token();
    // The address is finished before `call` moves into the handler. The handler then carries all
    // that a retry needs, and is mutable because the failure path moves the call out again.
    auto reply = [this, alive, call = std::move(call)](int code, Json::Value& value) mutable {
        // Tested before any member is touched, since the service may already be gone when the
        // reply arrives.
        if (!alive.IsValid()) return;
        ++repliesHandled_;
        if (code == 0 || !call.retry) {
            call.done(code, value);
            return;
        }
        AfterFailure(std::move(call), code, value);
    };
    http_->JsonApiPost(url, std::string(), std::move(reply), session_->GetAppContext(1), kTimeoutSec,
                       IHttpClient::kBodyForm);
}

void LiveAnswerService::AfterFailure(Call call, int code, const Json::Value& reply) {
    // The rule sees the counter before it is raised. Even when it asks for a retry, a room that is
    // no longer current or a missing timer ends the call with this failure.
    const Retry retry = call.retry(code, call.counter, call.startMs);
    if (retry == Retry::kNo || RoomOf(call.roomId) == nullptr || timer_ == nullptr) {
        call.done(code, reply);
        return;
    }
    if (retry == Retry::kCounted) ++call.counter;
    base::WeakToken::Ref alive = alive_.Token();
    // The reply is only lent for the length of this call, so the timer keeps a copy in case it has
    // to report the failure after the wait.
    auto failure = std::make_shared<Json::Value>(reply);
    ++retriesWaiting_;
    timer_->SetOnceTimer(kRetryMs, [this, alive, call = std::move(call), code, failure](uint64_t) mutable {
        if (!alive.IsValid()) return;
        --retriesWaiting_;
        // The room was left while the retry waited: the call ends with the failure it had.
        if (RoomOf(call.roomId) == nullptr) {
            call.done(code, *failure);
            return;
        }
        Attempt(std::move(call));
    });
}

// Meant for immediate use: the replies look the room up again instead of keeping the pointer,
// because the current room can change between request and reply.
ChatRoomDetail* LiveAnswerService::RoomOf(const std::string& roomId) const {
    ChatRoomDetail* room = chat_ ? chat_->GetCurRoom() : nullptr;
    return room != nullptr && room->roomId == roomId ? room : nullptr;
}

// Without a session this is an empty text, so code that compares a sender with it has to rule out
// an empty sender first.
std::string LiveAnswerService::OwnUserId() const { return session_ ? session_->GetUserInfo().userId : std::string(); }

int LiveAnswerService::ResultWaitMs() const {
    const ConfigStore* global = config_ ? config_->GlobalStore() : nullptr;
    const int waitMs = global ? global->GetInt(kResultWaitKey, kDefaultResultWaitMs) : kDefaultResultWaitMs;
    // A zero or negative setting falls back to the default, so -5 gives 60000. GetQuestionResult
    // converts the result to unsigned, where a negative value would turn into an almost endless
    // wait.
    return waitMs > 0 ? waitMs : kDefaultResultWaitMs;
}

LiveAnswerService::RetryRule LiveAnswerService::CountedRetries() {
    // The code is ignored, so all failures are retried alike.
    return [](int, int counter, uint64_t) { return counter < kCountedRetries ? Retry::kCounted : Retry::kNo; };
}

void LiveAnswerService::GetLiveAnswerInfo(std::string roomId, RecordCallback<LiveQueInfo>) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The outcome is read through GetLiveQueInfo; the completion is never called. A description that arrives once
    // its room is no longer current is dropped, so another room never runs this room's quiz.
    auto cache = [this, roomId](int code, const Json::Value& reply) {
        if (code != 0 || RoomOf(roomId) == nullptr) return;
        // A description that does not read leaves the one there was.
        LiveQueInfo* read = LiveAnswerJson::ReadLiveQueInfo(Body(reply));
        if (read == nullptr) return;
        // The new description is in place before the old one is released, so info_ does not point
        // to a released record at any moment.
        LiveQueInfo* old = info_;
        info_ = read;
        base::SafeRelease(old);
    };
    // This rule has no limit: a failure is followed by another attempt a second later until one
    // succeeds, the room is left or the service unloads. A reply with code 0 ends the call even
    // when its body does not read.
    Request(
        kPathInfo, {{kParamRoomId, roomId}}, roomId, [](int, int, uint64_t) { return Retry::kUncounted; },
        std::move(cache));
}

void LiveAnswerService::StartAnswer(std::string roomId, QueUnit* question, int answerType, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // No request is sent; the caller gets code 1 with an empty text before this method returns.
    if (question == nullptr) {
        if (done) done(1, std::string());
        return;
    }
    const bool pass = answerType == kPassQuiz;
    std::vector<base::UrlParam> params = {{kParamRoomId, roomId}, {kParamQuestionId, question->questionId}};
    if (pass) {
        params.push_back({kParamTurn, std::to_string(question->sort)});
        params.push_back({kParamTime, std::to_string(question->answerTimes)});
    }
    // The request keeps its question alive, whatever happens to the description meanwhile.
    question->AddRef();
    // Copies of the handler share this one holder, so the reference taken above is given back
    // exactly once, when the last copy goes, whether the request succeeded or not.
    std::shared_ptr<QueUnit> held(question, [](QueUnit* q) { q->Release(); });
    // Runs only after the platform accepted the start. The two marks on the question are what
    // UpAnswerStatus later uses to count and to reorder the list.
    auto started = [this, roomId, held] {
        ChatRoomDetail* room = RoomOf(roomId);
        if (room == nullptr) return;
        room->answerStatus = kRoomQuizRunning;
        answerStage_ = kStageRunning;
        held->queStatus = QueUnit::kRunning;
        held->isPush = true;
    };
    Request(pass ? kPathStart : kPathBattleStart, std::move(params), roomId, CountedRetries(),
            StatusReply(std::move(done), started));
}

void LiveAnswerService::GetQuestionResult(std::string roomId, std::string questionId,
                                          RecordCallback<AnswerResult> done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    const uint64_t waitMs = static_cast<uint64_t>(ResultWaitMs());
    // The time runs from the first attempt. With a wait of 60000, a not-ready reply after 59500 ms
    // is asked again about a second later, and a further not-ready reply then ends the call.
    // Not-ready replies leave the counter alone, so other failures still have their three retries.
    auto retry = [waitMs](int code, int counter, uint64_t startMs) {
        // Not ready yet: asked again without using up the counted retries, until the wait setting has passed.
        if (code == kCodeNotReady) return win::NowMs() - startMs < waitMs ? Retry::kUncounted : Retry::kNo;
        return counter < kCountedRetries ? Retry::kCounted : Retry::kNo;
    };
    Request(kPathResult, {{kParamRoomId, roomId}, {kParamQuestionId, questionId}}, roomId, retry,
            RecordReply(std::move(done), LiveAnswerJson::ReadAnswerResult, ""));
}

void LiveAnswerService::GetPassList(std::string roomId, RecordCallback<RankInfo> done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // The null rule makes the first failure final and passes it straight to `done`.
    Request(kPathPassList, {{kParamRoomId, roomId}}, roomId, nullptr,
            RecordReply(std::move(done), LiveAnswerJson::ReadRankInfo, kTextOk));
}

void LiveAnswerService::ReAccess(std::string roomId, RecordCallback<ReGetQueInfo> done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    auto reply = [this, roomId, done = std::move(done)](int code, const Json::Value& reply) {
        if (code != 0) {
            if (done) done(code, Failure(code, reply), nullptr);
            return;
        }
        ReGetQueInfo* state = LiveAnswerJson::ReadReGetQueInfo(Body(reply));
        if (ChatRoomDetail* room = RoomOf(roomId)) {
            room->sponsorAnswerUser = state->sponsorId;
            answerStage_ = state->answerStatus;
            if (answerStage_ == kStageRunning && info_ != nullptr) {
                // Only a description that is already cached can be marked. If it arrives after
                // this reply, its question keeps the status it was read with.
                if (QueUnit* question = info_->FindQuestion(state->questionId)) question->queStatus = QueUnit::kRunning;
            }
        }
        if (done) done(0, kTextOk, state);
        state->Release();
    };
    Request(kPathReAccess, {{kParamRoomId, roomId}}, roomId, CountedRetries(), std::move(reply));
}

void LiveAnswerService::RicePay(std::string roomId, std::string, int riceAmount, int type, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Sent once: any failure, a timeout included, goes to the caller, and no second payment
    // request follows from here.
    Request(
        kPathRicePay,
        {{kParamRoomId, roomId}, {kParamRiceAmount, std::to_string(riceAmount)}, {kParamType, std::to_string(type)}},
        roomId, nullptr, StatusReply(std::move(done), nullptr));
}

void LiveAnswerService::RecordPlanStartAnswerUser(std::string roomId, ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // A listed code ends the call on its first reply, so 32 is sent once, while an unlisted
    // failure can be sent four times.
    auto retry = [](int code, int counter, uint64_t) {
        if (std::find(std::begin(kFinalSponsorCodes), std::end(kFinalSponsorCodes), code) !=
            std::end(kFinalSponsorCodes)) {
            return Retry::kNo;
        }
        return counter < kCountedRetries ? Retry::kCounted : Retry::kNo;
    };
    // The room's sponsor is set before the completion runs. StepAllowed compares senders with it,
    // and SendStartAnswerMsg puts it into the start message.
    Request(kPathRecordSponsor, {{kParamRoomId, roomId}}, roomId, retry, StatusReply(std::move(done), [this, roomId] {
                if (ChatRoomDetail* room = RoomOf(roomId)) room->sponsorAnswerUser = OwnUserId();
            }));
}

// Changes no quiz state; the ranking lives only in the record lent to `done`.
void LiveAnswerService::GetCompetePersonRank(std::string roomId, RecordCallback<SingleRankInfo> done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    Request(kPathPersonRank, {{kParamRoomId, roomId}}, roomId, nullptr,
            RecordReply(std::move(done), LiveAnswerJson::ReadSingleRankInfo, kTextOk));
}

void LiveAnswerService::GetCompeteTeamRank(std::string roomId, int accessType, RecordCallback<TeamRankInfo> done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    Request(kPathTeamRank, {{kParamRoomId, roomId}, {kParamAccessType, std::to_string(accessType)}}, roomId, nullptr,
            RecordReply(std::move(done), LiveAnswerJson::ReadTeamRankInfo, kTextOk));
}

void LiveAnswerService::UpAnswerStatus(std::string roomId, std::string questionId, int answerStatus,
                                       ResultCallback done) {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    // Applied only after the platform accepted the status; a failed report, or one whose room is
    // no longer current, leaves the stage and the questions as they were.
    auto reported = [this, roomId, questionId, answerStatus] {
        ChatRoomDetail* room = RoomOf(roomId);
        if (room == nullptr) return;
        // The room's quiz is over: the pass quiz's end, the team quiz's last question, the score quiz's last step.
        if (room->answerType == kPassQuiz) {
            if (answerStatus == kStatusPassQuizEnd) room->answerStatus = kRoomQuizOver;
        } else if (room->answerType == kTeamQuiz) {
            if (info_ != nullptr) {
                const auto finished =
                    std::count_if(info_->questionList.begin(), info_->questionList.end(), [](const QueUnit* question) {
                        // Both marks are required. With a questionCount of 5, four such questions
                        // leave the quiz open and five close it.
                        return question->isPush && question->queStatus == QueUnit::kFinished;
                    });
                if (finished == info_->questionCount) room->answerStatus = kRoomQuizOver;
            }
        } else if (room->answerType == kScoreQuiz) {
            // answerStage_ still holds the previous report here: 1003 after 1005 closes the score
            // quiz, 1003 after 1002 does not.
            if (answerStage_ == kStageScoreQuizLast && answerStatus == kStatusScoreQuizEnd) {
                room->answerStatus = kRoomQuizOver;
            }
        }
        if (answerStatus == kStatusPublished && info_ != nullptr) {
            if (QueUnit* question = info_->FindQuestion(questionId)) question->queStatus = QueUnit::kFinished;
            // Competition quizzes list the questions still to push first; the references move, the questions stay.
            if (info_->answerType == kTeamQuiz || info_->answerType == kScoreQuiz) {
                // With A and C already pushed, the list A, B, C, D becomes B, D, A, C. An index
                // into the list from before this point may now name another question.
                std::stable_partition(info_->questionList.begin(), info_->questionList.end(),
                                      [](const QueUnit* question) { return !question->isPush; });
            }
        }
        // Must stay after the score quiz's test above, which needs the previous stage.
        answerStage_ = answerStatus;
    };
    Request(
        kPathUpStatus,
        {{kParamRoomId, roomId}, {kParamQuestionId, questionId}, {kParamAnswerStatus, std::to_string(answerStatus)}},
        roomId, nullptr, StatusReply(std::move(done), reported));
}

// ----- quiz state

LiveQueInfo* LiveAnswerService::GetLiveQueInfo() {
    // The pointer is borrowed and may be null. A new description or ClearLiveQueInfo releases the
    // service's reference, so a caller that keeps the record longer needs its own.
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    return info_;
}

void LiveAnswerService::ClearLiveQueInfo() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    if (info_ == nullptr) return;
    answerStage_ = kStageIdle;
    // The field is emptied before the release, so nothing that runs during the release can reach
    // the old description through info_.
    LiveQueInfo* old = info_;
    info_ = nullptr;
    old->Release();
}

int LiveAnswerService::GetAnswerStage() {
    VK_DCHECK_CALLED_ON_VALID_THREAD(ownerThread_);
    return answerStage_;
}
