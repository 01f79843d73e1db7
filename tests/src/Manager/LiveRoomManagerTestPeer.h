// The controller's timers, boxes, flags and inner operations, for tests, and the completions of its operations that
// are not written yet, held for a test to answer as the flows will.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Manager/LiveRoomManager.h"
#include "Manager/Room/RoomCourseware.h"
#include "Manager/Room/RoomShares.h"
#include "Manager/WbssShareWnd.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/MyMsgBox.h"
#include "whiteboard/WbssCallbacks.h"

class LiveRoomManagerTestPeer {
public:
    // The fourteen timers UnLoad kills (the media share's progress timer through its shares object, after the rest).
    static std::vector<uint64_t*> OwnedTimers(LiveRoomManager* m) {
        return {&m->m_kickOutTimer,   &m->m_stopLiveTimer,  &m->shares_->m_mediaProgressTimer,
                &m->m_rollCallTimer,  &m->m_linkMicTimer,   &m->m_callNameTimer1,
                &m->m_callNameTimer2, &m->m_callNameTimer3, &m->m_inviteTimer,
                &m->m_raiseHandTimer, &m->m_guestTimer2,    &m->m_guestTimer1,
                &m->m_applyTimer,     &m->m_reportEndTimer};
    }
    // The three timers other flows own (play and CPU indicators, lottery count-down).
    static std::vector<uint64_t*> OtherTimers(LiveRoomManager* m) {
        return {&m->m_playTickTimer, &m->m_cpuTickTimer, &m->m_lotteryTimer};
    }
    // The whiteboard's set-up, its capture window and the frame callback's target.
    static void InitializeWbss(LiveRoomManager* m) { m->courseware_->InitializeWbss(); }
    static WbssShareWnd* WbssCaptureWnd(LiveRoomManager* m) { return m->courseware_->m_pWbssShareWnd.get(); }
    static WbssFrameCallback WbssFrameSink(LiveRoomManager* m) {
        return RoomCourseware::WbssFrameSink{m->courseware_.get()};
    }
    static VKLiveWbss::IDocNetwork*& DocNetwork(LiveRoomManager* m) { return m->svc_.docNetwork; }
    static bool HasBoxes(LiveRoomManager* m) { return m->m_pMsgBox && m->m_pMsgBox2; }
    static bool HasNoBox(LiveRoomManager* m) { return !m->m_pMsgBox && !m->m_pMsgBox2; }
    static MyMsgBox* ConfirmBox(LiveRoomManager* m) { return m->m_pMsgBox2.get(); }

