// The live-room controller: the client's one object for everything around a live room. It owns no network or media
// code: it drives the chat-room, audio/video, session, whiteboard and window modules, answers the access rules of
// every window (IAclToken) and reacts to the events of those modules, bound in Load in a fixed order and dropped
// again in UnLoad.
//
// The controller keeps no room record: a room is open when IChatRoom::GetCurRoom answers one, and roles, presenter
// and modes are read from it each time.
//
// Threads: UI thread only (checked in debug builds); every event it binds fires there.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <source_location>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "Manager/ILiveRoomManager.h"
#include "Manager/Room/IRoomHost.h"
#include "Manager/Room/RoomServices.h"
#include "Manager/ViewerLiveDetailEx.h"
#include "Module/ModuleSingleton.h"
#include "Service/AV/AVTypes.h"
#include "Service/ChatRoom/LiveRoomLottery.h"
#include "Service/ChatRoom/MemAskData.h"
#include "Service/ChatRoom/PreparePlayUser.h"
#include "Service/ChatRoom/VideoShowSeq.h"
#include "UI/IAclToken.h"
#include "Util/ping.h"
#include "base/ThreadChecker.h"
#include "base/WeakToken.h"
#include "whiteboard/WbssCallbacks.h"

class AnchorAskWnd;
class AssistantWnd;
class BaseExam;
class CallNameContext;
class ChatRoomDetail;
class ChatRoomDetailByAnchor;
class DataCheckRecret;
class CoursewareMgrWnd;
class PacketConfigWnd;
class ConfigStore;
class CPrizeGiftWnd;
class EffectUnit;
class IAclObject;
class IApp;
class IAVService;
class IChatRoom;
class IConfig;
class IExamService;
class Gift;
class IGift;
class IGroupDiscuss;
class IGroupManager;
class IHttpClient;
class ILiveAnswer;
class ILiveAnswerManager;
class IOrg;
class IQueService;
class IServerFile;
class ITreasureBox;
class ITimer;
class ITrd;
class IUserSession;
class IWnd;
class IWndManager;
class IYuntx;
class ViewerSpeechInfo;
class winnerInfo;
class prizeInfo;
class LiveLotteryWnd;
class LiveRecommendProductsViewList;
class MainSettingWnd;
class MainWnd;
class MyMsgBox;
class PreviewDialog;
class QueResult;
class QueResultWnd;
class RandomUserInfo;
class RealNameVerifyWnd;
class ResultDetailWnd;
class SendRedPacketWnd;
class SignInWnd;
class WbssShareWnd;
namespace Im {
class IImService;
class ImMsg;
}  // namespace Im
namespace VKLiveWbss {
class IDoc;
class IDocNetwork;
}  // namespace VKLiveWbss

class LiveRoomManager : public ModuleSingleton<LiveRoomManager, ILiveRoomManager>, public IAclToken, private IRoomHost {
public:
    // The setting naming the partner app whose users IsCorvel answers for (empty: nobody).
    static constexpr const char* kCorvelAppIdKey = "acl.corvelAppId";
    // The time limit of each step the leave sequence waits on (ms); a step not answered by then counts as (-1,
    // "timeout").
    static constexpr const char* kLeaveStepWaitKey = "room.leaveStepWaitMs";
    static constexpr int kDefaultLeaveStepWaitMs = 15000;
    // How long a forced offline waits for a busy controller before it leaves anyway (ms).
    static constexpr const char* kKickOutWaitKey = "room.kickOutWaitMs";
    static constexpr int kDefaultKickOutWaitMs = 60000;
    // How many events Load binds.
    static constexpr int kSubscriptionCount = 61;
    // A failed close of a share's web-file flow is repeated this long after the failure (ms), at most the limit's
    // times, and only while the room it closes is still the current room.
    static constexpr const char* kFlowCloseRetryDelayKey = "room.flowCloseRetryDelayMs";
    static constexpr int kDefaultFlowCloseRetryDelayMs = 1000;
    static constexpr const char* kFlowCloseRetryLimitKey = "room.flowCloseRetryLimit";
    static constexpr int kDefaultFlowCloseRetryLimit = 10;
    // Set: an "https" media address is played over "http" (for servers that need it); default: played as given.
    static constexpr const char* kPlayHttpsAsHttpKey = "media.playHttpsAsHttp";
    // A failed balance query of the red-packet window is asked again this long after the failure (ms), at most the
    // limit's times, while the window is open and its room current.
    static constexpr const char* kBalanceRetryDelayKey = "room.balanceRetryDelayMs";
    static constexpr int kDefaultBalanceRetryDelayMs = 1000;
    static constexpr const char* kBalanceRetryLimitKey = "room.balanceRetryLimit";
    static constexpr int kDefaultBalanceRetryLimit = 5;
    // The red-packet pay page of the platform for `roomId`, `amount` fen per packet and `count` packets, on the web
    // host of the environment the global store names, every value percent-encoded; "" for an unknown environment or
    // a host that is not reached over https (the page carries the session id `sid`).
    static std::string RedPacketPayPageUrl(const ConfigStore* global, const std::string& sid, const std::string& roomId,
                                           int amount, int count);
    // What the media probe read from a file: code 0 when it could be read (the numbers are -1 otherwise), whether it
    // has no video, its video bitrate in kbit/s and its picture size.
    struct MediaProbeResult {
        int code = 1;
        std::string text;
        bool audioOnly = false;
        int bitrate = -1;
        int width = -1;
        int height = -1;
    };
    // Reads the description of the local media file `path` with the media library's player and hands it to `done`
    // before returning.
    static void ProbeMediaFile(const std::string& path, const std::function<void(const MediaProbeResult&)>& done);
    // The box text that refuses sharing a probed file above the limits (720p, 2000 kbit/s for video), or "".
    static std::wstring MediaLimitText(const MediaProbeResult& probe);

    LiveRoomManager();
    ~LiveRoomManager() override;

    // IModule.
    void Load() override;
    void UnLoad() override;

