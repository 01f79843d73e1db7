// The core-library engine's SDK object: the first implementation of the SDK interface, the receiver of the core
// library's room, player, publisher, render and preview reports, the IM manager's one receiver and a worker thread.
// It keeps the user's state (sdkState), the client's listeners and the stored completions, the SDK log file with its
// uploads, and the fields every operation of the core road works with. There is one per process: the base part of
// CVKLiveQb, which VelkanLiveSDK::getInstance hands out.
//
// Operations whose work is not here yet log ERROR "<operation> not available" and answer -1, false, null or their
// completion with (-1, that text).
//
// Threads: every interface operation may be called from any thread. The client's listeners and the stored
// completions sit behind one lock (ClientListeners) and are called outside it; the state word and the room flags
// are atomics; each list has its own lock. The status tick runs on the timer queue's thread, the log handler on
// every logging thread. Construction and destruction on the thread that creates the process's object.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avcore/IPlayerCallback.h"
#include "avcore/IPreviewRenderCallback.h"
#include "avcore/IPublisherCallback.h"
#include "avcore/IRenderCallback.h"
#include "avcore/IRoomCallback.h"
#include "common/TaskTimerQueue.h"
#include "libVkLiveSdk/AV_PARMS.h"
#include "libVkLiveSdk/ClientListeners.h"
#include "libVkLiveSdk/PushStreamInfo.h"
#include "libVkLiveSdk/RequestStreamInfo.h"
#include "libVkLiveSdk/SdkLogFile.h"
#include "libVkLiveSdk/SdkLogUploader.h"
#include "libVkLiveSdk/SdkSchedule.h"
#include "libVkLiveSdk/SdkUserState.h"
#include "libVkLiveSdk/StreamDeviceInfo.h"
#include "libVkLiveSdk/StreamInfoEx.h"
#include "libVkLiveSdk/VKLiveThread.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "libVkLiveSdk/sdkDeviceInfoMgr.h"
#include "libim/IMCallback.h"
#include "player/PlayerTypes.h"
#include "util/CPing.h"
#include "win/Clock.h"

namespace VKLIVE_INTER {
struct HttpEnterRoomResult;
}

