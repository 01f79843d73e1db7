// The filter of a synthetic camera or microphone (dshow/TestDevices.h): its pins built from the device's spec, its
// property pages, and the device's scripted Run result.
//
// Threads: as FilterBase.
#pragma once

#include <memory>

#include "dshow/FilterBase.h"
#include "dshow/TestDevices.h"

namespace dshow {

class DeviceRecord;

class DeviceFilter : public FilterBase {
public:
    static ComPtr<IBaseFilter> MakeCamera(const test::CameraSpec& spec, std::shared_ptr<DeviceRecord> record);
    static ComPtr<IBaseFilter> MakeMicrophone(const test::MicrophoneSpec& spec, std::shared_ptr<DeviceRecord> record);

    DeviceFilter(std::vector<CLSID> pages, std::shared_ptr<DeviceRecord> record);

protected:
    HRESULT CheckRun() override;

private:
    void AddVideoCapturePin(const test::CameraSpec& spec);
    void AddAudioCapturePin(const std::wstring& name, const test::AudioPinSpec& spec);

    const std::shared_ptr<DeviceRecord> record_;
};

}  // namespace dshow