    // ILiveRoomManager.
    bool IsEntering() override;
    void ShowMainWnd() override;
    void ShowLiveList(int page, int size, ResultCallback done) override;
    void UpdateUserInfo() override;
    void EnterRoom(const EnterRoomParam& param, DataCheckRecret* secret, ResultCallback done) override;
    void OpenLiveRoom(const std::string& roomId, const std::string& passCode, bool mainWndReady, bool quitOnFailure,
                      ResultCallback done) override;
    void EndLive(ResultCallback done) override;
    void Quit() override;
    void StartOnLive(const EnterRoomParam& param, ResultCallback done) override;
    void StopPlaySelf(bool ask, ResultCallback done) override;
    void ShareDesktop() override;
    void ShareWnd() override;
    void ShareRegion() override;
    void ShareOff(ResultCallback done) override;
    void ShareMediaFile(const std::string& path) override;
    void ShareMediaFileOff(ResultCallback done) override;
    bool ShareMediaControl(int command, int64_t seconds) override;
    void ShareMediaProcess(const std::string& exePath) override;
    void ShareMediaProcessOff(ResultCallback done) override;
    void SetMediaProgressUpdate(bool update) override;
    void ConfirmStopShare(int kind, ResultCallback done) override;
    void ShareDocBoardOff(ResultCallback done) override;
    void ShareWhiteBoard(ResultCallback done) override;
    void StartCoursewareDemo(int kind, ResultCallback done) override;
    void DocNextPage(ResultCallback done) override;
    void DocPrevPage(ResultCallback done) override;
    void OpenCoursewareMgr() override;
    void QuerySecretWebFileList(FileListCallback done) override;
    void AnchorRandCall() override;
    void AnchorRollCall() override;
    void OpenQueAnchorWnd() override;
    void OpenQueViewerWnd() override;
    void OpenExamAnchorWnd() override;
    void OpenExamViewerWnd() override;
    void RaiseHandleViewer(bool raise) override;
    void OpenGuestHandupWnd() override;
    void UpdateApplyCount(int count) override;
    void ShowApplyWnd() override;
    void OpenSendRedPacketWnd() override;
    void OpenSendLuckDrawWnd() override;
    void OpenLiveLotteryWnd() override;
    void OpenGoldBox(ResultCallback done) override;
    void UseEffect() override;
    void ShowRecommendProducts() override;
    void QueryRecommendProducts(const std::string& roomId, ValueCallback done) override;
    void OpenFullScreenViewer() override;
    void OpenSettingWnd() override;
    void OpenLoginSecretWnd(ResultCallback done) override;
    void OpenSchoolProtoPage() override;
    void OpenTesseraProtoPage() override;
    void PayLiveRoom() override;
    void ChangePullStreamQuality(int quality, ResultCallback done) override;
    void CheckRealNameVerify(ResultCallback done, bool onlyWhenRequired) override;
    void QueryRoomDetailForAnchor(ValueCallback done) override;
    void QueryRoomDetailForViewer() override;
    bool CheckGroupDiscussBlocking() override;
    int GetShareState() override;
    int GetLotteryLeftTime() override;
    void OpenSignInWnd(bool anchorMode) override;
    void SignIn() override;
    void SwitchSignIn(bool open) override;
    int GetMicVolume() override;
    void SetMicVolume(int value, bool save) override;
    int GetSpeakerVolume() override;
    void SetSpeakerVolume(int value) override;
    void SwitchVideoSeq(int seat) override;
    void CloseVideoSeq(int seat) override;
    void HideVideoSeq(int seat, bool hide) override;
    void MuteRoom(const std::string& roomId, bool mute, ResultCallback done) override;
    void ShowPersonInfo(const std::string& roomId, const std::string& userId, bool muted) override;
    void FollowUser(const std::string& roomId, const std::string& userId, bool follow, ResultCallback done) override;
    void MuteUser(const std::string& roomId, const std::string& userId, const std::string& name, bool mute,
                  ResultCallback done) override;
    void SendMsg(Im::Conversation* conversation, Im::ImMsg* msg) override;
    void SetMediaSharing(bool sharing) override;
    bool IsMediaSharing() override;
    void SetPushMedia(bool push) override;
    bool IsPushMedia() override;
    void RefreshAcl() override;
    void PauseLiveRoom(ResultCallback done) override;
    void ShareDesktopOff(ResultCallback done) override;
    void ShareWndOff(ResultCallback done) override;
    void ShareRegionOff(ResultCallback done) override;
    void ShareDoc(const std::string& docId) override;
    void ShareDocOff(ResultCallback done) override;
    void ShareWhiteBoardOff(ResultCallback done) override;
    void StartUploadCourseware(const std::wstring& path) override;
    void DeleteCoursewareFromList(const std::string& docId) override;
    void PrepareOnLive(int kind, ResultCallback done) override;
    void OpenRaiseHand(ResultCallback done) override;
    void CloseRaiseHand(ResultCallback done) override;
    void StopLinkMic(const std::string& userId, ResultCallback done) override;
    void CloseAllRemoteStream(ResultCallback done) override;
    void OpenGiftAddressWnd(const std::string& statementId) override;
    void OpenLiveProtoPage() override;
    void JoinRoomLottery(const std::string& lotteryId, ResultCallback done) override;
    void PushLottery(const std::string& lotteryId, const std::string& remaining, ResultCallback done) override;
    void QueryLotteryWinning(const std::string& lotteryId, ResultCallback done) override;
    void GetRoomPullStreams(ResultCallback done) override;
    void OpenRecommendProduct(RecommendProductsContext* product) override;
    void AnchorStopPlayLocal(ResultCallback done, PauseReason reason) override;

    // IAclToken: each answers 0 or 1 from the current room and the signed-in user, asked afresh every time.
    int IsLow() override;
    int IsAnchor() override;
    int IsGuest() override;
    int IsAdmin() override;
    int IsMultiAnchor() override;
    int IsNoLive() override;
    int IsSelfLive() override;
    int IsOtherLive() override;
    int IsHalden() override;
    int IsSchoolLive() override;
    int IsAllowCharged() override;
    int IsAllowYuntx() override;
    int IsAudioMode() override;
    int IsRoomMute() override;
    int IsCompanyLimit() override;
    int IsLiveAnswerPass() override;
    int IsLiveAnswerBattle() override;
    int IsFerrand() override;
    int IsCorvel() override;
    int IsPasswordRoom() override;
    int IsAuthRole() override;

    // What the room windows read.
    MainWnd* GetMainWnd() const { return m_pMainWnd; }
    bool IsMediaProgressUpdate() const { return m_bMediaProgressUpdate; }

    // The handler names of the bindings, by subscription number (1-based).
    static const char* SubscriptionName(int n);
    // Raises (true) or takes back the user's hand; `done` gets (0, "") or (1 or the platform's code, "").
    void RaiseHandleViewer(bool raise, ResultCallback done);
    // The display name of a room role (MemberIdentity) that signs the staff's notices; "观众" for any other.
    static const char* RoleName(int identity);

private:
    friend class LiveRoomManagerTestPeer;

