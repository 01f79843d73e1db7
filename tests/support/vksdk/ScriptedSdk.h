// The scripted stand-in for the media library's SDK object, for client tests: it implements the whole SDK header,
// records each call with its arguments and calling thread, returns scripted results, answers each completion once on
// a thread of its own (or holds it until the test releases it), raises events on threads of its own and serves
// scripted device lists. Its lookup function is the library's, so the process-wide adapter binds it before main.
//
// Does not: open devices, push or pull streams, talk to IM or the back end, or delete callback objects.
//
// Threads: any thread. Completions and raised events run on short-lived threads of the stand-in (never the caller's
// and never the test's); WaitIdle joins them. Held completions run on the thread of Release.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "support/vksdk/VKLivePlayerDouble.h"
#include "win/Clock.h"

namespace NS_VelkanliveSdk {

class ScriptedSdk : public VelkanLiveSDK {
public:
    // One recorded call: "name(args)" and the thread it came on; custom IM messages also keep their description.
    struct Call {
        std::string text;
        std::thread::id thread;
        std::string desc;
    };
    // A scripted completion answer: held answers wait for ReleaseHeld.
    struct Answer {
        int code = 0;
        std::string text;
        bool held = false;
    };

    // The process-wide object (the one getInstance answers).
    static ScriptedSdk* Instance();
    // What the library's SetSdkSetting does here: records "SetSdkSetting(key,value)" ("<null>" for a null value)
    // and answers the scripted result (0 by default).
    int RecordSetting(const char* key, const char* value);

    // ----- test controls
    // Forgets calls, scripts, held completions and devices; joins the answer threads first.
    void Reset();
    // Joins every answer and event thread started so far.
    void WaitIdle();
    std::vector<std::string> Calls() const;
    // Forgets the calls recorded so far, keeping scripts, registrations and devices.
    void ClearCalls();
    std::vector<Call> CallRecords() const;
    // The calls whose text begins with `prefix`.
    std::vector<Call> CallsOf(const std::string& prefix) const;
    // The int result of an operation by name (default 0); bool operations answer `result == 0`.
    void ScriptResult(const std::string& op, int result);
    void ScriptDouble(const std::string& op, double result);
    // The completion answer of an operation by name (default (0, "success"), on a thread of its own).
    void ScriptAnswer(const std::string& op, Answer answer);
    void ScriptInit(int code, std::string text = "");
    void ScriptUnInit(int code, std::string text = "");
    // Completions held so far of `op`; Release answers the oldest with the scripted answer or the given one.
    size_t HeldCount(const std::string& op) const;
    bool ReleaseHeld(const std::string& op, int code, const std::string& text);
    // Calls the completion of the push that answered under `streamKey` again with 8209, on a thread of its own.
    bool BreakPush(const std::string& streamKey);
    // The devices getDeviceList serves for one kind.
    void SetDevices(int type, std::vector<DeviceInfo> devices);

    // ----- device lists and pushes of the room device manager
    // `count` devices of one kind, ids "<prefix>-<n>" from 1 (names "<prefix> <n>").
    void SetNumberedDevices(int type, const std::string& prefix, int count);
    // getDeviceList reports every device of the kind as its count, also more than the caller's array holds (it
    // fills no more than that): an SDK that overstates the count.
    void OverstateDeviceCount(bool overstate);
    // The next startPushStream writes `key` (at most 1024 bytes, without a NUL when it is that long) as the push's id.
    void ScriptStreamKey(std::string key);
    // Runs `fn` on a new thread of the stand-in and waits for it (an SDK thread for events).
    void RunOnSdkThread(const std::function<void()>& fn);
    // The listeners and functions the client registered.
    ILiveRoomEvent* RoomListener() const;
    ILiveQuestionEvent* QuestionListener() const;
    SdkCompletion DisconnectCallback() const;
    DeviceChangeCallback DeviceChangeFunction() const;
    void* DeviceChangeUserData() const;
    // The frame callback and user data set last for a device through set*CallBack (by operation and id).
    std::pair<VideoFrameCallback, void*> FrameCallback(const std::string& op, const std::string& id) const;
    // Answers the oldest open GetFileUploadToken request with the token (a null record when `token` is null).
    bool AnswerUploadToken(const UploadTokenInfo* token);
    std::vector<VKLivePlayerDouble*> LivePlayers() const;
    void FailMediaPlayers(bool fail);
    // How the media players made from now on answer open (until Reset: they find nothing).
    void ScriptPlayerOpen(VKLivePlayerDouble::OpenAnswer answer);
    // The file names the media players were asked to open so far, also of players destroyed since.
    std::vector<std::string> PlayerOpens() const;

