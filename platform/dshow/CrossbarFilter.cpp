// Filters of the synthetic crossbars.
#include "CrossbarFilter.h"

#include "dshow/Guids.h"
#include "dshow/SinkPin.h"
#include "dshow/SourcePin.h"

namespace dshow {

namespace {
// Models a crossbar with one input and one output whose routing is fixed. Make builds both pins
// for the analog video type and gives the output the medium from the spec, by which a matching
// device input can be found. The IAMCrossbar methods keep no state and answer from constants; no
// video passes through here, as neither pin is given a sample callback.
constexpr wchar_t kInputPin[] = L"Video Composite In";
constexpr wchar_t kOutputPin[] = L"Video Decoder Out";
constexpr GUID kClassCrossbar = GuidOf("5D1A0002-3C6F-4B3E-9E52-7A1C00D50003");
}  // namespace

CrossbarFilter::CrossbarFilter() : FilterBase(kClassCrossbar, {CLSID_CrossbarPage}) {}

ComPtr<IBaseFilter> CrossbarFilter::Make(const test::CrossbarSpec& spec) {
    auto filter = MakeCom<CrossbarFilter>();
    SinkPinSpec input;
    input.name = kInputPin;
    input.accepts = [](const AM_MEDIA_TYPE& type) { return type.majortype == MEDIATYPE_AnalogVideo; };
    input.ksPin = true;
    filter->AddPin(std::make_unique<SinkPin>(filter.Get(), std::move(input)));

    SourcePinSpec output;
    output.name = kOutputPin;
    MediaType analog;
    analog.Mutable().majortype = MEDIATYPE_AnalogVideo;
    analog.Mutable().subtype = MEDIASUBTYPE_AnalogVideo_NTSC_M;
    analog.Mutable().formattype = FORMAT_AnalogVideo;
    output.types.push_back(std::move(analog));
    output.ksPin = true;
    output.mediums = {spec.medium};
    filter->AddPin(std::make_unique<SourcePin>(filter.Get(), std::move(output), nullptr, nullptr));
    return ComPtr<IBaseFilter>(filter->AsFilter());
}

// The cast must happen before the pointer becomes void*: IAMCrossbar is the second base and lies
// at another address than the filter.
void* CrossbarFilter::ExtraInterface(const IID& iid) {
    return iid == IAMCrossbar::Iid() ? static_cast<IAMCrossbar*>(this) : nullptr;
}

HRESULT CrossbarFilter::get_PinCounts(long* outputs, long* inputs) {
    if (outputs == nullptr || inputs == nullptr) {
        return E_POINTER;
    }
    *outputs = 1;
    *inputs = 1;
    return S_OK;
}

// Pin 0 to pin 0 is the only route and already exists, so accepting it changes nothing.
HRESULT CrossbarFilter::Route(long output, long input) { return output == 0 && input == 0 ? S_OK : E_INVALIDARG; }

HRESULT CrossbarFilter::get_IsRoutedTo(long output, long* input) {
    if (input == nullptr) {
        return E_POINTER;
    }
    if (output != 0) {
        return E_INVALIDARG;
    }
    *input = 0;
    return S_OK;
}

}  // namespace dshow
