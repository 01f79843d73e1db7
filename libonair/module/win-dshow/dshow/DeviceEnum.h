// Device enumeration of the DirectShow library: what a listed video or audio device contributes to the device lists,
// with the per-device rules (encoded cards listed with their one fixed H.264 capability, devices without a capture
// pin left out).
//
// Threads: called under the category walk's lock (DeviceWalk.h).
#pragma once

#include <vector>

#include "CaptureTypes.h"
#include "DeviceWalk.h"
#include "EncodedDeviceProfile.h"
#include "dshow/Guids.h"

namespace DShow {

using dshow::CLSID_AudioInputDeviceCategory;
using dshow::CLSID_VideoInputDeviceCategory;

// Each answers true: the walk always goes on.
bool OnVideoDeviceFound(std::vector<VideoDevice>& devices, dshow::IBaseFilter* filter, const wchar_t* name,
                        const wchar_t* path);
bool OnAudioDeviceFound(std::vector<AudioDevice>& devices, dshow::IBaseFilter* filter, const wchar_t* name,
                        const wchar_t* path);
// A VideoDevice with audio attached and exactly the profile's one capability.
void AddEncodedVideoDevice(std::vector<VideoDevice>& devices, const wchar_t* name, const wchar_t* path,
                           const EncodedDeviceProfile& profile);

}  // namespace DShow