    // ----- local frames, the device test and the microphone volume
    // The header of an I420 camera frame of width × height (its size the I420 bytes) and a picture for it whose bytes
    // run first, first + 1, ... (wrapping after 255).
    static VideoFrame I420Header(int width, int height);
    static std::vector<uint8_t> TestI420(int width, int height, uint8_t first = 0);
    // Hands one camera frame to the pre-treatment callback and then to the frame callback set last for `id`, on a
    // capture thread of the stand-in, as the library does, and waits for it. The frame's data is `pixels` (null when
    // empty), which ends as the callbacks left it. False when neither callback is set for `id`.
    bool DeliverCameraFrame(const std::string& id, VideoFrame header, std::vector<uint8_t>& pixels);
    // Starts a capture thread that hands `id`'s callbacks I420 frames of width × height, one after another, until
    // StopCameraCapture, which answers how many it handed on. `onFrame` (when set) sees each frame after the
    // callbacks, on the capture thread.
    void StartCameraCapture(const std::string& id, int width, int height,
                            std::function<void(const VideoFrame&)> onFrame = nullptr);
    int StopCameraCapture();
    // Hands a media-file frame to the callback that setMediaFileVideoFrameCallBack set for `fileName`, on a thread
    // of the stand-in, and waits; false without one.
    bool DeliverMediaFrame(const std::string& fileName, VideoFrame header, std::vector<uint8_t>& pixels);
    // A screen (kind 8) or window (kind 16) record as getDeviceList serves it: `id`, `name` and the pointer-sized
    // handle in numId.
    static DeviceInfo ShareRecord(int type, const std::string& id, const std::string& name, WindowHandle handle);
    // Hand a frame to the callback that setScreenCallBack / setWindowCallBack set last for `id`, on a capture thread
    // of the stand-in, and wait; false without one.
    bool DeliverScreenFrame(const std::string& screenId, VideoFrame header, std::vector<uint8_t>& pixels);
    bool DeliverWindowFrame(const std::string& windowId, VideoFrame header, std::vector<uint8_t>& pixels);
    // Raises the media file's play status through the callbacks ShareMediaFile and SetMediaFilePlayStatusCallback
    // set for `fileName`, on a thread of the stand-in, and waits; false without one.
    bool RaiseMediaStatus(const std::string& fileName, int status, const std::string& text);
    // The device test as the library runs it: startDeviceTest enters test mode (a start while in it leaves test mode
    // and fails with -1), OpenAudioDeviceTest opens a microphone only in test mode, CloseAudioDeviceTest closes it,
    // stopDeviceTest leaves test mode. Scripted results of the four still win.
    bool InDeviceTest() const;
    // The microphone whose audio test is open; empty when none.
    std::string AudioTestDevice() const;
    // The volume setMicVolume set last for `micId` (GetMicVolume answers it unless a result is scripted); -1 when
    // none was set.
    int MicVolume(const std::string& micId) const;

    // ----- role changes: changeRole is answered by the room event OnChangeRoleJoinLive on a thread of the stand-in,
    // by default at once with 0; a script gives another code, a delay on the clock layer, or no answer at all.
    struct RoleAnswer {
        int code = 0;
        uint64_t delayMs = 0;
        bool never = false;
    };
    // Applies to every later changeRole until Reset.
    void ScriptRoleChange(RoleAnswer answer);
    // Raises OnChangeRoleJoinLive(code) now on a thread of the stand-in, whether a change was asked for or not.
    void RaiseRoleEvent(int code);

