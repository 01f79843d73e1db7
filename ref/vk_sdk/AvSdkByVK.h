// The client's one door onto the media library: binds the SDK object once, before main, forwards the client's calls
// to it, hands the SDK's room events and live messages to one listener (the AV service), remembers every device and
// share opened and pushed through it, and runs the join-live CDN switch from those records.
//
// Threads: forwarding operations run on the caller's thread (mostly the AV thread). SDK events reach the listener
// synchronously, on the SDK's own threads. The records, device flags, microphone id, camera record and the two
// stored callbacks are guarded by one lock, never held across an SDK call or a callback (the SDK may answer inside a
// call); the listener pointer and the two join-live flags are atomic.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libVkLiveSdk/IVKLivePlayer.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "vk_sdk/StreamDevInfo.h"

namespace NS_VelkanliveSdk {

// The SDK's device-change function type, under the adapter's name.
using DeviceChangeFn = DeviceChangeCallback;
// (file name, upload token, request id).
using UploadTokenFn = std::function<void(std::string, std::string, std::string)>;

class AvSdkByVK : public ILiveRoomEvent, public ILiveQuestionEvent {
public:
    // Binds `sdk` (never null) and registers as its room-event and live-question listener.
    explicit AvSdkByVK(VelkanLiveSDK* sdk);
    ~AvSdkByVK() override = default;

    // ----- SDK events, forwarded to the listener (dropped without one)
    void OnStreamUpdated(RoomStreamUpdateType type, const char* roomId, const RoomStreamInfo* streams,
                         int count) override;
    void OnPushStop() override;
    // Runs the CDN switch's reopen; never forwarded.
    void OnCompleteJoinLive(int result) override;
    void OnChangeRoleJoinLive(int result) override;
    void OnChangeRoleRound(int result) override;
    void OnReserved5(int a, int b) override;
    void OnReserved6(int a, int b) override;
    void OnJoinLiveRequest(const char* fromUserId, const char* roomId) override;
    void OnJoinLiveRespond(int result, const char* fromUserId) override;
    void OnMonitor(const char* pushUrl) override;
    void OnRound(int value) override;
    void OnReceiveLiveMessage(const char* data, int size, void* userData) override;
    void OnReceiveStreamLiveMessage(const char* streamId, const char* data, int size, void* userData) override;