    using Done = ILiveRoomManager::ResultCallback;
    static bool& Busy(LiveRoomManager* m) { return m->m_bBusy; }
    // A follow or unfollow of a member is on its way (a second one is ignored until it answers).
    static bool Following(LiveRoomManager* m) { return m->m_bFollowing; }
    static bool& Pausing(LiveRoomManager* m) { return m->m_bPausing; }
    static bool& RoomEntered(LiveRoomManager* m) { return m->m_bRoomEntered; }
    static bool& OpeningDevices(LiveRoomManager* m) { return m->m_bOpeningDevices; }
    static bool& ListLoading(LiveRoomManager* m) { return m->m_bListLoading; }
    static MainSettingWnd*& SettingWndSlot(LiveRoomManager* m) { return m->m_pSettingWnd; }
    static bool& CallNameRunning(LiveRoomManager* m) { return m->m_bCallNameRunning; }
    static bool& StopPlaySelfBusy(LiveRoomManager* m) { return m->m_bStopPlaySelfBusy; }
    static int& GroupStatus(LiveRoomManager* m) { return m->m_groupStatus; }
    static int& PullStreamQuality(LiveRoomManager* m) { return m->m_pullStreamQuality; }
    static uint64_t& CpuTickTimer(LiveRoomManager* m) { return m->m_cpuTickTimer; }
    static uint64_t& LotteryTimer(LiveRoomManager* m) { return m->m_lotteryTimer; }
    static uint64_t LinkMicTimer(LiveRoomManager* m) { return m->m_linkMicTimer; }
    static CallNameContext* CallName(LiveRoomManager* m) { return m->m_pCallNameCtx.get(); }
    static bool& ApplyPending(LiveRoomManager* m) { return m->m_bApplyPending; }
    static void SeedCallNameDraw(LiveRoomManager* m, uint32_t seed) { m->m_callNameRandom.seed(seed); }
    static void DownloadAvatar(LiveRoomManager* m, const std::string& url,
                               std::function<void(const std::string&)> done) {
        m->DownloadAvatar(url, std::move(done));
    }
    static void InviteHandRaiser(LiveRoomManager* m, const std::string& userId, const std::string& userName,
                                 const std::string& avatar, Done done) {
        m->InviteHandRaiser(userId, userName, avatar, std::move(done));
    }
    // The pre-live flags: (preview 1, speed tested, network good).
    static std::vector<bool> PreviewFlags(LiveRoomManager* m) {
        return {m->m_bPreviewFlag1, m->m_bSpeedTested, m->m_bNetworkGood};
    }
    static void SetPreviewFlags(LiveRoomManager* m, bool preview, bool tested, bool good) {
        m->m_bPreviewFlag1 = preview;
        m->m_bSpeedTested = tested;
        m->m_bNetworkGood = good;
    }
    static void SetLuckDraw(LiveRoomManager* m, const std::string& id) { m->m_luckDraw.lotteryId = id; }
    // The request windows the controller opened, the busy text of the anchor's window and the request rows.
    static AnchorAskWnd* AnchorAsk(LiveRoomManager* m) { return m->m_pAnchorAskWnd; }
    static AssistantWnd* Assistant(LiveRoomManager* m) { return m->m_pAssistantWnd; }
    static const std::wstring& BusyText(LiveRoomManager* m) { return m->m_busyText; }
    static void RefreshAskLists(LiveRoomManager* m) { m->RefreshAskLists(); }
    static int UndoExamCount(LiveRoomManager* m) { return m->GetUndoExamCount(); }
    static int UndoQueCount(LiveRoomManager* m) { return m->GetUndoQueCount(); }
    static uint64_t InviteTimer(LiveRoomManager* m) { return m->m_inviteTimer; }
    static uint64_t CountdownTimer(LiveRoomManager* m, int n) { return n == 1 ? m->m_guestTimer1 : m->m_guestTimer2; }
    // The exam and questionnaire windows' callbacks and the exam-list refresh.
    static void OpenQuestionnairePage(LiveRoomManager* m, const std::string& id, const std::string& title) {
        m->OpenQuestionnairePage(id, title);
    }
    static void OpenExamPage(LiveRoomManager* m, const std::string& id, const std::string& title, Done done) {
        m->OpenExamPage(id, title, std::move(done));
    }
    static void OpenExamResult(LiveRoomManager* m, const std::string& id, const std::string& title, Done done) {
        m->OpenExamResult(id, title, std::move(done));
    }
    static void PushExam(LiveRoomManager* m, const std::string& id, LiveRoomManager::ExamPushDone done) {
        m->PushExam(id, std::move(done));
    }
    static void PublishQuestionnaire(LiveRoomManager* m, const std::string& id, Done done) {
        m->PublishQuestionnaire(id, std::move(done));
    }
    static void QueryQuestionnaireResult(LiveRoomManager* m, const std::string& id, const std::string& title,
                                         Done done) {
        m->QueryQuestionnaireResult(id, title, std::move(done));
    }
    static void ShowQuestionAnswers(LiveRoomManager* m, const std::string& id, QueResult* question) {
        m->ShowQuestionAnswers(id, question);
    }
    static void SetUpExamReward(LiveRoomManager* m, const std::string& id, int money, int count, int limit, int total,
                                LiveRoomManager::ExamRewardDone done) {
        m->SetUpExamReward(id, money, count, limit, total, std::move(done));
    }
    static void SetUpQueReward(LiveRoomManager* m, const std::string& id, int money, int count,
                               LiveRoomManager::QueRewardDone done) {
        m->SetUpQueReward(id, money, count, std::move(done));
    }
    static void OpenRewardPayPage(LiveRoomManager* m, Done done) { m->OpenRewardPayPage(std::move(done)); }
    static void QueryAnchorExamList(LiveRoomManager* m, LiveRoomManager::ExamListDone done) {
        m->QueryAnchorExamList(std::move(done));
    }
    static uint64_t ExamListTimer(LiveRoomManager* m) { return m->m_raiseHandTimer; }

    static void CheckDevicesList(LiveRoomManager* m, int what, Done done) {
        m->CheckDevicesList(what, std::move(done));
    }
    static void OpenDevices(LiveRoomManager* m, int flags, Done done) { m->OpenDevices(flags, std::move(done)); }
    static void CloseDevices(LiveRoomManager* m, int flags, Done done) { m->CloseDevices(flags, std::move(done)); }
    static void ShowFailureBox(LiveRoomManager* m, const std::wstring& text, Done followUp) {
        m->ShowFailureBox(text, std::move(followUp));
    }
    static void PauseLiveRoomInner(LiveRoomManager* m, Done done, PauseReason reason) {
        m->PauseLiveRoomInner(std::move(done), reason);
    }
    static void StopPlaySelfInner(LiveRoomManager* m, Done done, PauseReason reason) {
        m->StopPlaySelfInner(std::move(done), reason);
    }
    static void CloseWindows(LiveRoomManager* m, bool leave) { m->CloseWindows(leave); }
    static void ViewerStopPlayLocal(LiveRoomManager* m, const std::string& roomId, const PreparePlayUser& seat,
                                    Done done) {
        m->ViewerStopPlayLocal(roomId, seat, std::move(done), Pause_Normal);
    }
    static void CloseRandCallWndLater(LiveRoomManager* m, int seconds) { m->CloseRandCallWndLater(seconds); }
    static void FlashMainWnd(LiveRoomManager* m) { m->FlashMainWnd(); }
    static void StopFlashMainWnd(LiveRoomManager* m) { m->StopFlashMainWnd(); }

