// The strategy through which the audio/video service does every device, push and share operation: the idle, test
// and in-room managers derive from it. Each operation answers its callback exactly once (code 0 success) unless its
// default says it drops it; the defaults answer at once, before they return.
//
// Threads: the AV thread calls every operation; a manager may answer on the AV thread or on an SDK thread.
#pragma once

#include <cstdint>
#include <list>

#include "Service/AV/AVTypes.h"

class AVService;
namespace NS_VelkanliveSdk {
class AvSdkByVK;
}

class AVDeviceMgrBase {
public:
    virtual const char* GetName();
    // Defaults drop the completion: every manager overrides what the service calls.
    virtual void OnActive(AVService* service, ResultCallback done);
    virtual void OnDeactive(ResultCallback done);
    virtual void StartPushCameraStream(ResultCallback done);
    virtual void StopPushCameraStream(ResultCallback done);
    virtual void StartPushScreenStream(ResultCallback done);
    virtual void StopPushScreenStream(ResultCallback done);
    virtual void StartPushWindowStream(ResultCallback done);
    virtual void StopPushWindowStream(ResultCallback done);
    virtual void StartPushMediaStream(ResultCallback done);
    virtual void OpenCamera(const std::string& cameraId, bool flag, CameraCallback done);
    virtual void OpenCameraWithHide(const std::string& cameraId, bool flag, CameraCallback done);
    virtual void OpenCamera2(const std::string& cameraId, bool flag, CameraCallback done);
    virtual void CloseCamera(ResultCallback done);
    virtual void CloseCamera2(ResultCallback done);
    virtual void GetCameraList(DeviceListCallback done);
    virtual void OpenMic(const std::string& micId, bool flag, bool recordable, ResultCallback done);
    virtual void CloseMic(ResultCallback done);
    virtual unsigned int GetMicVolume();
    virtual void SetMicVolume(unsigned int volume);
    virtual void SetMicMute(bool mute);
    virtual void GetMicList(DeviceListCallback done);
    virtual bool EnableLoopback(bool enable);
    virtual void GetSpeakerList(DeviceListCallback done);
    virtual void OpenSpeaker(int32_t first, int32_t second, ResultCallback done);
    virtual void SetSpeakerVolume(unsigned int volume);
    virtual unsigned int GetSpeakerVolume();
    virtual void CloseSpeaker(ResultCallback done);
    virtual void OpenScreenshare(AVWindow window, ResultCallback done);
    virtual void OpenScreenshare(const AVRect* region, ResultCallback done);
    virtual void OpenShareDoc(AVWindow window, ResultCallback done);
    virtual void CloseScreenshare(ResultCallback done);
    virtual void OpenMediaShare(std::string path, bool flag, MediaCallback done);
    virtual void PauseMediaShare(ResultCallback done);
    virtual bool ResumeMediaShare();
    virtual bool SetMediaSharePos(int position);
    virtual bool GetMediaShareProgress(int* position, int* duration);
    virtual void CloseMediaShare(ResultCallback done);
    virtual void OpenSystemAccompany(ResultCallback done);
    virtual void CloseAccompany(ResultCallback done);
    virtual void HandleCameraStream(int media, bool pause, ResultCallback done);

protected:
    // Managers are members of the service, never deleted through this interface.
    ~AVDeviceMgrBase() = default;
};

// "NullDeviceMgr" for null, else the manager's name.
const char* DeviceMgrName(AVDeviceMgrBase* manager);

// The devices of one kind (the SDK's device kind) as the SDK lists them, at most 150 (the room the managers give the
// list; an SDK that reports more is cut there); none without an SDK.
std::list<AVDeviceInfo> FetchSdkDevices(NS_VelkanliveSdk::AvSdkByVK* sdk, int kind);
