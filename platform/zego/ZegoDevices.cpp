// The client's devices: lists, selection, switches, volumes and device-state callbacks.
#include "zego/ZegoDevices.h"

#include <algorithm>
#include <cstring>

#include "audio/AudioEndpoints.h"
#include "dshow/DeviceRegistry.h"
#include "hub/CallbackThread.h"
#include "zego/CameraDevices.h"

namespace zego {
namespace {

using ZEGO::AV::AudioDeviceType;
using ZEGO::AV::DeviceInfo;
using ZEGO::AV::DeviceState;

// Top of the volume range that SetVolume accepts and the divisor that Gain uses, so the two must
// stay the same number.
constexpr int kMaxVolume = 100;

// Cuts the text to fit the fixed array and always ends it with a zero: an array of N characters
// takes at most the first N - 1 bytes. The cut counts bytes, and what lies behind the zero is left
// as it was.
void CopyText(char (&to)[ZEGO::AV::kDeviceTextLength], const std::string& from) {
    const size_t n = std::min(from.size(), sizeof(to) - 1);
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// Building a std::string from a null pointer is undefined, so a null id from the caller becomes
// the empty id and goes through the ordinary lookup.
std::string Str(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

// Both watches only post an event through PostState; neither touches devices_, because the
// machine's devices are asked for afresh in every lookup. The handlers capture this, so the
// destructor has to take them back.
ZegoDevices::ZegoDevices(CallRecorder& recorder, hub::CallbackThread& events) : recorder_(recorder), events_(events) {
    watch_ = audio::AudioEndpoints::Watch([this](const audio::EndpointState& endpoint, bool added) {
        const DeviceKind kind =
            endpoint.spec.flow == audio::DataFlow::Capture ? DeviceKind::kMicrophone : DeviceKind::kSpeaker;
        PostState(kind, endpoint.spec.id, endpoint.spec.name,
                  added ? ZEGO::AV::kDeviceAdded : ZEGO::AV::kDeviceRemoved);
    });
    cameraWatch_ = dshow::DeviceRegistry::AddWatch([this](const dshow::DeviceRecord& device, bool plugged) {
        // The registry's watch can report devices that are not cameras; those are dropped here.
        if (!CameraDevices::IsCamera(device)) {
            return;
        }
        PostState(DeviceKind::kCamera, CameraDevices::IdOf(device), CameraDevices::NameOf(device),
                  plugged ? ZEGO::AV::kDeviceAdded : ZEGO::AV::kDeviceRemoved);
    });
}

// Ends the two watches, so no further event is posted from them. Events posted earlier still hold
// this, so the event thread must not run them after the object is gone; ZegoHub's destructor stops
// that thread before its members go.
ZegoDevices::~ZegoDevices() {
    dshow::DeviceRegistry::Unwatch(cameraWatch_);
    audio::AudioEndpoints::Unwatch(watch_);
}

ZegoDevices::DeviceList ZegoDevices::MachineDevices(DeviceKind kind) {
    DeviceList devices;
    if (kind == DeviceKind::kCamera) {
        // The list is a temporary of this loop, so its strings can be moved out. Cameras keep the
        // default volume of 100 and are not muted, as only id and name are filled in.
        for (CameraDevices::Camera& camera : CameraDevices::List()) {
            devices.push_back({std::move(camera.id), std::move(camera.name)});
        }
        return devices;
    }
    const audio::DataFlow flow = kind == DeviceKind::kSpeaker ? audio::DataFlow::Render : audio::DataFlow::Capture;
    for (const audio::EndpointState& endpoint : audio::AudioEndpoints::Machine(flow)) {
        devices.push_back({endpoint.spec.id, endpoint.spec.name, endpoint.volume, endpoint.muted});
    }
    return devices;
}

std::optional<ZegoDevices::Device> ZegoDevices::MachineDevice(DeviceKind kind, const std::string& deviceId) {
    for (Device& device : MachineDevices(kind)) {
        if (device.id == deviceId) return std::move(device);
    }
    return std::nullopt;
}

// Looks in the kept list first, which spares a query of the device layers. The lock is released
// before MachineDevice, since that query may wait and would hold up every other call that needs
// mutex_.
bool ZegoDevices::Knows(DeviceKind kind, const std::string& deviceId) const {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Find(kind, deviceId) != nullptr) return true;
    }
    return MachineDevice(kind, deviceId).has_value();
}

// Every type other than output counts as a microphone.
DeviceKind ZegoDevices::KindOf(AudioDeviceType type) {
    return type == ZEGO::AV::kAudioDeviceOutput ? DeviceKind::kSpeaker : DeviceKind::kMicrophone;
}

// Creates an empty list for a kind that has none yet, which is why the const Find goes through
// devices_.find instead.
ZegoDevices::DeviceList& ZegoDevices::ListOf(DeviceKind kind) { return devices_[kind]; }

ZegoDevices::Device* ZegoDevices::Find(DeviceKind kind, const std::string& deviceId) {
    return const_cast<Device*>(static_cast<const ZegoDevices*>(this)->Find(kind, deviceId));
}

// The pointer leads into the vector, so it holds only until the list changes: use it under the
// same lock that covered the lookup.
const ZegoDevices::Device* ZegoDevices::Find(DeviceKind kind, const std::string& deviceId) const {
    auto list = devices_.find(kind);
    if (list == devices_.end()) {
        return nullptr;
    }
    auto it = std::find_if(list->second.begin(), list->second.end(), [&](const Device& d) { return d.id == deviceId; });
    return it == list->second.end() ? nullptr : &*it;
}

bool ZegoDevices::SetDeviceStateCallback(ZEGO::AV::IZegoDeviceStateCallback* callback) {
    if (!recorder_.Record("SetDeviceStateCallback", {CallRecorder::Ptr(callback)})) {
        return false;
    }
    callback_.Set(callback);
    return true;
}

// Merges the kept devices, first and in their order, with the machine's devices whose ids are not
// kept. With A and B kept and the machine reporting B and C, the result is A, B, C, and B carries
// the kept name. Takes mutex_ itself, so a caller must not hold it.
DeviceInfo* ZegoDevices::CopyList(DeviceKind kind, int& count) {
    DeviceList machine = MachineDevices(kind);
    std::lock_guard<std::mutex> lock(mutex_);
    // A copy, so the machine's devices added below never enter devices_ and their volume and mute
    // stay with the sound server.
    DeviceList list = ListOf(kind);
    for (Device& device : machine) {
        if (Find(kind, device.id) == nullptr) list.push_back(std::move(device));
    }
    count = static_cast<int>(list.size());
    if (list.empty()) {
        return nullptr;
    }
    // Ownership passes to the caller, who gives the array back through FreeDeviceList; the
    // delete[] there has to match this new[]. An empty list gives null and a count of 0.
    auto* out = new DeviceInfo[list.size()];
    for (size_t i = 0; i < list.size(); ++i) {
        CopyText(out[i].deviceId, list[i].id);
        CopyText(out[i].deviceName, list[i].name);
    }
    return out;
}

DeviceInfo* ZegoDevices::GetAudioDeviceList(AudioDeviceType type, int& count) {
    // Set before the call is recorded, so a call that ends early still leaves a count that agrees
    // with the null result.
    count = 0;
    if (!recorder_.Record("GetAudioDeviceList", {std::to_string(type)})) {
        return nullptr;
    }
    return CopyList(KindOf(type), count);
}

DeviceInfo* ZegoDevices::GetVideoDeviceList(int& count) {
    count = 0;
    if (!recorder_.Record("GetVideoDeviceList", {})) {
        return nullptr;
    }
    return CopyList(DeviceKind::kCamera, count);
}

void ZegoDevices::FreeDeviceList(DeviceInfo* list) {
    recorder_.Record("FreeDeviceList", {CallRecorder::Ptr(list)});
    // Runs whatever Record answered, so a scripted failure does not leak the list; null is
    // harmless to delete[].
    delete[] list;
}

bool ZegoDevices::SetAudioDevice(AudioDeviceType type, const char* deviceId) {
    if (!recorder_.Record("SetAudioDevice", {std::to_string(type), CallRecorder::Text(deviceId)})) {
        return false;
    }
    // The listener is told whether or not the selection succeeded, and Select's answer is passed
    // through as the result.
    return AudioChanged(Select(KindOf(type), Str(deviceId)));
}

bool ZegoDevices::EnableMic(bool enable) {
    if (!recorder_.Record("EnableMic", {CallRecorder::Bool(enable)})) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        micEnabled_ = enable;
    }
    return AudioChanged(true);
}

bool ZegoDevices::EnableSpeaker(bool enable) {
    if (!recorder_.Record("EnableSpeaker", {CallRecorder::Bool(enable)})) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        speakerEnabled_ = enable;
    }
    return AudioChanged(true);
}

