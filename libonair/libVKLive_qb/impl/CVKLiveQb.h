// The SDK object the client program receives: VelkanLiveSDK::getInstance hands out the one CVKLiveQb of the process.
// It is the core-library engine (its base) and the owner of the room engine (CVKLive): every routed operation asks
// the room engine, at the moment of the call, whether a media vendor is selected, and then runs the room engine's
// operation (the vendor road) or the base's operation of the same number (the core road). It also receives the room
// engine's reports (VKLiveHandler, VKDeviceHandler, RoomEventHandler, VKMessageHandler) and turns them into calls on
// the client's callbacks.
//
// Files: CVKLiveQb.cpp holds construction, the routing rule, initialisation, rooms, the object's own operations and
// VKLiveHandler; CVKLiveQbDevice.cpp holds the device, volume and media-file operations and VKDeviceHandler;
// CVKLiveQbStream.cpp holds IM, join-live, publishing, playing, statistics and recording, the IM receivers and the
// room engine's stream and merge-type reports.
//
// Threads: client calls come from any thread; the room engine's reports arrive on the vendor's, IM and HTTP threads.
// One lock of the object (m_lock) guards the kept callbacks, the event sink, the IM callback, the force-offline
// object, the disconnect function, the ids, the joins and the stream maps: a report copies what it needs under it
// and calls the client outside it. The process's object is created on the first getInstance, from any thread, and
// lives until the process exits.
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libVKLive/RoomEventHandler.h"
#include "libVKLive/VKDeviceHandler.h"
#include "libVKLive/VKLiveHandler.h"
#include "libVKLive/VKMessageHandler.h"
#include "libVkLiveSdk/VelkanLiveSDKImpl.h"
#include "win/ThreadGroup.h"

namespace VKLIVE_COMMON {
class CVKLive;
class IAdaptQb;
class IEnterRoomSwitch;
class MergeSwitchWorker;
class WhenAllTask;
}  // namespace VKLIVE_COMMON

namespace VKLIVE {
class IVKLive;
}

