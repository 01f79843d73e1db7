#include "Manager/LiveRoomManager.h"

#include <array>

#include "Manager/CallNameContext.h"
#include "Manager/IGroupManager.h"
#include "Manager/ILiveAnswerManager.h"
#include "Manager/IWndManager.h"
#include "Manager/WbssShareWnd.h"
#include "Module/ModuleManager.h"
#include "Service/AV/IAVService.h"
#include "Service/App/IApp.h"
#include "Service/ChatRoom/ChatRoomDetail.h"
#include "Service/ChatRoom/IChatRoom.h"
#include "Service/Config/ConfigStore.h"
#include "Service/Config/IConfig.h"
#include "Service/Exam/IExamService.h"
#include "Service/Gift/IGift.h"
#include "Service/GroupDiscuss/IGroupDiscuss.h"
#include "Service/Http/IHttpClient.h"
#include "Service/Im/IImService.h"
#include "Service/LiveAnswer/ILiveAnswer.h"
#include "Service/Org/Company.h"
#include "Service/Org/IOrg.h"
#include "Service/Que/IQueService.h"
#include "Service/ServerFile/IFileCache.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/TreasureBox/ITreasureBox.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "Service/Ytx/IYuntx.h"
#include "UI/IAclObject.h"
#include "UI/MainWnd.h"
#include "UI/MyMsgBox.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "whiteboard/IDoc.h"

namespace {

constexpr const char* kTag = "LiveRoom";

// Handler names by subscription number.
constexpr std::array<const char*, LiveRoomManager::kSubscriptionCount> kSubscriptionNames = {
    "OnAclObjectCreated",         // 1
    "OnStreamInfo",               // 2
    "OnGiftEffect",               // 3
    "OnForceOffline",             // 4
    "OnAvItemOpened",             // 5
    "OnAvItemClosed",             // 6
    "OnOpenDevices",              // 7
    "OnSharePushStopped",         // 8
    "OnRemoteCameraAdded",        // 9
    "OnRemoteShareAdded",         // 10
    "OnCameraInStop",             // 11
    "OnShareStreamStopped",       // 12
    "OnVideoDataIncoming",        // 13
    "OnAvDisconnect",             // 14
    "OnCameraListChanged",        // 15
    "OnMicListChanged",           // 16
    "OnImMessages",               // 17
    "OnGiftReceived",             // 18
    "OnUserMuted",                // 19
    "OnRoomMuted",                // 20
    "OnLiveEndedByAdmin",         // 21
    "OnRoomCounters",             // 22
    "OnSelfAnchorMismatch",       // 23
    "UpdateApplyCount",           // 24
    "OnHandupListChanged",        // 25
    "OnQuestionnairePush",        // 26
    "OnExamPush",                 // 27
    "OnRollCallNotify",           // 28
    "OnPrepareCheckForCallName",  // 29
    "OnPrepareCheckResult",       // 30
    "OnRaiseHandAgreed",          // 31
    "OnStartPlayNotify",          // 32
    "OnStopLiveNotify",           // 33
    "OnStartPlayForWnds",         // 34
    "OnStopPlayForWnds",          // 35
    "OnSignInSwitched",           // 36
    "OnApplySwitchNotify",        // 37
    "OnAnchorApplyCheck",         // 38
    "OnVideoSeqsChanged",         // 39
    "OnUserEnterLeave",           // 40
    "OnLecturerEnterLeave",       // 41
    "OnAllowSpeechNotify",        // 42
    "OnStopSpeechNotify",         // 43
    "OnCloseGroupSpeechNotify",   // 44
    "OnQueRewardNotify",          // 45
    "OnExamRewardNotify",         // 46
    "OnLuckDrawStart",            // 47
    "OnLuckDrawEnd",              // 48
    "OnSpeedTest",                // 49
    "StopSpeedTest",              // 50
    "OnWebFilePage",              // 51
    "OnWebFileClose",             // 52
    "OnPlayStarted",              // 53
    "OnPlayStopped",              // 54
    "OnPayTrialEnded",            // 55
    "OnAnchorReportEnd",          // 56
    "OnLecturerAuthChanged",      // 57
    "OnTreasureBoxEvent",         // 58
    "OnTreasureBoxEvent",         // 59
    "OnPayTrialInfo",             // 60
    "OnMediaShareStatus",         // 61
};

// Appends (on) or removes (off) `handler` on `list`; a missing source binds nothing.
template <class List, class F>
void Bind(List* list, F handler, bool on) {
    if (!list) return;
    if (on) {
        *list += handler;
    } else {
        *list -= handler;
    }
}

template <class Source, class List>
List* EventOf(Source* source, List Source::*member) {
    return source ? &(source->*member) : nullptr;
}

}  // namespace