    // ----- forwarding operations
    // One of the client's "vksdk." or "im." settings for the library (the library's SetSdkSetting).
    virtual int SetSdkSetting(const char* key, const char* value);
    virtual void SetEnvMode(int env);
    virtual int getSdkState();
    virtual void SetLogPath(const char* path);
    virtual const char* GetLogPath();
    virtual int SetLogLevel(int level);
    virtual int GetLogLevel();
    virtual void SetIMCallback(TVelkanExIMCallback* callback);
    // Keeps a copy as the disconnect callback (also told of a failed CDN switch).
    virtual void SetDisConnectCallBack(SdkCompletion callback);
    virtual void SetForceOfflineCallback(TVelkanIMForceOfflineCallBack* callback);
    virtual int initSdk(const char* appId, const char* userId, const char* token, const char* account,
                        SdkCompletion done);
    // Clears the device-change callback first, then stops the library.
    virtual int unInitSdk(SdkCompletion done);
    virtual const char* getVersion();
    virtual int getDeviceList(int type, DeviceInfo* list, int* count);
    virtual int getDeviceInfo(const char* deviceId, DeviceInfo* info);
    virtual int getDeviceState(const char* deviceId);
    virtual int openCameraPreview(const char* id, WindowHandle view);
    virtual int closeCameraPreview(const char* id);
    virtual int openCamera(const char* id, WindowHandle view);
    virtual int closeCamera(const char* id);
    virtual int openMic(const char* id);
    virtual int closeMic(const char* id);
    virtual int openSpeaker(const char* id);
    virtual int closeSpeaker(const char* id);
    virtual int openScreenShare(const char* id, int left, int top, int right, int bottom, int fps);
    virtual int closeScreenShare(const char* id);
    virtual int openWindowShare(WindowHandle window, int fps);
    virtual int closeWindowShare(WindowHandle window);
    virtual int openWindow(WindowHandle window, int flag, int fps);
    virtual int closeWindow(WindowHandle window);
    // `outStreamId`: a buffer of 1024 bytes, which the SDK fills with the push's id before the call returns.
    virtual void startPushStream(const char* ids, int idsLength, char* outStreamId, SdkCompletion done);
    virtual void stopPushStream(const char* streamId, SdkCompletion done);
    // The viewer side of the CDN switch: the first call stops everything, then saves the viewer.
    virtual void OnViewerPlay(const char* viewerId);
    virtual bool LoopbackMic(const char* micId, bool loop);
    virtual int GetMicVolume(const char* micId);
    virtual void setMicVolume(const char* micId, int value);
    virtual void SetMicMute(const char* micId, bool mute);
    virtual void SetSpeakerVolume(const char* playerId, int value);
    virtual int GetSpeakerVolume(const char* playerId);
    virtual int setScreenCallBack(const char* id, VideoFrameCallback cb, void* userData);
    virtual int setCameraCallBack(const char* id, VideoFrameCallback cb, void* userData);
    virtual int setCameraPreTreatmentCallBack(const char* id, VideoFrameCallback cb, void* userData);
    virtual int setWindowCallBack(const char* id, VideoFrameCallback cb, void* userData);
    virtual int Reserved41(int a, int b, int c, int d);
    virtual int Reserved42();
    virtual void Reserved43(int a, int b);
    virtual void SetDeviceChangeCallback(DeviceChangeFn fn, void* userData);
    virtual int StartPullStream(const char* streamId, ELiveStreamTC level);
    virtual int StopPullStream(const char* streamId);
    // Stores the listener; the adapter itself stays the SDK's listener.
    virtual void SetLiveRoomEventCallback(ILiveRoomEvent* listener);
    virtual void RespondJoinLiveRequest(const char* userId, int result);
    virtual void startJoinLive();
    virtual int RequestJoinLive();
    // Clears the join-live flag first.
    virtual int RequestUnJoinLive();
    virtual int SendCustomMessage(const IMCustomMsg* msg, int sendValue);
    virtual int SendC2CCustomMessage(const char* userId, const IMCustomMsg* msg, int sendValue);
    virtual int SendC2CMessage(const char* userId, const char* text, int sendValue);
    virtual int SendGroupMessage(const char* text, int sendValue);
    virtual int EnterLiveRoom(const char* roomId, int type, int flag, int needRecord, const char* userId,
                              const char* phone, const char* companyId, const char* companyName,
                              const char* liveSubject, SdkCompletion done);
    virtual int LeaveLiveRoom(const char* roomId, SdkCompletion done);
    virtual bool OpenVideoDeviceTest(const char* deviceName, WindowHandle window);
    virtual bool CloseVideoDeviceTest();
    virtual bool OpenAudioDeviceTest(const char* deviceName);
    virtual bool CloseAudioDeviceTest();
    virtual bool Reserved62(int a);
    virtual bool Reserved63();
    virtual int startDeviceTest(void* callback, void* userData);
    virtual int stopDeviceTest(void* callback, void* userData);
    virtual const LocalVideoInfo* GetLocalVideoInfo(const char* deviceId);
    virtual const LocalAudioInfo* GetLocalAudioInfo(const char* deviceId);
    virtual const LocalVideoInfo* GetVideoOutPutInfo(const char* deviceId);
    virtual const LocalAudioInfo* GetAudioOutPutInfo(const char* deviceId);
    virtual int GetVideoEncodeMS(const char* streamId);
    virtual int GetAudioEncodeMS(const char* streamId);
    virtual double GetPushBandwidth(const char* streamId);
    virtual double GetPushStreamStat(const char* streamId);
    // The first of the SDK's four outputs.
    virtual double GetSysStatusInfo();
    // The SDK's latency truncated to whole milliseconds.
    virtual int GetPingLatency();
    virtual double GetDroppedFramesPercent(const char* streamId);
    virtual int setRcInfo(int value);
    virtual void EnableStreamRecord(const char* streamId, bool enable);
    virtual int SetMediaFilePosition(const char* fileName, int position);
    virtual int ShareMediaFile(const char* fileName, bool loop, MediaFileStatusCallback cb, void* userData);
    virtual int CloseMediaFile(const char* fileName);
    virtual bool PauseShareMediaFile();
    virtual bool ResumeShareMediaFile();
    virtual bool SeekSharedMediaFile(int seconds);
    virtual int GetMediaFileDuration();
    virtual int GetMediaFilePosition();
    virtual int setMediaFileVideoFrameCallBack(const char* fileName, VideoFrameCallback cb, void* userData);
    virtual int SetMediaFileAudioFrameCallback(const char* fileName, AudioFrameCallback cb, void* userData);
    virtual int SetMediaFilePlayStatusCallback(const char* fileName, MediaFilePlayStatusCallback cb, void* userData);
    virtual int StartRecord(const char* roomId, const char* streamIds, SdkCompletion done);
    virtual int endRecord(const char* roomId, const char* streamIds, SdkCompletion done);
    virtual bool MonitorAudience(const char* appId, const char* userId, const char* roomId, SdkCompletion done);
    virtual bool StopMonitorAudience(const char* userId, const char* roomId, const char* audienceId,
                                     SdkCompletion done);
    virtual void SetJoinLiveInfo(const char* server);
    virtual void changeRole(int role);
    virtual void saveSlave(const char* slaveUserId, bool flag);
    // Asks for 32-bit frames (format 9).
    virtual bool SetPlayVideoCallback(const char* streamId, PlayVideoCallback cb, void* userData);
    virtual bool SetPullStreamRender(const char* streamId, WindowHandle window);
    virtual void Reserved107(int a);
    virtual bool SetPullStreamVolume(float volume);
    virtual float GetPullStreamVolume();
    virtual void SetConnCallback(TIMConnCallBack* callback);
    virtual void Reserved109(int a);
    virtual int ChangeRoleWhenRound(bool anchor, SdkCompletion done);
    // Sets the accompaniment flag when the SDK answers true.
    virtual bool OpenAccompany();
    // Clears the accompaniment flag before the call.
    virtual bool CloseAccompany();
    virtual int SetJoinActionFlag();
    virtual void StartSlaveJoinLive();
    virtual int Release();
    virtual void SetIMSDK(const char* imToken, const char* bizNo, const char* accountType, const char* imAppId);
    virtual int pausePushStream(const char* streamId, int flag);
    // Resets the business type to 0 first.
    virtual int resumePushStream(const char* streamId, int flag);
    // 1 for true, 0 for false.
    virtual void SetBizType(bool business);
    virtual bool GetRoomPullStreams();

