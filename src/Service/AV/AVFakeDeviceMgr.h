// The idle device manager: current after Start, Stop and a room exit. It keeps no device state; a request that needs
// a real manager makes the service switch to the test manager (outside a room) or the room manager (inside) and is
// handed on to it.
//
// Threads: the AV thread; a forwarded request continues on the thread on which the switch completes.
#pragma once

#include <functional>

#include "Service/AV/AVDeviceMgrBase.h"

class AVFakeDeviceMgr : public AVDeviceMgrBase {
public:
    const char* GetName() override;
    void OnActive(AVService* service, ResultCallback done) override;
    void OnDeactive(ResultCallback done) override;
    void CloseCamera(ResultCallback done) override;
    void CloseCamera2(ResultCallback done) override;
    void CloseMic(ResultCallback done) override;
    void StartPushCameraStream(ResultCallback done) override;
    void StopPushCameraStream(ResultCallback done) override;
    void StartPushScreenStream(ResultCallback done) override;
    void StopPushScreenStream(ResultCallback done) override;
    void StartPushWindowStream(ResultCallback done) override;
    void StopPushWindowStream(ResultCallback done) override;
    void StartPushMediaStream(ResultCallback done) override;
    void OpenCamera(const std::string& cameraId, bool flag, CameraCallback done) override;
    void OpenCamera2(const std::string& cameraId, bool flag, CameraCallback done) override;
    void GetCameraList(DeviceListCallback done) override;
    void OpenMic(const std::string& micId, bool flag, bool recordable, ResultCallback done) override;
    void GetMicList(DeviceListCallback done) override;

private:
    // Switches the service to the manager its room state asks for; on success runs `forward` on the then current
    // manager, else hands (code, text) to `refuse`.
    void SwitchAndForward(std::function<void(AVDeviceMgrBase*)> forward, std::function<void(int, std::string)> refuse);
    static std::function<void(int, std::string)> Refuse(ResultCallback done);

    AVService* service_ = nullptr;
};
