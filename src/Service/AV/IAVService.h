// The client's audio/video service: cameras, microphones, speakers, pushes, shares, remote streams and the live room
// on the media side, over the SDK adapter. Every operation that reaches the SDK runs on the AV thread (2); its result
// comes back to the UI thread (0), where states change, events fire and the caller's completion runs once.
//
// Threads: call from the UI thread. Completions run once on the UI thread unless an operation says otherwise; events
// fire on the UI thread, except OnRemoteCameraRemoved and OnRemoteShareRemoved (the SDK thread that reports them).
// Answers: -1 refused (a precondition failed), -9999 an operation of the same kind is in flight, 0 success or
// nothing to do.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "Module/HandlerList.h"
#include "Service/AV/AVTypes.h"

class ICameraSettings;

class IAVService {
public:
    using ResultCallback = ::ResultCallback;

    virtual ~IAVService() = default;

    virtual void ReservedA() = 0;
    virtual std::string DumpState() = 0;
    // Waits for the login, then makes the idle device manager current, trying again every 50 ms; answers success, or
    // the last failure once the setting av.startRetryLimitMs (30000) has passed.
    virtual void Start(ResultCallback done) = 0;
    // Makes the idle device manager current and resets the room state.
    virtual void Stop(ResultCallback done) = 0;
    virtual AVRoomState GetRoomState() = 0;
    // The entered room's id; empty outside a room.
    virtual std::string GetRoomId() = 0;
    virtual void SetRoomEnteredFlag(bool entered) = 0;
    // true: the share state; false: the accompaniment state.
    virtual int GetShareState(bool share) = 0;
    virtual int GetSharePushState() = 0;
    virtual int GetCameraPushState() = 0;
    virtual void EnterRoom(std::string roomId, std::string ignored1, bool asAnchor, std::string ignored2,
                           std::string ignored3, std::string ignored4, std::string fileName, ResultCallback done) = 0;
    virtual void ExitRoom(ResultCallback done) = 0;
    virtual void GetCameraList(ResultCallback done) = 0;
    virtual ICameraSettings* GetCameraSettings() = 0;
    virtual void OpenCamera(const std::string& cameraId, bool flag, CameraCallback done) = 0;
    virtual void OpenCamera2(const std::string& cameraId, bool flag, CameraCallback done) = 0;
    virtual void CloseCamera(ResultCallback done) = 0;
    virtual void CloseCamera2(ResultCallback done) = 0;
    virtual void StartPushCameraStream(ResultCallback done) = 0;
    virtual void StopPushCameraStream(ResultCallback done) = 0;
    virtual void StartPushScreenStream(ResultCallback done) = 0;
    virtual void StopPushScreenStream(ResultCallback done) = 0;
    virtual void StartPushWindowStream(ResultCallback done) = 0;
    virtual void StopPushWindowStream(ResultCallback done) = 0;
    virtual void StartPushMediaStream(ResultCallback done) = 0;
    virtual void OpenRemoteCamera(const std::string& streamId, NS_VelkanliveSdk::ELiveStreamTC quality,
                                  StreamCallback done) = 0;
    virtual void OpenRemoteShare(const std::string& streamId, StreamCallback done) = 0;
    virtual void GetMicList(ResultCallback done) = 0;
    virtual void OpenMic(const std::string micId, bool flag, bool recordable, ResultCallback done) = 0;
    virtual void OpenCameraWithHide(const std::string& cameraId, bool flag, CameraCallback done) = 0;
    virtual void SetMicVolume(unsigned int volume) = 0;
    virtual unsigned int GetMicVolume() = 0;
    virtual void SetMicMute(bool mute) = 0;
    virtual void CloseMic(ResultCallback done) = 0;
    virtual bool EnableLoopback(bool enable) = 0;
    virtual void SetSpeakerVolume(unsigned int volume) = 0;
    virtual unsigned int GetSpeakerVolume() = 0;
    virtual void OpenScreenshare(AVWindow window, ResultCallback done) = 0;
    virtual void OpenScreenshare(const AVRect* region, ResultCallback done) = 0;
    virtual void OpenShareDoc(AVWindow window, DocShareType kind, ResultCallback done) = 0;
    virtual void OpenShareBoard(AVWindow window, ResultCallback done) = 0;
    virtual void CloseScreenshare(ResultCallback done) = 0;
    virtual void OpenMediaShare(std::string path, bool flag, MediaCallback done) = 0;
    virtual void PauseMediaShare(ResultCallback done) = 0;
    virtual bool PlayMediaShare() = 0;
    virtual bool SetMediaSharePos(int position) = 0;
    // Reads the shared file's position (and, with a duration pointer, its length) in seconds on the AV thread;
    // false when no position could be read: no SDK, no position, or the file's player reported an error or its end.
    virtual bool GetMediaShareProgress(int* position, int* duration) = 0;
    virtual void CloseMediaShare(ResultCallback done) = 0;
    virtual void CloseRemoteCamera(const std::string& streamId, ResultCallback done) = 0;
    virtual void CloseRemoteShare(const std::string& streamId, ResultCallback done) = 0;
    virtual void CloseAllRemoteStream(ResultCallback done) = 0;
    virtual void GetRoomPullStreams(ResultCallback done) = 0;
    virtual void ChangeRole(int role, ResultCallback done) = 0;
    virtual void OnViewerPlay(std::string viewerId, bool flag) = 0;
    virtual void StartSlaveJoinLive() = 0;
    virtual void ChangeRoleWhenRound(ResultCallback done) = 0;
    virtual void RequestUnJoinLive() = 0;
    // Fires OnVideoDataIncoming on the calling thread.
    virtual void NotifyVideoDataIncoming(USR_FRAMEVIDEO* frame) = 0;
    virtual void OpenAppAccompany(std::string playerPath, std::string audioFilePath, ResultCallback done) = 0;
    // Drops the completion without calling it.
    virtual void ReservedB(ResultCallback done) = 0;
    virtual void CloseAccompany(ResultCallback done) = 0;
    virtual void ReleaseSdk() = 0;
    virtual void UnInitSdk(ResultCallback done) = 0;
    virtual void HandleCameraStream(int media, bool pause, ResultCallback done) = 0;
    virtual void GetFileUploadToken(UploadTokenCallback done) = 0;
    virtual int GetPushStreamStat(ValueCallback done, bool async) = 0;
    virtual int GetPushBandwidth(ValueCallback done, bool async) = 0;
    virtual void GetSysStatusInfo(StatusCallback done) = 0;
    virtual int GetPingLatency(ValueCallback done, bool async) = 0;
    virtual void SendLiveAnswerStream(std::string data) = 0;
    virtual bool HasRemoteStream() = 0;
    virtual int ChangePullStreamQuality(std::string userId, int quality) = 0;
    virtual int GetRemoteStreamIndex(std::string userId) = 0;
    virtual void SendCustomMessage(IMCustomMsg message, int option) = 0;
    virtual void SendC2CCustomMessage(std::string toUserId, IMCustomMsg message, int option) = 0;