    // ----- remote streams: stream notices, frames of pulled streams and the room's pull list
    // A stream record as OnStreamUpdated hands it (texts cut to fit their arrays).
    static RoomStreamInfo StreamRecord(const std::string& userId, const std::string& streamId, int streamtype,
                                       int levels = 0, int switchLM = 0);
    // Raises OnStreamUpdated(type, roomId, streams) through the registered room listener on a thread of the stand-in
    // and waits for it.
    void RaiseStreamUpdate(RoomStreamUpdateType type, const std::string& roomId,
                           const std::vector<RoomStreamInfo>& streams);
    // The play-video callback and user data registered last for a stream ({null, null} when none or unregistered).
    std::pair<PlayVideoCallback, void*> PlayVideoCallbackOf(const std::string& streamId) const;
    // One frame of a pulled stream: 32-bit pixels of `width` x `height`, `dataLength` bytes of data (-1: width x
    // height x 4), every byte `fill`; `nullData` hands a null data pointer; `sizeField` may claim another length.
    struct PlayFrame {
        std::string userId;
        std::string streamId;
        int width = 0;
        int height = 0;
        int dataLength = -1;
        std::optional<int> sizeField;  // the record's size word; none: the data length
        bool nullData = false;
        int sourceKind = FRAME_SOURCE_CAMERA;
        uint8_t fill = 0x80;
    };
    // Hands `frame` to its stream's play-video callback on a render thread of the stand-in and waits for it; false
    // when no callback is registered for the stream.
    bool RenderPlayFrame(const PlayFrame& frame);
    // What GetRoomPullStreams reports: each call is answered later, when the test calls AnswerRoomPullStreams, by
    // OnStreamUpdated(added, roomId, streams).
    void ScriptRoomPullStreams(const std::string& roomId, std::vector<RoomStreamInfo> streams);
    // Answers the oldest unanswered GetRoomPullStreams on a thread of the stand-in and waits; false when none waits.
    bool AnswerRoomPullStreams();

    // ----- join-live, live messages, custom messages and IM, through what the client registered
    TVelkanExIMCallback* ImCallback() const;
    TVelkanIMForceOfflineCallBack* ForceOfflineCallback() const;
    // The IM connection listener the client registered (null when none or cleared).
    TIMConnCallBack* ConnCallback() const;
    // The sender of a received message as the IM layer hands it on: the id without the business prefix `prefix`
    // (when the id as received carries it) and, in userExtra, the id as received.
    static IMSender Sender(const std::string& receivedId, const std::string& prefix = "biz_");
    // Hands the registered IM receiver one custom message (data and description, each cut to its field) from
    // `sender` on a thread of the stand-in, and waits for the call to end; false when no receiver is registered.
    bool DeliverCustomMessage(const IMSender& sender, const std::string& data,
                              const std::string& desc = "SendTxCustomMsg");
    // Raises OnJoinLiveRespond(code, fromUserId) through the room listener on a thread of the stand-in.
    void RaiseJoinLiveRespond(int code, const std::string& fromUserId);
    // Hands the live-question listener, on a thread of the stand-in, a buffer of exactly the given bytes (null for
    // std::nullopt) with `size`, and waits for the call to end; nothing past the bytes can be read unnoticed. With a
    // stream id the message comes inside that played stream (OnReceiveStreamLiveMessage), as the library hands it;
    // without, through the entry that names no stream.
    void RaiseLiveMessage(const std::optional<std::string>& bytes, int size,
                          const std::optional<std::string>& streamId = std::nullopt);
    // While held, SendCustomMessage and SendC2CCustomMessage record their call, then block until the hold ends.
    void HoldCustomSends(bool hold);
    // The custom-message sends inside the SDK now (blocked by the hold).
    int CustomSendsInside() const;
    // The custom-message sends that were inside the SDK when Release was last called; -1 before any Release.
    int CustomSendsInsideAtRelease() const;
    // Runs `stop` inside Release, on its caller's thread, before Release returns: where a test stops the threads it
    // drives as the SDK's own (render, room events), as the SDK stops its threads there. Cleared by Reset.
    void OnRelease(std::function<void()> stop);

