// The live-quiz service: the platform requests of a room's live quiz (its description, questions, statistics, pass
// list and ranks, the sponsor and the quiz status), the quiz steps sent to the room's staff as IM messages and into
// the anchor's own stream as live messages, and the events of the steps other clients sent.
//
// Guarantees: every operation, completion and event runs on the UI thread. Each completion runs at most once; every
// request but GetLiveAnswerInfo calls it exactly once (GetLiveAnswerInfo never calls it: its outcome is read through
// GetLiveQueInfo). Failed requests retry 1000 ms apart where the operation says so, and only while their room is the
// current room; a retry whose room is no longer current ends with the failure it had. A record handed to a
// completion or an event belongs to the service and is released after the call; a receiver that keeps it adds a
// reference. Records passed in stay the caller's; the service adds a reference to a question while a request on it
// runs.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "Module/CancelToken.h"
#include "Module/HandlerList.h"

class AnswerResult;
class AnswerResultEx;
class LiveQueInfo;
class QueUnit;
class QueUnitEx;
class RankInfo;
class ReGetQueInfo;
class SingleRankInfo;
class TeamRankInfo;

class ILiveAnswer {
public:
    template <class Record>
    using RecordCallback = std::function<void(int, std::string, Record*)>;

    // The service's answer stage: idle, a question running; any other value is the status last reported to or read
    // from the platform.
    static constexpr int kStageIdle = 1000;
    static constexpr int kStageRunning = 1001;
    // Quiz kinds (the room's answerType) and the room's quiz state (its answerStatus).
    static constexpr int kPassQuiz = 1;
    static constexpr int kTeamQuiz = 2;
    static constexpr int kScoreQuiz = 3;
    static constexpr int kRoomQuizRunning = 1;
    static constexpr int kRoomQuizOver = 2;

    virtual ~ILiveAnswer() = default;

    // Platform requests.
    // Loads the room's quiz description into the cache; retried every 1000 ms while the room is current.
    virtual void GetLiveAnswerInfo(std::string roomId, RecordCallback<LiveQueInfo> done) = 0;
    // Starts `question` (pass quiz: answer type 1; competition otherwise); up to four attempts.
    virtual void StartAnswer(std::string roomId, QueUnit* question, int answerType, ResultCallback done) = 0;
    // The question's answer statistics; "not ready yet" (100) is asked again until the setting
    // "liveAnswer.resultWaitMs" (60000) has passed, other failures up to four attempts.
    virtual void GetQuestionResult(std::string roomId, std::string questionId, RecordCallback<AnswerResult> done) = 0;
    virtual void GetPassList(std::string roomId, RecordCallback<RankInfo> done) = 0;
    // The quiz running in the room, for a client that enters it again; up to four attempts.
    virtual void ReAccess(std::string roomId, RecordCallback<ReGetQueInfo> done) = 0;
    // Pays the quiz's reward: `activityId` is not sent, `riceAmount` in hundredths, `type` passed on as it is.
    virtual void RicePay(std::string roomId, std::string activityId, int riceAmount, int type, ResultCallback done) = 0;
    // Records the user as the room's quiz sponsor; 2, 32 and -47 are final, other failures up to four attempts.
    virtual void RecordPlanStartAnswerUser(std::string roomId, ResultCallback done) = 0;
    virtual void GetCompetePersonRank(std::string roomId, RecordCallback<SingleRankInfo> done) = 0;
    virtual void GetCompeteTeamRank(std::string roomId, int accessType, RecordCallback<TeamRankInfo> done) = 0;
    // Reports the quiz status `answerStatus` of the question to the platform.
    virtual void UpAnswerStatus(std::string roomId, std::string questionId, int answerStatus, ResultCallback done) = 0;

    // IM steps to the room's staff (5000-5003 to one member, 5004-5005 to the room).
    virtual void SendStartAnswerMsg(std::string roomId, std::string peerId) = 0;
    virtual void SendPushQueMsg(std::string roomId, std::string peerId, QueUnit* question) = 0;
    virtual void SendNextQueMsg(std::string roomId, QueUnit* question) = 0;
    virtual void SendQueAnswerMsg(std::string roomId, std::string peerId, AnswerResultEx* result) = 0;
    virtual void SendRankMsg(std::string roomId, std::string peerId, RankInfo* rank) = 0;
    virtual void SendCompeteRankMsg(std::string roomId, RankInfo* rank) = 0;

    // Quiz state.
    // The cached description, or null; valid until ClearLiveQueInfo or the next description (no reference added).
    virtual LiveQueInfo* GetLiveQueInfo() = 0;
    // Drops the cached description and sets the stage to idle; nothing when none is cached.
    virtual void ClearLiveQueInfo() = 0;

    // Steps inside the user's own stream.
    virtual void SendPushQueStream(QueUnit* question, int answerType) = 0;
    virtual void SendQueAnswerStream(AnswerResultEx* result, int answerType) = 0;
    virtual void SendRankStream(RankInfo* rank) = 0;
    virtual void SendStartAnswerStream() = 0;
    virtual void SendStopAnswerStream(int answerType) = 0;

    // A new record (count 1, the caller releases it) of the cached question with these statistics, or null.
    virtual AnswerResultEx* MergeAnswerResultInfo(AnswerResult* result) = 0;
    virtual int GetAnswerStage() = 0;

    // Events, in this order: steps of the room's staff by IM, then steps received inside a played stream.
    HandlerList<void(std::string, std::string)> OnStartAnswer;  // (activityName, priceContent)
    HandlerList<void(QueUnitEx*)> OnPushQue;
    HandlerList<void(QueUnitEx*)> OnNextQue;
    HandlerList<void(AnswerResultEx*)> OnQueAnswer;
    HandlerList<void(RankInfo*)> OnRank;
    HandlerList<void(RankInfo*)> OnCompeteRank;
    HandlerList<void(std::string, std::string)> OnStartAnswerStream;  // (activityName, priceContent)
    HandlerList<void(QueUnitEx*)> OnPushQueStream;
    HandlerList<void(AnswerResultEx*)> OnQueAnswerStream;
    HandlerList<void(RankInfo*)> OnRankStream;
};