const char* LiveRoomManager::SubscriptionName(int n) {
    return n >= 1 && n <= kSubscriptionCount ? kSubscriptionNames[n - 1] : "";
}

LiveRoomManager::LiveRoomManager()
    : shares_(std::make_unique<RoomShares>(static_cast<IRoomHost&>(*this))),
      courseware_(std::make_unique<RoomCourseware>(static_cast<IRoomHost&>(*this))) {}

LiveRoomManager::~LiveRoomManager() = default;

void LiveRoomManager::Load() {
    thread_.Check();
    svc_.treasureBox = Get<ITreasureBox>();
    svc_.app = Get<IApp>();
    svc_.trd = Get<ITrd>();
    svc_.timer = Get<ITimer>();
    svc_.config = Get<IConfig>();
    svc_.gift = Get<IGift>();
    svc_.av = Get<IAVService>();
    svc_.chatRoom = Get<IChatRoom>();
    svc_.wndManager = Get<IWndManager>();
    svc_.liveAnswerManager = Get<ILiveAnswerManager>();
    svc_.userSession = Get<IUserSession>();
    IFileCache* files = Get<IFileCache>();
    svc_.userFiles = files ? files->GetUserCache() : nullptr;
    svc_.globalFiles = files ? files->GetGlobalCache() : nullptr;
    svc_.queService = Get<IQueService>();
    svc_.examService = Get<IExamService>();
    svc_.groupDiscuss = Get<IGroupDiscuss>();
    svc_.liveAnswer = Get<ILiveAnswer>();
    svc_.yuntx = Get<IYuntx>();
    svc_.groupManager = Get<IGroupManager>();
    svc_.httpClient = Get<IHttpClient>();
    svc_.org = Get<IOrg>();
    ResetCallName();
    Wire(true);
    courseware_->Load();
    m_bLoaded = true;
    m_pMsgBox2.reset();
    m_pMsgBox.reset();
}

void LiveRoomManager::UnLoad() {
    thread_.Check();
    for (uint64_t* timer : {&m_kickOutTimer, &m_stopLiveTimer, &m_rollCallTimer, &m_linkMicTimer, &m_callNameTimer1,
                            &m_callNameTimer2, &m_callNameTimer3, &m_inviteTimer, &m_raiseHandTimer, &m_guestTimer2,
                            &m_guestTimer1, &m_applyTimer, &m_reportEndTimer}) {
        if (*timer != 0 && svc_.timer) svc_.timer->KillTimer(*timer);
        *timer = 0;
    }
    shares_->UnLoad();
    m_pMsgBox2.reset();
    m_pMsgBox.reset();
    KillEndCountdown();
    StopSpeedTest();
    StopRedPacketBalance();
    if (m_trialRetryTimer != 0 && svc_.timer) svc_.timer->KillTimer(m_trialRetryTimer);
    m_trialRetryTimer = 0;
    m_pCallNameCtx.reset();
    // Unbound too, so no event reaches a controller whose references are gone.
    if (m_bLoaded) Wire(false);
    courseware_->UnLoad();
    m_bLoaded = false;
    svc_.app = nullptr;
    svc_.trd = nullptr;
    svc_.timer = nullptr;
    svc_.config = nullptr;
    svc_.gift = nullptr;
    svc_.av = nullptr;
    svc_.chatRoom = nullptr;
    svc_.wndManager = nullptr;
    svc_.userSession = nullptr;
    svc_.userFiles = nullptr;
    svc_.queService = nullptr;
}

