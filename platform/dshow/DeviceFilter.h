// The filter of a camera or microphone, synthetic (dshow/TestDevices.h) or the machine's: its pins built from the
// device's description, its property pages, and the device's scripted Run result.
//
// Threads: as FilterBase.
#pragma once

#include <memory>

#include "dshow/FilterBase.h"
#include "dshow/StreamProducer.h"
#include "dshow/TestDevices.h"

namespace dshow {

class DeviceRecord;

class DeviceFilter : public FilterBase {
public:
    // A camera's filter; its capture pin streams what `videoProducer` makes (none: the colour bars).
    static ComPtr<IBaseFilter> MakeCamera(const test::CameraSpec& spec, std::shared_ptr<DeviceRecord> record,
                                          std::unique_ptr<StreamProducer> videoProducer = nullptr);
    // A microphone's filter; its capture pin streams what `producer` makes (none: the tone its description names).
    static ComPtr<IBaseFilter> MakeMicrophone(const test::MicrophoneSpec& spec, std::shared_ptr<DeviceRecord> record,
                                              std::unique_ptr<StreamProducer> producer = nullptr);

    DeviceFilter(std::vector<CLSID> pages, std::shared_ptr<DeviceRecord> record);

protected:
    HRESULT CheckRun() override;

private:
    void AddVideoCapturePin(const test::CameraSpec& spec, std::unique_ptr<StreamProducer> producer);
    void AddAudioCapturePin(const std::wstring& name, const test::AudioPinSpec& spec,
                            std::unique_ptr<StreamProducer> producer = nullptr);

    const std::shared_ptr<DeviceRecord> record_;
};

}  // namespace dshow
