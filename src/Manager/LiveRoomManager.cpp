/*
 * Joins the services and the room's separate parts into one controller. Load fetches the services
 * and then binds their events, so that an event goes to the part that handles it or to the
 * controller itself; the parts are built with the controller as their IRoomHost. The main window,
 * the message boxes and the service pointers are shared state kept here. Access questions are
 * answered from the current room and the session each time they are asked. UnLoad has to unbind
 * before it clears the service pointers, since the event lists are found through them.
 */
#include "Manager/LiveRoomManager.h"

#include <array>

#include "Manager/ChatLineKind.h"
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
#include "Service/ServerFile/IServerFile.h"
#include "Service/ServerFile/SvrFile.h"
#include "Service/Thread/ITrd.h"
#include "Service/Timer/ITimer.h"
#include "Service/TreasureBox/ITreasureBox.h"
#include "Service/UserSession/IUserSession.h"
#include "Service/UserSession/PersonInfo.h"
#include "Service/UserSession/SessionUserInfo.h"
#include "Service/Ytx/IYuntx.h"
#include "UI/CPrizeGiftWnd.h"
#include "UI/CoursewareMgrWnd.h"
#include "UI/IAclObject.h"
#include "UI/MyMsgBox.h"
#include "UI/PopupTip.h"
#include "UI/View/IMicLinkView.h"
#include "UI/View/IRoomView.h"
#include "UI/View/RoomViewFactory.h"
#include "UI/previewdialog/PreviewDialog.h"
#include "Util/Log.h"
#include "base/TextConv.h"
#include "base/Url.h"
#include "whiteboard/IDoc.h"

namespace {

constexpr const char* kTag = "LiveRoom";
constexpr const char* kLogPostRefused = "%s: the UI thread took no task";
constexpr int kMediaTickMs = 500;

constexpr int kTipWarning = 1;
constexpr int kGroupBlockedTipMs = 1000;
constexpr const wchar_t* kTextGroupDiscussing = L"正在进行分组讨论,请先结束后再试";
constexpr int kAvatarOriginal = 0;
constexpr const char* kDefaultAvatar = "soui/image/avatar_default.png";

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

// Turns a service pointer and a pointer to its event member into the address of that event list.
// Applying the member pointer to a null service would be undefined behaviour, so null is passed on
// and Bind skips it.
template <class Source, class List>
List* EventOf(Source* source, List Source::*member) {
    return source ? &(source->*member) : nullptr;
}

}  // namespace

// Numbers start at 1 while the array starts at 0: 14 reads element 13, OnAvDisconnect, and 0 gives
// an empty string. The numbers are the first template arguments in Wire, so a new binding needs
// its name at the matching place in the array; a place left without one would hold a null pointer.
const char* LiveRoomManager::SubscriptionName(int n) {
    return n >= 1 && n <= kSubscriptionCount ? kSubscriptionNames[n - 1] : "";
}

// Each part receives the controller as IRoomHost while the controller is itself still being built.
// A part's constructor must therefore not call back through it, since parts built later do not
// exist yet; work that needs the others belongs in Load.
LiveRoomManager::LiveRoomManager()
    : onAir_(std::make_unique<RoomOnAir>(static_cast<IRoomHost&>(*this))),
      picture_(std::make_unique<RoomPicture>(static_cast<IRoomHost&>(*this))),
      micLink_(std::make_unique<RoomMicLink>(static_cast<IRoomHost&>(*this))),
      commerce_(std::make_unique<RoomCommerce>(static_cast<IRoomHost&>(*this))),
      exams_(std::make_unique<RoomExams>(static_cast<IRoomHost&>(*this))),
      members_(std::make_unique<RoomMembers>(static_cast<IRoomHost&>(*this))),
      leave_(std::make_unique<RoomLeave>(static_cast<IRoomHost&>(*this))),
      devices_(std::make_unique<RoomDevices>(static_cast<IRoomHost&>(*this))),
      entry_(std::make_unique<RoomEntry>(static_cast<IRoomHost&>(*this))),
      shares_(std::make_unique<RoomShares>(static_cast<IRoomHost&>(*this))),
      courseware_(std::make_unique<RoomCourseware>(static_cast<IRoomHost&>(*this))) {}

LiveRoomManager::~LiveRoomManager() = default;