    // IRoomHost: what the room's features reach of the controller.
    const RoomServices& Services() const override { return svc_; }
    IRoomView* View() const override { return m_pMainWnd; }
    bool IsBusy() const override { return m_bBusy; }
    void SetBusy(bool busy) override { m_bBusy = busy; }

    // The class a handler is a member of: the controller or one of its features.
    template <class M>
    struct MemberOwner;
    template <class R, class C, class... P>
    struct MemberOwner<R (C::*)(P...)> {
        using type = C;
    };
    template <auto Member>
    using OwnerOf = typename MemberOwner<decltype(Member)>::type;

    // One binding: a distinct type per subscription number, so UnLoad removes exactly that handler from its list.
    // The handler is the controller's or a feature's (which the controller owns, so it lives as long).
    template <int N, auto Member>
    struct Bound {
        OwnerOf<Member>* self;
        template <class... A>
        void operator()(A&&... args) const {
            if constexpr (std::is_same_v<OwnerOf<Member>, LiveRoomManager>) self->thread_.Check();
            (self->*Member)(std::forward<A>(args)...);
        }
    };
    // A binding of an event fired on an SDK thread: copies the arguments into a task posted to the UI thread, where
    // the handler runs while the controller lives (`alive`).
    template <int N, auto Member>
    struct BoundPosted {
        OwnerOf<Member>* self;
        ITrd* trd;
        base::WeakToken::Ref alive;
        template <class... A>
        void operator()(A&&... args) const {
            auto task = [self = self, alive = alive, values = std::make_tuple(std::decay_t<A>(args)...)]() mutable {
                if (!alive.IsValid()) return;
                if constexpr (std::is_same_v<OwnerOf<Member>, LiveRoomManager>) self->thread_.Check();
                std::apply([self](auto&... a) { (self->*Member)(std::move(a)...); }, values);
            };
            PostFrom(trd, std::move(task), SubscriptionName(N));
        }
    };
    // Posts `task` to the UI thread through `trd` (runs it at once without one); logs a refused post with `name`.
    static void PostFrom(ITrd* trd, std::function<void()> task, const char* name);
    // Binds (on) or drops (off) every subscription in table order.
    void Wire(bool on);
    // Calls `done` unless it is empty.
    static void Complete(const ResultCallback& done, int code, const std::string& text);

    ChatRoomDetail* CurRoom() const override;
    // The current presenter's id ("" when nobody presents or no room is open).
    std::string LiveAnchorId(const ChatRoomDetail& room) const override;
    std::string SelfId() const override;
    bool IsPlainViewer() const override;
    // Gets or makes the web window `window` and loads `path` + `query` on the environment's web host; without a web
    // host for the environment the window opens without a page.
    void OpenProtoPage(const char* window, const char* path, const std::string& query);

    // ---- Screen, window, region and media shares (LiveRoomShare.cpp, LiveRoomMediaShare.cpp) ----
    // Closes the room's web-file flow, repeating a failed close (see kFlowCloseRetryDelayKey) while `roomId` is the
    // current room; `done` runs once: the platform's answer, the last failure at the limit, or (1, "") when the room
    // ended first.
    void CloseWebFileFlowRetry(const std::string& roomId, ResultCallback done);
    void CloseWebFileFlowAttempt(const std::string& roomId, ResultCallback done, int retries);
    // Announces the media flow and opens the file or address `path` as the media share.
    void StartMediaShare(const std::string& path, bool isAddress);
    // One tick of the media share's progress timer, for a file of `duration` seconds.
    void OnMediaProgressTick(uint64_t timerId, int64_t duration);
    // The media share or accompaniment ended: the microphone gets its saved volume back unless the user set one.
    void RestoreMicVolume();
    // Tells the platform that a share started in the room (a failure is only logged).
    void ReportShare(const std::string& roomId, const std::string& roomName);
    // The common end of the three screen-share stops: the flow closes, then the capture.
    void StopScreenShare(ResultCallback done);
    // The one-button box and the warning toast of the share operations.
    void ShowShareBox(const wchar_t* text);
    void ToastReply(const std::string& text);
    // Closes the picker window of class W when it is open.
    template <class W>
    void ClosePicker();

    // ---- Courseware and whiteboard sharing (LiveRoomCourseware.cpp) ----
    // Configures the whiteboard library with the platform's address and the user's session and starts it.
    void InitializeWbss();
    // Reloads the user's own courseware list into the courseware window; a library not started yet is started.
    void RefreshCoursewareList();
    // Fills the courseware window's room list (tab 2) in a room whose data source is 2.
    void QuerySecretCoursewareList();
    // The room's web-file notices (6000 a page shown in picture sharing, 6001 a file closed): (presenter, document,
    // page from 1).
    void OnWebFilePage(const std::string& presenterId, const std::string& docId, int page);
    void OnWebFileClose(const std::string& presenterId, const std::string& docId);
    void OnWebFileDocOpened(const std::string& presenterId, int page, int code, const std::string& text);
    // A presentation's steps after the platform was told: the document opened, then its window shared.
    void OpenPresentedDoc(const std::string& roomId, const std::string& docId, bool picture);
    void OnPresentedDocOpened(const std::string& roomId, const std::string& docId, bool picture, int code,
                              const std::string& text);
    void OnBoardOpened(const std::string& roomId, int code, const std::string& text, ResultCallback done);
    // A presentation that failed after the platform was told: closes the web file (picture sharing) or the flow,
    // then frees the controller (m_bBusy).
    void EndFailedPresentation(const std::string& roomId, const std::string& docId, bool picture);
    // The open document or board on the big view: whiteboard mode, the view's size, the page buttons with the
    // presented page (-1: none).
    void ShowDocPage(int presentedPage);
    void TurnDocPage(bool next, ResultCallback done);
    void OnUploadReport(int code, const std::string& text, int percent);
    void CloseCoursewareWnd();
    int AskCourseware(const wchar_t* text);
    // Whether the courseware window opened as number `serial` is still open.
    bool IsCoursewareWnd(uint64_t serial) const;
    // The capture window's handle, shared as the presentation's window (0 without one).
    AVWindow CaptureWndHandle() const;
    // Hands a whiteboard answer from a library thread to the UI thread through `trd`; dropped without one.
    static void PostWbssResult(ITrd* trd, std::function<void()> task, const char* what);
    uint64_t m_coursewareWndSerial = 0;  // counts the courseware windows opened