    // ----- the SDK header
    void SetEnvMode(int env) override;
    int getSdkState() override;
    void SetLogPath(const char* path) override;
    const char* GetLogPath() override;
    int SetLogLevel(int level) override;
    int GetLogLevel() override;
    void SetIMCallback(TVelkanExIMCallback* callback) override;
    void SetDisConnectCallBack(SdkCompletion callback) override;
    void SetForceOfflineCallback(TVelkanIMForceOfflineCallBack* callback) override;
    int initSdk(const char* appId, const char* userId, const char* token, const char* account,
                SdkCompletion done) override;
    int unInitSdk(SdkCompletion done) override;
    const char* getVersion() override;
    int getDeviceList(int type, DeviceInfo* list, int* count) override;
    int getDeviceInfo(const char* deviceId, DeviceInfo* info) override;
    int getDeviceState(const char* deviceId) override;
    int openCameraPreview(const char* id, WindowHandle view) override;
    int closeCameraPreview(const char* id) override;
    int openCamera(const char* id, WindowHandle view) override;
    int closeCamera(const char* id) override;
    int openMic(const char* id) override;
    int closeMic(const char* id) override;
    int openSpeaker(const char* id) override;
    int closeSpeaker(const char* id) override;
    int openScreenShare(const char* id, int left, int top, int right, int bottom, int fps) override;
    int closeScreenShare(const char* id) override;
    int openWindowShare(WindowHandle window, int fps) override;
    int closeWindowShare(WindowHandle window) override;
    int openWindow(WindowHandle window, int flag, int fps) override;
    int closeWindow(WindowHandle window) override;
    void startPushStream(const char* deviceIds, int count, char* streamKey, SdkCompletion done) override;
    int stopPushStream(const char* streamId, SdkCompletion done) override;
    bool LoopbackMic(const char* micId, bool loop) override;
    int GetMicVolume(const char* micId) override;
    void setMicVolume(const char* micId, int value) override;
    void SetMicMute(const char* micId, bool mute) override;
    void SetSpeakerVolume(const char* playerId, int value) override;
    int GetSpeakerVolume(const char* playerId) override;
    int setScreenCallBack(const char* id, VideoFrameCallback callback, void* userData) override;
    int setCameraCallBack(const char* id, VideoFrameCallback callback, void* userData) override;
    int setCameraPreTreatmentCallBack(const char* id, VideoFrameCallback callback, void* userData) override;
    int setWindowCallBack(const char* id, VideoFrameCallback callback, void* userData) override;
    int Reserved41(int, int, int, int) override;
    int Reserved42() override;
    void Reserved43(int, int) override;
    void SetDeviceChangeCallback(DeviceChangeCallback callback, void* userData) override;
    int StartPullStream(const char* streamId, ELiveStreamTC level) override;
    int StopPullStream(const char* streamId) override;
    void SetLiveRoomEventCallback(ILiveRoomEvent* callback) override;
    void RespondJoinLiveRequest(const char* userId, int result) override;
    void startJoinLive() override;
    int RequestJoinLive() override;
    int RequestUnJoinLive() override;
    int SendCustomMessage(const IMCustomMsg* msg, int sendValue) override;
    int SendC2CCustomMessage(const char* userId, const IMCustomMsg* msg, int sendValue) override;
    int SendC2CMessage(const char* userId, const char* text, int sendValue) override;
    int SendGroupMessage(const char* text, int sendValue) override;
    int entryRoom(const char* roomId, int type, int flag, int needRecord, const char* userId, const char* phone,
                  const char* companyId, const char* companyName, const char* liveSubject, SdkCompletion done) override;
    int leaveRoom(const char* roomId, SdkCompletion done) override;
    bool OpenVideoDeviceTest(const char* deviceName, WindowHandle window) override;
    bool CloseVideoDeviceTest() override;
    bool OpenAudioDeviceTest(const char* deviceName) override;
    bool CloseAudioDeviceTest() override;
    bool Reserved62(int) override;
    bool Reserved63() override;
    int startDeviceTest(void* callback, void* userData) override;
    int stopDeviceTest(void* callback, void* userData) override;
    const LocalVideoInfo* GetLocalVideoInfo(const char* deviceId) override;
    const LocalAudioInfo* GetLocalAudioInfo(const char* deviceId) override;
    const RemoteVideoInfo* GetRemoteVideoInfo(const char* streamId) override;
    const RemoteAudioInfo* GetRemoteAudioInfo(const char* streamId) override;
    const LocalVideoInfo* GetVideoOutPutInfo(const char* deviceId) override;
    const LocalAudioInfo* GetAudioOutPutInfo(const char* deviceId) override;
    int GetVideoEncodeMS(const char* streamId) override;
    int GetAudioEncodeMS(const char* streamId) override;
    int GetPushBandwidth(const char* streamId) override;
    int GetPushStreamStat(const char* streamId) override;
    void GetSysStatusInfo(int* systemCpu, int* reserved1, int* processCpu, int* reserved2) override;
    double GetDroppedFramesPercent(const char* streamId) override;
    int setRcInfo(int value) override;
    void EnableStreamRecord(const char* streamId, bool enable) override;
    int SetMediaFilePosition(const char* fileName, int position) override;
    int ShareMediaFile(const char* fileName, bool loop, MediaFileStatusCallback callback, void* userData) override;
    int CloseMediaFile(const char* fileName) override;
    bool PauseShareMediaFile() override;
    bool ResumeShareMediaFile() override;
    int GetMediaFileBitrate() override;
    bool SeekSharedMediaFile(int seconds) override;
    int GetMediaFileDuration() override;
    int GetMediaFilePosition() override;
    bool SetMediaFileVolume(float volume) override;
    float GetMediaFileVolume() override;
    int setMediaFileVideoFrameCallBack(const char* fileName, VideoFrameCallback callback, void* userData) override;
    int SetMediaFileAudioFrameCallback(const char* fileName, AudioFrameCallback callback, void* userData) override;
    int SetMediaFilePlayStatusCallback(const char* fileName, MediaFilePlayStatusCallback callback,
                                       void* userData) override;
    int StartRecord(const char* roomId, const char* streamIds, SdkCompletion done) override;
    int endRecord(const char* roomId, const char* streamIds, SdkCompletion done) override;
    int GetRecordInfos(RecordInfo* list) override;
    bool MonitorAudience(const char* appId, const char* userId, const char* roomId, SdkCompletion done) override;
    bool StopMonitorAudience(const char* userId, const char* roomId, const char* audienceId,
                             SdkCompletion done) override;
    void SetJoinLiveInfo(const char* server) override;
    void changeRole(int role) override;
    void saveSlave(const char* slaveUserId, bool flag) override;
    bool SetPlayVideoCallback(const char* streamId, int format, PlayVideoCallback callback, void* userData) override;
    bool SetPlayVideoStatusCallback(const char* streamId, PlayVideoStatusCallback callback, void* userData) override;
    bool SetPullStreamRender(const char* streamId, WindowHandle window) override;
    bool SetPullStreamVolume(float volume) override;
    float GetPullStreamVolume() override;
    void Reserved107(int) override;
    void SetConnCallback(TIMConnCallBack* callback) override;
    void Reserved109(int) override;
    int ChangeRoleWhenRound(bool anchor, SdkCompletion done) override;
    bool OpenAccompany() override;
    bool CloseAccompany() override;
    int SetJoinActionFlag() override;
    void StartSlaveJoinLive() override;
    int Release() override;
    int pausePushStream(const char* streamId, int flag) override;
    int resumePushStream(const char* streamId, int flag) override;
    int pausePullStream(const char* streamId, int flag) override;
    int resumePullStream(const char* streamId, int flag) override;
    void Reserved120(int, int, int, int) override;
    void SetIMSDK(const char* imToken, const char* bizNo, const char* accountType, const char* imAppId) override;
    void SetBizType(int type) override;
    IVKLivePlayer* CreateMediaPlayer() override;
    void DestroyMediaPlayer(IVKLivePlayer* player) override;
    bool GetRoomPullStreams() override;
    double GetPingLatency(int* grade) override;
    int SetConfigValue(int value) override;
    bool GetFileUploadToken(UploadTokenCallback callback, void* userData) override;
    int ChangePullStreamQuality(const char* streamId, ELiveStreamTC level) override;
    void SetLiveQuestionCallback(ILiveQuestionEvent* callback, void* userData) override;
    void sendLiveMessage(const char* userdata, int datasize) override;
    void UpLoadSDKLogs() override;

private:
    struct Held {
        std::string op;
        SdkCompletion done;
    };

