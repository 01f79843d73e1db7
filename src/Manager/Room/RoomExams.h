// The room's exams, questionnaires and sign-in: the list windows of the anchor, the assistant and the viewer, the pages
// of one exam or questionnaire, the questionnaire statistics, the exam results, the red-packet rewards with their pay
// page, the sign-in window with its switch and room notice, and the anchor's lottery window. The windows call no
// service: this object answers each of their callbacks with the exam, questionnaire and chat-room services.
//
// Threads: UI thread only (checked in debug builds).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Manager/Room/IRoomExams.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"

class BaseExam;
class IRoomHost;
class LiveLotteryWnd;
class MemAskData;
class PacketConfigWnd;
class QueResult;
class QueResultWnd;
class ResultDetailWnd;
class SignInWnd;

class RoomExams final : public IRoomExams {
public:
    // (code, text): code 0 is success.
    using ResultCallback = std::function<void(int, const std::string&)>;
    using ExamListDone = std::function<void(int, const std::string&, const std::vector<BaseExam*>&)>;
    using ExamPushDone = std::function<void(int, const std::string&, const std::string&)>;
    // (code, text, red-packet id, money per packet in fen, count, limit score).
    using ExamRewardDone = std::function<void(int, const std::string&, const std::string&, int, int, int)>;
    // (code, text, red-packet id, money per packet in fen, count).
    using QueRewardDone = std::function<void(int, const std::string&, const std::string&, int, int)>;
    using CoverDone = std::function<void(bool, const std::string&)>;

    explicit RoomExams(IRoomHost& host);
    ~RoomExams();
    RoomExams(const RoomExams&) = delete;
    RoomExams& operator=(const RoomExams&) = delete;

    // The controller's UnLoad: the exam-list refresh stops.
    void UnLoad();

    // IRoomExams.
    void OpenQueAnchorWnd() override;
    void OpenQueViewerWnd() override;
    void OpenExamAnchorWnd() override;
    void OpenExamViewerWnd() override;
    void OpenQuestionnairePage(const std::string& queId, const std::string& title) override;
    void OpenExamPageNoCallback(const std::string& examId, const std::string& examName) override;
    void OpenSignInWnd(bool anchorMode) override;
    void SignIn() override;
    void SwitchSignIn(bool open) override;
    void OpenLiveLotteryWnd() override;

    // The room's sign-in notice: the switch of `roomId` went on or off.
    void OnSignInSwitched(const std::string& roomId, bool open);

private:
    friend class LiveRoomManagerTestPeer;

    // ---- Exam and questionnaire windows (RoomExams.cpp) ----
    void PublishQuestionnaire(const std::string& queId, ResultCallback done);
    void QueryQuestionnaireResult(const std::string& queId, const std::string& title, ResultCallback done);
    // The answers of one text question of the statistics window.
    void ShowQuestionAnswers(const std::string& queId, QueResult* question);
    void SetUpQueReward(const std::string& queId, int moneyFen, int count, QueRewardDone done);
    void SetUpExamReward(const std::string& examId, int moneyFen, int count, int limitScore, int totalScore,
                         ExamRewardDone done);
    // The reward windows' balance refresh (the account's coins) and pay button (OpenRewardPayPage).
    void WireRewardBalance(PacketConfigWnd* wnd);
    // The reward windows' pay button: the recharge page, `done` answered when it closes.
    void OpenRewardPayPage(ResultCallback done);
    void GetAvatarFile(const std::string& url, CoverDone done);
    void PushExam(const std::string& examId, ExamPushDone done);
    void OpenExamResult(const std::string& examId, const std::string& title, ResultCallback done);
    void OpenExamPage(const std::string& examId, const std::string& title, ResultCallback done);
    void QueryAnchorExamList(ExamListDone done);
    void QueryViewerExamList(ExamListDone done);
    // The viewer's questionnaires were asked for again: the badge, and the open list when it succeeded.
    void OnViewerQuestionnairesRefreshed(int code);
    // Asks an open viewer exam list for its list again, 5 times 1.5 s apart (a new refresh replaces the running one).
    void StartExamListRefresh();

    // ---- Sign-in and the lottery window (RoomExamsSignIn.cpp) ----
    // The open sign-in window, or a new one (the host side's refreshes its signed list every 30 s while switched on).
    SignInWnd* GetSignInWnd(bool hostSide);
    void FillSignInWnd(SignInWnd* wnd, bool hostSide, bool signOpen, int signedCount, int duration, bool ownSigned,
                       const std::vector<MemAskData*>& list);

    IRoomHost& host_;
    base::ThreadChecker thread_;
    // The windows opened here, each cleared when its window is destroyed.
    ResultDetailWnd* m_pResultDetailWnd = nullptr;
    QueResultWnd* m_pQueResultWnd = nullptr;
    LiveLotteryWnd* m_pLotteryWnd = nullptr;
    uint64_t m_examListTimer = 0;  // the viewer exam list's refresh, 0 when none runs
    base::WeakToken alive_;        // last: completions check it before touching this object
};
