// Filters of the synthetic transport-stream encoders.
#include "TsEncoderFilter.h"

#include <cstring>

#include "dshow/Guids.h"
#include "dshow/SinkPin.h"
#include "dshow/SourcePin.h"

namespace dshow {

namespace {

// Passes a transport stream from an input pin to an output pin and records the mode values written
// through a property set. Make builds the filter and wires the input's receive callback to the
// output, so a sample is forwarded within the call that delivered it. The recorded modes live in a
// state shared with the test's handle, and its mutex guards them.
constexpr wchar_t kInputPin[] = L"TS In";
constexpr wchar_t kOutputPin[] = L"TS Out";
constexpr GUID kClassTsEncoder = GuidOf("5D1A0002-3C6F-4B3E-9E52-7A1C00D50005");
constexpr GUID kModeSet = GuidOf("99100000-A330-11E1-A380-991068640000");
constexpr DWORD kModeProperty = 0x9910E001;
// Seven 32-bit values; the mode is the last, at index 6.
constexpr DWORD kModeDataSize = 28;
constexpr size_t kModeIndex = 6;
// A multiple of the 188-byte transport packet, so a full buffer ends on a packet border: 12032
// bytes.
constexpr long kBufferBytes = 188 * 64;

bool IsTransport(const AM_MEDIA_TYPE& type) {
    return type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT;
}

}  // namespace

TsEncoderFilter::TsEncoderFilter(std::shared_ptr<test::TsEncoderHandle::State> state)
    : FilterBase(kClassTsEncoder, {}), state_(std::move(state)) {}

ComPtr<IBaseFilter> TsEncoderFilter::Make(const test::TsEncoderSpec& spec,
                                          std::shared_ptr<test::TsEncoderHandle::State> state) {
    auto filter = MakeCom<TsEncoderFilter>(std::move(state));
    SinkPinSpec input;
    input.name = kInputPin;
    input.accepts = &IsTransport;
    // Captures a plain pointer because the filter owns this pin; a counted reference would form a
    // cycle and keep the filter alive forever.
    input.receive = [raw = filter.Get()](IMediaSample* sample) { return raw->OnSample(sample); };
    input.ksPin = true;
    input.mediums = {spec.inputMedium};
    filter->AddPin(std::make_unique<SinkPin>(filter.Get(), std::move(input)));
    SourcePinSpec output;
    output.name = kOutputPin;
    MediaType transport;
    transport.Mutable().majortype = MEDIATYPE_Stream;
    transport.Mutable().subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
    output.types.push_back(std::move(transport));
    output.bufferBytes = kBufferBytes;
    // OnSample uses output_ unchecked, so it is set before the filter is handed out.
    filter->output_ = filter->AddPin(std::make_unique<SourcePin>(filter.Get(), std::move(output), nullptr, nullptr));
    return ComPtr<IBaseFilter>(filter->AsFilter());
}

void* TsEncoderFilter::ExtraInterface(const IID& iid) {
    // The cast selects the right base subobject before the pointer becomes void*.
    return iid == IKsPropertySet::Iid() ? static_cast<IKsPropertySet*>(this) : nullptr;
}

HRESULT TsEncoderFilter::Set(const GUID& set, DWORD id, void*, DWORD, void* data, DWORD dataSize) {
    std::lock_guard lock(state_->mutex);
    // Refusal comes before the argument checks, so a refused call records nothing and answers
    // E_FAIL whatever it carries.
    if (state_->refuse) return E_FAIL;
    if (set != kModeSet || id != kModeProperty || data == nullptr || dataSize < kModeDataSize)
        return E_PROP_ID_UNSUPPORTED;
    uint32_t values[7];
    // Larger blocks are accepted, but just the first 28 bytes are read.
    std::memcpy(values, data, sizeof(values));
    state_->modes.push_back(values[kModeIndex]);
    return S_OK;
}

HRESULT TsEncoderFilter::Get(const GUID&, DWORD, void*, DWORD, void*, DWORD, DWORD*) { return E_NOTIMPL; }

HRESULT TsEncoderFilter::QuerySupported(const GUID&, DWORD, DWORD*) { return E_NOTIMPL; }

HRESULT TsEncoderFilter::OnSample(IMediaSample* sample) { return output_->Forward(sample); }

namespace test {

std::vector<uint32_t> TsEncoderHandle::Modes() const {
    // The copy is made under the lock, since a filter may be appending on another thread.
    std::lock_guard lock(state_->mutex);
    return state_->modes;
}

}  // namespace test

}  // namespace dshow
