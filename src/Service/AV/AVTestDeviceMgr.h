// The test device manager: serves the camera and the microphone outside a live room, for the device lists and the
// device test of the settings and pre-live windows. It shows one test camera at a time through the service's device-
// test frame path and tests a microphone through the SDK's audio device test; it pushes and shares nothing.
//
// Threads: the AV thread. Every operation answers there, before it returns. The camera's frame callbacks are the
// service's and run on SDK threads.
#pragma once

#include <functional>
#include <string>

#include "Service/AV/AVDeviceMgrBase.h"
#include "base/ThreadChecker.h"

class AVTestDeviceMgr : public AVDeviceMgrBase {
public:
    const char* GetName() override;
    // Keeps the service and forgets both test devices (the library keeps them as they are).
    void OnActive(AVService* service, ResultCallback done) override;
    void OnDeactive(ResultCallback done) override;

    // Pushes answer (0, "AVTestDeviceMgr") and do nothing.
    void StartPushCameraStream(ResultCallback done) override;
    void StopPushCameraStream(ResultCallback done) override;
    void StartPushScreenStream(ResultCallback done) override;
    void StopPushScreenStream(ResultCallback done) override;
    void StartPushWindowStream(ResultCallback done) override;
    void StopPushWindowStream(ResultCallback done) override;

    // Opens a test camera: first unregisters and closes the camera opened last (also one that failed to open), then
    // opens this one and sends its frames through the service's filters to its device-test preview.
    void OpenCamera(const std::string& cameraId, bool flag, CameraCallback done) override;
    void OpenCamera2(const std::string& cameraId, bool flag, CameraCallback done) override;
    // Closes the test camera; (0, "success") without one.
    void CloseCamera(ResultCallback done) override;
    void CloseCamera2(ResultCallback done) override;
    void GetCameraList(DeviceListCallback done) override;

    // Starts the SDK's device test and opens the microphone's audio test in it; a refused audio test stops the
    // device test again, so the next start finds the SDK out of test mode.
    void OpenMic(const std::string& micId, bool flag, bool recordable, ResultCallback done) override;
    // Closes the audio test, then stops the device test; (0, "success") without a microphone under test.
    void CloseMic(ResultCallback done) override;
    unsigned int GetMicVolume() override;
    void GetMicList(DeviceListCallback done) override;
    void CloseSpeaker(ResultCallback done) override;

    const std::string& CameraId() const { return cameraId_; }
    const std::string& MicId() const { return micId_; }

private:
    // A closer of `cameraId` for closePrevCamera_.
    std::function<void(std::string)> CameraCloser(const std::string& cameraId);
    // The SDK's devices of `kind`, logged under `name`, handed to `done`.
    void ListDevices(int kind, const char* name, const DeviceListCallback& done);

    AVService* service_ = nullptr;
    std::string cameraId_;
    std::string micId_;
    // Closes the camera opened last (called with the id of the camera opened next); empty when none.
    std::function<void(std::string)> closePrevCamera_;

    VK_THREAD_CHECKER(avThread_);
};