// A kept device takes the volume in its own entry and the audio listener is told. For any other id
// the volume goes to the sound server, without telling the listener: Gain stays 1 for such a
// device. A volume outside 0 to 100 is refused after the call has been recorded.
bool ZegoDevices::SetVolume(DeviceKind kind, const char* name, const char* deviceId, int volume) {
    if (!recorder_.Record(name, {CallRecorder::Text(deviceId), std::to_string(volume)})) {
        return false;
    }
    if (volume < 0 || volume > kMaxVolume) {
        return false;
    }
    bool kept = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Device* device = Find(kind, Str(deviceId))) {
            device->volume = volume;
            kept = true;
        }
    }
    if (kept) {
        return AudioChanged(true);
    }
    // MachineDevice is asked first so that an id of the wrong kind, such as a speaker's in a
    // microphone call, is refused.
    return MachineDevice(kind, Str(deviceId)) && audio::AudioEndpoints::SetVolume(Str(deviceId), volume);
}

// Answers the kept volume first, then the machine's; -1 stands for both an unknown device and a
// call that Record ended.
int ZegoDevices::Volume(DeviceKind kind, const char* name, const char* deviceId) {
    if (!recorder_.Record(name, {CallRecorder::Text(deviceId)})) {
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (const Device* device = Find(kind, Str(deviceId))) {
            return device->volume;
        }
    }
    const std::optional<Device> machine = MachineDevice(kind, Str(deviceId));
    return machine ? machine->volume : -1;
}

