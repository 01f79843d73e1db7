// DirectShow capture devices.
#include "Device.h"

#include "DeviceEnum.h"
#include "HDevice.h"

namespace DShow {

// Forwards every controlling call to one HDevice and replaces that object whole when the graph is
// reset or cleared. context_ is set in the constructor and refilled by ResetGraph and ClearGraph,
// so the forwarding methods use it without a null test. The constructor drops the result of
// BuildGraph; a caller learns the state from IsValid. The two static enumerations use no context
// and fill the caller's list through a category walk.
Device::Device(bool buildGraph) : context_(std::make_unique<HDevice>()) {
    if (buildGraph) {
        context_->BuildGraph();
    }
}

// Defined here because unique_ptr needs the complete HDevice to delete it, and the header only
// declares that class.
Device::~Device() = default;

bool Device::IsValid() const { return context_->Initialized(); }

bool Device::ResetGraph() {
    // The old context is destroyed before the new one is made, so the two never exist side by
    // side.
    context_.reset();
    context_ = std::make_unique<HDevice>();
    return context_->BuildGraph();
}

void Device::ClearGraph() {
    context_.reset();
    context_ = std::make_unique<HDevice>();
}

bool Device::SetVideoConfig(VideoConfig* config) { return context_->SetVideoConfig(config); }
bool Device::SetAudioConfig(AudioConfig* config) { return context_->SetAudioConfig(config); }
bool Device::ConnectFilters() { return context_->ConnectFilters(); }
StartResult Device::Start() { return context_->Start(); }
void Device::Stop() { context_->Stop(); }
bool Device::GetVideoConfig(VideoConfig& config) const { return context_->GetVideoConfig(config); }
bool Device::GetAudioConfig(AudioConfig& config) const { return context_->GetAudioConfig(config); }
bool Device::GetVideoDeviceId(DeviceId& id) const { return context_->GetVideoDeviceId(id); }
bool Device::GetAudioDeviceId(DeviceId& id) const { return context_->GetAudioDeviceId(id); }
void Device::OpenDialog(uintptr_t window, DialogType type) const { context_->OpenDialog(window, type); }

bool Device::EnumVideoDevices(std::vector<VideoDevice>& devices) {
    devices.clear();
    // True with an empty list means that no device qualified; false means that the walk could not
    // be set up.
    return EnumDevicesOfCategory(CLSID_VideoInputDeviceCategory,
                                 [&](dshow::IBaseFilter* filter, const wchar_t* name, const wchar_t* path) {
                                     return OnVideoDeviceFound(devices, filter, name, path);
                                 });
}

bool Device::EnumAudioDevices(std::vector<AudioDevice>& devices) {
    devices.clear();
    return EnumDevicesOfCategory(CLSID_AudioInputDeviceCategory,
                                 [&](dshow::IBaseFilter* filter, const wchar_t* name, const wchar_t* path) {
                                     return OnAudioDeviceFound(devices, filter, name, path);
                                 });
}

}  // namespace DShow
