// The controller's timers, boxes, flags and inner operations, for tests, and the completions of its operations that
// are not written yet, held for a test to answer as the flows will.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Manager/LiveRoomManager.h"
#include "Manager/Room/RoomCommerce.h"
#include "Manager/Room/RoomCourseware.h"
#include "Manager/Room/RoomShares.h"
#include "Manager/WbssShareWnd.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "UI/MyMsgBox.h"
#include "whiteboard/WbssCallbacks.h"

class LiveRoomManagerTestPeer {
public:
    // The room's ways out and its devices and network checks.
    static RoomLeave& Leave(LiveRoomManager& m) { return *m.leave_; }
    static RoomDevices& Devices(LiveRoomManager& m) { return *m.devices_; }

    // The fourteen timers UnLoad kills, its features' all.
    static std::vector<uint64_t*> OwnedTimers(LiveRoomManager* m) {
        RoomMicLink& micLink = MicLink(m);
        return {&Leave(*m).m_kickOutTimer,   &m->onAir_->m_stopLiveTimer,   &m->shares_->m_mediaProgressTimer,
                &micLink.m_rollCallTimer,    &micLink.m_linkMicTimer,       &micLink.m_callNameTimer1,
                &micLink.m_callNameTimer2,   &micLink.m_callNameTimer3,     &m->onAir_->m_inviteTimer,
                &m->exams_->m_examListTimer, &m->members_->m_guestTimer2,   &m->members_->m_guestTimer1,
                &m->onAir_->m_applyTimer,    &m->picture_->m_reportEndTimer};
    }
    // The mic-link the controller owns.
    static RoomMicLink& MicLink(LiveRoomManager* m) { return *m->micLink_; }
    // The three timers other flows own (play and CPU indicators, lottery count-down).
    static std::vector<uint64_t*> OtherTimers(LiveRoomManager* m) {
        return {&m->picture_->m_playTickTimer, &m->picture_->m_cpuTickTimer, &m->commerce_->m_lotteryTimer};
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
    static bool Following(LiveRoomManager* m) { return m->members_->m_bFollowing; }
    static bool& Pausing(LiveRoomManager* m) { return Leave(*m).m_bPausing; }
    static bool& RoomEntered(LiveRoomManager* m) { return m->m_bRoomEntered; }
    static bool& OpeningDevices(LiveRoomManager* m) { return Devices(*m).m_bOpeningDevices; }
    static bool& ListLoading(LiveRoomManager* m) { return m->entry_->listLoading_; }
    // An entry the user started is under way (EnterRoom answers 11 meanwhile).
    static bool& Entering(LiveRoomManager* m) { return m->entry_->entering_; }
    static MainSettingWnd*& SettingWndSlot(LiveRoomManager* m) { return m->m_pSettingWnd; }
    static bool& CallNameRunning(LiveRoomManager* m) { return MicLink(m).m_bCallNameRunning; }
    static bool& StopPlaySelfBusy(LiveRoomManager* m) { return Leave(*m).m_bStopPlaySelfBusy; }
    static int& GroupStatus(LiveRoomManager* m) { return m->m_groupStatus; }
    static int& PullStreamQuality(LiveRoomManager* m) { return m->picture_->m_pullStreamQuality; }
    static uint64_t& CpuTickTimer(LiveRoomManager* m) { return m->picture_->m_cpuTickTimer; }
    static uint64_t& LotteryTimer(LiveRoomManager* m) { return m->commerce_->m_lotteryTimer; }
    static uint64_t LinkMicTimer(LiveRoomManager* m) { return MicLink(m).m_linkMicTimer; }
    static CallNameContext* CallName(LiveRoomManager* m) { return MicLink(m).m_pCallNameCtx.get(); }
    static bool& ApplyPending(LiveRoomManager* m) { return m->onAir_->m_bApplyPending; }
    static void SeedCallNameDraw(LiveRoomManager* m, uint32_t seed) { SeedCallNameDraw(MicLink(m), seed); }
    static void SeedCallNameDraw(RoomMicLink& micLink, uint32_t seed) { micLink.m_callNameRandom.seed(seed); }
    static void DownloadAvatar(LiveRoomManager* m, const std::string& url,
                               std::function<void(const std::string&)> done) {
        m->DownloadAvatar(url, std::move(done));
    }
    static void InviteHandRaiser(LiveRoomManager* m, const std::string& userId, const std::string& userName,
                                 const std::string& avatar, Done done) {
        InviteHandRaiser(MicLink(m), userId, userName, avatar, std::move(done));
    }
    // The invitation of a hand-raiser from the presenter's hand-up window, on any mic-link.
    static void InviteHandRaiser(RoomMicLink& micLink, const std::string& userId, const std::string& userName,
                                 const std::string& avatar, Done done) {
        micLink.InviteHandRaiser(userId, userName, avatar, std::move(done));
    }
    // The pre-live flags: (preview 1, speed tested, network good).
    static std::vector<bool> PreviewFlags(LiveRoomManager* m) {
        const RoomDevices& d = Devices(*m);
        return {d.m_bPreviewFlag1, d.m_bSpeedTested, d.m_bNetworkGood};
    }
    static void SetPreviewFlags(LiveRoomManager* m, bool preview, bool tested, bool good) {
        RoomDevices& d = Devices(*m);
        d.m_bPreviewFlag1 = preview;
        d.m_bSpeedTested = tested;
        d.m_bNetworkGood = good;
    }
    static void SetLuckDraw(LiveRoomManager* m, const std::string& id) { m->commerce_->m_luckDraw.lotteryId = id; }
    // The request windows the controller opened, the busy text of the anchor's window and the request rows.
    static AnchorAskWnd* AnchorAsk(LiveRoomManager* m) { return m->onAir_->m_pAnchorAskWnd; }
    static AssistantWnd* Assistant(LiveRoomManager* m) { return m->onAir_->m_pAssistantWnd; }
    static const std::wstring& BusyText(LiveRoomManager* m) { return m->onAir_->m_busyText; }
    static void RefreshAskLists(LiveRoomManager* m) { m->onAir_->RefreshAskLists(); }
    static int UndoExamCount(LiveRoomManager* m) { return m->onAir_->GetUndoExamCount(); }
    static int UndoQueCount(LiveRoomManager* m) { return m->onAir_->GetUndoQueCount(); }
    static uint64_t InviteTimer(LiveRoomManager* m) { return m->onAir_->m_inviteTimer; }
    static uint64_t CountdownTimer(LiveRoomManager* m, int n) {
        return n == 1 ? m->members_->m_guestTimer1 : m->members_->m_guestTimer2;
    }
    // The exam and questionnaire windows' callbacks and the exam-list refresh.
    static void OpenQuestionnairePage(LiveRoomManager* m, const std::string& id, const std::string& title) {
        m->exams_->OpenQuestionnairePage(id, title);
    }
    static void OpenExamPage(LiveRoomManager* m, const std::string& id, const std::string& title, Done done) {
        m->exams_->OpenExamPage(id, title, std::move(done));
    }
    static void OpenExamResult(LiveRoomManager* m, const std::string& id, const std::string& title, Done done) {
        m->exams_->OpenExamResult(id, title, std::move(done));
    }
    static void PushExam(LiveRoomManager* m, const std::string& id, RoomExams::ExamPushDone done) {
        m->exams_->PushExam(id, std::move(done));
    }
    static void PublishQuestionnaire(LiveRoomManager* m, const std::string& id, Done done) {
        m->exams_->PublishQuestionnaire(id, std::move(done));
    }
    static void QueryQuestionnaireResult(LiveRoomManager* m, const std::string& id, const std::string& title,
                                         Done done) {
        m->exams_->QueryQuestionnaireResult(id, title, std::move(done));
    }
    static void ShowQuestionAnswers(LiveRoomManager* m, const std::string& id, QueResult* question) {
        m->exams_->ShowQuestionAnswers(id, question);
    }
    static void SetUpExamReward(LiveRoomManager* m, const std::string& id, int money, int count, int limit, int total,
                                RoomExams::ExamRewardDone done) {
        m->exams_->SetUpExamReward(id, money, count, limit, total, std::move(done));
    }
    static void SetUpQueReward(LiveRoomManager* m, const std::string& id, int money, int count,
                               RoomExams::QueRewardDone done) {
        m->exams_->SetUpQueReward(id, money, count, std::move(done));
    }
    static void OpenRewardPayPage(LiveRoomManager* m, Done done) { m->exams_->OpenRewardPayPage(std::move(done)); }
    static void QueryAnchorExamList(LiveRoomManager* m, RoomExams::ExamListDone done) {
        m->exams_->QueryAnchorExamList(std::move(done));
    }
    static uint64_t ExamListTimer(LiveRoomManager* m) { return m->exams_->m_examListTimer; }

    static void CheckDevicesList(LiveRoomManager* m, int what, Done done) {
        Devices(*m).CheckDevicesList(what, std::move(done));
    }
    static void OpenDevices(LiveRoomManager* m, int flags, Done done) {
        Devices(*m).OpenDevices(flags, std::move(done));
    }
    static void CloseDevices(LiveRoomManager* m, int flags, Done done) {
        Devices(*m).CloseDevices(flags, std::move(done));
    }
    static void ShowFailureBox(LiveRoomManager* m, const std::wstring& text, Done followUp) {
        Devices(*m).ShowFailureBox(text, std::move(followUp));
    }
    static void PauseLiveRoomInner(LiveRoomManager* m, Done done, PauseReason reason) {
        Leave(*m).PauseLiveRoomInner(std::move(done), reason);
    }
    static void StopPlaySelfInner(LiveRoomManager* m, Done done, PauseReason reason) {
        Leave(*m).StopPlaySelfInner(std::move(done), reason);
    }
    static void CloseWindows(LiveRoomManager* m, bool leave) { Leave(*m).CloseWindows(leave); }
    static void ViewerStopPlayLocal(LiveRoomManager* m, const std::string& roomId, const PreparePlayUser& seat,
                                    Done done) {
        MicLink(m).ViewerStopPlayLocal(roomId, seat, std::move(done), Pause_Normal);
    }
    static void CloseRandCallWndLater(LiveRoomManager* m, int seconds) { MicLink(m).CloseRandCallWndLater(seconds); }
    static void FlashMainWnd(LiveRoomManager* m) { MicLink(m).FlashMainWnd(); }
    static void StopFlashMainWnd(LiveRoomManager* m) { MicLink(m).StopFlashMainWnd(); }

    // ---- The network speed test ----
    struct SpeedFlags {
        bool testing, tested, good;
    };
    static SpeedFlags Speed(LiveRoomManager* m) {
        const RoomDevices& d = Devices(*m);
        return {d.m_bSpeedTesting, d.m_bSpeedTested, d.m_bNetworkGood};
    }
    static bool SpeedTestRunning(LiveRoomManager* m) { return Devices(*m).m_speedTest != nullptr; }
    // Replaces the ICMP probe of later chains.
    static void SetPingProbe(LiveRoomManager* m, RoomDevices::PingProbe probe) {
        Devices(*m).m_pingProbe = std::move(probe);
    }
    // The speed test that a room's periodic notice starts in every case: a quiet probe (the real one sleeps on the
    // manual clock between requests, holding a pool thread past the case) and no test-file address, so the chain
    // ends before its download and never leaves an upload-token request open. Speed-test cases set their own.
    static void QuietSpeedTest(LiveRoomManager* m) {
        Devices(*m).m_pingProbe = [](int, char**, const PingCallback&) { return 0; };
        ConfigStore* global = m->svc_.config ? m->svc_.config->GlobalStore() : nullptr;
        if (global) global->SetString("speedTest.downloadUrl", "none");
    }
    static void StartSpeedTest(LiveRoomManager* m) { Devices(*m).OnSpeedTest(); }
    static void StopSpeedTest(LiveRoomManager* m) { Devices(*m).StopSpeedTest(); }
    static unsigned PreviewFlagBits(LiveRoomManager* m) { return Devices(*m).PreviewFlags(); }
    // Starts a chain and hands it a measured result, as its upload completion does.
    static void Result(LiveRoomManager* m, int average, double rate) {
        RoomDevices& d = Devices(*m);
        d.OnSpeedTest();
        d.m_speedTest->stop = true;  // its own stages end here
        d.OnSpeedTestResult(d.m_speedTest, average, rate);
    }

    // ---- Device windows before a live ----
    static bool& SpeedTesting(LiveRoomManager* m) { return Devices(*m).m_bSpeedTesting; }
    static PreviewDialog* PreviewDlg(LiveRoomManager* m) { return m->m_pPreviewDlg; }
    static MainSettingWnd* SettingWnd(LiveRoomManager* m) { return m->m_pSettingWnd; }
    // Going on air and the live indicators.
    static bool& ControlByUI(LiveRoomManager* m) { return m->shares_->m_bControlByUI; }
    static uint64_t ApplyTimer(LiveRoomManager* m) { return m->onAir_->m_applyTimer; }
    static uint64_t PlayTickTimer(LiveRoomManager* m) { return m->picture_->m_playTickTimer; }
    static uint64_t ReportEndTimer(LiveRoomManager* m) { return m->picture_->m_reportEndTimer; }
    static uint64_t StopLiveTimer(LiveRoomManager* m) { return m->onAir_->m_stopLiveTimer; }
    static void StartCpuMonitor(LiveRoomManager* m) { m->picture_->StartCpuMonitor(); }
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
    static bool& SeqLocked(LiveRoomManager* m) { return m->picture_->m_bSeqLocked; }
    // The room entry's success step for the streams announced before it.
    static void OpenHeldRemoteStreams(LiveRoomManager* m) { m->picture_->OpenHeldRemoteStreams(); }
    static size_t HeldStreamCount(LiveRoomManager* m) { return m->picture_->m_heldStreams.size(); }
    static int FindSeatForFrame(LiveRoomManager* m, const std::string& userId, int kind, int width, int height,
                                bool& hidden) {
        return m->picture_->FindSeatForFrame(userId, kind, width, height, hidden);
    }
    static void StartMediaTimer(LiveRoomManager* m) { m->shares_->StartMediaTimer(); }
    static void StopMediaTimer(LiveRoomManager* m) { m->shares_->StopMediaTimer(); }
    // The device-settings window and the pre-live preview the frame path looks at.
    static void SetSettingWnd(LiveRoomManager* m, MainSettingWnd* wnd) { m->m_pSettingWnd = wnd; }
    static void SetPreviewDlg(LiveRoomManager* m, PreviewDialog* dlg) { m->m_pPreviewDlg = dlg; }
};
