// The room engine: one object per process (handed out by the exported getInstance) that holds the room record, its
// owner's handlers, the process-wide record store, the IM manager, the engine's back-end client and the media-vendor
// proxy. It initialises and shuts down the vendor road, turns every vendor result and event into store transitions,
// woken waiters and handler calls, runs the device operations on the vendor road and keeps the statistics.
//
// Bases in order: IVKLive (through VKLiveEntries), IMCallback, IEnterRoomSwitch, IMergeCallback and IAdaptQb (through
// AdaptQbEntries); the entries of the same name on IVKLive and IAdaptQb reach the live* and qb* operations.
//
// Threads: any thread. The engine's texts, room record, maps and pending completions sit under one engine mutex,
// which is never held across a proxy, IM, back-end client or store call, nor while a handler or completion runs (a
// pending completion is moved out under it and called after). The handler pointers, the statistics callbacks and the
// flags are atomics. Vendor results arrive on the vendor's threads, back-end completions on request threads, IM
// results on the IM threads; handlers are called on those threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/OnairExport.h"
#include "libVKLive/IEnterRoomSwitch.h"
#include "libVKLive/LiveRequest.h"
#include "libVKLive/RoomInfo.h"
#include "libVKLive/impl/AdaptQbEntries.h"
#include "libVKLive/impl/CVKLiveStat.h"
#include "libVKLive/impl/MergeSwitchWorker.h"
#include "libVKLive/impl/VKLiveEntries.h"
#include "libVKLive/impl/VendorInitWatch.h"
#include "libVKLive/impl/internal/CInternalStore.h"
#include "libVKLive/impl/internal/play/PlayTarget.h"
#include "libim/IMCallback.h"
#include "libim/IMManager.h"
#include "liveMerge/proxy/CVKLiveAPI.h"
#include "liveMerge/proxy/IMergeCallback.h"

struct CVKLiveTestAccess;

namespace NS_VelkanliveSdk {
class VelkanLiveSDK;
}