    // Records "op(args...)" on the calling thread and answers the scripted int result of `op`.
    int Rec(const std::string& op, const std::vector<std::string>& args = {}, const std::string& desc = "");
    bool RecBool(const std::string& op, const std::vector<std::string>& args = {});
    double ScriptedDouble(const std::string& op);
    // Answers `done` by the script of `op`: on a thread of its own, or held.
    void Complete(const std::string& op, SdkCompletion done);
    void Spawn(std::function<void()> fn);
    // Hands a frame to the frame callback `op` set last for `id` on a thread of the stand-in; false without one.
    bool DeliverFrame(const std::string& op, const std::string& id, VideoFrame header, std::vector<uint8_t>& pixels);
    void KeepFrameCallback(const std::string& op, const char* id, VideoFrameCallback callback, void* userData);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, int> results_;
    std::map<std::string, double> doubles_;
    std::map<std::string, Answer> answers_;
    std::vector<Held> held_;
    std::vector<std::thread> threads_;
    std::map<std::string, SdkCompletion> pushes_;
    std::map<int, std::vector<DeviceInfo>> devices_;
    std::map<std::string, std::pair<VideoFrameCallback, void*>> frameCallbacks_;
    int pushCount_ = 0;
    bool overstateDevices_ = false;
    std::string nextStreamKey_;
    ILiveRoomEvent* roomListener_ = nullptr;
    ILiveQuestionEvent* questionListener_ = nullptr;
    SdkCompletion disconnect_;
    DeviceChangeCallback deviceFn_ = nullptr;
    void* deviceUserData_ = nullptr;
    std::vector<std::pair<UploadTokenCallback, void*>> tokenRequests_;
    std::vector<VKLivePlayerDouble*> players_;
    bool failPlayers_ = false;
    VKLivePlayerDouble::OpenAnswer playerOpen_;
    std::vector<std::string> playerOpens_;
    std::string logPath_;
    int logLevel_ = 0;

