// The live-quiz manager: what the main window's quiz button does, the refusals while the room is not ready, the quiz
// windows it opens in operator mode (for the sponsor, who steps through the questions) or observer mode (everybody
// else on the anchor side), the callbacks of those windows, the quiz events of the live-quiz service and the re-entry
// into a running quiz when this client (re)joins the room.
//
// Every step reaches the platform through the live-quiz service; an assistant's steps go to the live anchor as IM
// messages, the live anchor's steps go into its own stream, and the live anchor's client puts an assistant's steps it
// receives into its stream too. The next question and the pass list go to the whole room as IM messages.
//
// Records (questions, statistics, ranks) are the service's counted records: the manager takes a reference to any it
// keeps across a request and never keeps a pointer into the service's cached description.
//
// Threads: UI thread only.
#pragma once

#include <functional>
#include <string>

#include "Manager/ILiveAnswerManager.h"
#include "Module/ModuleSingleton.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"
#include "win/Window.h"

class AnswerResultEx;
class ChatRoomDetail;
class IAVService;
class IChatRoom;
class ILiveAnswer;
class IUserSession;
class IWndManager;
class LiveAnswerCompetition;
class LiveAnswerDoingAnswer;
class QueUnit;
class QueUnitEx;
class RankInfo;
class ReGetQueInfo;
class TeamRankInfo;
namespace toolkit {
class SWindow;
}  // namespace toolkit

class LiveAnswerManager : public ModuleSingleton<LiveAnswerManager, ILiveAnswerManager> {
public:
    using Completion = std::function<void(int code, const std::string& text)>;
    using CollectCompletion = std::function<void(int code, const std::string& text, AnswerResultEx* result)>;

    // The refusals of the quiz button.
    static constexpr const char* kStopRaiseHand = "请中断举手的操作，再发起答题";
    static constexpr const char* kStopSignIn = "请中断签到的操作，再发起答题";
    static constexpr const char* kStopDiscussion = "请中断分组讨论的操作，再发起答题";
    static constexpr const char* kInfoPending = "正在获取直播答题相关信息，请稍后重试";
    static constexpr const char* kNoLiveAnchor = "请主播上麦后才可直播答题";
    static constexpr const char* kNotPushing = "推流成功后才可发起直播答题";
    static constexpr const char* kAwardSent = "答题结果已发送";
    static constexpr const char* kScoresSent = "观众的分数与排名已发送";
    static constexpr int kToastMs = 1500;

    // IModule
    void Load() override;
    void UnLoad() override {}

    // ILiveAnswerManager
    IRoomView* BindMainWnd() override;
    void StartLiveAnswer() override;
    void LoadLiveAnswerInfo(std::string roomId) override;
    void ResumeLiveAnswer(std::string roomId) override;

    // Steps of a question, shared by both quiz kinds (the question windows' callbacks).
    void PushQuestion(QueUnit* question, Completion done);
    void CollectAnswers(const std::string& questionId, CollectCompletion done);
    void PublishAnswer(AnswerResultEx* result, Completion done);

    // Pass quiz.
    void NextQuestion(QueUnit* question, Completion done);
    void ShowPassList(bool fromStartButton, Completion done);
    void PublishRanking(RankInfo* rank, Completion done);
    void ResumePassQuiz(const std::string& roomId, Completion done);

    // Competition quiz.
    void StartCompetition();
    LiveAnswerCompetition* OpenCompetitionWindow();
    void SelectCompetitionQuestion(QueUnit* question, bool isLastQuestion, bool isTeamMode);
    void ViewQuestionResult(QueUnit* question, bool isTeamMode);
    void ContinueCompetition(bool isLastQuestion);
    void EndCompetition(Completion done);
    void PublishTeamResult();
    void ConfirmEndCompetition(Completion done);
    void ConfirmPublishScores(bool allQuestionsPushed);
    void ConfirmPublishAllScores(win::HWND owner);
    void FinishCompetition(Completion done);
    void ShowTeamAward(Completion done);
    void OpenTeamAward(TeamRankInfo* rank);
    void PublishCompetitionResults(Completion done);
    void ResumePersonCompetition(const std::string& roomId, Completion done);
    void ResumeTeamCompetition(const std::string& roomId, Completion done);

    bool IsResumePending() const { return resumePending_; }
    // The main window kept by the last BindMainWnd (null before, and after that window was destroyed).
    IRoomView* BoundMainWnd() const { return mainWnd_; }

private:
    friend class ModuleSingleton<LiveAnswerManager, ILiveAnswerManager>;
    LiveAnswerManager() = default;
    ~LiveAnswerManager() override = default;

    // Room facts.
    ChatRoomDetail* Room() const;
    std::string OwnId() const;
    bool IsLiveAnchor(const ChatRoomDetail& room) const;
    static bool IsAssistant(const ChatRoomDetail& room);
    bool IsSponsor(const ChatRoomDetail& room) const;
    bool CheckQuizReady(const ChatRoomDetail& room);

    // Windows.
    toolkit::SWindow* Master() const;
    toolkit::SWindow* MainRoot() const;
    win::HWND MainHwnd() const;
    void Warn(const std::string& text) const;
    void Toast(const std::string& text) const;
    template <class Wnd>
    Wnd* Find() const;
    template <class Wnd>
    void CloseWnd() const;

    // Reports `status` to the platform; on success `relay` passes the step on from the current room, then `done`
    // gets (0, "ok"); a failure goes to `done` as it came.
    void ReportStatus(const std::string& roomId, const std::string& questionId, int status,
                      std::function<void(const ChatRoomDetail&)> relay, Completion done);

    // Pass quiz.
    void StartPassQuiz();
    void OpenPassQuiz();
    void OnStartPressed(const std::string& roomId, int code);
    LiveAnswerDoingAnswer* OpenQuestionWindow(bool asOperator, toolkit::SWindow* parent = nullptr);
    void ShowFirstQuestion(LiveAnswerDoingAnswer* wnd);
    void OnPassReAccess(const std::string& roomId, int code, const std::string& text, ReGetQueInfo* state,
                        const Completion& done);
    void ShowRanking(RankInfo* rank, int role, bool withPublish, toolkit::SWindow* parent);

    // Pass-quiz events.
    void OnStartAnswer();
    void OnPushQue(QueUnitEx* question);
    void OnQueAnswer(AnswerResultEx* result);
    void OnRank(RankInfo* rank);
    void OnNextQue(QueUnitEx* question);
    void OnCompeteRank(RankInfo* rank);
    void OnStartAnswerStream();
    void OnPushQueStream(QueUnitEx* question);
    void OnQueAnswerStream(AnswerResultEx* result);
    void OnRankStream(RankInfo* rank);
    void OnFirstRemoteFrame(const std::string& userId, int first);

    // Competition quiz.
    void ResumeCompetition(const std::string& roomId, bool teamMode, Completion done);
    void RunScoresDialog(bool allPushed, win::HWND owner);
    void OnScoresConfirmed(int code);

    IChatRoom* chat_ = nullptr;
    IWndManager* registry_ = nullptr;
    IAVService* av_ = nullptr;
    IUserSession* session_ = nullptr;
    ILiveAnswer* live_ = nullptr;
    IRoomView* mainWnd_ = nullptr;
    bool resumePending_ = false;

    // Replies that arrive after the module is gone find this expired.
    base::WeakToken alive_;
    VK_THREAD_CHECKER(ownerThread_);
};