bool ZegoDevices::SetMicDeviceVolume(const char* deviceId, int volume) {
    return SetVolume(DeviceKind::kMicrophone, "SetMicDeviceVolume", deviceId, volume);
}

int ZegoDevices::GetMicDeviceVolume(const char* deviceId) {
    return Volume(DeviceKind::kMicrophone, "GetMicDeviceVolume", deviceId);
}

bool ZegoDevices::SetSpeakerDeviceVolume(const char* deviceId, int volume) {
    return SetVolume(DeviceKind::kSpeaker, "SetSpeakerDeviceVolume", deviceId, volume);
}

int ZegoDevices::GetSpeakerDeviceVolume(const char* deviceId) {
    return Volume(DeviceKind::kSpeaker, "GetSpeakerDeviceVolume", deviceId);
}

// Follows the same two ways as SetVolume: the kept entry with a listener call, or the sound server
// without one.
bool ZegoDevices::SetMicDeviceMute(const char* deviceId, bool mute) {
    if (!recorder_.Record("SetMicDeviceMute", {CallRecorder::Text(deviceId), CallRecorder::Bool(mute)})) {
        return false;
    }
    bool kept = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Device* device = Find(DeviceKind::kMicrophone, Str(deviceId))) {
            device->muted = mute;
            kept = true;
        }
    }
    if (kept) {
        return AudioChanged(true);
    }
    return MachineDevice(DeviceKind::kMicrophone, Str(deviceId)) && audio::AudioEndpoints::SetMute(Str(deviceId), mute);
}

bool ZegoDevices::GetMicDeviceMute(const char* deviceId) {
    if (!recorder_.Record("GetMicDeviceMute", {CallRecorder::Text(deviceId)})) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (const Device* device = Find(DeviceKind::kMicrophone, Str(deviceId))) {
            return device->muted;
        }
    }
    const std::optional<Device> machine = MachineDevice(DeviceKind::kMicrophone, Str(deviceId));
    // An unknown device reads as not muted.
    return machine && machine->muted;
}

bool ZegoDevices::EnableMixSystemPlayout(bool enable) {
    if (!recorder_.Record("EnableMixSystemPlayout", {CallRecorder::Bool(enable)})) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    mixSystemPlayout_ = enable;
    return true;
}

bool ZegoDevices::Listed(DeviceKind kind, const std::string& deviceId) const { return Knows(kind, deviceId); }