    // Role events raised after a delay: each waits on its own thread until its deadline (or Reset); WaitIdle waits
    // for those whose deadline has come.
    struct DelayedRoleEvent {
        uint64_t deadlineMs = 0;
        bool done = false;
    };
    void DelayRoleEvent(int code, uint64_t deadlineMs);
    bool DueRoleEventsDone() const;  // under roleMutex_
    RoleAnswer roleAnswer_;
    std::mutex roleMutex_;
    win::TimedCondition roleWake_;
    std::condition_variable roleDone_;
    bool roleCancel_ = false;
    std::vector<std::shared_ptr<DelayedRoleEvent>> delayedRoles_;
    std::vector<std::thread> delayedRoleThreads_;
    // Remote streams, under mutex_.
    std::map<std::string, std::pair<PlayVideoCallback, void*>> playCallbacks_;
    std::string pullListRoom_;
    std::vector<RoomStreamInfo> pullList_;
    int pullListRequests_ = 0;
    LocalVideoInfo videoInfo_;
    LocalAudioInfo audioInfo_;

    // Custom-message sends and the IM listeners.
    void WaitWhileCustomSendsHeld();
    TVelkanExIMCallback* imCallback_ = nullptr;
    TVelkanIMForceOfflineCallBack* forceOffline_ = nullptr;
    TIMConnCallBack* conn_ = nullptr;
    mutable std::mutex customMutex_;
    std::condition_variable customWake_;
    bool holdCustom_ = false;
    int customInside_ = 0;
    // Local frames, the device test and the microphone volume (under mutex_).
    std::map<std::string, std::pair<MediaFileStatusCallback, void*>> statusCallbacks_;
    bool inDeviceTest_ = false;
    std::string audioTestDevice_;
    std::map<std::string, int> micVolumes_;
    std::atomic<bool> capturing_{false};
    std::atomic<int> captured_{0};
    std::thread captureThread_;
    bool Scripted(const std::string& op) const;  // under mutex_
    // Runs the pre-treatment and frame callbacks of `id` on the calling thread; false when neither is set.
    bool HandCameraFrame(const std::string& id, VideoFrame& frame);
    int customInsideAtRelease_ = -1;
    std::function<void()> onRelease_;
};

}  // namespace NS_VelkanliveSdk