    // ---- The network speed test ----
    struct SpeedFlags {
        bool testing, tested, good;
    };
    static SpeedFlags Speed(LiveRoomManager* m) { return {m->m_bSpeedTesting, m->m_bSpeedTested, m->m_bNetworkGood}; }
    static bool SpeedTestRunning(LiveRoomManager* m) { return m->m_speedTest != nullptr; }
    // Replaces the ICMP probe of later chains.
    static void SetPingProbe(LiveRoomManager* m, LiveRoomManager::PingProbe probe) {
        m->m_pingProbe = std::move(probe);
    }
    // The speed test that a room's periodic notice starts in every case: a quiet probe (the real one sleeps on the
    // manual clock between requests, holding a pool thread past the case) and no test-file address, so the chain
    // ends before its download and never leaves an upload-token request open. Speed-test cases set their own.
    static void QuietSpeedTest(LiveRoomManager* m) {
        m->m_pingProbe = [](int, char**, const PingCallback&) { return 0; };
        ConfigStore* global = m->svc_.config ? m->svc_.config->GlobalStore() : nullptr;
        if (global) global->SetString("speedTest.downloadUrl", "none");
    }
    static void StartSpeedTest(LiveRoomManager* m) { m->OnSpeedTest(); }
    static void StopSpeedTest(LiveRoomManager* m) { m->StopSpeedTest(); }
    static unsigned PreviewFlagBits(LiveRoomManager* m) { return m->PreviewFlags(); }
    // Starts a chain and hands it a measured result, as its upload completion does.
    static void Result(LiveRoomManager* m, int average, double rate) {
        m->OnSpeedTest();
        m->m_speedTest->stop = true;  // its own stages end here
        m->OnSpeedTestResult(m->m_speedTest, average, rate);
    }

    // ---- Device windows before a live ----
    static bool& SpeedTesting(LiveRoomManager* m) { return m->m_bSpeedTesting; }
    static PreviewDialog* PreviewDlg(LiveRoomManager* m) { return m->m_pPreviewDlg; }
    static MainSettingWnd* SettingWnd(LiveRoomManager* m) { return m->m_pSettingWnd; }
    // Going on air and the live indicators.
    static bool& ControlByUI(LiveRoomManager* m) { return m->shares_->m_bControlByUI; }
    static uint64_t ApplyTimer(LiveRoomManager* m) { return m->m_applyTimer; }
    static uint64_t PlayTickTimer(LiveRoomManager* m) { return m->m_playTickTimer; }
    static uint64_t ReportEndTimer(LiveRoomManager* m) { return m->m_reportEndTimer; }
    static uint64_t StopLiveTimer(LiveRoomManager* m) { return m->m_stopLiveTimer; }
    static void StartCpuMonitor(LiveRoomManager* m) { m->StartCpuMonitor(); }
    static MyMsgBox* ReusableBox(LiveRoomManager* m) { return m->m_pMsgBox.get(); }

    // ---- Shares ----
    static int& DocShareMode(LiveRoomManager* m) { return m->courseware_->m_docShareMode; }
    // The screen and media shares the controller owns.
    static RoomShares& Shares(LiveRoomManager* m) { return *m->shares_; }
    static int& MediaShareState(LiveRoomManager* m) { return m->shares_->m_mediaShareState; }
    static int& LastMicVol(LiveRoomManager* m) { return m->shares_->m_lastMicVol; }
    static bool& MediaSharing(LiveRoomManager* m) { return m->shares_->m_bMediaSharing; }
    static bool& PushMedia(LiveRoomManager* m) { return m->shares_->m_bPushMedia; }
    static uint64_t MediaProgressTimer(LiveRoomManager* m) { return m->shares_->m_mediaProgressTimer; }
    static void CloseWebFileFlowRetry(LiveRoomManager* m, const std::string& roomId, Done done) {
        m->shares_->CloseWebFileFlowRetry(roomId, std::move(done));
    }
    // ---- Seats, remote streams, media status and frames ----
    static bool& SeqLocked(LiveRoomManager* m) { return m->m_bSeqLocked; }
    // The room entry's success step for the streams announced before it.
    static void OpenHeldRemoteStreams(LiveRoomManager* m) { m->OpenHeldRemoteStreams(); }
    static size_t HeldStreamCount(LiveRoomManager* m) { return m->m_heldStreams.size(); }
    static int FindSeatForFrame(LiveRoomManager* m, const std::string& userId, int kind, int width, int height,
                                bool& hidden) {
        return m->FindSeatForFrame(userId, kind, width, height, hidden);
    }
    static void StartMediaTimer(LiveRoomManager* m) { m->shares_->StartMediaTimer(); }
    static void StopMediaTimer(LiveRoomManager* m) { m->shares_->StopMediaTimer(); }
    // The device-settings window and the pre-live preview the frame path looks at.
    static void SetSettingWnd(LiveRoomManager* m, MainSettingWnd* wnd) { m->m_pSettingWnd = wnd; }
    static void SetPreviewDlg(LiveRoomManager* m, PreviewDialog* dlg) { m->m_pPreviewDlg = dlg; }
};