    // ---- Network speed test (LiveRoomSpeedTest.cpp) ----
    // One chain's stop request and the bytes its upload reported; shared with the chain's stages on every thread.
    struct SpeedTestRun {
        std::atomic<bool> stop{false};
        std::atomic<int64_t> uploaded{0};
    };
    using SpeedTestRunPtr = std::shared_ptr<SpeedTestRun>;
    using PingProbe = std::function<int(int, char**, const PingCallback&)>;
    using DownloadDone = std::function<void(int, std::string, std::string)>;
    using TokenDone = std::function<void(int, std::string, std::string, std::string, std::string)>;
    using UploadDone = std::function<void(int, std::string, double)>;
    void OnSpeedTest();
    void StopSpeedTest();
    // The configured test address (download or upload), else one on the application host; "" without either.
    std::string SpeedTestUrl(bool upload) const;
    // Ends `run` when it is the running chain.
    void EndSpeedTest(const SpeedTestRunPtr& run);
    // Pool thread: the probe's average echo time (time-outs count 500; -1 when no echo was measured) goes to the UI
    // thread through `trd`.
    static void OnPingTest(const SpeedTestRunPtr& run, const PingProbe& probe, const std::string& host, ITrd* trd,
                           std::function<void(int)> done);
    void OnPingResult(const SpeedTestRunPtr& run, int average);
    void OnDownLoad(const SpeedTestRunPtr& run, DownloadDone done);
    void OnApplyStoreInfo(const SpeedTestRunPtr& run, TokenDone done);
    void OnUploadMutiPost(const SpeedTestRunPtr& run, const std::string& path, const std::string& key,
                          const std::string& token, const std::string& requestId, UploadDone done);
    void OnSpeedTestResult(const SpeedTestRunPtr& run, int average, double rate);
    // The preview's device flags: test running, preview flag, tested, good network.
    unsigned PreviewFlags() const;
    // The preview's network answer: 1 (switch networks) keeps asking after a poor result, 0 stops asking.
    std::function<void(int)> PreviewNetworkChoice();

    // ---- Device windows before a live (LiveRoomManagerPrepare.cpp) ----
    // Switches the half-picture beauty comparison off.
    void CompareOff();
    // The camera is open: shows the preview, whose start step answers `done`.
    void ShowPreview(int applyMode, ResultCallback done);
    // The preview's start step: false keeps the preview open; true once the camera closes and `done` is answered.
    bool OnPreviewResult(int applyMode, int code, const std::string& text, const std::shared_ptr<bool>& decided,
                         const ResultCallback& done);

    // Runs `task` on the UI thread in a later turn, after what is queued there already.
    void PostUi(std::function<void()> task, std::source_location from = std::source_location::current()) override;

    // Devices of the user's own play. Open flags: 0x40 microphone (without it nothing opens), 0x01 camera shown,
    // 0x100 camera hidden (only without 0x01). Close flags: 0x04 share, 0x10 media file, 0x20 accompaniment (and then
    // not the web-file flow), 0x40 microphone.
    // Answers 0, -2 (no microphone list) or -1 (no camera list); `what` 1 also checks the cameras.
    void CheckDevicesList(int what, ResultCallback done);
    // Opens camera, then microphone, then starts the camera push; answers 0, 21 (camera), 84 (microphone), 50 (push),
    // or (50, "not open device") at once without 0x40.
    void OpenDevices(int flags, ResultCallback done);
    // Closes what the flags name side by side; answers the first failing code (or 0) once all answered.
    void CloseDevices(int flags, ResultCallback done);
    void OnOpenDevices(bool withCamera);
    // Shows `text` in a one-button box from a posted task, then calls `followUp` with (0, ""); an empty text shows
    // no box but still calls it (posted too).
    void ShowFailureBox(const std::wstring& text, ResultCallback followUp);

    // ---- Live list and room entry (LiveRoomEnter.cpp) ----
    // Counted records held by a step of the entry for as long as it needs them.
    using RoomHold = std::shared_ptr<ChatRoomDetail>;
    using SecretHold = std::shared_ptr<DataCheckRecret>;
    // The list reply: the kept tiles to the main window, their covers fetched one by one.
    void OnLiveListLoaded(int code, const std::vector<ChatRoomDetailByAnchor*>& rooms);
    // The entry's steps, each answering its completion once: the live agreement, the chat room with the real-name
    // check, the quiz fee (in fen), the media room.
    void _CheckAgreement(ResultCallback done);
    void _InnerEnterRoom(const EnterRoomParam& param, SecretHold secret, ResultCallback done);
    void _CheckLiveAnswerPay(RoomHold room, const EnterRoomParam& param, int code, ResultCallback done);
    void _EnterAvRoom(const EnterRoomParam& param, ResultCallback done);
    // The quiz window in its recharge or pay form; `done` gets `code`, or -1000 when the user does not pay.
    void AskQuizRecharge(RoomHold room, const EnterRoomParam& param, int code, int64_t balanceFen, ResultCallback done);
    void AskQuizPay(RoomHold room, int code, int64_t balanceFen, ResultCallback done);
    // The entry's last step: a failure leaves the half-entered room with its box, success fills the room page;
    // `done` (the caller's) is answered once, with `m_bBusy` cleared first.
    void FinishEnterRoom(int code, const std::string& text, ResultCallback done);
    // Leaves a room the user may not watch here, shows why, then answers `done` with 0.
    void RefuseEnteredRoom(const std::wstring& why, ResultCallback done);
    // The room page of an entered room, after its group discussion is known.
    void FillRoomPage(ResultCallback done);
    // The failure box's text of an entry that ended with `code` and the service's `text`.
    static std::wstring EntryFailureText(int code, const std::string& text);
    // The pass-code road: the secret role checked, then EnterRoom with its answer.
    void _EnterLiveRoomBySecret(const std::string& roomId, const std::string& passCode, ResultCallback done);
    // The main window made (or found) hidden and prepared as ShowMainWnd does, without the home page and the list.
    void PrepareHiddenMainWnd();
    void BringMainWndForward();

    // ---- Whiteboard set-up and page frames (LiveRoomWbss.cpp) ----
    // (InitializeWbss, declared with the courseware flows, is written here: once the service is ready, the loading
    // picture and the frame callback are set; a failure is only logged.)
    // Makes the whiteboard capture window when there is none.
    void EnsureWbssShareWnd();
    // The frame callback's target: holds only the controller, so a repeated registration is the same callback.
    // The library hands its rendered page over (TakePage); pixels that live only for the call are copied.
    struct WbssFrameSink {
        LiveRoomManager* self;
        void operator()(int width, int height, void* pixels) const;
        void TakePage(int width, int height, const WbssPage& page) const;
    };
    // The newest page waiting for the UI thread (any thread fills it; the UI thread draws it).
    struct WbssPages;
    static std::shared_ptr<WbssPages> MakeWbssPages();
    // Load (true): pages may be posted to the UI thread; UnLoad (false): the frame callback is removed, pages are
    // no longer posted and the capture window goes.
    void BindWbssFrames(bool on);
    // UI thread: draws the waiting page into the big view or the full-screen viewer and, while a push-stream
    // presentation or the whiteboard is shared, the capture window.
    void DrawWbssPage();