    // ----- non-virtual operations
    IVKLivePlayer* CreateMediaPlayer();
    void DestroyMediaPlayer(IVKLivePlayer* player);
    // Each request carries its own callback, answered exactly once: with the token, or at once with three empty texts
    // when the SDK refuses the request.
    void GetFileUploadToken(UploadTokenFn callback);
    // Passes the length with the terminating NUL.
    void SendLiveMessage(const std::string& data);
    int ChangePullStreamQuality(const std::string& streamId, int quality);

    // A copy of the records, for state dumps and tests.
    std::map<std::string, StreamDevInfo> StreamRecords() const;
    StreamDevInfo CameraRecord() const;

private:
    using PushList = std::vector<std::pair<std::string, std::string>>;

    static void OnUploadToken(const UploadTokenInfo* token, void* userData);

    ILiveRoomEvent* Listener() const { return listener_.load(); }
    void RecordOpen(const std::string& key, StreamDevInfo record);
    void EraseRecord(const std::string& key);
    void SetOutCallback(const char* id, VideoFrameCallback cb, void* userData);
    void stopAllDevAndStream(SdkCompletion done);
    void closeStopped(const StreamDevInfo& record, int code, const char* text);
    void openAllDevAndStream(SdkCompletion done);
    void asyncPushSeq(std::shared_ptr<PushList> list, size_t position, SdkCompletion finish);
    void failSwitch(const SdkCompletion& done);
    SdkCompletion DisconnectCallback() const;

    VelkanLiveSDK* const sdk_;
    std::atomic<ILiveRoomEvent*> listener_{nullptr};
    std::atomic<bool> joinLive_{false};
    std::atomic<bool> joinLiveDevSwitch_{false};

    mutable std::mutex mutex_;
    SdkCompletion disconnect_;
    std::map<std::string, StreamDevInfo> streamInfo_;
    StreamDevInfo cameraInfo_;
    bool cameraOpen_ = false;
    bool micOpen_ = false;
    std::string micId_;
    bool accompanyOpen_ = false;
};

// The process-wide adapter, made before main over the library's SDK object; never null while the program runs.
AvSdkByVK* GetAvSdkByVK();

}  // namespace NS_VelkanliveSdk