// Services come first because Wire finds the event lists through them: an event whose service is
// still null at that moment is skipped without a message.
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
    // The file service hands out two caches. Without it both stay null, and code using userFiles
    // has to test for that, as DownloadAvatar does.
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
    micLink_->Load();
    Wire(true);
    courseware_->Load();
    m_bLoaded = true;
    m_pMsgBox2.reset();
    m_pMsgBox.reset();
}

// The order matters at the end: Wire(false) reaches the event lists through svc_, so the pointers
// are cleared after it. Cleared earlier, they would make Bind skip the removals and leave the
// handlers on the services' lists.
void LiveRoomManager::UnLoad() {
    thread_.Check();
    leave_->UnLoad();
    shares_->UnLoad();
    exams_->UnLoad();
    onAir_->UnLoad();
    picture_->UnLoad();
    m_pMsgBox2.reset();
    m_pMsgBox.reset();
    members_->UnLoad();
    devices_->StopSpeedTest();
    commerce_->UnLoad();
    micLink_->UnLoad();
    // Unbound too, so no event reaches a controller whose references are gone.
    if (m_bLoaded) Wire(false);
    courseware_->UnLoad();
    // Makes a second UnLoad, or one without a Load before it, pass over the removal.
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

// Adding and removing share one list of bindings, so the two directions cannot drift apart. A
// handler is spelled out the same way for both, because the removal has to name the very handler
// that was added. One event may have several handlers: OnPrepareCheckNotify goes to 29, 31 and 38,
// each with its own number.
void LiveRoomManager::Wire(bool on) {
    IAVService* av = svc_.av;
    IChatRoom* chat = svc_.chatRoom;
    IGroupDiscuss* discuss = svc_.groupDiscuss;
    using Self = LiveRoomManager;
    // The SDK-thread bindings post to the UI thread; their tasks check that the controller still lives.
    const base::WeakToken::Ref alive = alive_.Token();

    Bind(EventOf(svc_.wndManager, &IWndManager::aclObjectEvent), Bound<1, &Self::OnAclObjectCreated>{this}, on);
    Bind(EventOf(av, &IAVService::OnFirstRemoteFrame), Bound<2, &Self::OnStreamInfo>{this}, on);
    Bind(EventOf(svc_.gift, &IGift::EffectEvent), Bound<3, &RoomCommerce::OnGiftEffect>{commerce_.get()}, on);
    // Fetched just when binding; this method binds nothing on the document, so the removal has no
    // use for it.
    if (on) {
        svc_.doc = VKLiveWbss::IDoc::GetInstance();
        svc_.docNetwork = svc_.doc ? svc_.doc->GetNetwork() : nullptr;
    }
    Bind(EventOf(svc_.userSession, &IUserSession::ForceOfflineEvent),
         Bound<4, &RoomLeave::OnForceOffline>{leave_.get()}, on);
    Bind(EventOf(av, &IAVService::OnDeviceOpened), Bound<5, &RoomPicture::OnAvItemOpened>{picture_.get()}, on);
    Bind(EventOf(av, &IAVService::OnDeviceClosed), Bound<6, &RoomPicture::OnAvItemClosed>{picture_.get()}, on);
    Bind(EventOf(av, &IAVService::OnOpenDevices), Bound<7, &RoomDevices::OnOpenDevices>{devices_.get()}, on);
    Bind(EventOf(av, &IAVService::OnSharePushStop), Bound<8, &RoomShares::OnSharePushStopped>{shares_.get()}, on);
    Bind(EventOf(av, &IAVService::OnRemoteCameraAdded), Bound<9, &RoomPicture::OnRemoteCameraAdded>{picture_.get()},
         on);
    Bind(EventOf(av, &IAVService::OnRemoteShareAdded), Bound<10, &RoomPicture::OnRemoteShareAdded>{picture_.get()}, on);
    Bind(EventOf(av, &IAVService::OnRemoteCameraRemoved),
         BoundPosted<11, &RoomPicture::OnCameraInStop>{picture_.get(), svc_.trd, alive}, on);
    Bind(EventOf(av, &IAVService::OnRemoteShareRemoved),
         BoundPosted<12, &RoomPicture::OnShareStreamStopped>{picture_.get(), svc_.trd, alive}, on);
    Bind(EventOf(av, &IAVService::OnVideoDataIncoming), Bound<13, &Self::OnVideoDataIncoming>{this}, on);
    Bind(EventOf(av, &IAVService::OnRoomDisconnectEvent), Bound<14, &RoomLeave::OnAvDisconnect>{leave_.get()}, on);
    Bind(EventOf(av, &IAVService::OnCameraChange), Bound<15, &RoomLeave::OnCameraListChanged>{leave_.get()}, on);
    Bind(EventOf(av, &IAVService::OnMicChange), Bound<16, &RoomLeave::OnMicListChanged>{leave_.get()}, on);
    // The message service is fetched at binding time and kept, so that the removal works on the
    // same object that was bound.
    if (on) svc_.im = Get<Im::IImService>();
    Im::IImService* im = svc_.im;
    Bind(EventOf(im, &Im::IImService::OnMsgsReceived), Bound<17, &RoomMembers::OnImMessages>{members_.get()}, on);
    Bind(EventOf(im, &Im::IImService::OnGiftReceived), Bound<18, &RoomMembers::OnGiftReceived>{members_.get()}, on);
    Bind(EventOf(im, &Im::IImService::OnUserMuted), Bound<19, &RoomMembers::OnUserMuted>{members_.get()}, on);
    Bind(EventOf(im, &Im::IImService::OnRoomMuted), Bound<20, &RoomMembers::OnRoomMuted>{members_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnGroupReport), Bound<21, &RoomLeave::OnLiveEndedByAdmin>{leave_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnRoomCountChanged), Bound<22, &RoomMembers::OnRoomCounters>{members_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnSelfAnchorPlayCheck), Bound<23, &RoomLeave::OnSelfAnchorMismatch>{leave_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnApplyListChanged), Bound<24, &RoomOnAir::UpdateApplyCount>{onAir_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnStageListChanged), Bound<25, &RoomOnAir::OnHandupListChanged>{onAir_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnQuestionnairePushNotify), Bound<26, &RoomOnAir::OnQuestionnairePush>{onAir_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnExamPushNotify), Bound<27, &RoomOnAir::OnExamPush>{onAir_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnRollCallNotify), Bound<28, &RoomMicLink::OnRollCallNotify>{micLink_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnPrepareCheckNotify),
         Bound<29, &RoomMicLink::OnPrepareCheckForCallName>{micLink_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnPrepareCheckResultNotify),
         Bound<30, &RoomMicLink::OnPrepareCheckResult>{micLink_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnPrepareCheckNotify), Bound<31, &RoomMicLink::OnRaiseHandAgreed>{micLink_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnPlayStarted), Bound<32, &RoomOnAir::OnStartPlayNotify>{onAir_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnPlayStopped), Bound<33, &RoomOnAir::OnStopLiveNotify>{onAir_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnPlayStarted), Bound<34, &RoomOnAir::OnStartPlayForWnds>{onAir_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnPlayStopped), Bound<35, &RoomOnAir::OnStopPlayForWnds>{onAir_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnSignInSwitchNotify), Bound<36, &RoomExams::OnSignInSwitched>{exams_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnRaiseHandSwitchNotify),
         Bound<37, &RoomMicLink::OnApplySwitchNotify>{micLink_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnPrepareCheckNotify), Bound<38, &RoomOnAir::OnAnchorApplyCheck>{onAir_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnVideoSeqsChanged), Bound<39, &RoomPicture::OnVideoSeqsChanged>{picture_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnUserEnterLeaveNotify), Bound<40, &RoomMembers::OnUserEnterLeave>{members_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnUserEnterLeaveNotify),
         Bound<41, &RoomMembers::OnLecturerEnterLeave>{members_.get()}, on);
    Bind(EventOf(discuss, &IGroupDiscuss::OnSpeechAllowed),
         Bound<42, &RoomMicLink::OnAllowSpeechNotify>{micLink_.get()}, on);
    Bind(EventOf(discuss, &IGroupDiscuss::OnSpeechFinished),
         Bound<43, &RoomMicLink::OnStopSpeechNotify>{micLink_.get()}, on);
    Bind(EventOf(discuss, &IGroupDiscuss::OnDiscussEnded),
         Bound<44, &RoomMicLink::OnCloseGroupSpeechNotify>{micLink_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnQuestionnaireRedPacketNotify),
         Bound<45, &RoomMembers::OnQueRewardNotify>{members_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnExamRedPacketNotify), Bound<46, &RoomMembers::OnExamRewardNotify>{members_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnLotteryPushNotify), Bound<47, &RoomCommerce::OnLuckDrawStart>{commerce_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnLotteryWinNotify), Bound<48, &RoomMembers::OnLuckDrawEnd>{members_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnPeriodicNotify), Bound<49, &RoomDevices::OnSpeedTest>{devices_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnAnchorPlayReset), Bound<50, &RoomDevices::StopSpeedTest>{devices_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnWebFilePageNotify), Bound<51, &RoomCourseware::OnWebFilePage>{courseware_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnWebFileCloseNotify), Bound<52, &RoomCourseware::OnWebFileClose>{courseware_.get()},
         on);
    // Mind the names: the part's OnPlayStarted is bound to OnAnchorPlayStarted, while the room
    // event called OnPlayStarted goes to handlers 32 and 34. The stop events are split in the same
    // way, with 54 here and 33 and 35 above.
    Bind(EventOf(chat, &IChatRoom::OnAnchorPlayStarted), Bound<53, &RoomPicture::OnPlayStarted>{picture_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnAnchorPlayStopped), Bound<54, &RoomPicture::OnPlayStopped>{picture_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnPayRoomTimeUp), Bound<55, &RoomCommerce::OnPayTrialEnded>{commerce_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnAnchorReportEnded), Bound<56, &RoomPicture::OnAnchorReportEnd>{picture_.get()},
         on);
    Bind(EventOf(chat, &IChatRoom::OnSecretAuthorizeNotify),
         Bound<57, &RoomPicture::OnLecturerAuthChanged>{picture_.get()}, on);
    // The start of the countdown and its later events are handled by the same method, so the
    // number alone tells the two handlers apart.
    Bind(EventOf(svc_.treasureBox, &ITreasureBox::CountDownStartEvent),
         Bound<58, &RoomCommerce::OnTreasureBoxEvent>{commerce_.get()}, on);
    Bind(EventOf(svc_.treasureBox, &ITreasureBox::CountDownEvent),
         Bound<59, &RoomCommerce::OnTreasureBoxEvent>{commerce_.get()}, on);
    Bind(EventOf(chat, &IChatRoom::OnPayRoomNotify), Bound<60, &RoomCommerce::OnPayTrialInfo>{commerce_.get()}, on);
    Bind(EventOf(av, &IAVService::OnMediaShareStatus), Bound<61, &RoomShares::OnMediaShareStatus>{shares_.get()}, on);
}

void LiveRoomManager::OpenHeldRemoteStreams() { picture_->OpenHeldRemoteStreams(); }

void LiveRoomManager::StartCpuMonitor() { picture_->StartCpuMonitor(); }

void LiveRoomManager::StartMediaTimer() { shares_->StartMediaTimer(); }

void LiveRoomManager::StopMediaTimer() { shares_->StopMediaTimer(); }

// Without a thread service the task runs at once on the calling thread, so it must be fit to run
// there. If the service refuses the task, it is dropped and logged under the given name; the
// caller gets no sign of it.
void LiveRoomManager::PostFrom(ITrd* trd, std::function<void()> task, const char* name) {
    if (!trd) {
        task();
        return;
    }
    if (!trd->Post(
            ITrd::kUiThread, [task = std::move(task)](void*) { task(); }, nullptr)) {
        VKLOG_ERROR(kTag, kLogPostRefused, name);
    }
}

// Callers may pass an empty callback; the test is made here so that they need not repeat it.
void LiveRoomManager::Complete(const ResultCallback& done, int code, const std::string& text) {
    if (done) done(code, text);
}

// One box is made at first use and shown again afterwards, owned by the main window or by none if
// that has gone. Load and UnLoad drop it.
void LiveRoomManager::ShowReusableBox(const std::wstring& text) {
    if (!m_pMsgBox) m_pMsgBox = std::make_unique<MyMsgBox>(0);
    m_pMsgBox->DoModal(m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr, text, L"", 0);
}

// Clears what belongs to one stay in a room, so that the next starts without the old processor
// ticks, pending application or chosen stream quality.
void LiveRoomManager::ForgetRoomOnLeave() {
    m_bRoomEntered = false;
    picture_->StopCpuMonitor();
    // An application to go on air ends with the room.
    onAir_->ClearApplyPending(true);
    picture_->ResetPullStreamQuality();
}

void LiveRoomManager::CancelConfirmBox() {
    if (m_pMsgBox2) m_pMsgBox2->Cancel();
}

void LiveRoomManager::ClosePreviewDlg() {
    if (m_pPreviewDlg) m_pPreviewDlg->Close();
}

void LiveRoomManager::CloseCoursewareMgr() { courseware_->CloseMgrWnd(); }

// Works as PostFrom does, with a source position in place of a name. A refused task is lost, but
// the log then says which call it came from.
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

// ---- What the features reach of the controller ----

void LiveRoomManager::ShowDeviceFailureBox(int code) {
    devices_->ShowFailureBox(devices_->DeviceFailureText(code), nullptr);
}

void LiveRoomManager::EnableCoursewareStartShow(bool enable) { courseware_->EnableStartShow(enable); }

// The box stays owned by the controller, and the result may be null when create is false. Callers
// should not keep the pointer, as Load and UnLoad destroy the box.
MyMsgBox* LiveRoomManager::NoticeBox(bool create) {
    if (!m_pMsgBox && create) m_pMsgBox = std::make_unique<MyMsgBox>(0);
    return m_pMsgBox.get();
}

void LiveRoomManager::RestoreMicVolume(bool logged) {
    if (logged) return shares_->RestoreMicVolume();
    shares_->RestoreMicVolumeUnlogged();
}

// ---- Room state read for the access rules and the handlers ----

ChatRoomDetail* LiveRoomManager::CurRoom() const {
    // The pointer is borrowed, and null without a chat service. Code that uses the room after a
    // leave must take its own reference, as OnLiveEndedByAdmin does. The thread check here also
    // covers the methods that read the room through this one.
    thread_.Check();
    return svc_.chatRoom ? svc_.chatRoom->GetCurRoom() : nullptr;
}

// An empty id means that nobody presents; IsNoLive, IsSelfLive and IsOtherLive rest on this.
std::string LiveRoomManager::LiveAnchorId(const ChatRoomDetail& room) const { return room.liveAnchor.userId; }

std::string LiveRoomManager::SelfId() const {
    return svc_.userSession ? svc_.userSession->GetUserInfo().userId : std::string();
}

// Both conditions are needed: identity 3 and an answerType of 0. IsGuest looks at the identity
// alone, so it also holds for a viewer whose room has another answerType.
bool LiveRoomManager::IsPlainViewer() const {
    const ChatRoomDetail* room = CurRoom();
    return room && room->answerType == 0 && room->identity == 3;
}

// The rules themselves sit in DecideChatLineKind; without a room the default kind is returned.
ChatLineKind LiveRoomManager::ChatLineKindFor(const ChatLineOptions& options) {
    thread_.Check();
    const ChatRoomDetail* room = CurRoom();
    return room ? DecideChatLineKind(*room, SelfId(), options) : ChatLineKind{};
}

IMicLinkView* LiveRoomManager::MicLinkView() const { return m_pMainWnd ? &m_pMainWnd->MicLinkView() : nullptr; }

// An identity without a case of its own is named as an audience member.
const char* LiveRoomManager::RoleName(int identity) const {
    switch (identity) {
        case Member_Anchor:
            return "主播";
        case Member_Manager:
            return "管理员";
        case Member_RoomAdmin:
            return "助教";
        default:
            return "观众";
    }
}

// Returns true when the caller has to stop, after telling the user why with a one-second tip.
// Without a room, or with the discussion in any other state, it answers false and shows nothing.
bool LiveRoomManager::CheckGroupDiscussBlocking() {
    const ChatRoomDetail* room = CurRoom();
    if (!room || room->discussStatus != Discuss_Running) return false;
    PopupTip::Show(std::wstring(kTextGroupDiscussing), kTipWarning, kGroupBlockedTipMs,
                   m_pMainWnd ? m_pMainWnd->GetHwnd() : nullptr);
    return true;
}

// ---- IAclToken ----

int LiveRoomManager::IsLow() { return 0; }

// A 0 can mean another identity or no room at all, here and in the identity questions below; code
// that needs to know which must ask CurRoom.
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

// In an open room exactly one of IsNoLive, IsSelfLive and IsOtherLive holds; without a room all
// three answer 0. With the live id u1 and the own id u1 they give 0, 1 and 0; with the own id u2
// they give 0, 0 and 1.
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

// Without a session SelfId is empty, so a live presenter then counts as somebody else.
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

// The answer comes from the session and not from the room, so it can hold with no room open. The
// thread check is made here because CurRoom is not called.
int LiveRoomManager::IsCompanyLimit() {
    thread_.Check();
    return svc_.userSession && svc_.userSession->GetUserInfo().companyLimit;
}

int LiveRoomManager::IsLiveAnswerPass() {
    const ChatRoomDetail* room = CurRoom();
    return room && room->answerType == 1;
}

// An answerType of 2 and one of 3 count alike here, while 1 belongs to IsLiveAnswerPass and 0 to
// neither.
int LiveRoomManager::IsLiveAnswerBattle() {
    const ChatRoomDetail* room = CurRoom();
    return room && (room->answerType == 2 || room->answerType == 3);
}

int LiveRoomManager::IsFerrand() {
    thread_.Check();
    return svc_.userSession && svc_.userSession->IsBankrupt();
}

// Compares the user's appId with the configured one. An empty configured id answers 0; without
// that test it would match a user whose appId is empty as well.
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

// A secretType of 1 is enough alone, whereas 2 also needs the user's own authorizeStatus to be 1.
// So secretType 2 answers 0 with status 0 and 1 with status 1, and any other secretType answers 0.
int LiveRoomManager::IsAuthRole() {
    const ChatRoomDetail* room = CurRoom();
    return room && (room->secretType == 1 || (room->secretType == 2 && room->authorizeStatus == 1));
}

// The token's pointer travels as an integer. It is cast to IAclToken first, because that base may
// sit at another address than the controller itself; a receiver has to cast it back to IAclToken*
// and to nothing else.
void LiveRoomManager::RefreshAcl() {
    thread_.Check();
    if (svc_.wndManager) svc_.wndManager->Broadcast(0, reinterpret_cast<intptr_t>(static_cast<IAclToken*>(this)));
    if (m_pMainWnd) m_pMainWnd->Toolbar().ShowQueAnchorButton(true);
}

// ---- Handlers written here ----

void LiveRoomManager::OnAclObjectCreated(IWnd*, IAclObject* object) {
    // An object made after the last broadcast would otherwise have to wait for the next one to get
    // its access state.
    if (object) object->Apply(this);
}

// The checks narrow the event to the live presenter's stream of kind 1. The toolbar gets both the
// reported quality and the one PullStreamQuality holds, since the two can differ.
void LiveRoomManager::OnStreamInfo(std::string userId, int kind, int quality) {
    const ChatRoomDetail* room = CurRoom();
    if (!room || !m_pMainWnd || kind != 1 || userId.empty() || userId != LiveAnchorId(*room)) return;
    // A plain viewer and the presenter see the quality of the presenter's stream.
    if (!IsPlainViewer() && userId != SelfId()) return;
    m_pMainWnd->Toolbar().SetStreamQualityParams(quality, picture_->PullStreamQuality());
    m_pMainWnd->Toolbar().ShowGuestMiscBar(true);
}

// Clearing the pointer lets callbacks that finish later find null and leave the window alone, and
// it makes ShowMainWnd treat the next window as a new one.
void LiveRoomManager::OnMainWndDestroyed() {
    m_pMainWnd = nullptr;
    // An entry the window showed is no longer under way for the next one.
    entry_->EndEntering();
}

// ---- Small operations ----

bool LiveRoomManager::IsEntering() {
    thread_.Check();
    return m_bBusy;
}

// May be called again while the window is open: the home page, the live list and the user data are
// refreshed, while the destroy handler and the boxes are not made twice.
void LiveRoomManager::ShowMainWnd() {
    thread_.Check();
    if (!svc_.wndManager) return;
    IRoomView* wnd = roomview::GetOrCreate(svc_.wndManager);
    if (!wnd) {
        VKLOG_ERROR(kTag, "ShowMainWnd: the main window could not be made");
        return;
    }
    // The destroy handler is added just for a window that is not yet the current one; added at
    // each call, it would run several times for one window.
    if (wnd != m_pMainWnd) {
        m_pMainWnd = wnd;
        wnd->DestroyHandlers() += MainWndDestroyed{this};
    }
    if (svc_.liveAnswerManager) svc_.liveAnswerManager->BindMainWnd();
    wnd->ShowHomePage();
    entry_->ShowLiveList(1, 1000, nullptr);
    UpdateUserInfo();
    courseware_->EnsureWbssShareWnd();
    courseware_->InitializeWbss();
    // A repeated call keeps its boxes.
    if (!m_pMsgBox) m_pMsgBox = std::make_unique<MyMsgBox>(0);
    if (!m_pMsgBox2) m_pMsgBox2 = std::make_unique<MyMsgBox>(1);
}

// Shows the stored data at once and the avatar when its download answers. The user name comes from
// the person info and the id from the session's user info; the company name is left as it was when
// there is no current company.
void LiveRoomManager::UpdateUserInfo() {
    thread_.Check();
    if (!m_pMainWnd || !svc_.userSession) return;
    m_pMainWnd->List().SetUserName(svc_.userSession->GetPersonInfo().userName);
    m_pMainWnd->SetUserId(svc_.userSession->GetUserInfo().userId);
    if (Company* company = svc_.userSession->GetCurCompany())
        m_pMainWnd->List().SetCompanyName(company->enterpriseName);
    // Whatever the download answers, the avatar shown is the stored one.
    svc_.userSession->DownloadAvatar([this, alive = alive_.Token()](int, const std::string&) {
        if (alive.IsValid() && m_pMainWnd && svc_.userSession)
            m_pMainWnd->List().SetUserAvatar(svc_.userSession->GetPersonInfo().localAvatar);
    });
    m_pMainWnd->List().UpdateRealNameState();
}

// Makes the same preparations as ShowMainWnd, but hides the window and loads neither the home page
// nor the live list. A step added to the common part there is needed here as well.
void LiveRoomManager::PrepareHiddenMainWnd() {
    if (!svc_.wndManager) return;
    IRoomView* wnd = roomview::GetOrCreate(svc_.wndManager);
    if (!wnd) {
        VKLOG_ERROR(kTag, "OpenLiveRoom: the main window could not be made");
        return;
    }
    if (wnd != m_pMainWnd) {
        m_pMainWnd = wnd;
        wnd->DestroyHandlers() += MainWndDestroyed{this};
    }
    wnd->ShowWindow(win::SW_HIDE);
    if (svc_.liveAnswerManager) svc_.liveAnswerManager->BindMainWnd();
    UpdateUserInfo();
    courseware_->EnsureWbssShareWnd();
    courseware_->InitializeWbss();
    if (!m_pMsgBox) m_pMsgBox = std::make_unique<MyMsgBox>(0);
    if (!m_pMsgBox2) m_pMsgBox2 = std::make_unique<MyMsgBox>(1);
}

// ---- Avatars ----

void LiveRoomManager::DownloadAvatar(const std::string& url, std::function<void(const std::string&)> done) {
    // done gets the local path on success and the default picture otherwise. The default path is
    // worked out before the request, because the answer may come on another thread or after
    // svc_.app has been cleared.
    const std::string fallback = (svc_.app ? svc_.app->GetUiResDir() : std::string()) + kDefaultAvatar;
    // The file may answer on another thread: the result goes to the UI thread, which checks the controller there.
    auto deliver = [trd = svc_.trd, alive = alive_.Token(), done](const std::string& path) {
        if (!done) return;
        auto task = [alive, done, path] {
            if (alive.IsValid()) done(path);
        };
        // The thread service is a captured copy, since UnLoad may clear svc_ before the answer
        // arrives. Without it the result is delivered on the thread it came on.
        if (!trd) return task();
        trd->Post(
            ITrd::kUiThread, [task](void*) { task(); }, nullptr);
    };
    if (!svc_.userFiles) return deliver(fallback);
    svc_.userFiles->GetAvatar(kAvatarOriginal, base::Url(url),
                              [deliver, fallback](int code, std::string, SvrFile* file) {
                                  deliver(code == 0 && file ? file->GetLocalPath() : fallback);
                              });
}