    // Leaving: the one leave sequence of every way out of a room; its report is posted to the UI thread.
    void PauseLiveRoomInner(ResultCallback done, PauseReason reason);
    // `done` wrapped so that it is answered once: by the step, or with (-1, "timeout") after the leave step limit.
    ResultCallback LeaveStepLimit(const char* step, ResultCallback done);

    // Rating: whether `room` still waits for the user's rating and the user may give it (not the assistant, not
    // presenting); whether leaving it now offers the rating (also in the room for more than a minute); the modal
    // rating dialog for `room` (nothing while one is open), saving a committed rating.
    bool IsRatingOwed(const ChatRoomDetail& room) const;
    bool IsRatingDue(const ChatRoomDetail& room) const;
    void ShowRateDialog(ChatRoomDetail* room);
    // Quitting after the confirmation and the leave: hides the main window, exits and stops the media side, lets
    // the SDK go and ends the application's loop.
    void InnerQuit();

    // Forced exits: signed in elsewhere (the leave waits in 3 s steps while the controller is busy, at most the
    // kick-out wait), the media connection lost, the chosen camera or microphone removed, the play check giving up,
    // the administrator's end.
    void OnForceOffline();
    void TryLeaveRoomOnKickOut();
    void OnAvDisconnect(int code, std::string message);
    void OnCameraListChanged(const AVDeviceInfo& device, AVDeviceState was, AVDeviceState now);
    void OnMicListChanged(const AVDeviceInfo& device, AVDeviceState was, AVDeviceState now);
    void OnSelfAnchorMismatch(PlayCheckReason why);
    void OnLiveEndedByAdmin(std::string roomId);
    // The id of the chosen device under the setting `key` ("" when none).
    std::string ChosenDevice(const char* key) const;
    // Shows `text` in the controller's reusable one-button box, owned by the main window.
    void ShowReusableBox(const std::wstring& text);
    // Submits the exam in progress of every open exam page.
    void SubmitOpenExams();

    // Going on air: the free stage taken after the preview (video rooms) and the count-down, or an application
    // while another anchor presents (a question in audio rooms, the preview in video rooms); the start-play and
    // stop-play notices of the room, at the new presenter, at every member and in the assistant's window.
    void TakeStage(const std::string& roomId, int liveMode, ResultCallback done);
    void ApplyForStage(const std::string& roomId, int liveMode, ResultCallback done);
    void OnStartPlayNotify(const std::string& roomId, const std::string& userId, const std::string& userName,
                           const std::string& userPhoto, const std::string& oldAnchorId, PlayType type,
                           ConnectType connect, bool greenScreen);
    void OnRoleChangedForPlay(int code, const std::string& text, ConnectType connect, bool greenScreen);
    // The own play is open and pushing: reports, volume, green screen, the quiz and the school task.
    void OnOnAir(bool greenScreen);
    void OnStopLiveNotify(const std::string& roomId, const std::string& userId, PlayType type, bool,
                          bool selfAsPlayViewer, MemberIdentity by);
    void OnStartPlayForWnds(const std::string& roomId, const std::string& userId, const std::string& userName,
                            const std::string& userPhoto, const std::string& oldAnchorId, PlayType type,
                            ConnectType connect, bool greenScreen);
    void OnStopPlayForWnds(const std::string& roomId, const std::string& userId, PlayType type, bool,
                           bool selfAsPlayViewer, MemberIdentity by);
    void OnPlayChangedForWnds(const std::string& userId, bool started);
    // The failure box's text of an open of the own devices (21 camera, 84 microphone, 50 push, else a general one).
    static const wchar_t* DeviceFailureText(int code);

    // Live indicators: network latency and upload rate from a live's start to its stop, processor use from an
    // anchor's video start to the leave; one timer each, a new start replacing the running one.
    void OnPlayStarted();
    void OnPlayStopped();
    void StartCpuMonitor();
    // The anchor's report ended: leaves the room (reason 3) once no other operation runs, asking every second.
    void OnAnchorReportEnd();
    // A lecturer's authorisation in a secret room changed.
    void OnLecturerAuthChanged(const std::string& userId, AuthorizeStat status);

    // Own play: ends the user's broadcast, seat, raised hand or group speech, whichever applies.
    void StopPlaySelfInner(ResultCallback done, PauseReason reason);
    void StopGroupSpeech(const std::string& roomId, const ViewerSpeechInfo& speech, ResultCallback done);
    // Closes the room's secondary windows: those of a stop of play, and for `leave` those of the room too.
    void CloseWindows(bool leave);

    // Mic-link, guest side: takes the own seat down on the platform and closes microphone and camera.
    void ViewerStopPlayLocal(const std::string& roomId, PreparePlayUser seat, ResultCallback done, PauseReason reason);
    // The platform's answer to a raised or lowered hand.
    void OnRaiseHandAnswered(bool raise, const std::string& roomId, int code, const ResultCallback& done);
    // Hand raising switched on or off on the platform; on success the room notice and the chat line signed with the
    // user's role `identity` follow.
    void SwitchRaiseHand(bool open, const std::string& roomId, int identity, ResultCallback done);
    // The presenter's invitation of a hand-raiser at the invited viewer (apply type 2): the choice of sound or video,
    // the answer to the inviting client, the guest join and its notice.
    void OnRaiseHandAgreed(const std::string& roomId, const std::string& senderId, const std::string& userId,
                           const std::string& userName, const std::string& avatar, PlayType type,
                           const std::string& context, int overTime);
    // The invited user's choice `answer` of a prepare check of `type` (sound or video; any other answer does
    // nothing): the inviting client is asked and, once it agrees, the guest join starts and the room is told;
    // `refused` runs when it does not agree.
    void AcceptInvitation(int answer, const std::string& senderId, const std::string& roomId,
                          const std::string& context, PlayType type, std::function<void()> refused);
    // Hand raising (type 2) or on-stage requests (type 1) switched on or off in the room.
    void OnApplySwitchNotify(const std::string& roomId, PlayType type, bool enable);
    // Invites a viewer who raised a hand onto the microphone; `done` gets the platform's answer to putting it up.
    void InviteHandRaiser(const std::string& userId, const std::string& userName, const std::string& avatar,
                          ResultCallback done);

