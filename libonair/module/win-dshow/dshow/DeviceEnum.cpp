// Device lists of the DirectShow library.
#include "DeviceEnum.h"

#include <string>

#include "Capabilities.h"
#include "GraphUtil.h"
#include "dshow/Guids.h"

namespace DShow {

using namespace dshow;

namespace {

// Decides what each device found by a category walk adds to the caller's list. A video device is
// matched by name first, then by its capture pin, and last by the two pin names that mark an
// encoded output. Fixed-profile devices go through AddEncodedVideoDevice, while the others report
// the capabilities collected from their pin. Devices that fit no case are passed over without
// stopping the walk.
constexpr wchar_t kC875[] = L"C875";
constexpr wchar_t kC835[] = L"C835";
constexpr wchar_t kHauppauge[] = L"Hauppauge HD PVR Capture";
constexpr wchar_t kPin656[] = L"656";
constexpr wchar_t kPinTsOut[] = L"TS Out";

// The match is case-sensitive and may fall anywhere in the text, so a model name is found inside a
// longer device name.
bool Contains(const wchar_t* text, const wchar_t* part) { return std::wstring(text).find(part) != std::wstring::npos; }

// A device without a video capture pin: listed when it has a transport-stream pin.
void AddEncodedPinDevice(std::vector<VideoDevice>& devices, IBaseFilter* filter, const wchar_t* name,
                         const wchar_t* path) {
    ComPtr<IPin> pin;
    // kPin656 is tried first, so a filter with both pins gets the Pin656 profile; one with neither
    // adds nothing.
    if (FindPinByName(filter, PINDIR_OUTPUT, kPin656, pin)) {
        AddEncodedVideoDevice(devices, name, path, EncodedProfile(EncodedProfileId::Pin656));
    } else if (FindPinByName(filter, PINDIR_OUTPUT, kPinTsOut, pin)) {
        AddEncodedVideoDevice(devices, name, path, EncodedProfile(EncodedProfileId::TsOut));
    }
}

}  // namespace

void AddEncodedVideoDevice(std::vector<VideoDevice>& devices, const wchar_t* name, const wchar_t* path,
                           const EncodedDeviceProfile& profile) {
    VideoDevice device;
    device.name = name;
    device.path = path != nullptr ? path : L"";
    device.audioAttached = true;
    VideoCapability capability;
    // Equal minimum and maximum make the range a single size and a single interval, whatever the
    // steps are.
    capability.minWidth = capability.maxWidth = profile.width;
    capability.minHeight = capability.maxHeight = profile.height;
    capability.widthStep = capability.heightStep = 1;
    capability.minInterval = capability.maxInterval = profile.frameInterval;
    capability.format = profile.videoFormat;
    device.caps.push_back(capability);
    devices.push_back(std::move(device));
}

bool OnVideoDeviceFound(std::vector<VideoDevice>& devices, IBaseFilter* filter, const wchar_t* name,
                        const wchar_t* path) {
    // The name rules come before any pin search, so these devices are listed by profile without
    // the filter being examined. Both names here share the C875 profile.
    if (Contains(name, kC875) || Contains(name, kC835)) {
        AddEncodedVideoDevice(devices, name, path, EncodedProfile(EncodedProfileId::C875));
        return true;
    }
    if (Contains(name, kHauppauge)) {
        AddEncodedVideoDevice(devices, name, path, EncodedProfile(EncodedProfileId::Hauppauge));
        return true;
    }
    ComPtr<IPin> pin;
    if (!FindFilterPin(filter, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT, pin)) {
        AddEncodedPinDevice(devices, filter, name, path);
        return true;
    }
    VideoDevice device;
    // A device whose capabilities cannot be collected is left out of the list, yet the answer is
    // still true so that later devices are seen.
    if (!CollectVideoCapabilities(pin.Get(), device.caps)) {
        return true;
    }
    device.name = name;
    // The walk passes null for a device without a path, and a wstring must not be assigned from a
    // null pointer.
    device.path = path != nullptr ? path : L"";
    ComPtr<IPin> audio;
    // Only the presence of the audio pin matters; the pin itself is released on return.
    device.audioAttached = FindFilterPin(filter, MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT, audio);
    devices.push_back(std::move(device));
    return true;
}

bool OnAudioDeviceFound(std::vector<AudioDevice>& devices, IBaseFilter* filter, const wchar_t* name,
                        const wchar_t* path) {
    ComPtr<IPin> pin;
    AudioDevice device;
    // The pin search must succeed before its result is used, and the short-circuit keeps that
    // order. The record joins the list only when both steps succeed.
    if (!FindFilterPin(filter, MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT, pin) ||
        !CollectAudioCapabilities(pin.Get(), device.caps)) {
        return true;
    }
    device.name = name;
    device.path = path != nullptr ? path : L"";
    devices.push_back(std::move(device));
    return true;
}

}  // namespace DShow
