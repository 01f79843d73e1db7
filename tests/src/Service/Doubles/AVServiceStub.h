// Every operation of the audio/video service's interface with an answerless default, for doubles that script only
// a few of them.
#pragma once

#include "Service/AV/IAVService.h"

// None of these bodies runs the callback it is given. Code that waits for an operation to complete
// will wait for good, so a double must override each operation whose answer its test needs.
// Setters keep nothing, and the getters give fixed values whatever was called before.
class AVServiceStub : public IAVService {
public:
    void ReservedA() override {}
    std::string DumpState() override { return {}; }
    // Reports a room that has been left, and goes on doing so after EnterRoom; a test that needs
    // an entered room must override this.
    AVRoomState GetRoomState() override { return AV_ROOM_EXIT_OK; }
    std::string GetRoomId() override { return {}; }
    void SetRoomEnteredFlag(bool) override {}
    int GetShareState(bool) override { return 0; }
    int GetSharePushState() override { return 0; }
    int GetCameraPushState() override { return 0; }
    void EnterRoom(std::string, std::string, bool, std::string, std::string, std::string, std::string,
                   ResultCallback) override {}
    void ExitRoom(ResultCallback) override {}
    void GetCameraList(ResultCallback) override {}
    // There is no settings object, so code that uses the result without a null check needs an
    // override.
    ICameraSettings* GetCameraSettings() override { return nullptr; }
    void OpenCamera(const std::string&, bool, CameraCallback) override {}
    void OpenCamera2(const std::string&, bool, CameraCallback) override {}
    void CloseCamera(ResultCallback) override {}
    void CloseCamera2(ResultCallback) override {}
    void StartPushCameraStream(ResultCallback) override {}
    void StopPushCameraStream(ResultCallback) override {}
    void StartPushScreenStream(ResultCallback) override {}
    void StopPushScreenStream(ResultCallback) override {}
    void StartPushWindowStream(ResultCallback) override {}
    void StopPushWindowStream(ResultCallback) override {}
    void StartPushMediaStream(ResultCallback) override {}
    void OpenRemoteCamera(const std::string&, NS_VelkanliveSdk::ELiveStreamTC, StreamCallback) override {}
    void OpenRemoteShare(const std::string&, StreamCallback) override {}
    void GetMicList(ResultCallback) override {}
    void OpenMic(const std::string, bool, bool, ResultCallback) override {}
    void OpenCameraWithHide(const std::string&, bool, CameraCallback) override {}
    void SetMicVolume(unsigned int) override {}
    // Stays 0 whatever was set: SetMicVolume(50) followed by this call still gives 0.
    unsigned int GetMicVolume() override { return 0; }
    void SetMicMute(bool) override {}
    void CloseMic(ResultCallback) override {}
    bool EnableLoopback(bool) override { return false; }
    void SetSpeakerVolume(unsigned int) override {}
    unsigned int GetSpeakerVolume() override { return 0; }
    void OpenScreenshare(AVWindow, ResultCallback) override {}
    void OpenScreenshare(const AVRect*, ResultCallback) override {}
    void OpenShareDoc(AVWindow, DocShareType, ResultCallback) override {}
    void OpenShareBoard(AVWindow, ResultCallback) override {}
    void CloseScreenshare(ResultCallback) override {}
    void OpenMediaShare(std::string, bool, MediaCallback) override {}
    void PauseMediaShare(ResultCallback) override {}
    // The media calls that return a bool report failure, so code under test takes its not-playing
    // path unless a double says otherwise.
    bool PlayMediaShare() override { return false; }
    bool SetMediaSharePos(int) override { return false; }
    // Leaves both outputs unwritten; a caller may read them only after a true result, which this
    // never gives.
    bool GetMediaShareProgress(int*, int*) override { return false; }
    void CloseMediaShare(ResultCallback) override {}
    void CloseRemoteCamera(const std::string&, ResultCallback) override {}
    void CloseRemoteShare(const std::string&, ResultCallback) override {}
    void CloseAllRemoteStream(ResultCallback) override {}
    void GetRoomPullStreams(ResultCallback) override {}
    void ChangeRole(int, ResultCallback) override {}
    void OnViewerPlay(std::string, bool) override {}
    void StartSlaveJoinLive() override {}
    void ChangeRoleWhenRound(ResultCallback) override {}
    void RequestUnJoinLive() override {}
    // The frame is neither read nor released, so it remains the caller's.
    void NotifyVideoDataIncoming(USR_FRAMEVIDEO*) override {}
    void OpenAppAccompany(std::string, std::string, ResultCallback) override {}
    void ReservedB(ResultCallback) override {}
    void CloseAccompany(ResultCallback) override {}
    void ReleaseSdk() override {}
    // A shutdown that goes on only from this callback stops here unless the double overrides it.
    void UnInitSdk(ResultCallback) override {}
    void HandleCameraStream(int, bool, ResultCallback) override {}
    void GetFileUploadToken(UploadTokenCallback) override {}
    // Returns 0 but delivers no value, here and in the other two measurements that take a
    // ValueCallback. The 0 must not be read as a sign that a figure is coming.
    int GetPushStreamStat(ValueCallback, bool) override { return 0; }
    int GetPushBandwidth(ValueCallback, bool) override { return 0; }
    void GetSysStatusInfo(StatusCallback) override {}
    int GetPingLatency(ValueCallback, bool) override { return 0; }
    void SendLiveAnswerStream(std::string) override {}
    bool HasRemoteStream() override { return false; }
    int ChangePullStreamQuality(std::string, int) override { return 0; }
    int GetRemoteStreamIndex(std::string) override { return 0; }
    // Messages to the room, and those to one user below, are dropped without a record. A test that
    // checks what was sent has to override these two and keep the arguments itself.
    void SendCustomMessage(IMCustomMsg, int) override {}
    void SendC2CCustomMessage(std::string, IMCustomMsg, int) override {}
};