    // Replaces the call-name context by a fresh idle one (the old one kills its timer and closes its rolling window).
    void ResetCallName();
    // Moves the call-name context to `phase` unless it is gone (kReset replaces it).
    void SetCallPhase(int phase);
    // The toast text that refuses a call in `room` now (a random call checks the seats and a pending check too), or
    // null.
    const char* CallNameRefusal(const ChatRoomDetail& room, bool random) const;
    // True when no call runs; else toasts and logs the running phase.
    bool StartCallName();
    void OnRandomCandidates(const std::string& roomId, int code, const std::string& text,
                            const std::vector<RandomUserInfo>& candidates);
    // The roll with every avatar downloaded: the presenter's own roll (then the invitation 4.5 s later), or a
    // watching or called client's.
    void ShowRoll(const std::string& roomId, const std::string& senderId, const std::string& chosenId,
                  const std::string& chosenPhoto, const std::vector<RandomUserInfo>& members);
    // The random call's invitation and prepare check of the drawn viewer.
    void InviteDrawn(const std::string& roomId, const std::string& userId, const std::string& userName,
                     const std::string& photo);
    // The roll-call window's pick: answers whether the invitation went out.
    bool CallPicked(const std::string& userId, const std::string& userName, const std::string& photo);
    // Events of a call: its notice 4107, its prepare check 4105 (apply type 3) and the check's result 4106.
    void OnRollCallNotify(const std::string& roomId, const std::string& senderId, const std::string& chosenId,
                          const std::vector<RandomUserInfo>& candidates);
    void OnPrepareCheckForCallName(const std::string& roomId, const std::string& senderId, const std::string& userId,
                                   const std::string& userName, const std::string& avatar, PlayType type,
                                   const std::string& context, int overTime);
    void OnPrepareCheckResult(const std::string& roomId, const std::string& userId, const std::string& context);
    void CallCheckedAtPresenter(const std::string& userId, const std::string& userName, const std::string& avatarPath,
                                const std::string& context);
    void CallCheckedAtCalled(const std::string& roomId, const std::string& senderId, const std::string& context);
    // Stops an open rolling window on its chosen member and closes it `restTimer`'s 1.5 s after it rests; a roll
    // younger than 3 s is closed at once.
    void StopRollingWnd(const std::string& context, uint64_t& restTimer);
    // Hands `done` the local file of the avatar at `url` (the default picture when it fails), on the UI thread.
    void DownloadAvatar(const std::string& url, std::function<void(const std::string&)> done);
    // Closes the random-call window after `seconds`.
    void CloseRandCallWndLater(int seconds);
    // Starts and stops the task-bar flashing of the main window's dialog owner.
    void FlashMainWnd();
    void StopFlashMainWnd();

    // Group-discussion speech events.
    void OnAllowSpeechNotify(ViewerSpeechInfo* speaker);
    void OnStopSpeechNotify(const std::string& viewerId);
    void OnCloseGroupSpeechNotify();

    // ---- Video seats, remote streams and the user's own items (LiveRoomSeats.cpp) ----
    // A remote camera or share stream appeared; one announced while the media room is not entered yet is kept and
    // opened by OpenHeldRemoteStreams.
    void OnRemoteCameraAdded(std::string streamId);
    void OnRemoteShareAdded(std::string streamId);
    // The room entry's success step: opens the streams announced while the media room was being entered into the
    // current room; those of another room are dropped.
    void OpenHeldRemoteStreams();
    // Keeps a stream announced before the media room was entered; false when the media room is entered.
    bool HoldRemoteStream(const std::string& streamId, bool share);
    // A remote camera or share stream stopped. The media service reports these on an SDK thread; the binding posts
    // them here, to the UI thread (BoundPosted).
    void OnCameraInStop(std::string userId, std::string streamId, bool isJoin);
    void OnShareStreamStopped(std::string userId, std::string streamId);
    // One of the user's own items (an AvDevType bit) opened or closed.
    void OnAvItemOpened(int kind);
    void OnAvItemClosed(int kind);
    void OnVideoSeqsChanged(std::vector<VideoShowSeq>& seats);
    // The number of the view that shows `userId`'s seat of `kind` (1 big view, 2 to 4 small views; its frame size is
    // noted in the seat and its hide flag given in `hidden`), or 0 when no seat shows it. Takes no lock, allocates
    // nothing.
    int FindSeatForFrame(const std::string& userId, int kind, int width, int height, bool& hidden);
    // The media share's 500 ms progress timer: position and slider of the main window.
    void StartMediaTimer();
    void StopMediaTimer();
    void OnMediaTimerTick();
    // Closes the open window of class `Wnd`, if any.
    template <class Wnd>
    void CloseOpenWnd();

    // ---- Room notices and media-share status (LiveRoomNotices.cpp) ----
    void OnSharePushStopped();
    void OnImMessages(std::vector<Im::ImMsg*>& msgs);
    void OnGiftReceived(std::string roomId, std::string senderId, std::string senderName, Gift* gift, int count);
    void OnUserMuted(std::string roomId, std::string userId, std::string name);
    void OnRoomMuted(std::string roomId, bool mute);
    void OnRoomCounters(ChatRoomDetail* room);
    void OnMediaShareStatus(int status);
    // Every video frame the media service hands to the UI: to the one window that shows it.
    void OnVideoDataIncoming(USR_FRAMEVIDEO* frame);

    // ---- Request counts, request windows' rows and pushes (LiveRoomRequests.cpp) ----
    // Rebuilds the request rows of the open request windows from the room (avatars first).
    void RefreshAskLists();
    // Rebuilds the assistant's anchor rows from the room (avatars first).
    void RefreshAnchorList();
    void OnHandupListChanged(int count);
    // The exams and questionnaires a viewer has not done (0 for any other identity).
    int GetUndoExamCount();
    int GetUndoQueCount();
    void OnExamPush(const std::string& roomId, const std::string& examId, const std::string& examName);
    void OnQuestionnairePush(const std::string& roomId, const std::string& queId, const std::string& title);
    // The page openers of the exam and questionnaire flows.
    void OpenQuestionnairePage(const std::string& queId, const std::string& title);
    void OpenExamPageNoCallback(const std::string& examId, const std::string& examName);
    // Enables the courseware button as the user's role and the room allow.
    void UpdateCoursewareButton();
    // Downloads the avatar of each row (`photoUrl` into `avatarUrl`), then hands the rows to `deliver` and releases
    // them.
    void LoadAskRows(std::vector<MemAskData*> rows, std::function<void(const std::vector<MemAskData*>&)> deliver);
    // The open request windows (null when closed).
    AnchorAskWnd* OpenAnchorAsk() const;
    AssistantWnd* OpenAssistant() const;

