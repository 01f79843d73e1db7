// The client's audio/video service module: its states, events and operations over the SDK adapter, the device-
// manager strategy (idle, test, in-room; switched one at a time in arrival order), room entry and exit, disconnect and
// hot-plug notices and the device test's preview frames.
//
// Threads: the UI thread owns the module, its public operations and the state members read only there (share,
// camera, microphone, accompaniment, room id, disconnect count). SDK work runs on the AV thread. States read off the
// UI thread are atomics with the same writers; the entered room id and the switch queue have locks of their own, never
// held while a manager or a completion is called. SDK callbacks (disconnect, device change, frames) arrive on SDK
// threads and post to the UI thread. The remote-stream table changes on the UI thread under its own lock, which the
// SDK thread's removal notice takes for its look-up; the removal events fire on that SDK thread. IM messages and the
// forced log-out reach the IM receivers on the library's IM threads; custom messages leave on the service's own
// sender thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "Module/ModuleSingleton.h"
#include "Service/AV/AVCustomMsgSender.h"
#include "Service/AV/AVFakeDeviceMgr.h"
#include "Service/AV/AVFilterChain.h"
#include "Service/AV/AVRoomDeviceMgr.h"
#include "Service/AV/AVTestDeviceMgr.h"
#include "Service/AV/AVVideoFrame.h"
#include "Service/AV/IAVService.h"
#include "Service/AV/ICameraSettings.h"
#include "Service/AV/IMMsgCallback.h"
#include "Service/AV/IMTForceOfflineCallBack.h"
#include "base/WeakToken.h"
#include "vk_sdk/AvSdkByVK.h"

class ITrd;
class ITimer;
class IUserSession;
class IConfig;
class IApp;