namespace VKLIVE_COMMON {

class CVKLive : public VKLiveEntries,
                public IMCallback,
                public IEnterRoomSwitch,
                public VKLiveMerge::IMergeCallback,
                public AdaptQbEntries {
public:
    // The process's engine (a function-local static, made on the first call).
    static CVKLive* instance();

    CVKLive();
    ~CVKLive() override;
    CVKLive(const CVKLive&) = delete;
    CVKLive& operator=(const CVKLive&) = delete;

    // ---- IVKLive ----
    const char* getVersion() override;
    void setEnvMode(int env) override;
    void setLogPath(const char* path) override;
    const char* getLogPath() override;
    void setLogLevel(int level) override;
    int getLogLevel() override;
    void setLiveHandler(VKLIVE::VKLiveHandler* handler) override;
    void init(const VKLIVE::EngineInitParam* param) override;
    void uninit() override;
    void setAdaptMode(int mode) override;
    void setDeviceHandler(VKLIVE::VKDeviceHandler* handler) override;
    int getDeviceList(int kind, VKLIVE::DeviceEntry* entries, int* count) override;
    int getDeviceInfo(const char* deviceId, VKLIVE::DeviceEntry* info) override;
    int getMicVolume(const char* deviceId) override;
    int setMicVolume(const char* deviceId, int volume) override;
    bool muteMic(const char* deviceId, bool mute) override;
    int getSpeakerVolume(const char* deviceId) override;
    int setSpeakerVolume(const char* deviceId, int volume) override;
    void muteSpeaker(const char* deviceId, bool mute) override;
    void openSysAccompany(const char* path) override;
    bool closeSysAccompany() override;
    bool setSysAccompanyVolume(unsigned volume) override;
    void openCamera(const char* deviceId, VKLIVE::WindowHandle view) override;
    void openScreen(const char* deviceId, VKLIVE::WindowHandle view, const VKLIVE::CaptureArea* area) override;
    void openWindow(const char* deviceId, VKLIVE::WindowHandle window, int windowMethod, VKLIVE::WindowHandle view,
                    const VKLIVE::CaptureArea* area) override;
    void closeWindow(const char* deviceId) override;
    void openMedia(const char* path, int flag, int unused) override;
    int pauseMedia(const char* path) override;
    int resumeMedia(const char* path) override;
    int seekMedia(const char* path, int position) override;
    int64_t getMediaDuration(const char* path) override;
    int64_t getMediaPosition(const char* path) override;
    int setMediaVolume(const char* path, float volume) override;
    float getMediaVolume(const char* path) override;
    void startPublish(char* keyOut, const char* deviceIds, int count, VKLIVE::PublishCompletion completion,
                      int* profile) override;
    void stopPublish(const char* streamId, VKLIVE::PublishCompletion completion) override;
    int pausePublish(const char* streamId, int what) override;
    int resumePublish(const char* streamId, int what) override;
    int startPlay(const char* streamId, VKLIVE::WindowHandle view, const VKLIVE::PlayOptions* options) override;
    int stopPlay(const char* streamId) override;
    int pausePlay(const char* streamId) override;
    int resumePlay(const char* streamId) override;
    int requestJoin() override;
    void rspJoin(int sequence, const char* userId, int result) override;
    int invite(const char* userId) override;
    void rspInvite(int sequence, const char* userId, int result) override;
    void endJoin(const char* userId) override;
    void setRoomHandler(VKLIVE::RoomEventHandler* handler) override;
    void enterRoom(const VKLIVE::RoomEnterParam* param) override;
    void leaveRoom() override;
    void setStreamStatCallback(VKLIVE::StreamStatCallback callback) override;
    int getStreamStat(const char* streamName, VKLIVE::StreamStat* stat) override;
    void setLocalStatCallback(VKLIVE::LocalStatCallback callback) override;
    int getSysStatus(VKLIVE::SysStatus* status) override;
    int sendLiveMessage(const VKLIVE::LiveMessageParam* param) override;
    void startRecord(VKLIVE::RecordRequest request) override;
    void endRecord(VKLIVE::RecordRequest request) override;
    int getRecordInfos(VKLIVE::RecordEntry* entries, int capacity) override;

    // ---- IMCallback ----
    void onStatus(int type, const char* text) override;
    void onError(int type, const char* text) override;
    void onTextMsg(const IMSender& sender, const char* text) override;
    void onSysMsg(const IMSender& sender, const IMLiveSysMsg* msg) override;
    void onCustomMsg(const IMSender& sender, const IMCustomMsg& msg) override;
    void onGroupReportMessage(int reportType, const char* groupId, int reserved) override;
    void onGroupTipsMessage(const char* groupId, int tipType, unsigned int memberCount) override;

    // ---- IEnterRoomSwitch ----
    void enterRoom(const EnterRoomRequest& request, EnterCompletion completion) override;
    void leaveRoom(LeaveCompletion completion) override;

    // ---- IMergeCallback ----
    void onInit(int code) override;
    void onUnInit(int code) override;
    void onLoginCb(int code) override;
    void onLogoutCb(int code) override;
    void onEnterRoom(int code) override;
    void onExitRoom(int code) override;
    void onOpenCamera(const char* deviceId, int code) override;
    void onCloseCamera(const char* deviceId, int code) override;
    void onOpenMic(const char* deviceId, int code) override;
    void onCloseMic(const char* deviceId, int code) override;
    void onOpenSpeaker(const char* deviceId, int code) override;
    void onCloseSpeaker(const char* deviceId, int code) override;
    void onOpenScreen(const char* deviceId, int code) override;
    void onCloseScreen(const char* deviceId, int code) override;
    void onOpenWindow(const char* deviceId, int code) override;
    void onCloseWindow(const char* deviceId, int code) override;
    void onDeviceChange(const char* deviceId, int kind, int state) override;
    void onOpenMediaFile(const char* fileName, int code) override;
    void onCloseMediaFile(const char* fileName, int code) override;
    void onPauseMediaFile(const char* fileName, int code) override;
    void onResumeMediaFile(const char* fileName, int code) override;
    void onPlayMediaErr(const char* fileName, int code) override;
    void onStartPublish(const char* streamId, const char* info, int code) override;
    void onStopPublish(const char* streamId, int code) override;
    void onRecvCustem(const char* streamId, const uint8_t* data, int length) override;
    void onLocalStat(int first, const VKLiveMerge::MergeStreamQuality* records, int count) override;
    void onStreamStat(const VKLiveMerge::MergeStreamStat* stat) override;
    void onDisconnect() override;

    // ---- IAdaptQb ----
    void initEx(const VKLIVE::EngineInitParam* param) override;
    void uninitEx() override;
    int getDeviceList(int kind, DeviceInfo* entries, int* count) override;
    int getDeviceInfo(const char* deviceId, DeviceInfo* info) override;
    int openCamera(const char* deviceId, WindowHandle view, VideoFrameCallback frameCallback, void* frameUser,
                   VideoFrameCallback preTreatment, void* preTreatmentUser) override;
    int openScreen(const char* deviceId, int flag, int left, int top, int right, int bottom, int fps) override;
    int openWindow(WindowHandle window, int flag, int fps, int areaValue) override;
    int closeWindow(WindowHandle window) override;
    int openMedia(const char* path, int flag, MediaFileStatusCallback statusCallback, void* statusUser) override;
    int setMediaFileVideoFrameCallBack(const char* path, VideoFrameCallback callback, void* user) override;
    void setSignalCallback(VKMessageHandler* handler) override;
    int SendCustomMessage(const IMCustomMsg* message, int userValue) override;
    int SendC2CCustomMessage(const char* userId, const IMCustomMsg* message, int userValue) override;
    int SendC2CMessage(const char* userId, const char* text, int userValue) override;
    int SendGroupMessage(const char* text, int userValue) override;
    void roomStatus() override;
    void updateStream(int type, const VKLIVE_INTER::Streams& streams) override;
    bool startJoin2Anchor() override;
    const char* getStreamName(int pushKinds) override;
    int getStreamByDevices(const char* deviceIds, unsigned count) override;
    void setBizType(int type) override;

    // ---- members the SDK object and the engine's other operations call ----
    bool isMergeSelected() const;
    bool isInMergeRoom() const { return m_bInMergeRoom.load(); }
    bool isByPass() const;
    bool isMeeting() const;
    int getPushedStreamCount() const;
    void setMergeType(int type);
    void setMergeTypeWithStatus(int type);
    // Refreshes the store's lists of the asked kinds (1, 2, 4, 8, 16) from the vendor: 0, or -2000 at the first
    // kind without devices (the kinds after it are left as they were).
    int refreshDeviceLists(int mask);
    // The stream-update reports to the room handler (type 1 added, any other removed), on the caller's thread. The
    // list form skips the local user's streams and refuses an addition already reported; the single forms refuse it
    // from the second repeat on; the shared form refuses a null record. The single forms carry an action value (the
    // system message's action, -1 for a break or resume) in the entry's last integer.
    void reportStreamUpdate(int type, const VKLIVE_INTER::Streams& streams);
    void reportStreamUpdate(int type, const VKLIVE_INTER::PullStreamInfo& info, int action = 0);
    void reportStreamUpdate(int type, const std::shared_ptr<VKLIVE_INTER::PullStreamInfo>& info, int action = 0);
    // The merge switch's forms of publishing: a start under a stream id the client already holds (audio-only push
    // type always 128, start-push tag 1), and a stop whose completion (code, text) comes after the vendor room is
    // left when it was the last publish (stop-push tag 1; (-5004, "") for an unknown stream id).
    void startPublish(std::string streamId, const char* deviceIds, int count, VKLIVE::PublishCompletion completion,
                      int* profile);
    void stopPublish(const char* streamId, std::function<void(int code, const char* text)> completion);
    // This member takes the anchor role: the back end's anchor change, then role 1 and (0, ""); a failure reaches
    // the room handler's onRound(code) and the completion with (code, the back end's text).
    void startRound(std::function<void(int code, const std::string& text)> completion);
    // The room's anchor, in the room record and the business client; an empty id changes nothing.
    void setAnchorId(const std::string& anchorId);
    // The IM sign-in of a user (the token's IM credentials); the result reaches the pending m_fnSignalLogin.
    void signIn(const std::string& userId);
    // The IM sign-out (its result is only logged).
    void signOut();
    // The SDK object's merge change of the core road runs on the merge-switch worker as well, behind the changes
    // queued there: `change` receives the worker (for its waits) and the limit of each wait. False, nothing queued,
    // when no worker runs.
    bool postMergeSwitch(std::function<void(MergeSwitchWorker& worker, uint64_t limitMs)> change);

protected:
    // ---- IVKLive entries shared by name with IAdaptQb ----
    void liveOpenMic(const char* deviceId) override;
    void liveCloseMic(const char* deviceId) override;
    void liveOpenSpeaker(const char* deviceId) override;
    void liveCloseSpeaker(const char* deviceId) override;
    void liveCloseCamera(const char* deviceId) override;
    void liveCloseScreen(const char* deviceId) override;
    void liveCloseMedia(const char* path) override;
    // ---- IAdaptQb entries shared by name with IVKLive ----
    int qbOpenMic(const char* deviceId) override;
    int qbCloseMic(const char* deviceId) override;
    int qbOpenSpeaker(const char* deviceId) override;
    int qbCloseSpeaker(const char* deviceId) override;
    int qbCloseCamera(const char* deviceId) override;
    int qbCloseScreen(const char* deviceId) override;
    int qbCloseMedia(const char* path) override;

private:
    friend struct ::CVKLiveTestAccess;

    // A media-file frame callback with its user data (kept for the merge switch).
    struct MediaFrameTarget {
        VideoFrameCallback callback = nullptr;
        void* user = nullptr;
    };

    // The limit of a wait for the vendor: vksdk.room.vendorWaitMs, 15000 when it holds no positive value.
    static uint64_t vendorWaitMs();
    // The limit of a wait for a device or media-file result: vksdk.room.deviceWaitMs, 10000 when it holds no positive
    // value.
    static int64_t deviceWaitMs();
    // The vendor init's end: code 0 installs the frame functions, starts the statistics and reports (0, ""); any
    // other code leaves the engine idle and reports (code, "merge.onInit ec:<code>").
    void finishVendorInit(int code);
    // Reports to the live handler's onInit when one is set.
    void reportInit(int code, const std::string& text);
    // Marks the request (open or close) of a kind in the store and hands the id on to the proxy.
    void markOpen(int kind, const char* deviceId);
    void markClose(int kind, const char* deviceId);
    // An open or close result of the vendor.
    void deviceResult(bool open, int kind, const char* deviceId, int code);
    // pauseMedia and resumeMedia: the request to the vendor and the wait for its result (-1 for an unknown path,
    // -2 when the wait fails or passes vksdk.room.deviceWaitMs).
    int waitMediaResult(bool pause, const char* path);
    // The door's wait over a device found by its id over all kinds (CVKLiveDoor.cpp): the not-found line of `op` and
    // -1, or the open parameters recorded, `start` run and its result (-2 when the wait fails or passes the limit).
    int waitDevice(const char* op, const char* deviceId,
                   const std::function<void(VKLIVE_INTER::CDevice::OpenParams&)>& record,
                   const std::function<void()>& start);
    // Hands a media event to the device handler when one is set.
    void raiseMediaEvent(int code);
    // The room fields the play and publish operations read, copied under the engine mutex.
    struct RoomSnapshot {
        std::string roomId;
        std::string userId;
        int roomNumber = 0;
        int role = 2;
        int mergeType = 0;
        int meeting = 0;
        int byPass = 0;
        std::string anchorId;
    };
    RoomSnapshot roomSnapshot() const;
    // The vendor-room record of the merge configuration and the room.
    VKLiveMerge::MergeRoomRecord mergeRoomRecord(const VKLIVE_INTER::MergeConfig& config,
                                                 const RoomSnapshot& room) const;
    // The CDN road of startPlay.
    int playCdn(const VKLIVE_INTER::CInternalStore::StreamPtr& stream, VKLIVE::WindowHandle view,
                const VKLIVE::PlayOptions* options);
    int pauseOrResumePlay(bool pause, const char* streamId);
    int pauseOrResumePublish(bool pause, const char* streamId, int what);
    // The chain of a start or stop request (CVKLivePublish.cpp): the checks and the vendor-room entry, the back
    // end's push stream, the vendor publish and its result; the stop report, the vendor stop and its result.
    struct PublishRequest;
    void publish(const std::shared_ptr<PublishRequest>& request, const char* deviceIds, int count, const int* profile);
    void applyPush(const std::shared_ptr<PublishRequest>& request, int pushType);
    void startVendorPublish(const std::shared_ptr<PublishRequest>& request, const VKLIVE_INTER::Streams& push,
                            const VKLIVE_INTER::Streams& pull);
    void vendorPublished(const std::shared_ptr<PublishRequest>& request, int code, const std::string& text);
    void unpublish(const std::shared_ptr<PublishRequest>& request);
    void stopAtVendor(const std::shared_ptr<PublishRequest>& request,
                      const std::shared_ptr<std::atomic<uint64_t>>& wait);
    void vendorStopped(const std::shared_ptr<PublishRequest>& request, int code, const std::string& text);
    // A pushed stream whose push is under way or done.
    static bool isPushingStream(const VKLIVE_INTER::CInternalStore::StreamPtr& stream);
    // The back end's names of the pushing streams among the ";"-separated stream ids, in order.
    std::vector<std::string> pushedStreamNames(const std::string& streamIds);
    // Makes the engine the IM manager's receiver and registers its check of the room's anchor beside it.
    void becomeImReceiver();
    // Whether an IM member id is the room's anchor (the room record's masterId).
    bool isRoomAnchor(const std::string& userId) const;
    // The steps of a room entry and leave (CVKLiveRoom.cpp), each holding the attempt's context.
    struct EnterContext;
    using EnterPtr = std::shared_ptr<EnterContext>;
    void enterReplied(const EnterPtr& context, int code, const VKLIVE_INTER::HttpEnterRoomResult& result);
    void vendorLoggedIn(const EnterPtr& context, int code);
    void enterGroup(const EnterPtr& context);
    void signedIn(const EnterPtr& context, int code);
    void groupEntered(const EnterPtr& context, int code);
    void vendorRoomEntered(const EnterPtr& context, int code);
    void finishEnter(const EnterPtr& context, int code);
    void leaveReplied(const LeaveCompletion& completion, int code, const std::string& text);
    void vendorRoomLeft(const LeaveCompletion& completion, int code, const std::string& text);
    void groupLeft(const LeaveCompletion& completion, int code);
    void finishLeave(const LeaveCompletion& completion, int code, const std::string& text);
    // Moves a pending completion out under the engine mutex (empty when none waits).
    std::function<void(int)> takePending(std::function<void(int)> CVKLive::*slot);
    // The room handler's reports of the live system messages (CVKLiveSignal.cpp).
    void handleSysMsg(const IMSender& sender, const IMLiveSysMsg* msg);
    void removePulledStreams();
    // The statistics reporters of the stat thread.
    void reportStreams();
    void reportLocal();
    // Step 4 of uninit: state 3, the vendor's uninit, the statistics stopped. The live handler hears onUnInit once:
    // the vendor's answer, (-1, "failed") when none comes within vksdk.room.vendorWaitMs, or (0, "success") at once
    // when the vendor was never asked to start.
    void uninitVendor();
    void finishVendorUninit(int code);
    // ---- the merge switch (CVKLiveMergeSwitch.cpp)
    // The merge-switch worker: started at init, stopped and joined at uninit and destruction.
    void startMergeWorker();
    void stopMergeWorker();
    // Joins a worker that was stopped from its own thread (nothing when none waits, or on that thread).
    void joinRetiredMergeWorker();
    // The IM thread hands a merge change (300, 301) to the worker; dropped with a log line when no worker runs.
    void handMergeChange(int cmd, int sourceType, int targetType, uint64_t timeStamp);
    // On the worker: one merge change, the change without pushes, and the switch of the anchor's pushes.
    void runMergeChange(MergeSwitchWorker& worker, int cmd, int sourceType, int targetType, uint64_t timeStamp);
    void changeMergeWithoutPushes(int targetType);
    void switchAnchorPushes(MergeSwitchWorker& worker, int targetType);
    // The road's merge type in the room record and the business client.
    void storeMergeType(int type);
    // The limit of each wait of the switch: vksdk.room.mergeSwitchWaitMs, 30000 when it holds no positive value.
    static uint64_t mergeSwitchWaitMs();
    // The SDK object the switch closes and reopens devices through (VelkanLiveSDK::getInstance unless a test set one).
    NS_VelkanliveSdk::VelkanLiveSDK* switchSdk() const;

    // The raw-frame functions handed to the proxy (user data: the engine).
    static int PreVideoFrame(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user);
    static int LocalVideoFrame(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user);
    static int LocalAudioFrame(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user);
    static int RemoteVideoFrame(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user);
    static int RemoteAudioFrame(const char* id, int kind, VKLiveMerge::MergeVideoFrame* frame, void* user);
    static void SignalLogoutResult(int code, void* user);
    static void SignalLoginResult(int code, void* user);

    mutable std::mutex m_mutex;  // the engine mutex (see the header)

    std::atomic<int> m_nLogLevel{300};
    std::string m_sLogPath;
    std::atomic<int16_t> m_nState{0};
    std::atomic<bool> m_bKickedOff{false};
    int m_eCurrRole = 2;
    std::string m_sRoomId;
    std::string m_sUserId;
    VKLIVE_INTER::RoomInfo m_tRoomInfo;
    std::atomic<bool> m_bAdaptMode{false};
    CVKLiveStat m_stat;
    std::atomic<VKMessageHandler*> m_pMessageHandler{nullptr};
    std::atomic<VKLIVE::VKLiveHandler*> m_pLiveHandler{nullptr};
    std::atomic<VKLIVE::VKDeviceHandler*> m_pDeviceHandler{nullptr};
    std::atomic<VKLIVE::RoomEventHandler*> m_pRoomHandler{nullptr};
    // The handlers as the CDN players read them; marked gone when the engine is destroyed.
    std::shared_ptr<PlaySDK::PlayTarget> m_playTarget = std::make_shared<PlaySDK::PlayTarget>();
    std::atomic<VKLIVE::StreamStatCallback> m_fnStreamStat{nullptr};
    std::atomic<VKLIVE::LocalStatCallback> m_fnLocalStat{nullptr};
    std::map<int, int> m_mapStreamReports;
    std::map<std::string, int> m_mapPublishKeys;
    std::function<void(int)> m_fnSignalLogin;
    std::function<void(int)> m_fnEnterGroup;
    std::function<void(int)> m_fnLeaveGroup;
    VKLIVE_INTER::CInternalStore* m_pStore;
    IMManager* m_pIMManager;
    VKLIVE_INTER::LiveRequest* m_pBusiness;
    std::unique_ptr<VKLiveMergeProxy::CVKLiveAPI> m_pMergeApi;
    std::atomic<bool> m_bInMergeRoom{false};
    std::function<void(int, const std::string&)> m_fnMergeExitRoom;
    std::map<int, std::string> m_mapPushKinds;
    int m_nBizType = 0;
    MediaFrameTarget m_fnMediaFrame;
    std::atomic<uint8_t> m_bMediaSwitchClosed{0};
    [[maybe_unused]] int m_nMediaSwitchPos = 0;
    // The merge-switch worker (held under its own mutex; the worker's own calls never take it).
    std::mutex m_mergeWorkerMutex;
    std::shared_ptr<MergeSwitchWorker> m_pMergeWorker;
    std::shared_ptr<MergeSwitchWorker> m_pRetiredMergeWorker;  // stopped on its own thread, joined later
    std::atomic<NS_VelkanliveSdk::VelkanLiveSDK*> m_pSwitchSdk{nullptr};
    VendorInitWatch m_initWatch;  // the time limits of the vendor's init, room entry, publish and stop results
    std::atomic<bool> m_bVendorInitAsked{false};    // the vendor was asked to start and not yet to stop
    std::atomic<bool> m_bInitShortOfVendor{false};  // the last init has not asked the vendor (it failed before)
    std::atomic<uint64_t> m_uninitWait{0};          // the wait for the vendor's uninit answer (0: none)
    // The engine as the IM manager's anchor check sees it: cleared (under its mutex) when the engine goes, so a check
    // registered by this engine answers false from then on.
    struct AnchorView {
        std::mutex mutex;
        CVKLive* engine = nullptr;
    };
    std::shared_ptr<AnchorView> m_anchorView = std::make_shared<AnchorView>();
};

}  // namespace VKLIVE_COMMON

// The exported C functions of the room engine: getInstance hands out the process's one engine; Release does nothing.
extern "C" {
ONAIR_EXPORT VKLIVE_COMMON::CVKLive* getInstance();
ONAIR_EXPORT void Release();
}