void LiveRoomManager::Wire(bool on) {
    IAVService* av = svc_.av;
    IChatRoom* chat = svc_.chatRoom;
    IGroupDiscuss* discuss = svc_.groupDiscuss;
    using Self = LiveRoomManager;
    // The SDK-thread bindings post to the UI thread; their tasks check that the controller still lives.
    const base::WeakToken::Ref alive = alive_.Token();

    Bind(EventOf(svc_.wndManager, &IWndManager::aclObjectEvent), Bound<1, &Self::OnAclObjectCreated>{this}, on);
    Bind(EventOf(av, &IAVService::OnFirstRemoteFrame), Bound<2, &Self::OnStreamInfo>{this}, on);
    Bind(EventOf(svc_.gift, &IGift::EffectEvent), Bound<3, &Self::OnGiftEffect>{this}, on);
    if (on) {
        svc_.doc = VKLiveWbss::IDoc::GetInstance();
        svc_.docNetwork = svc_.doc ? svc_.doc->GetNetwork() : nullptr;
    }
    Bind(EventOf(svc_.userSession, &IUserSession::ForceOfflineEvent), Bound<4, &Self::OnForceOffline>{this}, on);
    Bind(EventOf(av, &IAVService::OnDeviceOpened), Bound<5, &Self::OnAvItemOpened>{this}, on);
    Bind(EventOf(av, &IAVService::OnDeviceClosed), Bound<6, &Self::OnAvItemClosed>{this}, on);
    Bind(EventOf(av, &IAVService::OnOpenDevices), Bound<7, &Self::OnOpenDevices>{this}, on);
    Bind(EventOf(av, &IAVService::OnSharePushStop), Bound<8, &RoomShares::OnSharePushStopped>{shares_.get()}, on);
    Bind(EventOf(av, &IAVService::OnRemoteCameraAdded), Bound<9, &Self::OnRemoteCameraAdded>{this}, on);
    Bind(EventOf(av, &IAVService::OnRemoteShareAdded), Bound<10, &Self::OnRemoteShareAdded>{this}, on);
    Bind(EventOf(av, &IAVService::OnRemoteCameraRemoved), BoundPosted<11, &Self::OnCameraInStop>{this, svc_.trd, alive},
         on);
    Bind(EventOf(av, &IAVService::OnRemoteShareRemoved),
         BoundPosted<12, &Self::OnShareStreamStopped>{this, svc_.trd, alive}, on);
    Bind(EventOf(av, &IAVService::OnVideoDataIncoming), Bound<13, &Self::OnVideoDataIncoming>{this}, on);
    Bind(EventOf(av, &IAVService::OnRoomDisconnectEvent), Bound<14, &Self::OnAvDisconnect>{this}, on);
    Bind(EventOf(av, &IAVService::OnCameraChange), Bound<15, &Self::OnCameraListChanged>{this}, on);
    Bind(EventOf(av, &IAVService::OnMicChange), Bound<16, &Self::OnMicListChanged>{this}, on);
    if (on) svc_.im = Get<Im::IImService>();
    Im::IImService* im = svc_.im;
    Bind(EventOf(im, &Im::IImService::OnMsgsReceived), Bound<17, &Self::OnImMessages>{this}, on);
    Bind(EventOf(im, &Im::IImService::OnGiftReceived), Bound<18, &Self::OnGiftReceived>{this}, on);
    Bind(EventOf(im, &Im::IImService::OnUserMuted), Bound<19, &Self::OnUserMuted>{this}, on);
    Bind(EventOf(im, &Im::IImService::OnRoomMuted), Bound<20, &Self::OnRoomMuted>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnGroupReport), Bound<21, &Self::OnLiveEndedByAdmin>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnRoomCountChanged), Bound<22, &Self::OnRoomCounters>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnSelfAnchorPlayCheck), Bound<23, &Self::OnSelfAnchorMismatch>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnApplyListChanged), Bound<24, &Self::UpdateApplyCount>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnStageListChanged), Bound<25, &Self::OnHandupListChanged>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnQuestionnairePushNotify), Bound<26, &Self::OnQuestionnairePush>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnExamPushNotify), Bound<27, &Self::OnExamPush>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnRollCallNotify), Bound<28, &Self::OnRollCallNotify>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPrepareCheckNotify), Bound<29, &Self::OnPrepareCheckForCallName>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPrepareCheckResultNotify), Bound<30, &Self::OnPrepareCheckResult>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPrepareCheckNotify), Bound<31, &Self::OnRaiseHandAgreed>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPlayStarted), Bound<32, &Self::OnStartPlayNotify>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPlayStopped), Bound<33, &Self::OnStopLiveNotify>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPlayStarted), Bound<34, &Self::OnStartPlayForWnds>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPlayStopped), Bound<35, &Self::OnStopPlayForWnds>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnSignInSwitchNotify), Bound<36, &Self::OnSignInSwitched>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnRaiseHandSwitchNotify), Bound<37, &Self::OnApplySwitchNotify>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPrepareCheckNotify), Bound<38, &Self::OnAnchorApplyCheck>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnVideoSeqsChanged), Bound<39, &Self::OnVideoSeqsChanged>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnUserEnterLeaveNotify), Bound<40, &Self::OnUserEnterLeave>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnUserEnterLeaveNotify), Bound<41, &Self::OnLecturerEnterLeave>{this}, on);
    Bind(EventOf(discuss, &IGroupDiscuss::OnSpeechAllowed), Bound<42, &Self::OnAllowSpeechNotify>{this}, on);
    Bind(EventOf(discuss, &IGroupDiscuss::OnSpeechFinished), Bound<43, &Self::OnStopSpeechNotify>{this}, on);
    Bind(EventOf(discuss, &IGroupDiscuss::OnDiscussEnded), Bound<44, &Self::OnCloseGroupSpeechNotify>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnQuestionnaireRedPacketNotify), Bound<45, &Self::OnQueRewardNotify>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnExamRedPacketNotify), Bound<46, &Self::OnExamRewardNotify>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnLotteryPushNotify), Bound<47, &Self::OnLuckDrawStart>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnLotteryWinNotify), Bound<48, &Self::OnLuckDrawEnd>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPeriodicNotify), Bound<49, &Self::OnSpeedTest>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnAnchorPlayReset), Bound<50, &Self::StopSpeedTest>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnWebFilePageNotify), Bound<51, &RoomCourseware::OnWebFilePage>{courseware_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnWebFileCloseNotify), Bound<52, &RoomCourseware::OnWebFileClose>{courseware_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnAnchorPlayStarted), Bound<53, &Self::OnPlayStarted>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnAnchorPlayStopped), Bound<54, &Self::OnPlayStopped>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPayRoomTimeUp), Bound<55, &Self::OnPayTrialEnded>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnAnchorReportEnded), Bound<56, &Self::OnAnchorReportEnd>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnSecretAuthorizeNotify), Bound<57, &Self::OnLecturerAuthChanged>{this}, on);
    Bind(EventOf(svc_.treasureBox, &ITreasureBox::CountDownStartEvent), Bound<58, &Self::OnTreasureBoxEvent>{this}, on);
    Bind(EventOf(svc_.treasureBox, &ITreasureBox::CountDownEvent), Bound<59, &Self::OnTreasureBoxEvent>{this}, on);
    Bind(EventOf(chat, &IChatRoom::OnPayRoomNotify), Bound<60, &Self::OnPayTrialInfo>{this}, on);
    Bind(EventOf(av, &IAVService::OnMediaShareStatus), Bound<61, &RoomShares::OnMediaShareStatus>{shares_.get()}, on);
}