    // ---- Anchor hand-over and on-stage requests (LiveRoomStage.cpp) ----
    void OpenAssistantWnd();
    void OpenAnchorAskWnd();
    void OnAssistantAction(const std::string& roomId, int action, MemAskData* item, AskDone done);
    void OnAnchorAction(int action, MemAskData* item, AskDone done);
    // Source 4: from the assistant's window; any other: from the anchor's.
    void AgreeOnStageRequest(MemAskData* item, AskDone done, int source);
    void PutAnchorOnMic(MemAskData* item, AskDone done);
    void HoldAnchorUp(MemAskData* item, AskDone done);
    void TakeAnchorDown(MemAskData* item, AskDone done);
    // `done` wrapped so that it is dropped once the window of `source` (4 assistant, else anchor) that was open now
    // has gone.
    AskDone ForWindow(int source, AskDone done);
    // Asks the platform whether an anchor is being put on the microphone; `go` runs when none is, else `done` gets
    // the refusal.
    void CheckNoneGoingUp(const std::string& roomId, const AskDone& done, std::function<void()> go);
    // The confirmation box "上麦" (type 1) with `text`; true only for the answer 1.
    bool ConfirmStage(const std::wstring& text, bool reusable);
    // The applicant's, the assistant's and the live presenter's side of an agreed on-stage request (notice 4105).
    void OnAnchorApplyCheck(const std::string& roomId, const std::string& senderId, const std::string& userId,
                            const std::string& userName, const std::string& avatar, PlayType type,
                            const std::string& context, int overTime);
    // The 15 s after an agreement: withdraws a confirmation box and drops the request of `userId` in `roomId`.
    void OnStageConfirmExpired(const std::string& roomId, const std::string& userId);

    // ---- Red packets and charging (LiveRoomRedPacket.cpp) ----
    // The red-packet window's send: (count, fen per packet, paid from the balance) for the room `roomId` it was
    // opened in.
    void OnRedPacketConfirmed(const std::string& roomId, int count, int amount, bool fromBalance);
    // Shows the balance in the open red-packet window; a failed query is repeated (see kBalanceRetryDelayKey).
    void RefreshRedPacketBalance();
    void QueryRedPacketBalance(uint64_t generation, const std::string& roomId, int retries);
    void StopRedPacketBalance();
    // The recharge page "H5ChargeCenter" with the platform's recharge address.
    void OpenChargeCenter();
    // The H5 pay page "zfb" of a red packet; `done` runs when the page reports the payment.
    void OpenRedPacketPayPage(const std::string& roomId, int amount, int count, std::function<void()> done);
    // The animation and the chat line of a sent red packet.
    void OnRedPacketSent();
    void SendRedPacketNotice();

    // ---- The viewers' luck draw and the prize address (LiveRoomGiftLottery.cpp) ----
    // Shows the luck-draw button counting down from `seconds` (-1: without a time), replacing a running count-down.
    void StartLuckDrawCountdown(int seconds);
    void OnLuckDrawTick();
    // A luck draw started in a room (room notice 6300).
    void OnLuckDrawStart(const std::string& roomId, const std::string& text, const std::string& lotteryId, int seconds);
    void OnLotteryJoined(const std::string& lotteryId, int code, const std::string& text, LiveRoomLottery* prize,
                         const ResultCallback& done);
    // Tells the room that the user won `prizeName` (notice 6301).
    void BroadcastLotteryWin(const std::string& prizeName);
    // The prize's postal address form for the winning statement `statementId`, filled from `address` (may be null).
    void ShowAddressForm(const std::string& statementId, winnerInfo* address);
    // The end of an address save: the form stays open for another try on failure, else closes with the finish box.
    void OnAddressSaved(int code);

    // ---- Treasure box, paid room (LiveRoomTreasure.cpp) ----
    void OnTreasureBoxEvent(int seconds, int boxType);
    void OnGoldBoxResult(int code, const std::string& text, const std::string& statementId, prizeInfo* prize,
                         const ResultCallback& done);
    void ShowGoodsPrize(const std::string& statementId, const std::string& prizeName, const std::string& picUrl);
    void OnPayTrialInfo(int freeMinutes, int price);
    void OnPayTrialEnded();
    // The trial box after the leave: pays `fee` points of `points` for `roomId`, then enters it again.
    void OfferTrialPayment(const std::string& roomId, int fee, int points);

    // ---- Paid effects (LiveRoomEffects.cpp) ----
    void OnEffectChosen(EffectUnit* effect);
    void OnEffectRecharge();

    // ---- Member and reward notices (LiveRoomMembers.cpp) ----
    void OnUserEnterLeave(const std::string& roomId, const std::string& userId, MemberIdentity userType, bool entered,
                          void* member);
    void OnLecturerEnterLeave(const std::string& roomId, const std::string& userId, MemberIdentity userType,
                              bool entered, void* member);
    void OnQueRewardNotify(int code, const std::string& message, const std::string& roomId, const std::string& userId,
                           const std::string& rewardId, int amount);
    void OnExamRewardNotify(int code, const std::string& message, const std::string& roomId, const std::string& userId,
                            const std::string& rewardId, int amount, float score);
    void OnLuckDrawEnd(const std::string& roomId, const std::string& prizeName, const std::string& userName);
    // The end-of-live count-down of `room` (seconds left `surplusSec` at `since`).
    void StartEndCountdown(ChatRoomDetail* room);
    void KillEndCountdown();

    // ---- Member card, mutes and following (LiveRoomMemberActions.cpp) ----
    // The text of the mute messages: the caller's role in the current room.
    const char* CallerRoleName() const;

    // ---- Chat sending (LiveRoomChatSend.cpp) ----
    // The box that refuses `msg` under the room's mute rules, or null when it may go.
    static const wchar_t* MuteRefusal(const ChatRoomDetail& room, const std::string& selfId);
    // A paid question to the anchor: the gift service first, then the chat line, or the recharge offer.
    void SendPaidQuestion(Im::Conversation* conversation, Im::ImMsg* msg, const ChatRoomDetail& room);
    // Asks whether to top the balance up; on OK opens the platform's recharge page ("H5ChargeCenter").
    void OfferRecharge();

    // ---- Sign-in and the lottery window (LiveRoomSignIn.cpp) ----
    // The open sign-in window, or a new one (the host side's refreshes its signed list every 30 s while switched on).
    SignInWnd* GetSignInWnd(bool hostSide);
    void FillSignInWnd(SignInWnd* wnd, bool hostSide, bool signOpen, int signedCount, int duration, bool ownSigned,
                       const std::vector<MemAskData*>& list);
    void OnSignInSwitched(const std::string& roomId, bool open);

