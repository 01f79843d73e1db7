// Test controls: adding, unplugging and scripting synthetic devices; the layer's records.
#include "TestDevices.h"

#include <utility>

#include "dshow/AudioRenderer.h"
#include "dshow/CardEncoderFilter.h"
#include "dshow/ComClasses.h"
#include "dshow/CrossbarFilter.h"
#include "dshow/DeviceFilter.h"
#include "dshow/DeviceRecord.h"
#include "dshow/DeviceRegistry.h"
#include "dshow/EncoderCardFilter.h"
#include "dshow/Guids.h"
#include "dshow/PropertyFrame.h"
#include "dshow/TsEncoderFilter.h"
#include "dshow/V4l2Cameras.h"
#include "dshow/VideoRenderer.h"

namespace dshow::test {

namespace {

// Turns each device spec into a DeviceRecord, a listing paired with a maker that builds the filter
// when called, and adds it to DeviceRegistry. The handle returned for a camera, microphone or
// crossbar shares that record, so scripting and reading through it reach the same object that the
// camera and microphone makers pass to their filters. The encoder devices share a separate State
// between handle and filters instead. ResetAll clears the registry and the layer's other global
// records between uses.
std::shared_ptr<DeviceHandle> Register(DeviceRecord::Listing listing, DeviceRecord::FilterMaker maker) {
    auto record = std::make_shared<DeviceRecord>(std::move(listing), std::move(maker));
    DeviceRegistry::Add(record);
    return std::make_shared<DeviceHandle>(std::move(record));
}

}  // namespace

DeviceHandle::DeviceHandle(std::shared_ptr<DeviceRecord> record) : record_(std::move(record)) {}

void DeviceHandle::Unplug() { record_->Unplug(); }

bool DeviceHandle::Plugged() const { return record_->Plugged(); }

void DeviceHandle::ScriptRunResult(HRESULT result) { record_->SetRunResult(result); }

// Builds the complete media type now and leaves it pending in the record; nothing is delivered or
// reconnected by this call.
void DeviceHandle::ChangeFormat(const VideoTypeSpec& type) {
    record_->SetPendingFormat(MakeVideoType(type.format, type.width, type.height, type.interval, type.videoInfo2));
}

void DeviceHandle::ScriptSamples(Stream stream, std::vector<SampleQuirk> quirks) { record_->Script(stream, quirks); }

std::optional<ALLOCATOR_PROPERTIES> DeviceHandle::SuggestedAudioBuffer() const { return record_->Suggested(); }

std::optional<MediaType> DeviceHandle::LastSetFormat(Stream stream) const { return record_->LastSetFormat(stream); }

uint64_t DeviceHandle::Delivered(Stream stream) const { return record_->Delivered(stream); }

std::shared_ptr<DeviceHandle> AddCamera(const CameraSpec& spec) {
    // The maker copies the spec because it outlives the caller's reference. It receives the record
    // as an argument: capturing the shared pointer would make the record own itself through its
    // maker and never be freed.
    return Register(
        {CLSID_VideoInputDeviceCategory, spec.name, spec.path, spec.readableBag, spec.readableName, spec.bindable},
        [spec](const std::shared_ptr<DeviceRecord>& record) { return DeviceFilter::MakeCamera(spec, record); });
}

std::shared_ptr<DeviceHandle> AddMicrophone(const MicrophoneSpec& spec) {
    return Register(
        {CLSID_AudioInputDeviceCategory, spec.name, spec.path, spec.readableBag, spec.readableName, spec.bindable},
        [spec](const std::shared_ptr<DeviceRecord>& record) { return DeviceFilter::MakeMicrophone(spec, record); });
}

std::shared_ptr<DeviceHandle> AddCrossbar(const CrossbarSpec& spec) {
    // The three true values stand where a camera passes readableBag, readableName and bindable.
    return Register({AM_KSCATEGORY_CROSSBAR, spec.name, spec.path, true, true, true},
                    [spec](const std::shared_ptr<DeviceRecord>&) { return CrossbarFilter::Make(spec); });
}

std::shared_ptr<TsEncoderHandle> AddTsEncoder(const TsEncoderSpec& spec) {
    auto state = std::make_shared<TsEncoderHandle::State>();
    // Set before Register, so a filter made as soon as the device is listed already finds the
    // refuse mode.
    state->refuse = spec.refuseMode;
    Register({KSCATEGORY_ENCODER, spec.name, spec.path, true, true, true},
             [spec, state](const std::shared_ptr<DeviceRecord>&) { return TsEncoderFilter::Make(spec, state); });
    return std::make_shared<TsEncoderHandle>(state);
}

// One card is listed as two devices, a video input and an encoder. Both makers capture the same
// state, so the two filters and the returned handle work on one card.
std::shared_ptr<EncoderCardHandle> AddEncoderCard(const EncoderCardSpec& spec) {
    auto state = std::make_shared<EncoderCardHandle::State>();
    Register({CLSID_VideoInputDeviceCategory, spec.deviceName, spec.devicePath, true, true, true},
             [spec, state](const std::shared_ptr<DeviceRecord>&) { return EncoderCardFilter::Make(spec, state); });
    Register({KSCATEGORY_ENCODER, spec.encoderName, spec.encoderPath, true, true, true},
             [spec, state](const std::shared_ptr<DeviceRecord>&) { return CardEncoderFilter::Make(spec, state); });
    return std::make_shared<EncoderCardHandle>(state);
}

std::function<ComPtr<IUnknown>()> CameraFactory(const CameraSpec& spec) {
    return [spec] {
        // The null record means this camera has no listing and no DeviceHandle; each call of the
        // factory builds a new filter.
        ComPtr<IBaseFilter> filter = DeviceFilter::MakeCamera(spec, nullptr);
        return ComPtr<IUnknown>(filter.Get());
    };
}

// Records are shared, so a handle still held by a test keeps its record alive after the registry
// lets go of it.
void ResetAll() {
    DeviceRegistry::Clear();
    SetV4l2Io(nullptr);
    RestoreClasses();
    ForgetRenderers();
    ForgetVideoWindows();
    ForgetPropertyFrames();
}

}  // namespace dshow::test