void LiveRoomManager::Complete(const ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

void LiveRoomManager::PostUi(std::function<void()> task, std::source_location from) {
    if (!svc_.trd) {
        task();
        return;
    }
    if (!svc_.trd->Post(
            ITrd::kUiThread, [task = std::move(task)](void*) { task(); }, nullptr, from)) {
        VKLOG_ERROR(kTag, "PostUi: the UI thread took no task from %s:%u", from.file_name(), from.line());
    }
}

// ---- Room state read for the access rules and the handlers ----

ChatRoomDetail* LiveRoomManager::CurRoom() const {
    thread_.Check();
    return svc_.chatRoom ? svc_.chatRoom->GetCurRoom() : nullptr;
}

std::string LiveRoomManager::LiveAnchorId(const ChatRoomDetail& room) const { return room.liveAnchor.userId; }

std::string LiveRoomManager::SelfId() const {
    return svc_.userSession ? svc_.userSession->GetUserInfo().userId : std::string();
}

bool LiveRoomManager::IsPlainViewer() const {
    const ChatRoomDetail* room = CurRoom();
    return room && room->answerType == 0 && room->identity == 3;
}

// ---- IAclToken ----

int LiveRoomManager::IsLow() { return 0; }

int LiveRoomManager::IsAnchor() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->identity == 1;
}

