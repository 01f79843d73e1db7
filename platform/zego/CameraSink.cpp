// The SDK's camera sink filter.
#include "zego/CameraSink.h"

#include <cstdlib>

#include "dshow/Guids.h"
#include "dshow/IMediaSample.h"
#include "dshow/SinkPin.h"

namespace zego {
namespace {

// A filter with one input pin whose behaviour is given as three functions: Takes decides which
// types may connect, OnConnected stores the agreed format, and each sample's bytes go to the
// sample function. The format is kept under a lock because Connected may be called from other
// threads.
constexpr dshow::GUID kClassCameraSink = dshow::GuidOf("5A3E0C11-7F2B-4D61-9C0E-2B4D6A8E1F37");
constexpr wchar_t kPinName[] = L"Input";

}  // namespace

CameraSink::CameraSink(SampleFn sample) : FilterBase(kClassCameraSink, {}), sample_(std::move(sample)) {
    dshow::SinkPinSpec spec;
    spec.name = kPinName;
    spec.accepts = [](const dshow::AM_MEDIA_TYPE& type) { return Takes(type); };
    spec.connected = [this](const dshow::MediaType& type) { OnConnected(type); };
    spec.receive = [this](dshow::IMediaSample* sample) {
        dshow::BYTE* data = nullptr;
        // A sample without a readable buffer is skipped yet still answered with S_OK, so one bad
        // sample does not end the stream.
        if (sample->GetPointer(&data) == dshow::S_OK && data != nullptr) {
            sample_(data, static_cast<size_t>(sample->GetActualDataLength()));
        }
        return dshow::S_OK;
    };
    input_ = AddPin(std::make_unique<dshow::SinkPin>(this, std::move(spec)));
}

bool CameraSink::Takes(const dshow::AM_MEDIA_TYPE& type) {
    if (type.majortype != dshow::MEDIATYPE_Video || dshow::BitmapHeaderOfType(type) == nullptr) {
        return false;
    }
    const std::optional<dshow::PixelFormat> format = dshow::PixelFormatOfSubtype(type.subtype);
    // Refusing encoded formats is what makes the graph put a converter before this pin for an MJPG
    // camera.
    return format && !dshow::InfoOf(*format).encoded;
}

void CameraSink::OnConnected(const dshow::MediaType& type) {
    const dshow::BITMAPINFOHEADER* header = dshow::BitmapHeaderOfType(type.Get());
    const std::optional<dshow::PixelFormat> pixels = dshow::PixelFormatOfSubtype(type.Get().subtype);
    if (header == nullptr || !pixels) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    format_.pixels = *pixels;
    format_.width = header->biWidth;
    // The sign of biHeight only gives the row order: an RGB type of 640 x -480 is stored as height
    // 480 with bottomUp false.
    format_.height = std::abs(header->biHeight);
    // RGB rows run bottom-up unless the height is negative; YUV rows always top-down.
    format_.bottomUp = dshow::InfoOf(*pixels).bottomUp && header->biHeight > 0;
    format_.interval = dshow::FrameIntervalOfType(type.Get());
}

CameraSink::Format CameraSink::Connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
}

}  // namespace zego