    // ---- Exam and questionnaire windows (LiveRoomExams.cpp) ----
    using ExamListDone = std::function<void(int, const std::string&, const std::vector<BaseExam*>&)>;
    using ExamPushDone = std::function<void(int, const std::string&, const std::string&)>;
    // (code, text, red-packet id, money per packet in fen, count, limit score).
    using ExamRewardDone = std::function<void(int, const std::string&, const std::string&, int, int, int)>;
    // (code, text, red-packet id, money per packet in fen, count).
    using QueRewardDone = std::function<void(int, const std::string&, const std::string&, int, int)>;
    using CoverDone = std::function<void(bool, const std::string&)>;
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

    // Handlers written here.
    void OnAclObjectCreated(IWnd* wnd, IAclObject* object);
    void OnStreamInfo(std::string userId, int kind, int quality);
    // An effect message of the room: (message code, effect code).
    void OnGiftEffect(const std::string& code, const std::string& effectCode);
    void OnMainWndDestroyed();

    struct MainWndDestroyed {
        LiveRoomManager* self;
        void operator()() const { self->OnMainWndDestroyed(); }
    };

    base::ThreadChecker thread_;

    bool m_bBusy = false;
    bool m_bAnchorStopping = false;
    bool m_bViewerStopping = false;
    bool m_bStopPlaySelfBusy = false;
    bool m_bRaiseHandBusy = false;
    bool m_bSeqLocked = false;
    bool m_bListLoading = false;
    bool m_bFollowing = false;
    bool m_bUserMuting = false;
    bool m_roomMuting = false;
    SpeedTestRunPtr m_speedTest;  // the running speed test, null when none
    PingProbe m_pingProbe;        // tests replace the ICMP probe
    bool m_bSpeedTesting = false;
    bool m_bPushMedia = false;
    bool m_bMediaSharing = false;
    int m_mediaShareState = -1;
    bool m_bPausing = false;
    bool m_bAvDisconnecting = false;
    bool m_bOpeningDevices = false;
    uint64_t m_kickOutTimer = 0;
    uint64_t m_kickOutSince = 0;  // the clock's ms when a forced offline first found the controller busy
    uint64_t m_stopLiveTimer = 0;
    uint64_t m_rollCallTimer = 0;
    uint64_t m_linkMicTimer = 0;
    uint64_t m_callNameTimer1 = 0;
    uint64_t m_callNameTimer2 = 0;
    uint64_t m_callNameTimer3 = 0;
    uint64_t m_inviteTimer = 0;
    uint64_t m_raiseHandTimer = 0;
    uint64_t m_guestTimer1 = 0;
    uint64_t m_guestTimer2 = 0;
    uint64_t m_playTickTimer = 0;
    uint64_t m_cpuTickTimer = 0;
    uint64_t m_applyTimer = 0;      // ends a pending application to go on air
    uint64_t m_reportEndTimer = 0;  // the next try to leave after the anchor's report ended
    bool m_bRoomEntered = false;
    // Remote streams announced while the media room was not entered yet, opened once the entry succeeds.
    struct HeldStream {
        std::string roomId;  // the room current when it was announced ("" when none)
        std::string streamId;
        bool share = false;
    };
    std::vector<HeldStream> m_heldStreams;

    RoomServices svc_;

    MainWnd* m_pMainWnd = nullptr;
    // The secondary windows the controller opened itself, each cleared when its window is destroyed.
    MainSettingWnd* m_pSettingWnd = nullptr;
    PreviewDialog* m_pPreviewDlg = nullptr;
    AnchorAskWnd* m_pAnchorAskWnd = nullptr;
    AssistantWnd* m_pAssistantWnd = nullptr;
    ResultDetailWnd* m_pResultDetailWnd = nullptr;
    QueResultWnd* m_pQueResultWnd = nullptr;
    CoursewareMgrWnd* m_pCoursewareWnd = nullptr;
    std::unique_ptr<WbssShareWnd> m_pWbssShareWnd;
    const std::shared_ptr<WbssPages> wbssPages_;
    SendRedPacketWnd* m_pRedPacketWnd = nullptr;
    CPrizeGiftWnd* m_pPrizeGiftWnd = nullptr;
    LiveRecommendProductsViewList* m_pRecommendWnd = nullptr;
    LiveLotteryWnd* m_pLotteryWnd = nullptr;
    RealNameVerifyWnd* m_pRealNameWnd = nullptr;
    uint64_t m_mediaProgressTimer = 0;
    bool m_bMediaProgressUpdate = false;
    bool m_bApplyPending = false;
    std::unique_ptr<MyMsgBox> m_pMsgBox2;
    std::unique_ptr<MyMsgBox> m_pMsgBox;
    int m_lastMicVol = 100;
    bool m_bControlByUI = false;
    std::wstring m_busyText;
    // Numbers of the request-row refreshes: only the newest refresh's rows reach the windows.
    uint64_t m_askListGeneration = 0;
    uint64_t m_anchorListGeneration = 0;
    // Numbers of the request windows' openings: an answer goes only to the window its action came from.
    uint64_t m_anchorAskWndSerial = 0;
    uint64_t m_assistantWndSerial = 0;
    ChatRoomDetail* m_countdownRoom = nullptr;  // the end-of-live count-down's room, one reference; null when idle
    uint64_t m_countdownSince = 0;              // the clock's milliseconds when the count-down's room was entered
    int m_groupStatus = -1;
    bool m_bCallNameRunning = false;
    std::unique_ptr<CallNameContext> m_pCallNameCtx;        // the presenter's running call; between Load and UnLoad
    std::mt19937 m_callNameRandom{std::random_device{}()};  // draws the random call's viewer
    int m_pullStreamQuality = 0;
    int m_goldBoxType = 0;
    bool m_bPreviewFlag1 = true;
    bool m_bSpeedTested = false;
    bool m_bNetworkGood = false;
    int m_docShareMode = 0;
    uint64_t m_lotteryTimer = 0;
    ViewerLiveDetailEx m_luckDraw;     // the lottery running in the room
    LiveRoomLottery m_lottery;         // the last prize won
    uint64_t m_balanceRetryTimer = 0;  // the red-packet window's next balance query, 0 when none waits
    uint64_t m_balanceGeneration = 0;  // numbers the balance queries: only the newest window's chain goes on
    uint64_t m_trialRetryTimer = 0;    // the next try of a trial end that met a running leave
    bool m_bLoaded = false;
    base::WeakToken alive_;  // last: completions check it before touching the controller
};
