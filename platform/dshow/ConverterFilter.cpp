// The converter filter of the capture graph builder.
#include "ConverterFilter.h"

#include "dshow/Guids.h"
#include "dshow/PixelFormat.h"
#include "dshow/SinkPin.h"
#include "dshow/SourcePin.h"

namespace dshow {

namespace {
// Converts video samples from one pixel format to another between an input and an output pin.
// Accepts screens the input type, OnInputConnected stores its format and size and fills the output
// pin's type list, and OnSample converts each frame into the format the output was connected with.
// The output pin has no types until the input is connected, so the input must come first. The
// stored input format is guarded by mutex_, since connecting and streaming may happen on different
// threads.
constexpr wchar_t kInputPin[] = L"XForm In";
constexpr wchar_t kOutputPin[] = L"XForm Out";
constexpr GUID kClassConverter = GuidOf("5D1A0002-3C6F-4B3E-9E52-7A1C00D50004");
}  // namespace

ConverterFilter::ConverterFilter() : FilterBase(kClassConverter, {}) {
    SinkPinSpec input;
    input.name = kInputPin;
    input.accepts = &ConverterFilter::Accepts;
    input.connected = [this](const MediaType& type) { OnInputConnected(type); };
    input.receive = [this](IMediaSample* sample) { return OnSample(sample); };
    input_ = AddPin(std::make_unique<SinkPin>(this, std::move(input)));
    SourcePinSpec output;
    output.name = kOutputPin;
    output_ = AddPin(std::make_unique<SourcePin>(this, std::move(output), nullptr, nullptr));
}

IPin* ConverterFilter::Input() const { return input_; }
IPin* ConverterFilter::Output() const { return output_; }

bool ConverterFilter::Accepts(const AM_MEDIA_TYPE& type) {
    const BITMAPINFOHEADER* header = BitmapHeaderOfType(type);
    const std::optional<PixelFormat> format = PixelFormatOfSubtype(type.subtype);
    // The order counts: the header and the format are tested before they are dereferenced. A
    // negative height is allowed, as it only marks a top-down picture.
    return type.majortype == MEDIATYPE_Video && type.formattype == FORMAT_VideoInfo && header != nullptr &&
           header->biWidth > 0 && header->biHeight != 0 && format && !FrameConverter::OutputsOf(*format).empty();
}

void ConverterFilter::OnInputConnected(const MediaType& type) {
    const BITMAPINFOHEADER* header = BitmapHeaderOfType(type.Get());
    // Dereferenced without a test because Accepts, the pin's type check, requires a known format
    // and a header.
    const PixelFormat from = *PixelFormatOfSubtype(type.Get().subtype);
    const int width = header->biWidth;
    // The sign gives only the row order, so -480 is stored as 480.
    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const REFERENCE_TIME interval = FrameIntervalOfType(type.Get());
    {
        std::lock_guard lock(mutex_);
        from_ = from;
        width_ = width;
        height_ = height;
        interval_ = interval;
    }
    std::vector<MediaType> outputs;
    for (PixelFormat to : FrameConverter::OutputsOf(from)) {
        outputs.push_back(MakeVideoType(to, width, height, interval));
    }
    // Called after the lock is released, so mutex_ is not held while the output pin is changed.
    output_->SetTypes(std::move(outputs));
}

HRESULT ConverterFilter::OnSample(IMediaSample* sample) {
    std::optional<MediaType> announce;
    AM_MEDIA_TYPE* changed = nullptr;
    const MediaType outputType = output_->Connected();
    const std::optional<PixelFormat> to = PixelFormatOfSubtype(outputType.Get().subtype);
    if (!to) {
        return S_OK;
    }
    std::lock_guard lock(mutex_);
    if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
        // A type carried by a sample may change the size and interval but not the pixel format;
        // another format is ignored and the stored values stay.
        if (Accepts(*changed) && *PixelFormatOfSubtype(changed->subtype) == from_) {
            const BITMAPINFOHEADER* header = BitmapHeaderOfType(*changed);
            width_ = header->biWidth;
            height_ = header->biHeight < 0 ? -header->biHeight : header->biHeight;
            interval_ = FrameIntervalOfType(*changed);
            announce = MakeVideoType(*to, width_, height_, interval_);
        }
        // The sample hands over its own copy of the type, which must be freed whether it was used
        // or not.
        DeleteMediaType(changed);
    }
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || length <= 0) {
        return S_OK;
    }
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    const auto write = [&](BYTE* buffer, long capacity) -> long {
        if (!converter_.Convert(from_, data, static_cast<size_t>(length), *to, buffer, static_cast<size_t>(capacity),
                                width_, height_)) {
            return -1;
        }
        return static_cast<long>(FrameBytes(*to, width_, height_));
    };
    // A success code other than S_OK, such as VFW_S_NO_STOP_TIME, means only the start is valid:
    // the start is passed on and the stop left out.
    output_->Deliver(write, SUCCEEDED(timed) ? &start : nullptr, timed == S_OK ? &stop : nullptr,
                     announce ? &*announce : nullptr);
    return S_OK;
}

}  // namespace dshow
