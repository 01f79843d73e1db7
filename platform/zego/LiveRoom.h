// The Zego LiveRoom SDK as the media library calls it: start and stop, rooms, devices, publishing on two channels,
// playing, external capture and filters. Stands in for the closed vendor SDK; one SDK per process, as the real one:
// its client meets the peers of the test controls (zego/ZegoHub.h) in an in-process cloud of rooms and streams, or,
// given a hub server (VKLIVE_HUB), the other processes there.
//
// Pictures: channel 0 publishes the user's camera, captured through the camera layer the core road uses
// (platform/dshow: the synthetic cameras tests add, the machine's Video4Linux2 cameras, under the same ids): the
// camera SetVideoDevice selected (else the first, the system's default), at the size of SetVideoCaptureResolution
// (else the camera's own) and the rate of SetVideoFPS (zego/CameraCapture.h). Channel 1 publishes what its external
// capture device is given: the media library feeds it the screen-capture library's frames of the X server's screens
// and windows (zego/ScreenCapture.h) and its media files. Frames travel to the players as I420 (through the hub
// server, which drops the oldest for a process that does not keep up); a player's render callback that does not keep
// up loses whole frames, never stalling the room. The device-state callback hears of cameras the camera layer adds
// or loses and of the machine's microphones and speakers; a camera that cannot be opened or goes away while it
// captures is reported through OnDeviceError (zego/ZegoCodes.h: kErrCamera*) after its removal, and the stream goes
// on without pictures until the camera is opened again.
//
// Results: a bool result means the call was taken; outcomes come through the callbacks (zego/LiveRoomCallbacks.h,
// zego/AVCallbacks.h). A refused call has no effect and no callback follows.
//
// Sound: the main channel's publish carries the selected microphone, and played streams are heard on the selected
// speaker (zego/ZegoSound.h), in Opus frames of 20 ms.
//
// Not provided: sound on the auxiliary channel, encoding of pictures (frames travel as raw I420: the picture latency
// on the loopback is lower than an encoded road's, bench/media_latency), encode size and bit rate (kept and reported,
// not applied), CDN relays (their state is reported, nothing is relayed), mixing, recording, in-room messages, several
// rooms at once, device-state notices of machine cameras plugged in (they show in the next list).
//
// Threads: every call is safe from any thread. Callbacks run on the SDK's event thread, one at a time, in the order
// of the calls and events that caused them, never on the caller's thread; render callbacks on the render thread
// (zego/ExternalRender.h); frames come on the camera's streaming thread (channel 0) or from the external capture
// client on the pusher's thread.
#pragma once

#include "zego/AVCallbacks.h"
#include "zego/LiveRoomCallbacks.h"
#include "zego/VideoCapture.h"
#include "zego/ZegoTypes.h"