class AVService : public ModuleSingleton<AVService, IAVService>,
                  public ICameraSettings,
                  public NS_VelkanliveSdk::ILiveRoomEvent,
                  public NS_VelkanliveSdk::ILiveQuestionEvent {
public:
    AVService() = default;
    ~AVService() override = default;

    // ----- IModule
    void Load() override;
    void UnLoad() override;

    // ----- IAVService
    void ReservedA() override {}
    std::string DumpState() override;
    void Start(ResultCallback done) override;
    void Stop(ResultCallback done) override;
    AVRoomState GetRoomState() override;
    std::string GetRoomId() override;
    void SetRoomEnteredFlag(bool entered) override { roomEntered_.store(entered); }
    int GetShareState(bool share) override { return share ? shareState_ : accompanyState_; }
    int GetSharePushState() override { return secondPushState_.load(); }
    int GetCameraPushState() override { return camPushState_.load(); }
    void EnterRoom(std::string roomId, std::string ignored1, bool asAnchor, std::string ignored2, std::string ignored3,
                   std::string ignored4, std::string fileName, ResultCallback done) override;
    void ExitRoom(ResultCallback done) override;
    void GetCameraList(ResultCallback done) override;
    ICameraSettings* GetCameraSettings() override { return this; }
    void OpenCamera(const std::string& cameraId, bool flag, CameraCallback done) override;
    void OpenCamera2(const std::string& cameraId, bool flag, CameraCallback done) override;
    void CloseCamera(ResultCallback done) override;
    void CloseCamera2(ResultCallback done) override;
    void StartPushCameraStream(ResultCallback done) override;
    void StopPushCameraStream(ResultCallback done) override;
    void StartPushScreenStream(ResultCallback done) override;
    void StopPushScreenStream(ResultCallback done) override;
    void StartPushWindowStream(ResultCallback done) override;
    void StopPushWindowStream(ResultCallback done) override;
    void StartPushMediaStream(ResultCallback done) override;
    void OpenRemoteCamera(const std::string& streamId, NS_VelkanliveSdk::ELiveStreamTC quality,
                          StreamCallback done) override;
    void OpenRemoteShare(const std::string& streamId, StreamCallback done) override;
    void GetMicList(ResultCallback done) override;
    void OpenMic(const std::string micId, bool flag, bool recordable, ResultCallback done) override;
    void OpenCameraWithHide(const std::string& cameraId, bool flag, CameraCallback done) override;
    void SetMicVolume(unsigned int volume) override;
    unsigned int GetMicVolume() override;
    void SetMicMute(bool mute) override;
    void CloseMic(ResultCallback done) override;
    bool EnableLoopback(bool enable) override;
    void SetSpeakerVolume(unsigned int volume) override;
    unsigned int GetSpeakerVolume() override;
    void OpenScreenshare(AVWindow window, ResultCallback done) override;
    void OpenScreenshare(const AVRect* region, ResultCallback done) override;
    void OpenShareDoc(AVWindow window, DocShareType kind, ResultCallback done) override;
    void OpenShareBoard(AVWindow window, ResultCallback done) override;
    void CloseScreenshare(ResultCallback done) override;
    void OpenMediaShare(std::string path, bool flag, MediaCallback done) override;
    void PauseMediaShare(ResultCallback done) override;
    bool PlayMediaShare() override;
    bool SetMediaSharePos(int position) override;
    bool GetMediaShareProgress(int* position, int* duration) override;
    void CloseMediaShare(ResultCallback done) override;
    void CloseRemoteCamera(const std::string& streamId, ResultCallback done) override;
    void CloseRemoteShare(const std::string& streamId, ResultCallback done) override;
    void CloseAllRemoteStream(ResultCallback done) override;
    void GetRoomPullStreams(ResultCallback done) override;
    void ChangeRole(int role, ResultCallback done) override;
    void NotifyVideoDataIncoming(USR_FRAMEVIDEO* frame) override { OnVideoDataIncoming(frame); }
    void OpenAppAccompany(std::string playerPath, std::string audioFilePath, ResultCallback done) override;
    void ReservedB(ResultCallback) override {}
    void CloseAccompany(ResultCallback done) override;
    void ReleaseSdk() override;
    void UnInitSdk(ResultCallback done) override;
    void HandleCameraStream(int media, bool pause, ResultCallback done) override;
    void GetFileUploadToken(UploadTokenCallback done) override;
    int GetPushStreamStat(ValueCallback done, bool async) override;
    int GetPushBandwidth(ValueCallback done, bool async) override;
    void GetSysStatusInfo(StatusCallback done) override;
    int GetPingLatency(ValueCallback done, bool async) override;
    bool HasRemoteStream() override;
    int ChangePullStreamQuality(std::string userId, int quality) override;
    int GetRemoteStreamIndex(std::string userId) override;

    // ----- SDK room events and live messages (forwarded by the adapter on SDK threads)
    void OnStreamUpdated(NS_VelkanliveSdk::RoomStreamUpdateType type, const char* roomId,
                         const NS_VelkanliveSdk::RoomStreamInfo* streams, int count) override;
    void OnPushStop() override {}
    void OnCompleteJoinLive(int) override {}
    void OnChangeRoleJoinLive(int code) override;
    void OnChangeRoleRound(int) override {}
    void OnReserved5(int, int) override {}
    void OnReserved6(int, int) override {}
    void OnJoinLiveRequest(const char*, const char*) override {}
    void OnMonitor(const char*) override {}
    void OnRound(int) override {}

    // ----- join-live, live messages and custom messages (AVServiceJoinLive.cpp, AVServiceMessages.cpp)
    void OnViewerPlay(std::string viewerId, bool flag) override;
    void StartSlaveJoinLive() override;
    // Closes the remote streams, then asks the SDK for the round's role change; `done` gets the SDK's answer on the
    // UI thread.
    void ChangeRoleWhenRound(ResultCallback done) override;
    // Closes the remote streams, then asks the SDK to leave join-live.
    void RequestUnJoinLive() override;
    void SendLiveAnswerStream(std::string data) override;
    // Custom messages go to the SDK on the service's sender thread, in call order; the caller returns at once.
    void SendCustomMessage(IMCustomMsg message, int option) override;
    void SendC2CCustomMessage(std::string toUserId, IMCustomMsg message, int option) override;
    // SDK threads.
    void OnJoinLiveRespond(int code, const char* fromUserId) override;
    // The message is the first `size` bytes of `data`, cut at a NUL inside them.
    void OnReceiveLiveMessage(const char* data, int size, void* userData) override;
    void OnReceiveStreamLiveMessage(const char* streamId, const char* data, int size, void* userData) override;

    // ----- the device-manager strategy (AV thread)
    // Deactivates the current manager and activates `target`, one switch at a time in arrival order; `done` gets the
    // switch's (code, text) once, on the thread on which the switch completed.
    void ChangeDeviceMgr(AVDeviceMgrBase* target, ResultCallback done);
    AVDeviceMgrBase* CurrentDeviceMgr() const { return curDeviceMgr_.load(); }
    AVDeviceMgrBase* FakeDeviceMgr() { return &fakeDeviceMgr_; }
    AVDeviceMgrBase* TestDeviceMgr() { return &testDeviceMgr_; }
    AVRoomDeviceMgr* RoomDeviceMgr() { return &roomDeviceMgr_; }
    AVRoomState RoomStateOnAv() const { return static_cast<AVRoomState>(rmState_.load()); }
    // Whether the room was entered as its anchor (the room manager's choice between the anchor and live-guest roles).
    bool IsEnterAsAnchor() const { return enterAsAnchor_.load(); }

    // ----- SDK callbacks (static; SDK threads)
    // A camera or microphone was plugged in or out; `userData` is the module's IAVService part.
    static void OnDeviceChange(const char* deviceId, NS_VelkanliveSdk::AVDeviceType type, bool isNew, void* userData);
    // A device-test camera frame; `userData` is the service.
    static void DoDeviceTestLocalVideo(NS_VelkanliveSdk::VideoFrame* frame, void* ignored, void* userData);

    // The adapter the service works through (tests use it to take the adapter away).
    void SetSdkAdapter(NS_VelkanliveSdk::AvSdkByVK* adapter) { context_.store(adapter); }
    // Runs `once` and, while it answers -9999, again every 50 ms until it answers otherwise or has retried longer
    // than the setting av.blockingRetryLimitMs; `done` gets the last answer once. Ends calling nobody when the
    // service unloads.
    void RetryWhileBlocking(std::function<void(ResultCallback)> once, ResultCallback done);
    // Run `task` on the AV or UI thread (at once when the thread service is gone); dropped once the service unloads.
    void PostAv(std::function<void()> task);
    void PostUi(std::function<void()> task);
    // Like PostAv, but drops `task` (false) when the AV thread no longer takes tasks: work that must run on the AV
    // thread never runs on the caller's thread instead.
    bool PostAvOnly(std::function<void()> task);
    // On the AV thread: `op` runs on the current device manager with `proxy`; without a manager `proxy` answers
    // (9102, "not impl"). `dispatchLog`, when given, is logged there first with the manager's name and the room state.
    void OnCurrentManager(ResultCallback proxy, std::function<void(AVDeviceMgrBase&, const ResultCallback&)> op,
                          const char* dispatchLog = nullptr);

    // ----- for the room device manager (AV thread)
    NS_VelkanliveSdk::AvSdkByVK* SdkContext() const { return context_.load(); }
    void SetCameraPushState(int state) { camPushState_.store(state); }
    void SetSecondPushState(int state) { secondPushState_.store(state); }
    // The camera frame callbacks the room manager registers with the SDK (SDK threads; `userData` is the service).
    static void CameraPreTreatmentCallback(NS_VelkanliveSdk::VideoFrame* frame, void* extra, void* userData);

    // ----- local camera, microphone and previews (AVServiceCamera.cpp, AVServiceMic.cpp, AVServicePreview.cpp)
    // The camera pre-treatment of a camera opened hidden: paints the frame black in place (I420: Y 0, U and V 128).
    // A frame that is not whole is left alone.
    static void HideCameraPreTreatmentCallback(NS_VelkanliveSdk::VideoFrame* frame, void* extra, void* userData);
    // Preview frames (SDK threads; `userData` is the service): each keeps the newest frame of its source for one UI
    // task, which fires OnVideoDataIncoming with the signed-in user's id while its source is showing. A frame that is
    // not whole is dropped. Camera: shown while the camera is open, the first one only while the camera push runs;
    // screen: during a full-screen, region or window share; media: during a media-file share or a share in progress.
    static void LocalCameraPreviewCallback(NS_VelkanliveSdk::VideoFrame* frame, void* extra, void* userData);
    static void LocalCameraPreviewCallback2(NS_VelkanliveSdk::VideoFrame* frame, void* extra, void* userData);
    static void LocalScreensharePreviewCallback(NS_VelkanliveSdk::VideoFrame* frame, void* extra, void* userData);
    static void LocalMediasharePreviewCallback(NS_VelkanliveSdk::VideoFrame* frame, void* extra, void* userData);
    // The media-file player's status (SDK threads): OnMediaShareStatus(status) on the UI thread.
    static void LocalMediashareStatusCallback(const int status, const char* text, void* userData);
    // One of the camera operations, as their table describes it (AVServiceCamera.cpp).
    struct CameraOp;
    // The camera's and the microphone's states (UI thread), and setters for tests of states that other work sets
    // (a device unplugged, a share open).
    int CameraState() const { return cameraState_; }
    int MicState() const { return micState_; }
    void SetDeviceStatesForTesting(int camera, int mic) {
        cameraState_ = camera;
        micState_ = mic;
    }
    void SetShareStateForTesting(int share) { shareState_ = share; }
    void SetAccompanyStateForTesting(int state) { accompanyState_ = state; }

    // ----- camera filters (AVServiceFilters.cpp)
    // Runs the camera filter chain on one camera frame in place (the capture thread; CameraPreTreatmentCallback's
    // work). A malformed frame is left as it came.
    void RunFilterChain(NS_VelkanliveSdk::VideoFrame* frame) { filterChain_.Process(frame); }
    // ICameraSettings (UI thread): each setter changes the chain, then posts OnSettingsChanged to the UI thread.
    void SetVFlip(bool on) override;
    void SetHFlip(bool on) override;
    void SetBeauty(int level) override;
    void SetWhite(int level) override;
    void SetMirrorDiff(int percent) override;
    void ClearGreenScreen() override;
    void SetGreenScreen(std::string file, bool flag) override;
    bool GetGreenScreen(std::string& file) override { return filterChain_.GetGreenScreen(file); }
    bool GetVFlip() override { return filterChain_.GetVFlip(); }
    bool GetHFlip() override { return filterChain_.GetHFlip(); }
    int GetBeauty() override { return filterChain_.GetBeauty(); }
    int GetWhite() override { return filterChain_.GetWhite(); }
    int GetMirrorDiff() override { return filterChain_.GetMirrorDiff(); }
    // The flips saved in the user configuration, back on at login; beauty and whitening start at 0 (UI thread).
    void RestoreCameraSettings();

    // One of the push operations, as their table describes it (AVServicePush.cpp).
    struct PushOp;

    // ----- remote streams and their frames (AVServiceRemote.cpp)
    // A remote stream of the room, kept under its stream id.
    struct RemoteStream {
        int state = 0;  // 1 once its first frame has reached the UI thread
        std::string userId;
        int kind = -1;  // 0 camera, 1 share, -1 neither (fires nothing, found by no camera lookup)
        int index = 0;  // the stream's level bits, as the SDK reported them
    };
    // The play-video callback registered for each remote stream (SDK render thread; `userData` is the service).
    static void OnRemoteVideoIncomming(const char* userId, const char* streamId, NS_VelkanliveSdk::VideoFrame* frame,
                                       void* userData);
    // A copy of the remote-stream table, for tests and state dumps (any thread).
    std::map<std::string, RemoteStream> RemoteStreams() const;

private:
    struct FirstLoginHandler {
        AVService* service;
        void operator()() const;
    };
    struct CameraSettingsSaver {
        AVService* service;
        void operator()() const;
    };
    // The application's start-up: the configuration is loaded, no login has run yet.
    struct StartUpHandler {
        AVService* service;
        void operator()() const;
    };
    // A change of the global configuration: the library's keys go to it at once.
    struct SettingChangeHandler {
        AVService* service;
        void operator()(const std::string& key, const std::string& oldValue, const std::string& newValue) const;
    };
    // Hands every "vksdk." and "im." key of the global configuration to the library (UI thread); the library keeps
    // no value the client does not have: a key set empty is forgotten there. Idempotent.
    void HandSettingsToLibrary();
    void HandSettingToLibrary(const std::string& key, const std::string& value);
    void PostSettingsChanged();
    using Switch = std::pair<AVDeviceMgrBase*, ResultCallback>;

    // ----- remote streams (AVServiceRemote.cpp)
    struct RemoteFrame;
    void AddRemoteStream(const std::string& streamId, const std::string& userId, int index, int flags);
    void RemoveRemoteStream(const NS_VelkanliveSdk::RoomStreamInfo& info, const std::string& streamId,
                            const std::string& userId);
    void DeliverRemoteFrame(const RemoteFrame& frame);
    // Whether a frame of `streamId` that is dropped as malformed may be logged now (once per second per stream).
    bool MayLogDroppedFrame(const std::string& streamId);
    void OpenRemote(const char* name, const std::string& streamId, NS_VelkanliveSdk::ELiveStreamTC quality,
                    int deviceBit, StreamCallback done);
    void CloseRemote(const char* name, const std::string& streamId, int deviceBit, ResultCallback done);

    // ----- shares and the accompaniment (AVServiceShare.cpp, AVServiceMediaShare.cpp, AVServiceAccompany.cpp)
    // The document and board opens: one body, told apart by `board`.
    void OpenDocOrBoard(bool board, AVWindow window, DocShareType kind, ResultCallback done);
    // The closes behind their retry wrappers: -9999 while an operation of theirs is in flight.
    void CloseScreenshareOnce(ResultCallback done);
    void CloseMediaShareOnce(ResultCallback done);
    void CloseAccompanyOnce(ResultCallback done);

    // ----- statistics (AVServiceStats.cpp)
    // The body of the three value getters; `read` calls the adapter.
    int GetValue(std::function<double(NS_VelkanliveSdk::AvSdkByVK*)> read, ValueCallback done, bool async);

    // `thread` is an ITrd::TrdName.
    bool PostTo(int thread, std::function<void()> task, bool runHereWhenRefused);
    void StartStep(ResultCallback done, uint64_t startMs);
    void StartOnce(ResultCallback wrapper);
    void ExitRoomOnce(ResultCallback done);
    void EnterRoomOnAv(std::string roomId, bool asAnchor, ResultCallback result);
    void ExitRoomImpl(std::string roomId, ResultCallback result);
    void ChangeDeviceMgrGuard(AVDeviceMgrBase* target, ResultCallback done);
    void ChangeDeviceMgrOnce(AVDeviceMgrBase* target, ResultCallback done);
    void DrainSwitchQueue();
    void RetryStep(std::function<void(ResultCallback)> once, ResultCallback done, uint64_t startMs);
    void OnDisconnect(int code, std::string text);
    // The push operations (AVServicePush.cpp): the checks and the change to blocking on the calling thread, the
    // manager's operation on the AV thread, the result settled on the UI thread (a screen stop: on the reporter's).
    void Push(const PushOp& op, ResultCallback done);
    ResultCallback PushProxy(const PushOp& op, int last, ResultCallback done);
    void SettlePush(const PushOp& op, int last, int code);
    void OnPushAnsweredAgain(const PushOp& op, int code, const std::string& text);
    // Ends the pending role change on the AV thread: the one numbered `seq`, or whichever is pending when `seq` is 0
    // (the SDK's role event names none); answers its completion with (code, text) when it is still pending.
    void FinishChangeRole(uint64_t seq, int code, const char* text);
    // A time-limit setting in milliseconds from the global store; `fallback` when unset or not positive.
    int LimitMs(const char* key, int fallback) const;

    // ----- local camera, microphone and previews
    // The camera operations: the checks and the change to blocking on the UI thread, the manager's operation on the
    // AV thread, the result settled on the UI thread.
    void OpenCameraOp(const CameraOp& op, const std::string& cameraId, bool flag, CameraCallback done);
    void CloseCameraOp(const CameraOp& op, ResultCallback done);
    void CloseMicOnce(ResultCallback done);
    // Asks the current manager for its cameras or microphones on the AV thread; answers and fires the list event on
    // the UI thread.
    void GetDeviceList(bool cameras, ResultCallback done);
    // Runs `ask` with the current manager on the AV thread and waits for it; `fallback` without the AV thread.
    template <class T>
    T AskManager(T fallback, std::function<T(AVDeviceMgrBase*)> ask);
    // The preview sources: the device test, the two camera callbacks, the screen or window share and the media file.
    enum class PreviewLane { kDeviceTest, kCamera, kCamera2, kScreen, kMedia };
    struct PreviewParts {
        std::mutex& mutex;
        AVVideoFrame& staging;
        AVVideoFrame& display;
        bool& newFrame;
        const char* lostText;
    };
    PreviewParts Parts(PreviewLane lane);
    // Whether the lane's source shows now (UI thread).
    bool LaneShows(PreviewLane lane) const;
    // SDK thread: keeps `frame` as the lane's newest and posts the UI task that shows it.
    void StagePreview(PreviewLane lane, const NS_VelkanliveSdk::VideoFrame& frame);
    void ShowPreview(PreviewLane lane);
    // The service's life token and the thread service as a poster on any thread takes them (SDK, render and AV
    // threads post through PostTo while UnLoad ends the service's life on the UI thread).
    base::WeakToken::Ref AliveToken() const;
    ITrd* Trd() const;

    // Module cache.
    ITrd* trd_ = nullptr;
    ITimer* timer_ = nullptr;
    IUserSession* session_ = nullptr;
    IConfig* config_ = nullptr;
    IApp* app_ = nullptr;
    std::atomic<NS_VelkanliveSdk::AvSdkByVK*> context_{nullptr};
    base::WeakToken alive_;
    // Set by UnLoad, cleared by Load: tokens taken in between are never valid.
    bool unloaded_ = false;
    // Guards alive_, unloaded_ and trd_ where other threads read them: UnLoad invalidates and clears them under it.
    mutable std::mutex aliveMutex_;

    // UI-thread states.
    int disconnectCount_ = 0;
    std::string roomId_;
    int shareState_ = AV_SHARE_EXIT_OK;
    int accompanyState_ = 0;
    int cameraState_ = AV_DEVICE_CLOSE;
    int micState_ = AV_DEVICE_CLOSE;

    // States read off the UI thread.
    std::atomic<int> rmState_{AV_ROOM_EXIT_OK};
    std::atomic<int> camPushState_{AVCAMERA_PUSH_STOP};
    // The shared media file's player reported an open error, a broken read or the file's end (SDK threads set it,
    // an open clears it): GetMediaShareProgress answers false from then on.
    std::atomic<bool> mediaReadEnded_{false};
    std::atomic<int> secondPushState_{AVCAMERA_PUSH_STOP};
    std::atomic<AVDeviceMgrBase*> curDeviceMgr_{nullptr};
    std::atomic<bool> roomEntered_{false};
    std::atomic<bool> enterAsAnchor_{false};
    std::atomic<int> lastFrameWidth_{0};
    std::atomic<int> lastFrameHeight_{0};

    std::mutex enteredRoomMutex_;
    std::string enteredRoomId_;

    std::mutex queueMutex_;
    std::list<Switch> deviceMgrQueue_;

    // The pending role change: its completion and its number (each ChangeRole takes the next), written by ChangeRole
    // on the caller's thread and taken on the AV thread, under the lock; the time limit's timer of the newest change,
    // set and killed on the AV thread only.
    std::mutex changeRoleMutex_;
    ResultCallback m_changeRoleCallback;
    uint64_t changeRoleSeq_ = 0;
    uint64_t changeRoleTimer_ = 0;

    AVFakeDeviceMgr fakeDeviceMgr_;
    AVTestDeviceMgr testDeviceMgr_;
    AVRoomDeviceMgr roomDeviceMgr_;

    // The camera frames of the device test and the camera previews: staging (SDK threads) and display (UI thread),
    // under the frame lock, with one new-frame flag per callback.
    std::mutex cameraFrameMutex_;
    AVVideoFrame cameraStaging_;
    AVVideoFrame cameraDisplay_;
    bool cameraNewFrame_ = false;

    // The remote-stream table, under its lock: held only for a look-up or a change, never while an event fires or the
    // SDK is called, never together with the pending-frame lock. Changed on the UI thread; the removal notice looks
    // streams up on the SDK thread.
    mutable std::mutex remoteStreamsMutex_;
    std::map<std::string, RemoteStream> remoteStreams_;
    // The remote frames on their way to the UI thread (at most one per stream) and when a malformed frame of each
    // stream was last logged, under the remote pending-frame lock.
    std::mutex pendingRemoteMutex_;
    std::set<std::string> pendingRemoteFrames_;
    std::map<std::string, uint64_t> droppedFrameLogMs_;

    // The IM receivers handed to the SDK in Load (they outlive its registration), and the custom-message sender,
    // stopped in UnLoad before the SDK is released.
    IMMsgCallback imMsgCallback_;
    std::unique_ptr<IMTForceOfflineCallBack> forceOfflineCallback_;
    AVCustomMsgSender customMsgSender_;
    // ----- local camera, microphone and previews
    bool cameraPreviewNewFrame_ = false;
    bool cameraPreview2NewFrame_ = false;
    // The screen or window share's and the media file's preview frames, each under its own lock.
    std::mutex screenFrameMutex_;
    AVVideoFrame screenStaging_;
    AVVideoFrame screenDisplay_;
    bool screenNewFrame_ = false;
    std::mutex mediaFrameMutex_;
    AVVideoFrame mediaStaging_;
    AVVideoFrame mediaDisplay_;
    bool mediaNewFrame_ = false;
    // The kind of the last document share that reached the AV thread (AV thread only).
    DocShareType docShareKind_ = 0;
    // Numbers the hidden camera opens (and the document and board shares) in the log.
    std::atomic<int> operationCounter_{0};

    // The camera filter chain with its lock and scratch frame.
    AVFilterChain filterChain_;
};

// ----- device ids of the local camera and microphone (AVServiceCamera.cpp)
// The id handed to the device managers: a non-empty id that does not end in NUL gets one NUL appended.
std::string NormalizeDeviceId(const std::string& id);
// The id handed back to the callers of the camera opens: up to its first NUL.
std::string CallerDeviceId(const std::string& id);