int LiveRoomManager::IsGuest() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->identity == 3;
}

int LiveRoomManager::IsAdmin() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->identity == 4;
}

int LiveRoomManager::IsMultiAnchor() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->anchors.size() > 1;
}

int LiveRoomManager::IsNoLive() {
    const ChatRoomDetail* room = CurRoom();
    return room && LiveAnchorId(*room).empty();
}

int LiveRoomManager::IsSelfLive() {
    const ChatRoomDetail* room = CurRoom();
    if (!room) return 0;
    const std::string live = LiveAnchorId(*room);
    return !live.empty() && live == SelfId();
}

int LiveRoomManager::IsOtherLive() {
    const ChatRoomDetail* room = CurRoom();
    if (!room) return 0;
    const std::string live = LiveAnchorId(*room);
    return !live.empty() && live != SelfId();
}

int LiveRoomManager::IsHalden() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->isHalden;
}

int LiveRoomManager::IsSchoolLive() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->isSchoolLive;
}

// The rule words "disallowpay" and "disallowyuntx" hold when these answer 0: exactly when a room is open and its
// flag is set, never without a room.
int LiveRoomManager::IsAllowCharged() {
    const ChatRoomDetail* room = CurRoom();
    return !(room && room->disallowCharged);
}

int LiveRoomManager::IsAllowYuntx() {
    const ChatRoomDetail* room = CurRoom();
    return !(room && room->disallowYuntx);
}

int LiveRoomManager::IsAudioMode() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->liveMode == 1;
}

int LiveRoomManager::IsRoomMute() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->globalMute;
}

int LiveRoomManager::IsCompanyLimit() {
    thread_.Check();
    return svc_.userSession && svc_.userSession->GetUserInfo().companyLimit;
}

int LiveRoomManager::IsLiveAnswerPass() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->answerType == 1;
}

int LiveRoomManager::IsLiveAnswerBattle() {
    const ChatRoomDetail* room = CurRoom();
    return room && (room->answerType == 2 || room->answerType == 3);
}

int LiveRoomManager::IsFerrand() {
    thread_.Check();
    return svc_.userSession && svc_.userSession->IsBankrupt();
}

int LiveRoomManager::IsCorvel() {
    thread_.Check();
    if (!svc_.userSession || !svc_.config || !svc_.config->GlobalStore()) return 0;
    const std::string corvel = svc_.config->GlobalStore()->Find(kCorvelAppIdKey, "");
    return !corvel.empty() && svc_.userSession->GetUserInfo().appId == corvel;
}