namespace ZEGO {
namespace LIVEROOM {

// ---- start and stop ----
void SetBusinessType(int type);
// Needed before InitSDK: the id under which the SDK logs into rooms.
bool SetUser(const char* userId, const char* userName);
void SetUseTestEnv(bool useTestEnv);
// null unregisters; the registrant keeps the object alive while registered.
bool SetRoomCallback(IRoomCallback* callback);
bool SetLivePublisherCallback(ILivePublisherCallback* callback);
bool SetLivePlayerCallback(ILivePlayerCallback* callback);
bool SetLiveEventCallback(AV::IZegoLiveEventCallback* callback);
bool SetDeviceStateCallback(AV::IZegoDeviceStateCallback* callback);
void SetAudioDeviceMode(int mode);
// "key=value" settings, kept as given.
bool SetConfig(const char* config);
// Taken unless no user is set or the SDK is started; OnInitSDK answers (non-zero when the app id and sign are not
// the accepted ones).
bool InitSDK(unsigned int appId, unsigned char* sign, int signLength);
// Leaves the room (streams stop, plays end), stops capture; callbacks stay registered. False when not started.
bool UnInitSDK();
bool EnableAGC(bool enable);
bool SetRoomConfig(bool audienceCreateRoom, bool userStateUpdate);
// The SDK's own log file (zegoliveroom.log) goes into folder, kept below maxSize bytes.
bool SetLogDirAndSize(const char* folder, unsigned long long maxSize, const char* subFolder);

// ---- rooms ----
// Taken once started, with a room id. OnLoginRoom answers with the streams others publish there.
bool LoginRoom(const char* roomId, int role, const char* roomName);
bool LogoutRoom();

// ---- devices ----
// An array of count devices (null for none), freed with FreeDeviceList.
AV::DeviceInfo* GetAudioDeviceList(AV::AudioDeviceType type, int& count);
AV::DeviceInfo* GetVideoDeviceList(int& count);
void FreeDeviceList(AV::DeviceInfo* list);
// False for a device not listed.
bool SetAudioDevice(AV::AudioDeviceType type, const char* deviceId);
bool SetVideoDevice(const char* deviceId, int channel = AV::kPublishChannelMain);
bool EnableCamera(bool enable, int channel = AV::kPublishChannelMain);
bool EnableMic(bool enable);
bool EnableSpeaker(bool enable);
bool SetPreviewView(void* view, int channel = AV::kPublishChannelMain);
bool StartPreview(int channel = AV::kPublishChannelMain);
bool StopPreview(int channel = AV::kPublishChannelMain);
// Volumes 0-100 of listed devices; -1 for a device not listed.
bool SetMicDeviceVolume(const char* deviceId, int volume);
int GetMicDeviceVolume(const char* deviceId);
bool SetSpeakerDeviceVolume(const char* deviceId, int volume);
int GetSpeakerDeviceVolume(const char* deviceId);
bool SetMicDeviceMute(const char* deviceId, bool mute);
bool GetMicDeviceMute(const char* deviceId);
bool EnableMixSystemPlayout(bool enable);

// ---- publishing ----
bool SetVideoFPS(int fps, int channel = AV::kPublishChannelMain);
// bit/s
bool SetVideoBitrate(int bitrate, int channel = AV::kPublishChannelMain);
bool SetVideoCaptureResolution(int width, int height, int channel = AV::kPublishChannelMain);
bool SetVideoEncodeResolution(int width, int height, int channel = AV::kPublishChannelMain);
// A relay target for the channel's next publish (empty or null: none).
bool SetCustomPublishTarget(const char* url, int channel = AV::kPublishChannelMain);
// Taken in a room, with a stream id, on a channel not publishing. OnPublishStateUpdate answers; with a custom
// publish target OnRelayCDNStateUpdate follows a successful publish.
bool StartPublishing(const char* title, const char* streamId, int flag, const char* params);
bool StartPublishing2(const char* title, const char* streamId, int flag, const char* params, int channel);
bool StopPublishing(int flag, const char* message, int channel = AV::kPublishChannelMain);

// ---- playing ----
bool StartPlayingStream(const char* streamId, void* view, const char* params);
bool StopPlayingStream(const char* streamId);
bool ActivateAudioPlayStream(const char* streamId, bool active);
bool ActivateVideoPlayStream(const char* streamId, bool active, int layer);

}  // namespace LIVEROOM

namespace VCAP {
// The external capture factory of a channel (null: the channel's own source).
void SetVideoCaptureFactory(AVE::VideoCaptureFactory* factory, int channel = AV::kPublishChannelMain);
}  // namespace VCAP

namespace VIDEOFILTER {
// The frame filter factory of a channel (null: no filter).
void SetVideoFilterFactory(AVE::VideoFilterFactory* factory, int channel = AV::kPublishChannelMain);
}  // namespace VIDEOFILTER

}  // namespace ZEGO

extern "C" {
// The audio source of the auxiliary channel's publish (kept as given).
void zego_external_audio_device_set_audio_src_for_auxiliary_publish_channel(int source);
}
