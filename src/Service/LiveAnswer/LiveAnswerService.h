// The live-quiz service module: the room's quiz requests to the platform with their retries, the cached quiz
// description and the answer stage, the quiz steps sent as IM messages and into the user's own stream, and the steps
// received from the room's staff (IM) or inside a played stream, turned into records and events.
//
// Quiz steps are taken only from those who may send them: the start (5000) from an assistant of the room while the
// quiz has no other sponsor, the questions, statistics and pass list for the sponsor (5001-5003) only from the room's
// recorded sponsor, the room-wide steps (5004, 5005) from its anchors and assistants; anything else is consumed with
// one warning. Stream steps act only in a pass-quiz room on an anchor's or assistant's client.
//
// Threads: UI thread only (see ILiveAnswer).
#pragma once

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Module/ModuleSingleton.h"
#include "Service/Im/TxCustomElemHandler.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "base/ThreadChecker.h"
#include "base/UrlParam.h"
#include "base/WeakToken.h"

class ChatRoomDetail;
class IAVService;
class IChatRoom;
class IConfig;
class IHttpClient;
class ITimer;
class IUserSession;
namespace Im {
class IImService;
class MsgSendInfo;
}  // namespace Im

class LiveAnswerService : public ModuleSingleton<LiveAnswerService, ILiveAnswer>, public Im::TxCustomElemHandler {
public:
    // The setting that ends the waits for a question's statistics, and its default.
    static constexpr const char* kResultWaitKey = "liveAnswer.resultWaitMs";
    static constexpr int kDefaultResultWaitMs = 60000;

    // IModule
    void Load() override;
    void UnLoad() override;

    // ILiveAnswer
    void GetLiveAnswerInfo(std::string roomId, RecordCallback<LiveQueInfo> done) override;
    void StartAnswer(std::string roomId, QueUnit* question, int answerType, ResultCallback done) override;
    void GetQuestionResult(std::string roomId, std::string questionId, RecordCallback<AnswerResult> done) override;
    void GetPassList(std::string roomId, RecordCallback<RankInfo> done) override;
    void ReAccess(std::string roomId, RecordCallback<ReGetQueInfo> done) override;
    void RicePay(std::string roomId, std::string activityId, int riceAmount, int type, ResultCallback done) override;
    void RecordPlanStartAnswerUser(std::string roomId, ResultCallback done) override;
    void GetCompetePersonRank(std::string roomId, RecordCallback<SingleRankInfo> done) override;
    void GetCompeteTeamRank(std::string roomId, int accessType, RecordCallback<TeamRankInfo> done) override;
    void UpAnswerStatus(std::string roomId, std::string questionId, int answerStatus, ResultCallback done) override;
    void SendStartAnswerMsg(std::string roomId, std::string peerId) override;
    void SendPushQueMsg(std::string roomId, std::string peerId, QueUnit* question) override;
    void SendNextQueMsg(std::string roomId, QueUnit* question) override;
    void SendQueAnswerMsg(std::string roomId, std::string peerId, AnswerResultEx* result) override;
    void SendRankMsg(std::string roomId, std::string peerId, RankInfo* rank) override;
    void SendCompeteRankMsg(std::string roomId, RankInfo* rank) override;
    LiveQueInfo* GetLiveQueInfo() override;
    void ClearLiveQueInfo() override;
    void SendPushQueStream(QueUnit* question, int answerType) override;
    void SendQueAnswerStream(AnswerResultEx* result, int answerType) override;
    void SendRankStream(RankInfo* rank) override;
    void SendStartAnswerStream() override;
    void SendStopAnswerStream(int answerType) override;
    AnswerResultEx* MergeAnswerResultInfo(AnswerResult* result) override;
    int GetAnswerStage() override;

    // Im::TxCustomElemHandler: the quiz steps 5000-5005 of the current room.
    bool Handle(const Json::Value& root, const Im::TxCustomMsg& msg, bool outgoing) override;
    // A live message received inside a played stream (the audio/video service's live-message event): the stream's
    // id and its owner's user id beside the text. Only the live anchor's stream carries steps.
    void OnLiveStreamNotify(std::string text, std::string streamId, std::string ownerId);

private:
    friend class ModuleSingleton<LiveAnswerService, ILiveAnswer>;
    friend class LiveAnswerServiceTestPeer;
    LiveAnswerService() = default;
    ~LiveAnswerService() override;

    // What a failed attempt does next.
    enum class Retry { kNo, kCounted, kUncounted };
    // (code, attempts retried so far with a count, the clock's milliseconds at the first attempt).
    using RetryRule = std::function<Retry(int, int, uint64_t)>;
    using ReplyHandler = std::function<void(int, const Json::Value&)>;
    // One request and its retries.
    struct Call {
        const char* path = nullptr;
        std::vector<base::UrlParam> params;
        std::string roomId;  // retries run only while this room is current
        RetryRule retry;     // null: no retry
        ReplyHandler done;   // success, or the failure that ends the call
        int counter = 0;
        uint64_t startMs = 0;
    };

    // The live-message event's handler; its own type, so that removing it leaves the other subscribers.
    struct LiveMessageHandler {
        LiveAnswerService* service;
        void operator()(std::string text, std::string streamId, std::string ownerId) const {
            service->OnLiveStreamNotify(std::move(text), std::move(streamId), std::move(ownerId));
        }
    };

    // Fires `event` with a new record, then releases it; a record that did not read (null) fires nothing.
    template <class Record, class Event>
    static void FireRecord(Event& event, Record* record) {
        if (record == nullptr) return;
        event(record);
        record->Release();
    }
    // Up to three retries that count.
    static RetryRule CountedRetries();
    // Starts a call: `retry` (null: none) decides what a failure does, `done` gets the success or the last failure.
    void Request(const char* path, std::vector<base::UrlParam> params, const std::string& roomId, RetryRule retry,
                 ReplyHandler done);
    // Sends one attempt of `call`.
    void Attempt(Call call);
    // After a failed attempt: retries 1000 ms later while the room is current, else ends the call with the failure.
    void AfterFailure(Call call, int code, const Json::Value& reply);
    // The current room when its id is `roomId`, else null.
    ChatRoomDetail* RoomOf(const std::string& roomId) const;
    std::string OwnUserId() const;
    int ResultWaitMs() const;

    // IM: sends `payload` as the step `userAction` over `to`.
    void SendStep(Im::MsgSendInfo& to, const std::string& roomId, const char* userAction, const Json::Value& payload);
    bool StepAllowed(const std::string& action, const ChatRoomDetail& room, const std::string& member) const;
    // Stream: hands the message {"userAction", "actionParam"} to the audio/video service.
    void SendStream(int code, const Json::Value& param);

    IHttpClient* http_ = nullptr;
    IUserSession* session_ = nullptr;
    Im::IImService* im_ = nullptr;
    IChatRoom* chat_ = nullptr;
    ITimer* timer_ = nullptr;
    IAVService* av_ = nullptr;
    IConfig* config_ = nullptr;

    LiveQueInfo* info_ = nullptr;  // counted reference; null until a description arrives
    int answerStage_ = kStageIdle;
    // What the requests are doing: replies handled so far, retries waiting for their timer.
    uint64_t repliesHandled_ = 0;
    int retriesWaiting_ = 0;

    // Replies and retry timers that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