    // Events, in declaration order.
    HandlerList<void(bool)> OnOpenDevices;
    HandlerList<void(const std::list<AVDeviceInfo>&)> OnCameraList;
    HandlerList<void(const std::list<AVDeviceInfo>&)> OnMicList;
    HandlerList<void(USR_FRAMEVIDEO*)> OnVideoDataIncoming;
    HandlerList<void(int, int)> OnLocalVideoSize;
    HandlerList<void(int, std::string)> OnRoomDisconnectEvent;
    HandlerList<void(int)> OnDeviceOpened;
    HandlerList<void(int)> OnDeviceClosed;
    HandlerList<void(const AVDeviceInfo&, AVDeviceState, AVDeviceState)> OnCameraChange;
    HandlerList<void(const AVDeviceInfo&, AVDeviceState, AVDeviceState)> OnMicChange;
    HandlerList<void(std::string)> OnRemoteCameraAdded;
    HandlerList<void(std::string, std::string, bool)> OnRemoteCameraRemoved;
    HandlerList<void(std::string)> OnRemoteShareAdded;
    HandlerList<void(std::string, std::string)> OnRemoteShareRemoved;
    HandlerList<void(int)> OnMediaShareStatus;
    HandlerList<void()> OnSharePushStop;
    // A live message inside a played stream: (text, the stream's id, the stream's owner). The id is empty when the
    // SDK could not tell the stream, the owner empty when the stream is not one of the room's remote streams.
    HandlerList<void(std::string, std::string, std::string)> OnLiveMessage;
    HandlerList<void(std::string, int, int)> OnFirstRemoteFrame;
};
