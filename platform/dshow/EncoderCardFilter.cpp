// Device filters of the synthetic encoder cards.
#include "EncoderCardFilter.h"

#include <cstring>

#include "dshow/Guids.h"
#include "dshow/PixelFormat.h"
#include "dshow/SinkPin.h"
#include "dshow/SourcePin.h"

namespace dshow {

namespace {

// Passes video frames from an encoder card's input pin to its output pin unchanged, and stores the
// records a program sets through IKsPropertySet. Make wires the pins with callbacks: connecting
// the input gives the output its type, and each received sample goes through OnFrame to the output
// pin. The records and frame counters live in a State shared with the test's handle, guarded by
// its mutex.
constexpr wchar_t kYuvInPin[] = L"YUV In";
constexpr wchar_t kAnalogInPin[] = L"Analog Video In";
constexpr wchar_t kVirtualOutPin[] = L"Virtual Video Out";
constexpr GUID kClassEncoderCard = GuidOf("5D1A0002-3C6F-4B3E-9E52-7A1C00D50006");
constexpr GUID kEncoderSet = GuidOf("1BD55918-BAF5-4781-8D76-E0A0A5E1D2B8");
constexpr DWORD kEncoderProperty = 0;
// In bytes: the four 32-bit words that Set copies into one record.
constexpr DWORD kRecordSize = 16;
constexpr int kOfferedWidth = 1280;
constexpr int kOfferedHeight = 720;
// In 100-ns units: 10,000,000 / 333667 is about 29.97 frames a second.
constexpr REFERENCE_TIME kOfferedInterval = 333667;

// Size and frame interval are not compared, so YV12 of any dimensions can connect, not just the
// offered 1280x720.
bool IsYv12(const AM_MEDIA_TYPE& type) {
    return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_YV12;
}

}  // namespace

EncoderCardFilter::EncoderCardFilter(std::shared_ptr<test::EncoderCardHandle::State> state)
    : FilterBase(kClassEncoderCard, {}), state_(std::move(state)) {}

ComPtr<IBaseFilter> EncoderCardFilter::Make(const test::EncoderCardSpec& spec,
                                            std::shared_ptr<test::EncoderCardHandle::State> state) {
    auto filter = MakeCom<EncoderCardFilter>(std::move(state));
    SourcePinSpec output;
    output.name = kVirtualOutPin;
    output.types.push_back(MakeVideoType(PixelFormat::YV12, kOfferedWidth, kOfferedHeight, kOfferedInterval));
    output.ksPin = true;
    output.mediums = {spec.encoderMedium};
    // No producer and no device record: this pin's samples come from Forward. It is made before
    // the input pin, whose callback captures it.
    SourcePin* out = filter->AddPin(std::make_unique<SourcePin>(filter.Get(), std::move(output), nullptr, nullptr));
    filter->output_ = out;
    SinkPinSpec input;
    input.name = kYuvInPin;
    input.accepts = &IsYv12;
    input.offered = {MakeVideoType(PixelFormat::YV12, kOfferedWidth, kOfferedHeight, kOfferedInterval)};
    // The frames leave in the type they arrive in.
    input.connected = [out](const MediaType& type) { out->SetTypes({type}); };
    // Captures a plain pointer because the filter owns the pin that keeps this callback; a counted
    // reference would form a cycle and the filter would not be freed.
    input.receive = [raw = filter.Get()](IMediaSample* sample) { return raw->OnFrame(sample); };
    filter->AddPin(std::make_unique<SinkPin>(filter.Get(), std::move(input)));
    if (spec.crossbarMedium) {
        SinkPinSpec analog;
        analog.name = kAnalogInPin;
        analog.accepts = [](const AM_MEDIA_TYPE& type) { return type.majortype == MEDIATYPE_AnalogVideo; };
        analog.ksPin = true;
        analog.mediums = {*spec.crossbarMedium};
        filter->AddPin(std::make_unique<SinkPin>(filter.Get(), std::move(analog)));
    }
    return ComPtr<IBaseFilter>(filter->AsFilter());
}

void* EncoderCardFilter::ExtraInterface(const IID& iid) {
    // The cast picks the IKsPropertySet part of the object, which lies at its own address, before
    // the pointer turns into void*.
    return iid == IKsPropertySet::Iid() ? static_cast<IKsPropertySet*>(this) : nullptr;
}

HRESULT EncoderCardFilter::Set(const GUID& set, DWORD id, void* instance, DWORD instanceSize, void* data,
                               DWORD dataSize) {
    if (set != kEncoderSet || id != kEncoderProperty) return E_PROP_ID_UNSUPPORTED;
    // The instance block must be present and full-sized although its contents are not read. Data
    // longer than 16 bytes is accepted and the rest ignored.
    if (data == nullptr || dataSize < kRecordSize || instance == nullptr || instanceSize < kRecordSize)
        return E_INVALIDARG;
    std::array<uint32_t, 4> record{};
    std::memcpy(record.data(), data, kRecordSize);
    std::lock_guard lock(state_->mutex);
    state_->records.push_back(record);
    return S_OK;
}

HRESULT EncoderCardFilter::Get(const GUID&, DWORD, void*, DWORD, void*, DWORD, DWORD*) { return E_NOTIMPL; }

HRESULT EncoderCardFilter::QuerySupported(const GUID&, DWORD, DWORD*) { return E_NOTIMPL; }

// The output pin's result goes back to the upstream caller, so a downstream failure reaches it.
HRESULT EncoderCardFilter::OnFrame(IMediaSample* sample) { return output_->Forward(sample); }

namespace test {

std::vector<std::array<uint32_t, 4>> EncoderCardHandle::Records() const {
    std::lock_guard lock(state_->mutex);
    return state_->records;
}

void EncoderCardHandle::LoseFrames(int count) {
    std::lock_guard lock(state_->mutex);
    // Requests add up: 2 and then 3 leave 5 if none was used in between.
    state_->framesToLose += count;
}

uint64_t EncoderCardHandle::FramesReceived() const {
    std::lock_guard lock(state_->mutex);
    return state_->framesReceived;
}

}  // namespace test

}  // namespace dshow
