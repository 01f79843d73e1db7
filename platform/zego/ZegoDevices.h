// The devices of the stand-in's client: the cameras, microphones and speakers a test lists, plugs and unplugs
// (synthetic devices keep the ids they have on the core road), then the platform's own under the ids the core road
// lists them by (every camera of the camera layer, its synthetic cameras and the machine's, through
// zego/CameraDevices.h; microphones and speakers from the sound server through audio/AudioEndpoints.h); the selected
// audio devices, microphone and speaker switches, device volumes and mutes (a machine microphone's or speaker's are
// the sound server's), the system-playout mix, and the device-state callbacks (cameras the camera layer adds or loses,
// machine microphones and speakers the server adds or removes reach them too). A camera only a test lists here has no
// pictures: capturing it fails as a camera that cannot be opened. What the microphones and speakers are set to reaches
// the client's sound (zego/ZegoSound.h) through the audio listener.
// Not provided: device-state callbacks for machine cameras plugged in (they show in the next list).
//
// Threads: every method is safe from any thread. Device-state callbacks run on the SDK's event thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zego/AVCallbacks.h"
#include "zego/CallRecorder.h"
#include "zego/CallbackSlot.h"
#include "zego/ZegoTypes.h"

namespace hub {
class CallbackThread;
}

namespace zego {

enum class DeviceKind { kCamera, kMicrophone, kSpeaker };

class ZegoDevices {
public:
    ZegoDevices(CallRecorder& recorder, hub::CallbackThread& events);
    ~ZegoDevices();
    ZegoDevices(const ZegoDevices&) = delete;
    ZegoDevices& operator=(const ZegoDevices&) = delete;

    // ---- the SDK's calls ----
    bool SetDeviceStateCallback(ZEGO::AV::IZegoDeviceStateCallback* callback);
    ZEGO::AV::DeviceInfo* GetAudioDeviceList(ZEGO::AV::AudioDeviceType type, int& count);
    ZEGO::AV::DeviceInfo* GetVideoDeviceList(int& count);
    void FreeDeviceList(ZEGO::AV::DeviceInfo* list);
    bool SetAudioDevice(ZEGO::AV::AudioDeviceType type, const char* deviceId);
    bool EnableMic(bool enable);
    bool EnableSpeaker(bool enable);
    bool SetMicDeviceVolume(const char* deviceId, int volume);
    int GetMicDeviceVolume(const char* deviceId);
    bool SetSpeakerDeviceVolume(const char* deviceId, int volume);
    int GetSpeakerDeviceVolume(const char* deviceId);
    bool SetMicDeviceMute(const char* deviceId, bool mute);
    bool GetMicDeviceMute(const char* deviceId);
    bool EnableMixSystemPlayout(bool enable);

    // ---- for the client ----
    bool Listed(DeviceKind kind, const std::string& deviceId) const;
    // Selects a listed device of the kind (the video device of SetVideoDevice); false when it is not listed.
    bool Select(DeviceKind kind, const std::string& deviceId);
    bool MicEnabled() const;
    // Tells the device-state callback of a device's error (OnDeviceError), on the event thread.
    void ReportError(const std::string& deviceName, int code);
    // The gain of a device's sound: a device of the test's list at its kept volume (0 while muted), the machine's own
    // at 1 (the sound server applies their volume and mute).
    float Gain(DeviceKind kind, const std::string& deviceId) const;
    // Called (on the caller's thread, no lock of the devices held) after the selection, a switch, a volume or a mute
    // of the microphones or speakers changed. One listener; null removes it.
    void SetAudioListener(std::function<void()> listener);

    // ---- test controls ----
    // Lists a device (volume 100, not muted) without a callback; a listed id keeps its place and takes the name.
    void List(DeviceKind kind, const std::string& deviceId, const std::string& name);
    // Lists it and tells the device-state callback (added).
    void Plug(DeviceKind kind, const std::string& deviceId, const std::string& name);
    // Takes it off the list and tells the device-state callback (removed).
    void Unplug(DeviceKind kind, const std::string& deviceId);
    void InjectDeviceError(const std::string& deviceName, int code);
    std::string Selected(DeviceKind kind) const;
    bool SpeakerEnabled() const;
    bool MixSystemPlayout() const;
    // No devices, no selection, switches on, the callback unregistered.
    void Reset();

private:
    struct Device {
        std::string id;
        std::string name;
        int volume = 100;
        bool muted = false;
    };
    using DeviceList = std::vector<Device>;

    // The platform's devices of a kind: the camera layer's cameras, the machine's microphones and speakers (may wait
    // for the device layers, at most their time limits).
    static DeviceList MachineDevices(DeviceKind kind);
    static std::optional<Device> MachineDevice(DeviceKind kind, const std::string& deviceId);
    // A listed device, the test's or the machine's.
    bool Knows(DeviceKind kind, const std::string& deviceId) const;

    static DeviceKind KindOf(ZEGO::AV::AudioDeviceType type);
    // With mutex_ held.
    DeviceList& ListOf(DeviceKind kind);
    Device* Find(DeviceKind kind, const std::string& deviceId);
    const Device* Find(DeviceKind kind, const std::string& deviceId) const;
    ZEGO::AV::DeviceInfo* CopyList(DeviceKind kind, int& count);
    // The volume calls of a kind, recorded under `name`.
    bool SetVolume(DeviceKind kind, const char* name, const char* deviceId, int volume);
    int Volume(DeviceKind kind, const char* name, const char* deviceId);
    // Posts a device-state callback of the kind.
    void PostState(DeviceKind kind, const std::string& deviceId, const std::string& name, ZEGO::AV::DeviceState state);
    // Tells the audio listener of a change (no lock held); answers `result`, so a call can end with it.
    bool AudioChanged(bool result);

    CallRecorder& recorder_;
    hub::CallbackThread& events_;
    CallbackSlot<ZEGO::AV::IZegoDeviceStateCallback*> callback_;
    mutable std::mutex mutex_;
    std::map<DeviceKind, DeviceList> devices_;
    std::map<DeviceKind, std::string> selected_;
    bool micEnabled_ = true;
    bool speakerEnabled_ = true;
    bool mixSystemPlayout_ = false;
    uint64_t watch_ = 0;        // the machine endpoints' watch
    uint64_t cameraWatch_ = 0;  // the camera layer's watch
    std::mutex listenerMutex_;
    std::function<void()> audioListener_;
};

}  // namespace zego
