// The waveIn microphone source: device choice by endpoint name and the raw-audio records it signals.
#include "module/wave-audio/WaveAudioIn.h"

#include <util/platform.h>

#include <exception>
#include <memory>

#include "audio/DeviceEnumerator.h"
#include "audio/WideText.h"
#include "common/ModuleTable.h"
#include "common/ObsSource.h"
#include "module/ModuleText.h"

namespace wave_audio {

namespace {

// Turns one microphone into a libobs audio source. Update resolves the endpoint id in the settings
// to a friendly name, looks for a waveIn device whose product name lies inside it, and starts the
// capture member on that device. From then on the capture thread calls OnData, which wraps each
// buffer as an audio record and signals it to the source. The static functions adapt libobs's
// callbacks to the object, and Install offers the finished record to the module table.
constexpr char kFile[] = "WaveAudioIn.cpp";
constexpr char kId[] = "waveaudio_input_capture";
constexpr char kNameKey[] = "AudioInput";
constexpr char kDeviceId[] = "device_id";
constexpr char kCreateFailed[] = "[f:%s:%d][ERROR] [CreateWaveAudioSource] %s";
constexpr uint32_t kFlags = OBS_SOURCE_AUDIO | OBS_SOURCE_DO_NOT_DUPLICATE | OBS_SOURCE_DO_NOT_SELF_MONITOR;  // 642
// Two channels of 4 bytes each; it has to agree with the format CaptureFormat gives the device.
constexpr uint32_t kBytesPerFrame = 8;
constexpr uint32_t kSampleRate = 48000;

const char* GetWaveAudioInputName(void*) { return obs_module_text(kNameKey); }

void* CreateWaveAudioSource(obs_data_t* settings, obs_func::obs_source_t* source) {
    // No exception may cross into libobs, which is C; a failed construction is logged and reported
    // as a null source instead.
    try {
        return new WaveAudioIn(settings, source);
    } catch (const std::exception& e) {
        blog(LOG_ERROR, kCreateFailed, kFile, __LINE__, e.what());
        return nullptr;
    }
}

void DestroyWaveAudioSource(void* data) {
    if (data == nullptr) return;
    std::unique_ptr<WaveAudioIn> owned(static_cast<WaveAudioIn*>(data));
    // The destructor stops the capture a second time when owned goes out of scope, so stopping has
    // to tolerate a repeated call.
    owned->Stop();
}

void UpdateWaveAudioSource(void* data, obs_data_t* settings) {
    if (data != nullptr) static_cast<WaveAudioIn*>(data)->Update(settings);
}

void GetWaveAudioDefaults(obs_data_t*) {}

obs_properties_t* GetWaveAudioProperties(void*) { return nullptr; }

}  // namespace

WaveAudioIn::WaveAudioIn(obs_data_t* settings, obs_func::obs_source_t* source) : source_(source) {
    const char* id = obs_data_get_string(settings, kDeviceId);
    deviceId_ = id != nullptr ? id : "";
    // The callback keeps this raw pointer, so the object must stay at one address while capture
    // runs; copying is deleted for the class.
    capture_.SetDataCallback(this, OnData);
}

WaveAudioIn::~WaveAudioIn() { capture_.Stop(); }

void WaveAudioIn::Stop() { capture_.Stop(); }

std::string WaveAudioIn::EndpointFriendlyName(const std::string& id) {
    std::shared_ptr<audio::DeviceEnumerator> enumerator;
    if (win::FAILED(audio::DeviceEnumerator::Create(&enumerator))) return {};
    std::shared_ptr<audio::MMDevice> device;
    if (win::FAILED(enumerator->GetDevice(audio::WidenText(id), &device))) return {};
    std::shared_ptr<audio::PropertyStore> store;
    if (win::FAILED(device->OpenPropertyStore(audio::STGM_READ, &store))) return {};
    std::wstring name;
    if (win::FAILED(store->GetValue(audio::PKEY_Device_FriendlyName, &name))) return {};
    return audio::NarrowText(name);
}

void WaveAudioIn::Update(obs_data_t* settings) {
    const char* value = obs_data_get_string(settings, kDeviceId);
    const std::string id = value != nullptr ? value : "";
    if (id == deviceId_) return;
    // The lookup runs before anything is stopped: if it fails, the present capture goes on and the
    // old id stays, so the next update with the new id tries again.
    const std::string name = EndpointFriendlyName(id);
    if (name.empty()) return;
    capture_.Stop();
    deviceId_ = id;
    const uint32_t count = audio::waveInGetNumDevs();
    for (uint32_t index = 0; index < count; ++index) {
        audio::WAVEINCAPSW caps;
        if (audio::waveInGetDevCapsW(index, &caps, sizeof(caps)) != audio::MMSYSERR_NOERROR) continue;
        const std::string product = audio::NarrowText(caps.szPname);
        // waveIn product names hold at most 31 characters and are often cut short, so the test is
        // containment and not equality: "Microphone (USB Audio Dev" matches "Microphone (USB Audio
        // Device)". The first match wins.
        if (name.find(product) == std::string::npos) continue;
        const audio::WAVEFORMATEX format = CAudioCapture::CaptureFormat();
        capture_.Start(index, &format, CAudioCapture::kBlockSize);
        return;
    }
}

void WaveAudioIn::OnData(void* userData, int, const uint8_t* data, uint32_t bytes) {
    if (userData == nullptr) return;
    auto* self = static_cast<WaveAudioIn*>(userData);
    struct obs_source_audio audio = {};
    audio.data[0] = data;
    // A full block of 3840 bytes gives 3840 / 8 = 480 frames, which is 10 ms at 48 kHz.
    audio.frames = bytes / kBytesPerFrame;
    audio.speakers = SPEAKERS_STEREO;
    audio.format = AUDIO_FORMAT_32BIT;
    audio.samples_per_sec = kSampleRate;
    // The stamp is the time of delivery, taken after the buffer was filled, not the time of its
    // first sample.
    audio.timestamp = os_gettime_ns();
    obs_func::source_signal_audio_data(self->source_, &audio);
}

obs_func::obs_source_info WaveAudioIn::Info() {
    obs_func::obs_source_info info{};
    info.id = kId;
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = kFlags;
    info.get_name = GetWaveAudioInputName;
    info.create = CreateWaveAudioSource;
    info.destroy = DestroyWaveAudioSource;
    info.update = UpdateWaveAudioSource;
    info.get_defaults = GetWaveAudioDefaults;
    info.get_properties = GetWaveAudioProperties;
    return info;
}

void WaveAudioIn::Install() { obs_func::ModuleTable::SetSourceIfEmpty(kId, Info()); }

}  // namespace wave_audio