// Replaces the kind's earlier selection; an unknown id leaves that selection untouched. It does
// not tell the audio listener, which is left to the caller, as SetAudioDevice does.
bool ZegoDevices::Select(DeviceKind kind, const std::string& deviceId) {
    if (!Knows(kind, deviceId)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    selected_[kind] = deviceId;
    return true;
}

float ZegoDevices::Gain(DeviceKind kind, const std::string& deviceId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Device* device = Find(kind, deviceId);
    if (device == nullptr) {
        return 1.0f;
    }
    // The cast comes before the division, as whole-number division would give 0 for every volume
    // below 100. A volume of 40 gives 0.4; a muted device gives 0 and keeps its volume for later.
    return device->muted ? 0.0f : static_cast<float>(device->volume) / kMaxVolume;
}

void ZegoDevices::SetAudioListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    audioListener_ = std::move(listener);
}

// Copies the listener under its own mutex and calls the copy unlocked, so the listener may call
// Gain, Selected or even SetAudioListener without a deadlock. A listener being replaced at that
// moment may therefore still run once. Callers must have released mutex_ before coming here.
bool ZegoDevices::AudioChanged(bool result) {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        listener = audioListener_;
    }
    if (listener) {
        listener();
    }
    return result;
}

bool ZegoDevices::MicEnabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return micEnabled_;
}

void ZegoDevices::List(DeviceKind kind, const std::string& deviceId, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the name is replaced; volume and mute survive, so plugging a listed device again does
    // not reset them.
    if (Device* device = Find(kind, deviceId)) {
        device->name = name;
        return;
    }
    ListOf(kind).push_back({deviceId, name});
}

void ZegoDevices::Plug(DeviceKind kind, const std::string& deviceId, const std::string& name) {
    List(kind, deviceId, name);
    PostState(kind, deviceId, name, ZEGO::AV::kDeviceAdded);
}

void ZegoDevices::Unplug(DeviceKind kind, const std::string& deviceId) {
    std::string name;
    bool wasSelected = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        DeviceList& list = ListOf(kind);
        auto it = std::find_if(list.begin(), list.end(), [&](const Device& d) { return d.id == deviceId; });
        if (it != list.end()) {
            name = it->name;
            list.erase(it);
        }
        // The index operator leaves an empty entry when nothing was selected, which Selected
        // reports just like a missing one.
        if (selected_[kind] == deviceId) {
            selected_.erase(kind);
            wasSelected = true;
        }
    }
    // Posted even for an id that was not listed, then with an empty name. It comes after the lock
    // is released and uses the name saved before the entry was erased.
    PostState(kind, deviceId, name, ZEGO::AV::kDeviceRemoved);
    if (wasSelected && kind != DeviceKind::kCamera) {
        AudioChanged(true);
    }
}

void ZegoDevices::InjectDeviceError(const std::string& deviceName, int code) { ReportError(deviceName, code); }

void ZegoDevices::ReportError(const std::string& deviceName, int code) {
    // The name is captured by value because the event runs after this call may have returned.
    events_.Post([this, deviceName, code] {
        callback_.Call([&](ZEGO::AV::IZegoDeviceStateCallback* cb) { cb->OnDeviceError(deviceName.c_str(), code); });
    });
}

void ZegoDevices::PostState(DeviceKind kind, const std::string& deviceId, const std::string& name, DeviceState state) {
    events_.Post([this, kind, deviceId, name, state] {
        // Lives only for this event, so the pointer handed to the callback is not valid after it
        // returns.
        DeviceInfo info;
        CopyText(info.deviceId, deviceId);
        CopyText(info.deviceName, name);
        callback_.Call([&](ZEGO::AV::IZegoDeviceStateCallback* cb) {
            if (kind == DeviceKind::kCamera) {
                cb->OnVideoDeviceStateChanged(&info, state);
                return;
            }
            const AudioDeviceType type =
                kind == DeviceKind::kSpeaker ? ZEGO::AV::kAudioDeviceOutput : ZEGO::AV::kAudioDeviceInput;
            cb->OnAudioDeviceStateChanged(type, &info, state);
        });
    });
}

std::string ZegoDevices::Selected(DeviceKind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = selected_.find(kind);
    return it == selected_.end() ? std::string() : it->second;
}

bool ZegoDevices::SpeakerEnabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return speakerEnabled_;
}

bool ZegoDevices::MixSystemPlayout() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mixSystemPlayout_;
}

// The audio listener stays registered and is not told of the cleared state.
void ZegoDevices::Reset() {
    callback_.Set(nullptr);
    std::lock_guard<std::mutex> lock(mutex_);
    devices_.clear();
    selected_.clear();
    micEnabled_ = true;
    speakerEnabled_ = true;
    mixSystemPlayout_ = false;
}

}  // namespace zego