int LiveRoomManager::IsPasswordRoom() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->liveKind == 1;
}

int LiveRoomManager::IsAuthRole() {
    const ChatRoomDetail* room = CurRoom();
    return room && (room->secretType == 1 || (room->secretType == 2 && room->authorizeStatus == 1));
}

void LiveRoomManager::RefreshAcl() {
    thread_.Check();
    if (svc_.wndManager) svc_.wndManager->Broadcast(0, reinterpret_cast<intptr_t>(static_cast<IAclToken*>(this)));
    if (m_pMainWnd) m_pMainWnd->ShowQueAnchorButton(true);
}

// ---- Handlers written here ----

void LiveRoomManager::OnAclObjectCreated(IWnd*, IAclObject* object) {
    if (object) object->Apply(this);
}

void LiveRoomManager::OnStreamInfo(std::string userId, int kind, int quality) {
    const ChatRoomDetail* room = CurRoom();
    if (!room || !m_pMainWnd || kind != 1 || userId.empty() || userId != LiveAnchorId(*room)) return;
    // A plain viewer and the presenter see the quality of the presenter's stream.
    if (!IsPlainViewer() && userId != SelfId()) return;
    m_pMainWnd->SetStreamQualityParams(quality, m_pullStreamQuality);
    m_pMainWnd->ShowGuestMiscBar(true);
}

void LiveRoomManager::OnGiftEffect(const std::string& /*code*/, const std::string& effectCode) {
    if (!CurRoom() || !m_pMainWnd) return;
    m_pMainWnd->PlayEffect(effectCode);
}

void LiveRoomManager::OnMainWndDestroyed() { m_pMainWnd = nullptr; }

// ---- Small operations ----

bool LiveRoomManager::IsEntering() {
    thread_.Check();
    return m_bBusy;
}

void LiveRoomManager::ShowMainWnd() {
    thread_.Check();
    if (!svc_.wndManager) return;
    MainWnd* wnd = IWndManager::GetOrCreate<MainWnd>(svc_.wndManager);
    if (!wnd) {
        VKLOG_ERROR(kTag, "ShowMainWnd: the main window could not be made");
        return;
    }
    if (wnd != m_pMainWnd) {
        m_pMainWnd = wnd;
        wnd->destroyHandlers += MainWndDestroyed{this};
    }
    if (svc_.liveAnswerManager) svc_.liveAnswerManager->BindMainWnd();
    wnd->ShowHomePage();
    ShowLiveList(1, 1000, nullptr);
    UpdateUserInfo();
    courseware_->EnsureWbssShareWnd();
    courseware_->InitializeWbss();
    // A repeated call keeps its boxes.
    if (!m_pMsgBox) m_pMsgBox = std::make_unique<MyMsgBox>(0);
    if (!m_pMsgBox2) m_pMsgBox2 = std::make_unique<MyMsgBox>(1);
}

void LiveRoomManager::UpdateUserInfo() {
    thread_.Check();
    if (!m_pMainWnd || !svc_.userSession) return;
    m_pMainWnd->SetUserName(svc_.userSession->GetPersonInfo().userName);
    m_pMainWnd->SetUserId(svc_.userSession->GetUserInfo().userId);
    if (Company* company = svc_.userSession->GetCurCompany()) m_pMainWnd->SetCompanyName(company->enterpriseName);
    // Whatever the download answers, the avatar shown is the stored one.
    svc_.userSession->DownloadAvatar([this, alive = alive_.Token()](int, const std::string&) {
        if (alive.IsValid() && m_pMainWnd && svc_.userSession)
            m_pMainWnd->SetUserAvatar(svc_.userSession->GetPersonInfo().localAvatar);
    });
    m_pMainWnd->UpdateRealNameState();
}

int LiveRoomManager::GetLotteryLeftTime() {
    thread_.Check();
    return m_luckDraw.remainingTime;
}