namespace NS_VelkanliveSdk {

class LiveRequest;

class VelkanLiveSDKImpl : public VelkanLiveSDK,
                          public VKL::AVCORE::IRoomCallback,
                          public VKL::AVCORE::IPlayerCallback,
                          public VKL::AVCORE::IPublisherCallback,
                          public VKL::AVCORE::IRenderCallback,
                          public VKL::AVCORE::IPreviewRenderCallback,
                          public IMCallback,
                          public VKLiveThread {
public:
    static constexpr int kDefaultLogLevel = 300;
    static constexpr int kNoJoinLivePush = -1;

    VelkanLiveSDKImpl();
    ~VelkanLiveSDKImpl() override;
    VelkanLiveSDKImpl(const VelkanLiveSDKImpl&) = delete;
    VelkanLiveSDKImpl& operator=(const VelkanLiveSDKImpl&) = delete;

    // Marks the process's object (VelkanLiveSDK::getInstance's), which goes only at process exit, after the static
    // objects made later than itself: from its first join worker on, that worker is stopped when the exit begins to
    // destroy the static objects made until then, rather than when the object itself goes.
    static void SetProcessObject(VelkanLiveSDKImpl* object);

    // ---- VelkanLiveSDK, in table order.
    /*   0 */ void SetEnvMode(int env) override;
    /*   1 */ int getSdkState() override;
    /*   2 */ void SetLogPath(const char* path) override;
    /*   3 */ const char* GetLogPath() override;
    /*   4 */ int SetLogLevel(int level) override;
    /*   5 */ int GetLogLevel() override;
    /*   6 */ void SetIMCallback(TVelkanExIMCallback* callback) override;
    /*   7 */ void SetDisConnectCallBack(SdkCompletion callback) override;
    /*   8 */ void SetForceOfflineCallback(TVelkanIMForceOfflineCallBack* callback) override;
    /*   9 */ int initSdk(const char* appId, const char* userId, const char* token, const char* account,
                          SdkCompletion done) override;
    /*  10 */ int unInitSdk(SdkCompletion done) override;
    /*  11 */ const char* getVersion() override;
    /*  12 */ int getDeviceList(int type, DeviceInfo* list, int* count) override;
    /*  13 */ int getDeviceInfo(const char* deviceId, DeviceInfo* info) override;
    /*  14 */ int getDeviceState(const char* deviceId) override;
    /*  15 */ int openCameraPreview(const char* szCameraId, WindowHandle hView) override;
    /*  16 */ int closeCameraPreview(const char* szCameraId) override;
    /*  17 */ int openCamera(const char* szCameraId, WindowHandle hView) override;
    /*  18 */ int closeCamera(const char* szCameraId) override;
    /*  19 */ int openMic(const char* szMicId) override;
    /*  20 */ int closeMic(const char* szMicId) override;
    /*  21 */ int openSpeaker(const char* szSpeakerId) override;
    /*  22 */ int closeSpeaker(const char* szSpeakerId) override;
    /*  23 */ int openScreenShare(const char* szScreenId, int left, int top, int right, int bottom, int fps) override;
    /*  24 */ int closeScreenShare(const char* szScreenId) override;
    /*  25 */ int openWindowShare(WindowHandle window, int fps) override;
    /*  26 */ int closeWindowShare(WindowHandle window) override;
    /*  27 */ int openWindow(WindowHandle window, int flag, int fps) override;
    /*  28 */ int closeWindow(WindowHandle window) override;
    /*  29 */ void startPushStream(const char* deviceIds, int count, char* streamKey, SdkCompletion done) override;
    /*  30 */ int stopPushStream(const char* streamId, SdkCompletion done) override;
    /*  31 */ bool LoopbackMic(const char* micId, bool loop) override;
    /*  32 */ int GetMicVolume(const char* szMicId) override;
    /*  33 */ void setMicVolume(const char* szMicId, int value) override;
    /*  34 */ void SetMicMute(const char* szMicId, bool mute) override;
    /*  35 */ void SetSpeakerVolume(const char* playerId, int value) override;
    /*  36 */ int GetSpeakerVolume(const char* playerId) override;
    /*  37 */ int setScreenCallBack(const char* szDeviceId, VideoFrameCallback callback, void* userData) override;
    /*  38 */ int setCameraCallBack(const char* szCameraId, VideoFrameCallback callback, void* userData) override;
    /*  39 */ int setCameraPreTreatmentCallBack(const char* szDeviceId, VideoFrameCallback callback,
                                                void* userData) override;
    /*  40 */ int setWindowCallBack(const char* szWindowId, VideoFrameCallback callback, void* userData) override;
    /*  41 */ int Reserved41(int, int, int, int) override;
    /*  42 */ int Reserved42() override;
    /*  43 */ void Reserved43(int, int) override;
    /*  44 */ void SetDeviceChangeCallback(DeviceChangeCallback callback, void* userData) override;
    /*  45 */ int StartPullStream(const char* pszStreamId, ELiveStreamTC level) override;
    /*  46 */ int StopPullStream(const char* pszStreamId) override;
    /*  47 */ void SetLiveRoomEventCallback(ILiveRoomEvent* callback) override;
    /*  48 */ void RespondJoinLiveRequest(const char* userId, int result) override;
    /*  49 */ void startJoinLive() override;
    /*  50 */ int RequestJoinLive() override;
    /*  51 */ int RequestUnJoinLive() override;
    /*  52 */ int SendCustomMessage(const IMCustomMsg* msg, int sendValue) override;
    /*  53 */ int SendC2CCustomMessage(const char* userId, const IMCustomMsg* msg, int sendValue) override;
    /*  54 */ int SendC2CMessage(const char* userId, const char* text, int sendValue) override;
    /*  55 */ int SendGroupMessage(const char* text, int sendValue) override;
    /*  56 */ int entryRoom(const char* roomId, int type, int flag, int needRecord, const char* userId,
                            const char* phone, const char* companyId, const char* companyName, const char* liveSubject,
                            SdkCompletion done) override;
    /*  57 */ int leaveRoom(const char* roomId, SdkCompletion done) override;
    /*  58 */ bool OpenVideoDeviceTest(const char* deviceName, WindowHandle window) override;
    /*  59 */ bool CloseVideoDeviceTest() override;
    /*  60 */ bool OpenAudioDeviceTest(const char* deviceName) override;
    /*  61 */ bool CloseAudioDeviceTest() override;
    /*  62 */ bool Reserved62(int) override;
    /*  63 */ bool Reserved63() override;
    /*  64 */ int startDeviceTest(void* callback, void* userData) override;
    /*  65 */ int stopDeviceTest(void* callback, void* userData) override;
    /*  66 */ const LocalVideoInfo* GetLocalVideoInfo(const char* deviceId) override;
    /*  67 */ const LocalAudioInfo* GetLocalAudioInfo(const char* deviceId) override;
    /*  68 */ const RemoteVideoInfo* GetRemoteVideoInfo(const char* streamId) override;
    /*  69 */ const RemoteAudioInfo* GetRemoteAudioInfo(const char* streamId) override;
    /*  70 */ const LocalVideoInfo* GetVideoOutPutInfo(const char* deviceId) override;
    /*  71 */ const LocalAudioInfo* GetAudioOutPutInfo(const char* deviceId) override;
    /*  72 */ int GetVideoEncodeMS(const char* streamId) override;
    /*  73 */ int GetAudioEncodeMS(const char* streamId) override;
    /*  74 */ int GetPushBandwidth(const char* streamId) override;
    /*  75 */ int GetPushStreamStat(const char* streamId) override;
    /*  76 */ void GetSysStatusInfo(int* systemCpu, int* reserved1, int* processCpu, int* reserved2) override;
    /*  77 */ double GetDroppedFramesPercent(const char* streamId) override;
    /*  78 */ int setRcInfo(int value) override;
    /*  79 */ void EnableStreamRecord(const char* streamId, bool enable) override;
    /*  80 */ int SetMediaFilePosition(const char* fileName, int position) override;
    /*  81 */ int ShareMediaFile(const char* fileName, bool loop, MediaFileStatusCallback callback,
                                 void* userData) override;
    /*  82 */ int CloseMediaFile(const char* fileName) override;
    /*  83 */ bool PauseShareMediaFile() override;
    /*  84 */ bool ResumeShareMediaFile() override;
    /*  85 */ int GetMediaFileBitrate() override;
    /*  86 */ bool SeekSharedMediaFile(int seconds) override;
    /*  87 */ int GetMediaFileDuration() override;
    /*  88 */ int GetMediaFilePosition() override;
    /*  89 */ bool SetMediaFileVolume(float volume) override;
    /*  90 */ float GetMediaFileVolume() override;
    /*  91 */ int setMediaFileVideoFrameCallBack(const char* szFileName, VideoFrameCallback callback,
                                                 void* userData) override;
    /*  92 */ int SetMediaFileAudioFrameCallback(const char* fileName, AudioFrameCallback callback,
                                                 void* userData) override;
    /*  93 */ int SetMediaFilePlayStatusCallback(const char* fileName, MediaFilePlayStatusCallback callback,
                                                 void* userData) override;
    /*  94 */ int StartRecord(const char* szRoomId, const char* szStreamIds, SdkCompletion done) override;
    /*  95 */ int endRecord(const char* szRoomId, const char* szStreamIds, SdkCompletion done) override;
    /*  96 */ int GetRecordInfos(RecordInfo* list) override;
    /*  97 */ bool MonitorAudience(const char* appId, const char* szUserId, const char* szRoomId,
                                   SdkCompletion done) override;
    /*  98 */ bool StopMonitorAudience(const char* szUserId, const char* szRoomId, const char* szAudienceId,
                                       SdkCompletion done) override;
    /*  99 */ void SetJoinLiveInfo(const char* server) override;
    /* 100 */ void changeRole(int role) override;
    /* 101 */ void saveSlave(const char* slaveUserId, bool flag) override;
    /* 102 */ bool SetPlayVideoCallback(const char* streamId, int format, PlayVideoCallback callback,
                                        void* userData) override;
    /* 103 */ bool SetPlayVideoStatusCallback(const char* streamId, PlayVideoStatusCallback callback,
                                              void* userData) override;
    /* 104 */ bool SetPullStreamRender(const char* streamId, WindowHandle window) override;
    /* 105 */ bool SetPullStreamVolume(float volume) override;
    /* 106 */ float GetPullStreamVolume() override;
    /* 107 */ void Reserved107(int) override;
    /* 108 */ void SetConnCallback(TIMConnCallBack* callback) override;
    /* 109 */ void Reserved109(int) override;
    /* 110 */ int ChangeRoleWhenRound(bool anchor, SdkCompletion done) override;
    /* 111 */ bool OpenAccompany() override;
    /* 112 */ bool CloseAccompany() override;
    /* 113 */ int SetJoinActionFlag() override;
    /* 114 */ void StartSlaveJoinLive() override;
    /* 115 */ int Release() override;
    /* 116 */ int pausePushStream(const char* streamId, int flag) override;
    /* 117 */ int resumePushStream(const char* streamId, int flag) override;
    /* 118 */ int pausePullStream(const char* streamId, int flag) override;
    /* 119 */ int resumePullStream(const char* streamId, int flag) override;
    /* 120 */ void Reserved120(int, int, int, int) override;
    /* 121 */ void SetIMSDK(const char* szImToken, const char* szBizNo, const char* szAccountType,
                            const char* szImAppId) override;
    /* 122 */ void SetBizType(int type) override;
    /* 123 */ IVKLivePlayer* CreateMediaPlayer() override;
    /* 124 */ void DestroyMediaPlayer(IVKLivePlayer* player) override;
    /* 125 */ bool GetRoomPullStreams() override;
    /* 126 */ double GetPingLatency(int* grade) override;
    /* 127 */ int SetConfigValue(int value) override;
    /* 128 */ bool GetFileUploadToken(UploadTokenCallback callback, void* userData) override;
    /* 129 */ int ChangePullStreamQuality(const char* streamId, ELiveStreamTC level) override;
    /* 130 */ void SetLiveQuestionCallback(ILiveQuestionEvent* callback, void* userData) override;
    /* 131 */ void sendLiveMessage(const char* userdata, int datasize) override;
    /* 132 */ void UpLoadSDKLogs() override;

    // ---- Room entry and leave for the room engine (CVKLiveQb), besides slots 56 and 57.
    // The entry of a room the room engine has already entered at the back end (its enter result): no back-end
    // request, else as entryRoom. Every outcome goes through the completion.
    void entryRoomEx(const VKLIVE_INTER::HttpEnterRoomResult& result, int role, const char* roomId, SdkCompletion done);
    // Takes the room over from the enter result without a core-library login or an IM group entry (large-room viewers
    // excepted) and without a result call for an ordinary room: the media vendor's road holds the room.
    void attachRoom(const VKLIVE_INTER::HttpEnterRoomResult& result, int role, const char* roomId, SdkCompletion done);
    // Out of the room as far as the object's state goes (the room engine left it itself): releases the own push stream.
    void resetRoomState();

    // ---- Core-library reports.
    void onLogin(int errorCode, uint32_t roomId) override;
    void onLogout(int errorCode, uint32_t roomId) override;
    void onDisconnect(int reason, uint32_t roomId) override;
    void onPlay(uint32_t roomId, uint32_t streamId, int errorCode) override;
    void onVideoSizeChanged(uint32_t roomId, uint32_t streamId, uint32_t fps, uint32_t bitsPerSecond, uint32_t width,
                            uint32_t height) override;
    void onReceiveLiveMessage(const char* data, int size) override;
    // The message with its stream number: handed on with the stream's name (its stream table entry).
    void onReceiveStreamLiveMessage(uint32_t roomId, uint32_t streamId, const char* data, int size) override;
    void onPublish(uint32_t roomId, uint32_t streamId, int errorCode) override;
    void onCaptureVideoSizeChanged(uint32_t roomId, uint32_t streamId, uint32_t fps, uint32_t bitsPerSecond,
                                   uint32_t width, uint32_t height) override;
    void onVideoData(uint32_t streamId, const VKL::AVCORE::RenderVideoFrame* frame) override;
    void onRenderAudio(int unused, const VKL::AVCORE::RenderAudioFrame* frame) override;
    void onPreviewData(uint32_t deviceId, int value1, int value2) override;

    // ---- IM events.
    void onStatus(int type, const char* text) override;
    void onError(int type, const char* text) override;
    void onTextMsg(const IMSender& sender, const char* text) override;
    void onSysMsg(const IMSender& sender, const IMLiveSysMsg* msg) override;
    void onCustomMsg(const IMSender& sender, const IMCustomMsg& msg) override;
    void onGroupReportMessage(int reportType, const char* groupId, int reserved) override;
    void onGroupTipsMessage(const char* groupId, int tipType, unsigned int memberCount) override;

    // ---- Log file and uploads.
    // Opens the SDK log file in the log folder and installs its handler; does nothing once a handler is saved.
    void installLogHandler();
    // Uploads the log files of the log folder (force: every file, to the direct upload).
    void uploadLogFiles(bool force);
    // Every stream the room plays ends for the client: each stream of the back-end client's table is reported to the
    // room event sink as removed, in one report (live command 110 and the merge switch).
    void stopAllPulls();
    // Takes the automatic upload's interval from the back-end client's uploadErrorLogTimeGap (milliseconds).
    void refreshUploadInterval();
    // The 1000 ms status tick: gated by the status schedule while in a room; runs the automatic log upload.
    void statusTick();

    // ---- Statistics.
    // The network event of a push start or stop ("startstream", "stopstream") for the monitor reports.
    void reportNetworkEvent(const std::string& event, const std::string& streamName);

    // ---- The engine's configuration file (vksdk_config) and its microphone-mix setting.
    // Reads the file (empty path: the log folder + "vksdk_config"); answers the text, empty when nothing was read.
    std::string loadConfig(const std::string& path);
    // Stores the text and writes it, scrambled when the loaded file was.
    void updateConfig(const std::string& text);
    // Hands the "mic_mix" value of the configuration text to the mic-mix command handler.
    void initMicMix();
    // Records a new mix command in the process's SDK object's configuration and saves it when it changed.
    static void MicMixCommand(int command, void* userData);
    std::string configText() const;

protected:
    // A live message inside the played stream `streamName` (empty: not known): its log line, then the client's
    // live-question listener with the stream's name. Nothing for empty data.
    void deliverLiveMessage(const std::string& streamName, const char* data, int size);
    // What initSdk hands along its chain of back-end replies.
    struct InitChain {
        std::string token;
        SdkCompletion done;
        std::string userId;
        std::string account;
        std::string appId;
    };
    // Init chain steps, each run by a back-end reply: the large-live answer (A), the server configuration answer (B)
    // and the analytics answer (C).
    void initOnLargeLive(const InitChain& chain, int largeLive, bool enableAAC);
    void initOnConfig(const InitChain& chain, int code, const AV_PARMS& params);
    void initOnAnalytics(int code);
    // Registers the core-library callbacks and starts the core library; false (init completed with 7000) on failure.
    bool initStartCore(const InitChain& chain);
    // Moves to LOGINIMINPROCESS, keeps the completion and logs in to IM; false when the SDK is stopping.
    bool initLoginIM(const InitChain& chain);
    // Completes an init that did not reach the IM login (ends the init in progress).
    void finishInit(const SdkCompletion& done, int code, const char* text);
    // Calls the kept init completion, if any, and ends the init in progress.
    void completeInit(int code, const char* text);
    // The local engine did not start after the IM login: state 9, the core library stopped, the init completed.
    void failInit(int code, const char* text);
    // The local engine's start after the IM login result; true when it started.
    bool startLocalEngine();
    // Reports the room's streams after a group entry.
    void reportRoomStreams();
    // The join-live agreement flow (command 108) and its push-stream answer.
    void onJoinLiveAgree();
    void onJoinLiveStream(int code, const char* text, const std::vector<RequestStreamInfo>& push);
    // Raises OnJoinLiveRespond(1) once per agreement: whoever clears `joining` first (step 5 or onLogin) raises it and
    // answers true. `line`, when given, is logged just before the raise.
    bool announceJoinLiveAgreement(const char* line = nullptr);

    // ---- Role changes (slots 100 and 110).
    // The push record a granted stream of the back end makes.
    static std::shared_ptr<StreamInfoEx> GrantedStream(const RequestStreamInfo& granted);
    // The preset push record, copied under its lock.
    std::shared_ptr<StreamInfoEx> presetPush();
    // Makes the one granted stream of a successful application the preset push record when none exists yet; the new
    // record, null when none was made.
    std::shared_ptr<StreamInfoEx> adoptPresetPush(int code, const std::vector<RequestStreamInfo>& push);
    // Tells the core library the media server: the mic-link server when set, else the room's.
    void applyMediaServer();
    bool largeLive() const;
    // OnChangeRoleJoinLive(code) when a room listener is set.
    void raiseRoleChanged(int code);
    void applyForAnchorStream();
    void onRoleChangeAnchor(int code, const char* text);
    void onRoleApply(int code, const std::vector<RequestStreamInfo>& push);
    // The round change's steps; each path ends in completeRound exactly once.
    void onRoundChangeAnchor(const std::shared_ptr<SdkCompletion>& round, int code, const char* text);
    void onRoundApply(const std::shared_ptr<SdkCompletion>& round, int code, const char* text,
                      const std::vector<RequestStreamInfo>& push);
    void completeRound(const SdkCompletion& done, int code, const char* text);

    // ---- Join-live (slots 48, 50, 51) and the join worker.
    // An agreed join request waiting to be answered.
    struct JoinRequest {
        std::string userId;
        uint32_t number = 0;  // the request number the worker's message carries
        int answer = 1;
    };
    // The core library's room login with the own push stream as room entry makes it (meeting or other mode; the
    // anchor's or a viewer's role); the library's answer.
    int loginCoreRoom(uint32_t roomId, const StreamInfoEx& own, int role);
    void onUnJoinRoomStatus(int code, const std::string& text, const std::vector<RequestStreamInfo>& push,
                            const std::vector<std::shared_ptr<PushStreamInfo>>& pull);
    // The worker: waits up to 10000 ms of the clock for a message while the room is entered; messages queued
    // meanwhile are handled 200 ms apart.
    int Run() override;
    void handleJoinMessage(const win::MSG& msg);
    // Sends the agreement (command 9, answer 1) to the guest of that request number.
    void answerAgreedGuest(uint32_t number);
    // Hands command 108 to this object's own IM handler, sent by the own user.
    void deliverOwnAgreement();
    // Under the join-request lock: the list emptied, the join-request mark cleared, the first completion marked.
    void completeJoin();
    // The VideoFrame source kind of a back-end stream type (1001, 2001, 5001: 1; 3001: 2; 6001: 3; 4001: 4; 7001: 5).
    static int VideoKindOf(int streamType);
    // One RoomStreamInfo of a stream of the table.
    static RoomStreamInfo ToRoomStream(const PushStreamInfo& info);

    // ---- Room entry and leave.
    // Which operation runs an entry: its checks, log texts and continuation differ.
    enum class EntryKind { Entry, EntryEx, Attach };
    // What an entry hands along its replies: the caller's completion, the operation, the role argument, whether the
    // back end was asked as the anchor and the owner of large-room streams and anchor of the IM check, when the room
    // record gives one (entryRoomEx, attachRoom).
    struct RoomEntry {
        SdkCompletion done;
        EntryKind kind = EntryKind::Entry;
        int role = 0;
        bool anchorRequest = false;
        std::string roomId;
        std::string recordMaster;
    };
    using RoomEntryPtr = std::shared_ptr<const RoomEntry>;
    // The refusals of entryRoom and entryRoomEx, in order: false (completion called, nothing changed) on the first.
    bool entryRefused(const RoomEntry& entry);
    // Step 3 of every entry: the room fields reset for the new room.
    void prepareEntry(const std::string& roomId, int role);
    // The entry mode mark of entryRoom: the SDK's own id, also behind the token's business prefix.
    bool isOwnEntryId(const std::string& userId) const;
    // The large-room viewer: in at once, the IM group, and the room's eight CDN streams when a listener is set.
    void enterLargeRoomAsViewer(const RoomEntryPtr& entry, const std::string& owner);
    void startLargeRoomStreams(const std::string& owner);
    // The back end's enter answer (entryRoom).
    void onEnterReply(const RoomEntryPtr& entry, int code, AV_PARMS& params);
    // The entry of entryRoomEx and attachRoom: the anchor of the room record, anchor request for role 1.
    static RoomEntryPtr EngineEntry(EntryKind kind, const VKLIVE_INTER::HttpEnterRoomResult& result, int role,
                                    const char* roomId, SdkCompletion done);
    // entryRoomEx and attachRoom after their state change: the large-room viewer, or the result taken over and the
    // entry continued.
    void enterFromResult(const RoomEntryPtr& entry, const VKLIVE_INTER::HttpEnterRoomResult& result);
    // The room engine's enter result taken over by the back-end client and the local engine (entryRoomEx, attachRoom).
    void adoptEnterResult(const VKLIVE_INTER::HttpEnterRoomResult& result);
    // From the worker start on: the push-stream application or the finish.
    void continueEntry(const RoomEntryPtr& entry);
    void onEntryApply(const RoomEntryPtr& entry, int code, const std::vector<RequestStreamInfo>& push);
    void finishEntry(const RoomEntryPtr& entry, int code);
    // attachRoom's end: the room settings adopted, nothing reported.
    void adoptRoom(const RoomEntryPtr& entry, int code);
    // The large-room viewer setting of an entry through the back end: the IM group without a push stream.
    void enterRoomGroupAsViewer(const RoomEntryPtr& entry);
    // Registers the IM check of anchor-side commands (the room record's anchor: `fixedAnchor` when given, else the
    // back-end client's at check time; attachRoom registers none), then joins the room's IM group (`exText`: with
    // entryRoomEx's log text).
    void joinRoomGroup(const RoomEntry& entry, bool exText, const std::string& fixedAnchor);
    // Registers with the IM manager the check of anchor-side commands: from `fixedAnchor` when given, else from the
    // back-end client's room anchor, read when a command arrives.
    void installAnchorCheck(const std::string& fixedAnchor);
    // Sets the room-entering flag and starts the worker when it is not running.
    void startJoinWorker(const RoomEntry& entry);
    // Clears the room-entering flag and stops and joins the join worker (leave, unInitSdk, Release, destruction), so
    // that it never outlives the parts it calls. Raised on the worker itself it only clears the flag: the loop ends at
    // its next check. `forGood` (destruction) also refuses every later start, such as a late entry reply's.
    void stopJoinWorker(bool forGood = false);
    // The exit step of the process's object: its join worker stopped for good.
    static void StopProcessJoinWorker();
    // Unmarks `object` when it is the process's object (its destruction).
    static void ForgetProcessObject(VelkanLiveSDKImpl* object);
    // The monitoring report of an entry (analytics on).
    void sendEntryReport();
    // The media servers for the core library: the mic-link server, else the room's "%s:%d;".
    std::string roomServers() const;
    // The leave of the back end answered (code, text); `viewer` for the viewer request.
    void onLeaveReply(const SdkCompletion& done, bool viewer, const std::string& roomId, int code, const char* text);
    // The room-leave completion stored for the IM handler: room text id emptied, caller called, room state released.
    SdkCompletion leaveWrapper(SdkCompletion done);
    // Releases the own push stream and empties the room-entry completion.
    void releaseRoomEntry();
    void releaseOwnPush();

    // ---- Pulled streams (CDN players of the player library, or the core library).
    // A new CDN player with its settings applied, attached to `url` and playing; with the answers of Attach and Play.
    struct PlayerStart;
    // `full` adds the volume steps that a restarted player goes without. Throws what the player library throws.
    static PlayerStart MakePlayer(PushStreamInfo& info, const std::string& url, bool full, float pullVolume);
    // The players' frame and live-message functions stop reaching `sdk` (its destructor).
    static void ForgetPlayerOwner(VelkanLiveSDKImpl* sdk);
    // StartPullStream and ChangePullStreamQuality; `change` replaces a playing CDN player by one for the new level.
    int startPull(const char* streamName, int level, bool change);
    // Whether a stream of direction `di` plays from its CDN address (direction 0, or a viewer outside a meeting).
    bool playsFromCdn(int di) const;
    // Detaches and stops a CDN player, with its two log lines.
    static void stopCdnPlayer(const PushStreamInfo& info, const std::shared_ptr<playersdk::PlayerSDK>& player);
    // The WARN line of a pulled stream that also has a device link.
    void reportReplay(const char* op, int sid);
    // The player library's functions: status (context: the stream number), frame and live message (context: the
    // stream record). They run on the player's thread.
    static int PlayerStatusFn(playersdk::StatusCode status, void* context);
    static void PlayerFrameFn(bool isVideo, const void* frame, void* context);
    static void PlayerQuestionFn(const char* data, int size, void* context);
    // Replaces a failed CDN player by a new one for the same address (never on the player's thread).
    static void RestartPlayer(const std::shared_ptr<PushStreamInfo>& info);
    void onPlayFrame(PushStreamInfo& info, const playersdk::Bitmap* bitmap);
    std::string joinLiveServer() const;
    AV_PARMS avParams() const;

    struct DeviceIdEntry {
        int type = 0;
        std::string strId;      // the engine's device id
        std::string strDestId;  // the client's device id
        std::string decodedId;
    };
    // The push being requested: its two texts and device list.
    struct PushRequest {
        std::string streamKey;
        std::string deviceList;
        std::vector<std::string> deviceIds;
    };
    struct FirstFrame {
        bool announced = false;
    };

public:
    // ---- Device open and close.
    // What a window, screen or media-file request carries beside the device id.
    struct DeviceParam {
        WindowHandle window = 0;
        int handleIsId = 0;  // 1: the device id is the handle's decimal text; 0: the handle is looked up
        int fps = 0;
        int flag = 0;  // the window's capture flag
        int left = 0, top = 0, right = 0, bottom = 0;
        bool loop = false;
        MediaFileStatusCallback status = nullptr;
        void* userData = nullptr;
    };
    // Kind bits of the open and close routines.
    static constexpr uint32_t kKindPublish = 0x1;
    static constexpr uint32_t kKindMic = 0x2;
    static constexpr uint32_t kKindSpeaker = 0x4;
    static constexpr uint32_t kKindCamera = 0x8;
    static constexpr uint32_t kKindScreen = 0x10;
    static constexpr uint32_t kKindWindow = 0x20;
    static constexpr uint32_t kKindMediaVideo = 0x40;
    static constexpr uint32_t kKindMediaAudio = 0x80;
    static constexpr uint32_t kKindAccompany = 0x100;
    static constexpr uint32_t kKindCoreMic = 0x200;
    // The common routines of every open and close; an SDK code.
    int openDevice(uint32_t kind, const std::string& deviceId, const DeviceParam* param);
    int closeDevice(uint32_t kind, const std::string& deviceId, const DeviceParam* param);
    // The slots named by a client id: a null id answers -1, an id the cache does not hold 0 (logged), else the open
    // or close of the engine's id.
    int clientDeviceOp(const char* clientId, uint32_t kind, bool open);
    // Whether the room publishes through the core library (its meeting or join-live flag).
    bool coreRoadActive() const { return m_meeting.load() || m_joinLive.load(); }

    // ---- Local frames.
    // The entries registered with the local engine; the user value is the device's numeric id.
    static void onAudioData(AudioFrame* frame, void* extra, void* userValue);
    static void onVedioDataCb(VideoFrame* frame, void* extra, void* userValue);
    static void onVideoPreTreatmentCB(VideoFrame* frame, void* extra, void* userValue);

protected:
    // Makes this object the one the entries hand frames to (the process has one); the destructor stops it.
    void receiveFrames();
    void stopReceivingFrames();
    // The link of the device with that use id, with its device and stream copied under the link-list lock.
    void findFrameLink(uint32_t numId, std::shared_ptr<StreamDeviceInfo>* link, std::shared_ptr<DeviceInfoEx>* device,
                       std::shared_ptr<StreamInfoEx>* stream);
    void handleAudioFrame(AudioFrame* frame, void* extra, uint32_t numId);
    void handleVideoFrame(VideoFrame* frame, void* extra, uint32_t numId);
    void handlePretreatmentFrame(VideoFrame* frame, void* extra, uint32_t numId);
    // The three per-device callback setters; an SDK code.
    enum class FrameSlot { Audio, Video, Pretreatment };
    int setDeviceCallback(FrameSlot which, uint32_t kind, const std::string& deviceId, void* callback, void* userData);

    // ---- Device lookups (the device-list cache and the registry).
    // The client's form of an engine device id: what follows the first ":", with "#3A" as ":" and then "#22" as
    // "#"; an id without ":" unchanged. False for an empty id.
    static bool decodeDeviceId(std::string* out, const std::string& id);
    // The cache entry whose client id is exactly `clientId`; false when none.
    bool FindInterId(const std::string& clientId, DeviceIdEntry* out);
    // The engine id of a client id through the cache; false (logged "FindInterId faild") when it is not there.
    bool mapClientId(const char* clientId, std::string* engineId);
    // True when the cache holds an entry of that device type.
    bool hasDeviceTypeEntry(int type);
    // Drops every cache entry of the device type; always true.
    bool removeDeviceListEntry(int type);
    // Asks the local engine for the kind's devices and stores them in the registry when it answers 0; its answer.
    int queryDeviceList(int kind);
    // The local engine's audio information (its slot 31) for the value; nothing calls it.
    const LocalAudioInfo* localAudioInfo(int value);
    // The completion of the audience monitor's stop request: the caller's completion gets (code, text); the state
    // bits record whether the monitor keeps running.
    void onStopMonitorAudience(const SdkCompletion& done, int code, const char* text);
    // True when two of the devices (ids the local engine knows) have one device type.
    bool hasSameTypeDevice(const std::vector<std::string>& deviceIds);
    // Bits per sample of the local engine's audio format code; 0 for an unknown code.
    static int bitsPerSample(int format);
    // The screen-share rectangle check against the measured screen; four zeros are the whole screen.
    static bool checkScreenRect(int left, int top, int right, int bottom);
    // ---- The speaker check before a core-road publish: lowers the default microphone's boost, then fixes the
    // speakers' format when several speakers are configured. Every failure ends its step with a log line.
    static void speakerCheck();
    // Sets the parts named "麦克风增强" or "麦克风加强" on the default capture endpoint's path to their minimum level.
    static void setMicBoostToMinimum();
    // True when the speaker configuration value is below 10.
    static bool hasMultiSpeakerConfig();
    // On Windows 7 and 10, writes the plain 48 kHz stereo format to the registry properties of the render endpoint
    // named "扬声器"; true when all five values were written.
    static bool fixSpeakerFormat();

    // The push type of the open microphone with that id, 0 when none.
    int micPushType(const std::string& deviceId);

    // The core road's device notices (device id, type, state).
    virtual void OnDeviceChange(const char* deviceId, int type, int state);
    static void DeviceChangeTrampoline(const char* deviceId, int type, int state, void* userData);

    // ---- Pause and resume (slots 116-119): the four slots' common steps.
    enum class PauseSlot { PausePush, ResumePush, PausePull, ResumePull };
    int pauseOrResume(PauseSlot slot, const char* streamId, int flag);
    // ---- Core-library capture figures: the frame rate and kbit/s reported for a published stream, kept on its links.
    void storeCaptureFigures(uint32_t streamId, uint32_t fps, uint32_t bitsPerSecond);
    // The room's text id, copied under its lock.
    std::string roomTextId() const;
    void setRoomTextId(const std::string& id);

    // ---- Publishing: the push pipeline of startPushStream, its twin and the stops.
public:
    // startPushStream under a key the room engine gives (its merge switch pushes again under the old keys); the
    // report carries tag 1.
    void startPushStreamMergeSwiftLink(const char* deviceIds, int count, const char* streamKey, SdkCompletion done);
    // stopPushStream driven by the platform's stop message: tag 1 in the stop report and no network event.
    int stopPushStreamByMessage(const char* streamKey, SdkCompletion done);

protected:
    // One start's values, carried from stage to stage; it completes its caller exactly once.
    struct PushStart;
    using PushStartPtr = std::shared_ptr<PushStart>;
    void startPush(const char* entryName, const char* deviceIds, int count, char* keyOut, const std::string& givenKey,
                   int tag, SdkCompletion done);
    // The refusals of a start in order; false (completion called, nothing changed) on the first.
    bool pushRefused(PushStart& start, const char* deviceIds, int count);
    void choosePushSize(PushStart& start);
    void onApplyReply(const PushStartPtr& start, int code, const char* text, const std::vector<RequestStreamInfo>& push,
                      const std::vector<std::shared_ptr<PushStreamInfo>>& pull);
    void publishStage(const PushStartPtr& start, int code, const std::string& text,
                      const std::shared_ptr<StreamInfoEx>& stream);
    int publishOnCore(const PushStartPtr& start);
    int publishLocally(const PushStartPtr& start, bool* stopped);
    // The core road's wait for the publish result, bounded by vksdk.publishResultTimeoutMs.
    void watchPublish(const PushStartPtr& start);
    void connectionStage(const PushStartPtr& start, int code, const std::string& text);
    void onReportReply(const PushStartPtr& start, int code, const char* text);
    void failureWorker(const PushStartPtr& start, int code);
    void stoppedWorker(const PushStartPtr& start);
    // Runs a worker of the start as a task of the library's threads after `delayMs` on the clock, unless the object
    // goes first; it owns the start, and acts holding the start's wait lock, so the destructor waits for it.
    void runPushWorker(const PushStartPtr& start, uint64_t delayMs, std::function<void()> work);
    // Lists the start among those whose waits the object's destructor ends.
    void keepAbandonable(const PushStartPtr& start);
    // Ends a start that failed or was stopped: devices unlinked, the publish stopped on its road when one was made,
    // the push type's bits and STARTINGPUSH cleared, the caller completed.
    void endPushStart(const PushStart& start, bool stopPublish, int code, const std::string& text);
    void stopPublishOfStart(const PushStart& start);
    bool pushStopped(const std::string& key);
    void setStopByKey(const std::string& key, bool stop);
    // Makes `start` the start of its key; answers the earlier one still pending under that key (see endReplacedStart).
    void claimPushKey(const PushStartPtr& start);
    // Ends a pending start whose key a newer start took: its publish stopped, its devices unlinked, its caller answered
    // as stopped from outside. Its later stages find it replaced and do nothing more.
    void endReplacedStart(PushStart& earlier);
    void unlinkStream(const std::shared_ptr<StreamInfoEx>& stream);
    int stopPush(const char* streamKey, int tag, SdkCompletion done);
    // The stop report of a stream: one StopPush2 entry, the reply only logged with the local stop's result.
    void sendStopReport(const std::string& streamName, int tag, int stopResult);
    // Ends the waits for publish results and the workers' delays without acting on them (the object goes).
    void abandonPublishWatches();
    std::mutex m_publishWatchLock;
    std::vector<std::weak_ptr<PushStart>> m_publishWatches;

    // Fields, in the order the object's parts use them.
    std::mutex m_vtDeviceIdMapLock;
    std::vector<DeviceIdEntry> m_vtDeviceIdMap;
    std::unique_ptr<Timer::TaskTimerQueue> m_timerQueue;
    std::mutex m_scheduleLock;  // guards the four schedules
    SdkSchedule m_statusSchedule;
    SdkSchedule m_secondSchedule;
    SdkSchedule m_thirdSchedule;
    SdkSchedule m_uploadSchedule;
    LiveRequest* m_liveRequest = nullptr;
    std::atomic<int> m_env{0};
    ClientListeners m_listeners;
    std::atomic<bool> m_initSdk{false};
    SdkUserState sdkState;
    AV_PARMS m_avParams;
    std::atomic<uint32_t> m_roomId{0};
    std::string m_userId;
    std::string m_account;
    std::atomic<int> m_logLevel{kDefaultLogLevel};
    mutable std::mutex m_logPathLock;
    std::string m_logPath;
    std::atomic<int> m_rcValue{1};
    std::string m_joinLiveServer;  // mic-link server address
    std::atomic<bool> m_localAudioMuted{false};
    std::atomic<bool> m_meeting{false};
    std::atomic<bool> m_joinLive{false};  // the room allows join-live
    std::atomic<int> m_role{0};
    std::atomic<int> m_micLinkNumber{kNoJoinLivePush};
    std::mutex m_pushRequestLock;
    PushRequest m_pushRequest;
    std::mutex m_pusherListLock;
    std::vector<std::string> m_pusherList;
    std::mutex m_vtSDInfoListLock;
    std::vector<std::shared_ptr<StreamDeviceInfo>> m_vtSDInfoList;
    sdkDeviceInfoMgr m_sdkDeviceInfoMgr;
    // Join-live state.
    std::atomic<int> lm{0};
    std::atomic<int> LM{0};
    std::atomic<bool> joining{false};
    std::atomic<int> m_joinStep{0};
    std::atomic<bool> reqLM{false};
    std::atomic<bool> m_joinActionFlag{false};
    std::atomic<bool> m_joinActionPush{false};
    std::atomic<bool> WillPush{false};
    std::atomic<bool> m_hasComplete{false};
    std::atomic<bool> m_kicked{false};
    std::string m_micLinkStream;
    std::mutex m_micVolumeLock;
    std::map<std::string, int> m_micVolumes;
    std::atomic<bool> m_roomEntering{false};
    std::mutex m_joinWorkerLock;  // serialises the join worker's start and stop (entry reply threads, leave, release)
    bool m_joinWorkerClosed = false;  // under m_joinWorkerLock: the object is going, no worker starts any more
    std::mutex m_joinRequestLock;
    std::vector<JoinRequest> m_joinRequests;
    mutable std::mutex m_roomTextLock;
    std::string m_roomTextId;
    std::atomic<int> m_roleChange{0};
    std::atomic<int> m_pushWidth{0};
    std::atomic<int> m_pushHeight{0};
    std::atomic<bool> m_exceptionLog{false};  // automatic log upload; "analytics off" is its inverse
    std::atomic<float> m_pullVolume{100.0f};
    std::mutex m_mapStopStreamByKeyLock;
    std::map<std::string, bool> m_mapStopStreamByKey;
    std::map<std::string, std::weak_ptr<PushStart>> m_pushStartByKey;  // the latest start of each key (same lock)
    std::atomic<int> m_lastPullFps{0};
    std::atomic<int> m_lastPullBitrate{0};
    std::atomic<bool> m_secondAnchorFrame{false};
    std::atomic<bool> m_entryMode{false};
    std::atomic<int> m_downFlag{0};  // large-live value
    std::mutex m_firstFrameLock;
    std::map<std::string, FirstFrame> m_firstFrames;
    std::atomic<int> m_bizType{0};
    std::atomic<int> m_configValue{1};
    std::atomic<int> m_statCounter{0};
    // The ping probe: set by the init road, taken away by uninitialisation, read by the latency query; the pointer is
    // copied under m_pingLock, so a query running into an uninitialisation keeps the probe alive until it is done.
    std::mutex m_pingLock;
    std::shared_ptr<VKLIVE_COMMON::CPing> m_ping;
    std::atomic<bool> stopping{false};
    std::mutex m_presetPushLock;
    std::shared_ptr<StreamInfoEx> m_presetPush;
    mutable std::mutex m_configLock;  // guards the three configuration fields
    std::string m_configPath, m_configText;
    bool m_configScrambled = false;
    std::atomic<bool> m_initInProgress{false};  // an accepted initSdk has not completed yet
    mutable std::mutex m_avParamsLock;
    mutable std::mutex m_joinLiveServerLock;
    std::mutex m_micLinkLock;
    std::shared_ptr<StreamInfoEx> m_micLinkStreamInfo;
    std::mutex m_pushStatusLock;
    SdkCompletion m_pushStatusCallback;  // the publishing road's push-status report
    SdkLogUploader m_logUploader;
    SdkLogFile m_logFile;

    // ---- Media files, recording, audience monitoring, the IM SDK texts and live messages.
protected:
    // The refusals MonitorAudience and StopMonitorAudience share, in order (8000, 8007, 8014): false (logged, the
    // completion called) on the first, true when none applies.
    bool monitorAllowed(const SdkCompletion& done);
    // The reply of the monitor request: the state bits follow the code, then the caller's completion runs once.
    void onMonitorAudience(const SdkCompletion& done, int code, const char* text, const char* data);
    // StartRecord (start) and endRecord: the refusals in order, each completed with its code; else the request for
    // the names of the listed pushes, its reply handed to the completion. 0 when the request was sent, else -1.
    int recordRequest(bool start, const char* liveId, const char* keyList, SdkCompletion done);
    // The stream names of the pushed streams whose keys the ";"-separated list names, in list order.
    std::vector<std::string> pushedStreamNames(const std::string& keyList);

    // A message waiting for the sender: its 16-byte id, the caller's text, the bytes handed on (the text's length
    // plus its zero at most) and how many sends it has left.
    struct LiveMessage {
        std::array<unsigned char, 16> id{};
        std::string data;
        int size = 0;
        int sendsLeft = 0;
    };
    static constexpr int kLiveMessageSends = 5;
    static constexpr uint64_t kLiveMessagePauseMs = 1000;
    // The sender thread's body: sends the queue's front message, then pauses kLiveMessagePauseMs on the clock layer;
    // leaves once the quit flag is set.
    void liveMessageSender();
    // One send through the core library (meeting or join-live room) or the local engine. Under m_liveMsgLock.
    void sendLiveMessageNow(const LiveMessage& message);
    // Starts a sender thread into m_liveMsgThread. Under m_liveMsgLock; false (logged) when no thread could be made.
    bool startLiveMessageSender();
    // Sets the quit flag, wakes the sender and waits for it to leave (Release, initSdk, unInitSdk, destruction). The
    // queue stays. Answers whether a sender thread was joined.
    bool stopLiveMessageSender();

    std::mutex m_imTextLock;  // guards the four IM SDK texts
    std::string m_imToken, m_imBizNo, m_imAccountType, m_imAppId;
    // The live-message queue and its one sender. The queue, the started and restart flags and the thread handle are
    // changed under m_liveMsgLock; the quit flag is set under it too.
    std::mutex m_liveMsgLock;
    win::TimedCondition m_liveMsgSignal;
    std::list<LiveMessage> m_liveMsgQueue;
    bool m_liveMsgStarted = false;
    // A message arrived while the sender was told to leave: the leaving sender hands over to a new one.
    bool m_liveMsgRestart = false;
    std::atomic<bool> m_liveMsgQuit{false};
    std::thread m_liveMsgThread;

    // ---- Status and statistics queries (slots 58-67, 70-77, 126, 128).
protected:
    // The push bit rate (kbit/s) of the stream with that key: the core library's figure in join-live, else the local
    // engine's for the stream's push type; -1 while that figure is not measured; 0 for no such stream.
    int pushBandwidthOf(const std::string& streamKey);
    // The local engine's encode time of the stream with that key (`video` or audio); -1 when not measured.
    int encodeMsOf(const char* streamKey, bool video);
    // The pull bit rate (kbit/s) of one stream of the back-end client's table: its player's, or the core library's
    // statistics entry's, else 0.
    static int pullBandwidthOf(const PushStreamInfo& info);
    // The push rate the pushed streams should reach: 160 per microphone-only stream plus the target bit rate of the
    // local engine's video information for the others; 1000 when that is 400 or less.
    int expectedPushRate();
    // The keys of the push-stream map that are not marked stopped.
    std::vector<std::string> activePushKeys();
    // The latency target's IPv4 address (network byte order), resolved on the first call that succeeds; 0 while
    // resolution fails.
    uint32_t latencyAddress();
    // The local-engine push type of the opened device with that id in the device table (its engine id, or the client's
    // id of the device list), read under the table's lock; false when the device is not there.
    bool devicePushTypeOf(const char* deviceId, int* pushType);
    // The probe the latency query uses (null without one).
    std::shared_ptr<VKLIVE_COMMON::CPing> pingProbe();

    std::mutex m_latencyTargetLock;  // serialises the resolution of the latency target
    std::atomic<uint32_t> m_latencyAddress{0};
    std::atomic<bool> m_latencyReresolve{true};
};

}  // namespace NS_VelkanliveSdk
