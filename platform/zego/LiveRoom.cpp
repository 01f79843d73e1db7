// The ZEGO::LIVEROOM, VCAP and VIDEOFILTER functions and the auxiliary audio source: each is served by the
// process's own client of the Zego cloud.
#include "zego/LiveRoom.h"

#include "zego/ZegoHub.h"

namespace {

// Forwards the SDK's free functions to one client object, fetched from the hub singleton on every
// call. No state is kept and no argument is checked here: values go on as given and results come
// back unchanged. Devices() is reached through the client, so both helpers lead to the same
// client's state. Calls build on each other in the order SetUser, InitSDK, LoginRoom, then
// publishing or playing.
zego::ZegoClient& Client() { return zego::ZegoHub::Instance().Client(); }
zego::ZegoDevices& Devices() { return Client().Devices(); }

}  // namespace

namespace ZEGO {
namespace LIVEROOM {

void SetBusinessType(int type) { Client().SetBusinessType(type); }
bool SetUser(const char* userId, const char* userName) { return Client().SetUser(userId, userName); }
void SetUseTestEnv(bool useTestEnv) { Client().SetUseTestEnv(useTestEnv); }
// The pointer goes on as it is, null included, so replacing and unregistering take the same path.
// The wait for a running callback of the replaced object has to happen inside this call, before it
// returns.
bool SetRoomCallback(IRoomCallback* callback) { return Client().SetRoomCallback(callback); }
bool SetLivePublisherCallback(ILivePublisherCallback* callback) { return Client().SetLivePublisherCallback(callback); }
bool SetLivePlayerCallback(ILivePlayerCallback* callback) { return Client().SetLivePlayerCallback(callback); }
bool SetLiveEventCallback(AV::IZegoLiveEventCallback* callback) { return Client().SetLiveEventCallback(callback); }
// Registered with the device object, which also serves the device lists below, and not with the
// client like the four callbacks above.
bool SetDeviceStateCallback(AV::IZegoDeviceStateCallback* callback) {
    return Devices().SetDeviceStateCallback(callback);
}
void SetAudioDeviceMode(int mode) { Client().SetAudioDeviceMode(mode); }
bool SetConfig(const char* config) { return Client().SetConfig(config); }
// The sign travels as bytes with an explicit length, so signLength must match the buffer; no
// terminator is looked for here.
bool InitSDK(unsigned int appId, unsigned char* sign, int signLength) {
    return Client().InitSDK(appId, sign, signLength);
}
bool UnInitSDK() { return Client().UnInitSDK(); }
bool EnableAGC(bool enable) { return Client().EnableAGC(enable); }
bool SetRoomConfig(bool audienceCreateRoom, bool userStateUpdate) {
    return Client().SetRoomConfig(audienceCreateRoom, userStateUpdate);
}
bool SetLogDirAndSize(const char* folder, unsigned long long maxSize, const char* subFolder) {
    return Client().SetLogDirAndSize(folder, maxSize, subFolder);
}

bool LoginRoom(const char* roomId, int role, const char* roomName) {
    return Client().LoginRoom(roomId, role, roomName);
}
bool LogoutRoom() { return Client().LogoutRoom(); }

// count is handed on by reference, so the device object writes the caller's variable directly; it
// belongs to the returned array and must be read together with it.
AV::DeviceInfo* GetAudioDeviceList(AV::AudioDeviceType type, int& count) {
    return Devices().GetAudioDeviceList(type, count);
}
AV::DeviceInfo* GetVideoDeviceList(int& count) { return Devices().GetVideoDeviceList(count); }
// The list goes back to the object that handed it out, which knows how it was allocated; callers
// must not delete it themselves.
void FreeDeviceList(AV::DeviceInfo* list) { Devices().FreeDeviceList(list); }
bool SetAudioDevice(AV::AudioDeviceType type, const char* deviceId) { return Devices().SetAudioDevice(type, deviceId); }
// Camera calls carry a channel and go to the client, while the microphone and speaker calls around
// them have none and go to the device object.
bool SetVideoDevice(const char* deviceId, int channel) { return Client().SetVideoDevice(deviceId, channel); }
bool EnableCamera(bool enable, int channel) { return Client().EnableCamera(enable, channel); }
bool EnableMic(bool enable) { return Devices().EnableMic(enable); }
bool EnableSpeaker(bool enable) { return Devices().EnableSpeaker(enable); }
bool SetPreviewView(void* view, int channel) { return Client().SetPreviewView(view, channel); }
bool StartPreview(int channel) { return Client().StartPreview(channel); }
bool StopPreview(int channel) { return Client().StopPreview(channel); }
bool SetMicDeviceVolume(const char* deviceId, int volume) { return Devices().SetMicDeviceVolume(deviceId, volume); }
int GetMicDeviceVolume(const char* deviceId) { return Devices().GetMicDeviceVolume(deviceId); }
bool SetSpeakerDeviceVolume(const char* deviceId, int volume) {
    return Devices().SetSpeakerDeviceVolume(deviceId, volume);
}
int GetSpeakerDeviceVolume(const char* deviceId) { return Devices().GetSpeakerDeviceVolume(deviceId); }
bool SetMicDeviceMute(const char* deviceId, bool mute) { return Devices().SetMicDeviceMute(deviceId, mute); }
bool GetMicDeviceMute(const char* deviceId) { return Devices().GetMicDeviceMute(deviceId); }
bool EnableMixSystemPlayout(bool enable) { return Devices().EnableMixSystemPlayout(enable); }

// The channel defaults stand only in the header, as C++ forbids repeating a default argument here.
// A changed default reaches callers only when they are recompiled.
bool SetVideoFPS(int fps, int channel) { return Client().SetVideoFPS(fps, channel); }
bool SetVideoBitrate(int bitrate, int channel) { return Client().SetVideoBitrate(bitrate, channel); }
bool SetVideoCaptureResolution(int width, int height, int channel) {
    return Client().SetVideoCaptureResolution(width, height, channel);
}
bool SetVideoEncodeResolution(int width, int height, int channel) {
    return Client().SetVideoEncodeResolution(width, height, channel);
}
bool SetCustomPublishTarget(const char* url, int channel) { return Client().SetCustomPublishTarget(url, channel); }
// Has no channel parameter, so it is fixed to the main channel. Both variants share one client
// method and pass their own name, which tells it the entry point used.
bool StartPublishing(const char* title, const char* streamId, int flag, const char* params) {
    return Client().StartPublishing("StartPublishing", title, streamId, flag, params, AV::kPublishChannelMain);
}
bool StartPublishing2(const char* title, const char* streamId, int flag, const char* params, int channel) {
    return Client().StartPublishing("StartPublishing2", title, streamId, flag, params, channel);
}
// The channel picks the publish to end: one begun with StartPublishing2 on another channel must
// name that channel, since the default is the main one.
bool StopPublishing(int flag, const char* message, int channel) {
    return Client().StopPublishing(flag, message, channel);
}

// No handle is returned; the stream id identifies the play in the stop and activate calls below.
bool StartPlayingStream(const char* streamId, void* view, const char* params) {
    return Client().StartPlayingStream(streamId, view, params);
}
bool StopPlayingStream(const char* streamId) { return Client().StopPlayingStream(streamId); }
bool ActivateAudioPlayStream(const char* streamId, bool active) {
    return Client().ActivateAudioPlayStream(streamId, active);
}
bool ActivateVideoPlayStream(const char* streamId, bool active, int layer) {
    return Client().ActivateVideoPlayStream(streamId, active, layer);
}

}  // namespace LIVEROOM

namespace VCAP {
// Only the raw pointer is passed on; this function takes no ownership of the factory.
void SetVideoCaptureFactory(AVE::VideoCaptureFactory* factory, int channel) {
    Client().SetVideoCaptureFactory(factory, channel);
}
}  // namespace VCAP

namespace VIDEOFILTER {
void SetVideoFilterFactory(AVE::VideoFilterFactory* factory, int channel) {
    Client().SetVideoFilterFactory(factory, channel);
}
}  // namespace VIDEOFILTER

}  // namespace ZEGO

// Lies outside the ZEGO namespaces with C linkage, matching the header, so that it links under its
// plain name. It returns nothing, so a caller gets no result to check.
extern "C" void zego_external_audio_device_set_audio_src_for_auxiliary_publish_channel(int source) {
    Client().SetAuxAudioSource(source);
}