namespace NS_VelkanliveSdk {

class CVKLiveQb : public VelkanLiveSDKImpl,
                  public VKLIVE::VKLiveHandler,
                  public VKLIVE::VKDeviceHandler,
                  public VKLIVE::RoomEventHandler,
                  public VKLIVE_COMMON::VKMessageHandler {
public:
    // A callback the client registered, with its user data.
    template <typename Fn>
    struct KeptCallback {
        Fn callback = nullptr;
        void* userData = nullptr;
    };
    // A per-stream play-video callback of the vendor road; an empty callback means none.
    struct cbBLock {
        PlayVideoCallback callback = nullptr;
        void* userData = nullptr;
    };

    // The process's room engine.
    CVKLiveQb();
    // Stops the join worker before this class's part goes (the worker calls the object's virtual functions) and
    // takes this object's handlers back from the room engine.
    ~CVKLiveQb() override;
    CVKLiveQb(const CVKLiveQb&) = delete;
    CVKLiveQb& operator=(const CVKLiveQb&) = delete;

    // ---- VelkanLiveSDK, in table order (120 is the base's).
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
    // 12-28, 32-40, 44, 80-93, 105, 106, 111, 112: CVKLiveQbDevice.cpp.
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
    /*  41 */ int Reserved41(int a, int b, int c, int d) override;
    /*  42 */ int Reserved42() override;
    /*  43 */ void Reserved43(int a, int b) override;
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
    /*  62 */ bool Reserved62(int value) override;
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
    /* 107 */ void Reserved107(int value) override;
    /* 108 */ void SetConnCallback(TIMConnCallBack* callback) override;
    /* 109 */ void Reserved109(int value) override;
    /* 110 */ int ChangeRoleWhenRound(bool anchor, SdkCompletion done) override;
    /* 111 */ bool OpenAccompany() override;
    /* 112 */ bool CloseAccompany() override;
    /* 113 */ int SetJoinActionFlag() override;
    /* 114 */ void StartSlaveJoinLive() override;
    // Logs "CVKLiveQb::Release()" and releases the core-library engine; the object stays.
    /* 115 */ int Release() override;
    /* 116 */ int pausePushStream(const char* streamId, int flag) override;
    /* 117 */ int resumePushStream(const char* streamId, int flag) override;
    /* 118 */ int pausePullStream(const char* streamId, int flag) override;
    /* 119 */ int resumePullStream(const char* streamId, int flag) override;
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

    // ---- The object's own room events (133-139): raised on the client's sink only while a vendor is selected and a
    // sink is set, arguments unchanged.
    /* 133 */ virtual void onCompleteJoinLive(int result);
    /* 134 */ virtual void onChangeRoleJoinLive(int result);
    /* 135 */ virtual void onRoomEvent5(int a, int b);
    /* 136 */ virtual void onRoomEvent6(int a, int b);
    /* 137 */ virtual void onJoinLiveRequest(const char* fromUserId, const char* roomId);
    /* 138 */ virtual void onJoinLiveRespond(int result, const char* fromUserId);
    // 139; also the room handler's round entry (one name, one body): a round failure of the room engine reaches the
    // client's OnRound.
    /* 139 */ void onRound(int value) override;

    // ---- VKLiveHandler.
    // The IM and core-library entries of the same names stay the base's.
    using VelkanLiveSDKImpl::onDisconnect;
    using VelkanLiveSDKImpl::onError;
    void onDisconnect() override;
    void onForceOffline() override;
    void onInit(int code, const char* text) override;
    void onUnInit(int code, const char* text) override;

    // ---- VKDeviceHandler (CVKLiveQbDevice.cpp).
    void onDeviceChange(const char* deviceId, int kind, int state) override;
    void onDeviceOpen(int kind, const char* deviceId, int code) override;
    void onDeviceClose(int kind, const char* deviceId, int code) override;
    void onVideoPreprocess(int kind, const char* deviceId, VKLIVE::EngineVideoFrame* frame) override;
    void onLocalVideo(int kind, const char* deviceId, VKLIVE::EngineVideoFrame* frame) override;
    void onLocalAudio(int kind, const char* deviceId, VKLIVE::EngineAudioFrame* frame) override;
    void onRemoteVideo(const char* userId, int streamKind, const char* streamId,
                       VKLIVE::EngineVideoFrame* frame) override;
    void onRemoteAudio(const char* userId, int streamKind, const char* streamId,
                       VKLIVE::EngineAudioFrame* frame) override;
    void onMediaVideoFrame(VKLIVE::EngineVideoFrame* frame, int value) override;
    void onMediaAudioFrame(VKLIVE::EngineAudioFrame* frame, int value) override;
    void onMediaEvent(int code) override;

    // ---- RoomEventHandler: room entry and leave reach nobody; the stream and merge-type reports are
    // CVKLiveQbStream.cpp's.
    void onEnterRoom(int code, const char* text) override;
    void onLeaveRoom(int code, const char* text) override;
    // The room engine's stream report as the client's OnStreamUpdated, only while a vendor is selected and an event
    // sink is set.
    void OnStreamUpdated(int type, const VKLIVE::StreamUpdateEntry* entries, int count) override;
    // The stages of the room engine's merge switch: 0 and 1 hand devices and IM to the road now selected (0 also asks
    // the core road for the room's streams), 2 forgets a stopped stream, 3 republishes a stream under its key on the
    // road now selected, 4 uploads the logs. `completion`, when given, is called exactly once: phase 3 with the
    // republish's result, the others at once.
    void onMergeTypeChanged(int phase, const char* deviceIds, int count, const char* streamName,
                            StageCompletion completion) override;
    // A live message inside a played stream of the vendor road: to the client's live-question listener, as the core
    // road hands on the messages inside its streams.
    void onSEI(VKLIVE::SeiMessage* message) override;

    // ---- VKMessageHandler: to the client's IM callback, arguments unchanged. The group report entry is IMCallback's
    // entry of the same form too (one body).
    void onTextMessage(const IMSender* sender, const char* text) override;
    void onCustomMessage(const IMSender* sender, const IMCustomMsg* message) override;
    void onGroupReportMessage(int event, const char* roomId, int value) override;
    void onGroupTipsMessage(const char* roomId, int event, int count) override;
    // ---- IMCallback on the core road: to the client's IM callback, arguments unchanged.
    void onTextMsg(const IMSender& sender, const char* text) override;
    void onCustomMsg(const IMSender& sender, const IMCustomMsg& msg) override;
    void onGroupTipsMessage(const char* groupId, int tipType, unsigned int memberCount) override;

    // ---- IMCallback, while the core road holds the IM receiver (CVKLiveQbMerge.cpp): every live system message goes
    // to the base first; a merge change (300, 301) is then handed to the room engine's merge-switch worker.
    void onSysMsg(const IMSender& sender, const IMLiveSysMsg* msg) override;

protected:
    // An object over the given room engine (tests use their own engine); construction as the process's object.
    explicit CVKLiveQb(VKLIVE_COMMON::CVKLive* live);

    // ---- The routing rule.
    // Whether the room engine has a media vendor selected now (asked anew on every call).
    bool vendorSelected() const;
    // The join-live pending test of the vendor road: while the counter is positive logs
    // "<op> m_bRequestingLianmainew:%d" and answers true (the caller returns 0 without an engine call).
    bool joinLivePending(const char* op) const;
    // The room engine through each of its interfaces.
    VKLIVE::IVKLive& liveApi() const;
    VKLIVE_COMMON::IAdaptQb& door() const;
    VKLIVE_COMMON::IEnterRoomSwitch& roomSwitch() const;

    // ---- Copies of the kept fields, taken under m_lock.
    template <typename Fn>
    KeptCallback<Fn> kept(const KeptCallback<Fn>& field) const {
        std::lock_guard<std::mutex> lock(m_lock);
        return field;
    }
    template <typename Fn>
    void keep(KeptCallback<Fn>& field, Fn callback, void* userData) {
        std::lock_guard<std::mutex> lock(m_lock);
        field = {callback, userData};
    }
    ILiveRoomEvent* roomEventSink() const;
    // The event sink while a vendor is selected, else null.
    ILiveRoomEvent* vendorSink() const;
    std::string roomId() const;
    std::string userId() const;
    TVelkanExIMCallback* imCallback() const;
    std::string mediaFile() const;
    void setMediaFile(std::string file);

    // A join of the two engines' results (a WhenAllTask of 2) and the client completions waiting for it.
    struct EngineJoin;
    // A new join with `done` waiting: its completion logs the joined code and text (the init or the uninit line)
    // and calls every waiting completion with the code and "success" for 0, else the failing code's text.
    static std::shared_ptr<EngineJoin> MakeJoin(bool uninit, SdkCompletion done);
    // Whether the join still waits for a result.
    static bool Waiting(const std::shared_ptr<EngineJoin>& join);
    // Adds a completion to a join still waiting; false (nothing added) when there is none.
    static bool AddWaiter(const std::shared_ptr<EngineJoin>& join, SdkCompletion done);
    // Hands one result to the join (none: nothing).
    static void Report(const std::shared_ptr<EngineJoin>& join, int code, const char* text);
    // The end of a failed init: both engines stopped (whatever half succeeded), then `done` told (code, text).
    void rollBackInit(int code, std::string text, SdkCompletion done);

    // Lists every kind of device (camera, microphone, speaker, window, screen, in that order) through this object's
    // getDeviceList, so on whichever road is current, and discards the lists: the engine that lists rebuilds its
    // device table.
    void refreshDeviceLists();
    // The id of the first speaker the door lists on the vendor road; empty when it lists none.
    std::string firstSpeaker();

    // ---- The device buffer of the room engine's publishing (CVKLiveQbStream.cpp): five zero-filled slots of 256
    // bytes, one device id per slot.
    static constexpr int kDeviceSlots = 5;
    static constexpr int kDeviceSlotSize = 256;
    using DeviceBuffer = char[kDeviceSlots][kDeviceSlotSize];
    // The refusal text of a device list that does not fit the buffer (code -1).
    static constexpr char kInvalidDeviceList[] = "invalid device list";
    // Clears `buffer` and copies the ids of `deviceIds`, split at ";" (empty parts skipped), into its slots in order.
    // Answers the number of ids copied: 0 for null ids or a count of 0 or less; -1, the buffer left clear, when there
    // are more than five ids or one has 256 characters or more.
    static int SplitDeviceIds(const char* deviceIds, int count, DeviceBuffer& buffer);

    // The core road takes the IM events: this object becomes the IM manager's receiver and registers the core
    // engine's check of anchor-side commands (the room record's anchor: `anchor` when given, else the back-end
    // client's at check time). Only the engine that became the receiver removes its check.
    void becomeIMReceiver(const std::string& anchor);
    // The vendor road's publish and stop (CVKLiveQbStream.cpp): the client's completion travels with the request and
    // is called exactly once; the maps only record what is under way.
    void vendorStartPush(const char* deviceIds, int count, char* streamKey, SdkCompletion done);
    int vendorStopPush(const char* streamId, SdkCompletion done);
    // Phase 3 of a merge switch: the stream published again under its key on the road now selected.
    void republish(const char* deviceIds, int count, const char* streamKey, StageCompletion done);

    // ---- The merge change of the core road (CVKLiveQbMerge.cpp), on the room engine's merge-switch worker.
    // A device of a pushing stream of the core engine, as the switch found it when it began.
    struct OldStreamDevice {
        std::string deviceId;  // the client's id (the same on both roads)
        std::string engineId;  // the core engine's id
        uint32_t kindBits = 0;
        std::string streamKey;
    };
    // 301, and 300 while the core engine pushes nothing: plays stopped, the room engine's road selected.
    void changeMergeOnCore(int targetType);
    // 300 with a pushing stream: its stop, then the devices moved and the stream published again on the vendor road;
    // every wait at most `limitMs`. Reports OnMergeSwitchStart (entry 11) when the switch begins; answers what
    // OnMergeSwitch is to report at its end (none when no switch began), which the caller reports once it no longer
    // uses this object.
    std::optional<int> switchCorePushes(VKLIVE_COMMON::MergeSwitchWorker& worker, uint64_t limitMs, int targetType);
    // The stop's end: the devices closed, the vendor selected, the devices reopened and the stream published; true
    // when every device reopened and every publish answered 0.
    bool moveToVendor(VKLIVE_COMMON::MergeSwitchWorker& worker, uint64_t limitMs, int targetType,
                      const std::string& stoppedKey);
    // Whether this object is alive for the switch tasks it posted. A task holds the object while it uses it, with no
    // lock held (the client's switch events are called from it); the destructor clears the object and waits until no
    // task holds it, unless it runs on that task's own thread.
    struct SwitchGuard {
        // The object, held until Leave; null once it is going.
        CVKLiveQb* Enter();
        void Leave();
        // Clears the object and waits for the task that holds it.
        void Close();

        std::mutex mutex;
        std::condition_variable left;
        CVKLiveQb* self = nullptr;
        int holders = 0;
        std::thread::id holder;
    };
    std::shared_ptr<SwitchGuard> m_switchGuard = std::make_shared<SwitchGuard>();
    // The devices of the pushing streams when a switch began (the merge-switch worker only).
    std::vector<OldStreamDevice> m_oldStreamDeviceInfoList;

    // The room engine's entry reply (IEnterRoomSwitch), on the back-end client's or the vendor's thread.
    void onEngineEntry(int code, const VKLIVE_INTER::HttpEnterRoomResult& reply, int role, const std::string& roomId,
                       const SdkCompletion& done);

    // Guards the fields below (the stream maps included).
    mutable std::mutex m_lock;

    std::atomic<int> m_bRequestingLianmainew{0};  // join-live pending counter
    std::string m_sUserId;
    std::string m_sRoomId;
    VKLIVE_COMMON::CVKLive* const m_pLive;  // the room engine; never changes
    SdkCompletion m_fnEnterRoom;
    SdkCompletion m_fnLeaveRoom;
    TVelkanIMForceOfflineCallBack* m_pForceOfflineCallback = nullptr;
    SdkCompletion m_fnDisconnect;
    ILiveQuestionEvent* m_questionCallback = nullptr;
    void* m_questionUserData = nullptr;
    // The joins of the two engines' init and uninit results; each is shared by the reports that feed it.
    std::shared_ptr<EngineJoin> m_pInitTask;
    std::shared_ptr<EngineJoin> m_pUninitTask;
    win::ThreadGroup m_rollBacks{"qbRollBack"};  // the stops of failed inits
    std::map<std::string, std::shared_ptr<cbBLock>> m_mapPlayVideoCallback;
    KeptCallback<DeviceChangeCallback> m_deviceChange;
    KeptCallback<VideoFrameCallback> m_cameraFrame;
    KeptCallback<VideoFrameCallback> m_cameraPreTreatment;
    KeptCallback<VideoFrameCallback> m_windowFrame;
    KeptCallback<VideoFrameCallback> m_screenFrame;
    KeptCallback<AudioFrameCallback> m_mediaFileAudioFrame;
    KeptCallback<VideoFrameCallback> m_mediaFileVideoFrame;
    KeptCallback<MediaFilePlayStatusCallback> m_mediaPlayStatus;  // ShareMediaFile's status pair
    ILiveRoomEvent* m_pLiveRoomEvent = nullptr;
    TVelkanExIMCallback* m_pIMCallback = nullptr;
    std::string m_sMediaFile;
    std::map<std::string, std::string> m_mapPublishedStreams;
    std::map<std::string, SdkCompletion> m_mapStartPushCallback;
    std::map<std::string, SdkCompletion> m_mapStopPushCallback;
    std::atomic<bool> m_bJoinLive{false};
    // Whether this object handed the room engine its room or message handler (taken back when the object goes, even
    // after the client cleared its sink or IM callback).
    std::atomic<bool> m_bRoomHandlerGiven{false};
    std::atomic<bool> m_bSignalHandlerGiven{false};
};

}  // namespace NS_VelkanliveSdk
