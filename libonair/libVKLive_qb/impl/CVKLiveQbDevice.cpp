// The device, volume and media-file operations of the SDK object and its VKDeviceHandler.
// For now every operation runs the core-library engine's operation and the device reports do nothing; the vendor
// road of these operations comes next.
#include "libVKLive_qb/impl/CVKLiveQb.h"

namespace NS_VelkanliveSdk {

int CVKLiveQb::getDeviceList(int type, DeviceInfo* list, int* count) {
    return VelkanLiveSDKImpl::getDeviceList(type, list, count);
}

int CVKLiveQb::getDeviceInfo(const char* deviceId, DeviceInfo* info) {
    return VelkanLiveSDKImpl::getDeviceInfo(deviceId, info);
}

int CVKLiveQb::getDeviceState(const char* deviceId) { return VelkanLiveSDKImpl::getDeviceState(deviceId); }

int CVKLiveQb::openCameraPreview(const char* szCameraId, WindowHandle hView) {
    return VelkanLiveSDKImpl::openCameraPreview(szCameraId, hView);
}

int CVKLiveQb::closeCameraPreview(const char* szCameraId) { return VelkanLiveSDKImpl::closeCameraPreview(szCameraId); }

int CVKLiveQb::openCamera(const char* szCameraId, WindowHandle hView) {
    return VelkanLiveSDKImpl::openCamera(szCameraId, hView);
}

int CVKLiveQb::closeCamera(const char* szCameraId) { return VelkanLiveSDKImpl::closeCamera(szCameraId); }

int CVKLiveQb::openMic(const char* szMicId) { return VelkanLiveSDKImpl::openMic(szMicId); }

int CVKLiveQb::closeMic(const char* szMicId) { return VelkanLiveSDKImpl::closeMic(szMicId); }

int CVKLiveQb::openSpeaker(const char* szSpeakerId) { return VelkanLiveSDKImpl::openSpeaker(szSpeakerId); }

int CVKLiveQb::closeSpeaker(const char* szSpeakerId) { return VelkanLiveSDKImpl::closeSpeaker(szSpeakerId); }

int CVKLiveQb::openScreenShare(const char* szScreenId, int left, int top, int right, int bottom, int fps) {
    return VelkanLiveSDKImpl::openScreenShare(szScreenId, left, top, right, bottom, fps);
}

int CVKLiveQb::closeScreenShare(const char* szScreenId) { return VelkanLiveSDKImpl::closeScreenShare(szScreenId); }

int CVKLiveQb::openWindowShare(WindowHandle window, int fps) { return VelkanLiveSDKImpl::openWindowShare(window, fps); }

int CVKLiveQb::closeWindowShare(WindowHandle window) { return VelkanLiveSDKImpl::closeWindowShare(window); }

int CVKLiveQb::openWindow(WindowHandle window, int flag, int fps) {
    return VelkanLiveSDKImpl::openWindow(window, flag, fps);
}

int CVKLiveQb::closeWindow(WindowHandle window) { return VelkanLiveSDKImpl::closeWindow(window); }

int CVKLiveQb::GetMicVolume(const char* szMicId) { return VelkanLiveSDKImpl::GetMicVolume(szMicId); }

void CVKLiveQb::setMicVolume(const char* szMicId, int value) { VelkanLiveSDKImpl::setMicVolume(szMicId, value); }

void CVKLiveQb::SetMicMute(const char* szMicId, bool mute) { VelkanLiveSDKImpl::SetMicMute(szMicId, mute); }

void CVKLiveQb::SetSpeakerVolume(const char* playerId, int value) {
    VelkanLiveSDKImpl::SetSpeakerVolume(playerId, value);
}

int CVKLiveQb::GetSpeakerVolume(const char* playerId) { return VelkanLiveSDKImpl::GetSpeakerVolume(playerId); }

int CVKLiveQb::setScreenCallBack(const char* szDeviceId, VideoFrameCallback callback, void* userData) {
    return VelkanLiveSDKImpl::setScreenCallBack(szDeviceId, callback, userData);
}

int CVKLiveQb::setCameraCallBack(const char* szCameraId, VideoFrameCallback callback, void* userData) {
    return VelkanLiveSDKImpl::setCameraCallBack(szCameraId, callback, userData);
}

int CVKLiveQb::setCameraPreTreatmentCallBack(const char* szDeviceId, VideoFrameCallback callback, void* userData) {
    return VelkanLiveSDKImpl::setCameraPreTreatmentCallBack(szDeviceId, callback, userData);
}

int CVKLiveQb::setWindowCallBack(const char* szWindowId, VideoFrameCallback callback, void* userData) {
    return VelkanLiveSDKImpl::setWindowCallBack(szWindowId, callback, userData);
}

void CVKLiveQb::SetDeviceChangeCallback(DeviceChangeCallback callback, void* userData) {
    VelkanLiveSDKImpl::SetDeviceChangeCallback(callback, userData);
}

int CVKLiveQb::SetMediaFilePosition(const char* fileName, int position) {
    return VelkanLiveSDKImpl::SetMediaFilePosition(fileName, position);
}

int CVKLiveQb::ShareMediaFile(const char* fileName, bool loop, MediaFileStatusCallback callback, void* userData) {
    return VelkanLiveSDKImpl::ShareMediaFile(fileName, loop, callback, userData);
}

int CVKLiveQb::CloseMediaFile(const char* fileName) { return VelkanLiveSDKImpl::CloseMediaFile(fileName); }

bool CVKLiveQb::PauseShareMediaFile() { return VelkanLiveSDKImpl::PauseShareMediaFile(); }

bool CVKLiveQb::ResumeShareMediaFile() { return VelkanLiveSDKImpl::ResumeShareMediaFile(); }

int CVKLiveQb::GetMediaFileBitrate() { return VelkanLiveSDKImpl::GetMediaFileBitrate(); }

bool CVKLiveQb::SeekSharedMediaFile(int seconds) { return VelkanLiveSDKImpl::SeekSharedMediaFile(seconds); }

int CVKLiveQb::GetMediaFileDuration() { return VelkanLiveSDKImpl::GetMediaFileDuration(); }

int CVKLiveQb::GetMediaFilePosition() { return VelkanLiveSDKImpl::GetMediaFilePosition(); }

bool CVKLiveQb::SetMediaFileVolume(float volume) { return VelkanLiveSDKImpl::SetMediaFileVolume(volume); }

float CVKLiveQb::GetMediaFileVolume() { return VelkanLiveSDKImpl::GetMediaFileVolume(); }

int CVKLiveQb::setMediaFileVideoFrameCallBack(const char* szFileName, VideoFrameCallback callback, void* userData) {
    return VelkanLiveSDKImpl::setMediaFileVideoFrameCallBack(szFileName, callback, userData);
}

int CVKLiveQb::SetMediaFileAudioFrameCallback(const char* fileName, AudioFrameCallback callback, void* userData) {
    return VelkanLiveSDKImpl::SetMediaFileAudioFrameCallback(fileName, callback, userData);
}

int CVKLiveQb::SetMediaFilePlayStatusCallback(const char* fileName, MediaFilePlayStatusCallback callback,
                                              void* userData) {
    return VelkanLiveSDKImpl::SetMediaFilePlayStatusCallback(fileName, callback, userData);
}

bool CVKLiveQb::SetPullStreamVolume(float volume) { return VelkanLiveSDKImpl::SetPullStreamVolume(volume); }

float CVKLiveQb::GetPullStreamVolume() { return VelkanLiveSDKImpl::GetPullStreamVolume(); }

bool CVKLiveQb::OpenAccompany() { return VelkanLiveSDKImpl::OpenAccompany(); }

bool CVKLiveQb::CloseAccompany() { return VelkanLiveSDKImpl::CloseAccompany(); }

void CVKLiveQb::onDeviceChange(const char* /*deviceId*/, int /*kind*/, int /*state*/) {}
void CVKLiveQb::onDeviceOpen(int /*kind*/, const char* /*deviceId*/, int /*code*/) {}
void CVKLiveQb::onDeviceClose(int /*kind*/, const char* /*deviceId*/, int /*code*/) {}
void CVKLiveQb::onVideoPreprocess(int /*kind*/, const char* /*deviceId*/, VKLIVE::EngineVideoFrame* /*frame*/) {}
void CVKLiveQb::onLocalVideo(int /*kind*/, const char* /*deviceId*/, VKLIVE::EngineVideoFrame* /*frame*/) {}
void CVKLiveQb::onLocalAudio(int /*kind*/, const char* /*deviceId*/, VKLIVE::EngineAudioFrame* /*frame*/) {}
void CVKLiveQb::onRemoteVideo(const char* /*userId*/, int /*streamKind*/, const char* /*streamId*/,
                              VKLIVE::EngineVideoFrame* /*frame*/) {}
void CVKLiveQb::onRemoteAudio(const char* /*userId*/, int /*streamKind*/, const char* /*streamId*/,
                              VKLIVE::EngineAudioFrame* /*frame*/) {}
void CVKLiveQb::onMediaVideoFrame(VKLIVE::EngineVideoFrame* /*frame*/, int /*value*/) {}
void CVKLiveQb::onMediaAudioFrame(VKLIVE::EngineAudioFrame* /*frame*/, int /*value*/) {}
void CVKLiveQb::onMediaEvent(int /*code*/) {}

}  // namespace NS_VelkanliveSdk
