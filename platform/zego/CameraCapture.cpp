// A channel's camera through a DirectShow graph of the camera layer.
#include "zego/CameraCapture.h"

#include <libyuv/convert.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/scale.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "dshow/ComClasses.h"
#include "dshow/DeviceRecord.h"
#include "dshow/DeviceRegistry.h"
#include "dshow/Guids.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/ICaptureGraphBuilder2.h"
#include "dshow/IGraphBuilder.h"
#include "dshow/IMediaControl.h"
#include "dshow/MediaType.h"
#include "dshow/PixelFormat.h"
#include "win/Clock.h"
#include "zego/CameraDevices.h"
#include "zego/CameraSink.h"
#include "zego/ZegoCodes.h"

namespace zego {
namespace {

using dshow::AM_MEDIA_TYPE;
using dshow::MediaType;
using dshow::PixelFormat;

// Start builds a graph of the camera's filter and a CameraSink, picks the pin's format with
// ChooseFormat, connects the two and runs them. Samples then reach OnSample on the streaming
// thread, which thins them by stream time, converts them through ToI420, scales where needed and
// calls the frame function. The frame interval and the lost flag are atomics because several
// threads use them. A device watch sets the lost flag, which ends the flow of frames, and the
// destructor unwatches and stops the graph before letting it go.
constexpr wchar_t kCameraName[] = L"Video Capture";
constexpr wchar_t kSinkName[] = L"SDK Video Sink";
// Frame interval in 100-ns units: 30 frames/s gives 333333. A rate of zero or less counts as 1,
// which also avoids a division by zero.
int64_t IntervalOf(int fps) { return dshow::kUnitsPerSecond / std::max(fps, 1); }

// A capability of the capture pin: its type and its ranges.
struct Capability {
    MediaType type;
    PixelFormat format = PixelFormat::I420;
    dshow::VIDEO_STREAM_CONFIG_CAPS caps;
    // Stays false when the driver's block is shorter than the structure; ClampInterval then keeps
    // to the type's own interval.
    bool hasCaps = false;
};

std::vector<Capability> CapabilitiesOf(dshow::IAMStreamConfig* config) {
    std::vector<Capability> found;
    int count = 0;
    int size = 0;
    if (config->GetNumberOfCapabilities(&count, &size) != dshow::S_OK) {
        return found;
    }
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        Capability capability;
        // At least the size of the structure even if the driver reports less, so GetStreamCaps has
        // room for a full block.
        std::vector<dshow::BYTE> caps(
            std::max<size_t>(static_cast<size_t>(std::max(size, 0)), sizeof(dshow::VIDEO_STREAM_CONFIG_CAPS)));
        if (config->GetStreamCaps(i, &type, caps.data()) != dshow::S_OK || type == nullptr) {
            continue;
        }
        capability.type = MediaType(*type);
        // GetStreamCaps allocates the type for its caller, so it is freed here, ahead of the
        // checks that may skip this entry.
        dshow::DeleteMediaType(type);
        const std::optional<PixelFormat> format = dshow::PixelFormatOfSubtype(capability.type.Get().subtype);
        if (!format || *format == PixelFormat::H264 || dshow::BitmapHeaderOfType(capability.type.Get()) == nullptr) {
            continue;  // nothing the sink or the converter can turn into pictures
        }
        capability.format = *format;
        if (static_cast<size_t>(size) >= sizeof(dshow::VIDEO_STREAM_CONFIG_CAPS)) {
            std::memcpy(&capability.caps, caps.data(), sizeof(capability.caps));
            capability.hasCaps = true;
        }
        found.push_back(std::move(capability));
    }
    // Uncompressed formats first, in the camera's order.
    std::stable_sort(found.begin(), found.end(), [](const Capability& a, const Capability& b) {
        // The sort must be stable: ChooseFormat takes the first format that the pin accepts, so
        // the order within each group is the camera's preference.
        return !dshow::InfoOf(a.format).encoded && dshow::InfoOf(b.format).encoded;
    });
    return found;
}

// Moves the wanted interval to the nearest end of the capability's range. With a range of 333333
// to 500000, a wanted 666666 (15 frames/s) becomes 500000 (20 frames/s), and OnSample thins the
// rest. Without a usable range it gives the type's own interval.
dshow::REFERENCE_TIME ClampInterval(const Capability& capability, dshow::REFERENCE_TIME wanted) {
    if (!capability.hasCaps || capability.caps.MinFrameInterval <= 0 || capability.caps.MaxFrameInterval <= 0) {
        return dshow::FrameIntervalOfType(capability.type.Get());
    }
    return std::clamp<dshow::REFERENCE_TIME>(wanted, capability.caps.MinFrameInterval,
                                             capability.caps.MaxFrameInterval);
}

// Keeps the format block kind of the capability (VIDEOINFOHEADER2 or not), so the pin is offered
// the kind it listed itself.
MediaType TypeAt(const Capability& capability, int width, int height, dshow::REFERENCE_TIME interval) {
    return dshow::MakeVideoType(capability.format, width, height, interval,
                                capability.type.Get().formattype == dshow::FORMAT_VideoInfo2);
}

// Sets the capture pin to the wanted size and rate where one of its formats allows them, else to the format whose
// size comes nearest (the smallest one at least as large, else the largest). False when no format could be set (the
// pin then keeps its own).
bool ChooseFormat(dshow::IAMStreamConfig* config, int width, int height, int fps) {
    const std::vector<Capability> capabilities = CapabilitiesOf(config);
    const dshow::REFERENCE_TIME wanted = dshow::kUnitsPerSecond / std::max(fps, 1);
    if (width <= 0 || height <= 0) {
        // The camera's own size: its first format, at the rate.
        for (const Capability& capability : capabilities) {
            const dshow::BITMAPINFOHEADER* header = dshow::BitmapHeaderOfType(capability.type.Get());
            MediaType type = TypeAt(capability, header->biWidth, header->biHeight, ClampInterval(capability, wanted));
            if (config->SetFormat(&type.Mutable()) == dshow::S_OK) {
                return true;
            }
        }
        return false;
    }
    // The exact size is tried on every format before any other size is considered, so an MJPG
    // format at the wanted size wins over an uncompressed one at a different size.
    for (const Capability& capability : capabilities) {
        MediaType type = TypeAt(capability, width, height, ClampInterval(capability, wanted));
        if (config->SetFormat(&type.Mutable()) == dshow::S_OK) {
            return true;
        }
    }
    const Capability* best = nullptr;
    int64_t bestArea = 0;
    const int64_t wantedArea = int64_t{width} * height;
    for (const Capability& capability : capabilities) {
        const dshow::BITMAPINFOHEADER* header = dshow::BitmapHeaderOfType(capability.type.Get());
        const int64_t area = int64_t{header->biWidth} * std::abs(header->biHeight);
        // A size that covers the wanted area beats one that does not; among covering sizes the
        // smaller wins, among the others the larger. For 1280x720 with 640x480, 1920x1080 and
        // 1600x1200 listed in that order, each replaces the one before, since 1920000 pixels is
        // nearer above 921600 than 2073600. Equal areas keep the earlier entry, so uncompressed
        // formats win ties.
        const bool better = best == nullptr || (area >= wantedArea && (bestArea < wantedArea || area < bestArea)) ||
                            (area < wantedArea && bestArea < wantedArea && area > bestArea);
        if (better) {
            best = &capability;
            bestArea = area;
        }
    }
    if (best == nullptr) {
        return false;
    }
    const dshow::BITMAPINFOHEADER* header = dshow::BitmapHeaderOfType(best->type.Get());
    MediaType type = TypeAt(*best, header->biWidth, header->biHeight, ClampInterval(*best, wanted));
    if (config->SetFormat(&type.Mutable()) == dshow::S_OK) {
        return true;
    }
    // The rebuilt type was refused, so the type is offered just as the camera listed it, with its
    // own rate.
    MediaType own = best->type;
    return config->SetFormat(&own.Mutable()) == dshow::S_OK;
}

// Converts one frame of the sink's format into `out` (of the frame's size). False for a short or unknown frame.
bool ToI420(const CameraSink::Format& format, const uint8_t* data, size_t bytes, I420Frame& out) {
    const int width = format.width;
    const int height = format.height;
    // Must come before the conversions, which read full planes from the pointer without knowing
    // where the buffer ends.
    if (bytes < dshow::FrameBytes(format.pixels, width, height)) {
        return false;
    }
    // Chroma planes are half size rounded up, so an odd width or height keeps its last column or
    // row. At 640x480 the second plane starts at byte 307200 and the third at 384000.
    const int chromaWidth = (width + 1) / 2;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaBytes = static_cast<size_t>(chromaWidth) * ((height + 1) / 2);
    // Bottom-up rows are read upwards: a negative height flips them.
    const int rows = format.bottomUp ? -height : height;
    uint8_t* y = out.Y();
    uint8_t* u = out.U();
    uint8_t* v = out.V();
    const int cw = out.ChromaWidth();
    switch (format.pixels) {
        case PixelFormat::I420:
            return libyuv::I420Copy(data, width, data + lumaBytes, chromaWidth, data + lumaBytes + chromaBytes,
                                    chromaWidth, y, width, u, cw, v, cw, width, height) == 0;
        case PixelFormat::YV12:
            // YV12 stores V before U, so the two source planes are passed in swapped places.
            return libyuv::I420Copy(data, width, data + lumaBytes + chromaBytes, chromaWidth, data + lumaBytes,
                                    chromaWidth, y, width, u, cw, v, cw, width, height) == 0;
        case PixelFormat::NV12:
            // U and V bytes alternate in one plane, so its row is two chroma widths long.
            return libyuv::NV12ToI420(data, width, data + lumaBytes, chromaWidth * 2, y, width, u, cw, v, cw, width,
                                      height) == 0;
        case PixelFormat::YUY2:
            return libyuv::YUY2ToI420(data, width * 2, y, width, u, cw, v, cw, width, height) == 0;
        case PixelFormat::UYVY:
            return libyuv::UYVYToI420(data, width * 2, y, width, u, cw, v, cw, width, height) == 0;
        case PixelFormat::Y800:
            return libyuv::I400ToI420(data, width, y, width, u, cw, v, cw, width, height) == 0;
        case PixelFormat::RGB24:
            // Rows of 24-bit bitmaps are padded to four bytes, so the stride comes from RowBytes
            // rather than width * 3. 32-bit rows need no padding.
            return libyuv::RGB24ToI420(data, dshow::RowBytes(format.pixels, width), y, width, u, cw, v, cw, width,
                                       rows) == 0;
        case PixelFormat::RGB32:
        case PixelFormat::ARGB32:
            return libyuv::ARGBToI420(data, width * 4, y, width, u, cw, v, cw, width, rows) == 0;
        case PixelFormat::MJPG:
        case PixelFormat::H264:
            // Compressed frames have no plain rows to convert; they end in the false below.
            break;
    }
    return false;
}

const char* NameOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::YUY2:
            return "YUY2";
        case PixelFormat::NV12:
            return "NV12";
        case PixelFormat::I420:
            return "I420";
        case PixelFormat::YV12:
            return "YV12";
        case PixelFormat::Y800:
            return "Y800";
        case PixelFormat::RGB24:
            return "RGB24";
        case PixelFormat::RGB32:
            return "RGB32";
        case PixelFormat::ARGB32:
            return "ARGB32";
        case PixelFormat::UYVY:
            return "UYVY";
        case PixelFormat::MJPG:
            return "MJPG";
        case PixelFormat::H264:
            return "H264";
    }
    return "";
}

}  // namespace

CameraCapture::CameraCapture(int width, int height, int fps, FrameFn frame, LostFn lost)
    : width_(width), height_(height), interval_(IntervalOf(fps)), frame_(std::move(frame)), lostFn_(std::move(lost)) {}

std::unique_ptr<CameraCapture> CameraCapture::Open(const std::string& deviceId, int width, int height, int fps,
                                                   FrameFn frame, LostFn lost, int* error) {
    *error = kErrCameraNotFound;
    CameraDevices::Camera camera = CameraDevices::Find(deviceId);
    if (!camera.record) {
        return nullptr;
    }
    std::unique_ptr<CameraCapture> capture(new CameraCapture(width, height, fps, std::move(frame), std::move(lost)));
    *error = capture->Start(camera.record);
    // When Start fails, the destructor of `capture` takes back the watch and whatever part of the
    // graph was already built.
    if (*error != kOk) {
        return nullptr;
    }
    return capture;
}

int CameraCapture::Start(const std::shared_ptr<dshow::DeviceRecord>& record) {
    device_ = record;
    // Watched before the graph runs, so a loss while it starts is not missed.
    watch_ = dshow::DeviceRegistry::AddWatch([this](const dshow::DeviceRecord& device, bool plugged) {
        // The watch reports every device, so the record's address picks out this capture's own.
        if (!plugged && &device == device_.get()) {
            OnUnplugged();
        }
    });
    win::ComPtr<dshow::IBaseFilter> camera = dshow::DeviceRecord::MakeFilter(record);
    win::ComPtr<dshow::ICaptureGraphBuilder2> builder;
    // Plugged is asked after the watch was added: an unplug before that point gives no notice and
    // would otherwise go unseen.
    if (!camera || !record->Plugged() ||
        dshow::CoCreateInstance(dshow::CLSID_FilterGraph, nullptr, dshow::CLSCTX_INPROC_SERVER,
                                dshow::IGraphBuilder::Iid(), graph_.PutVoid()) != dshow::S_OK ||
        dshow::CoCreateInstance(dshow::CLSID_CaptureGraphBuilder2, nullptr, dshow::CLSCTX_INPROC_SERVER,
                                dshow::ICaptureGraphBuilder2::Iid(), builder.PutVoid()) != dshow::S_OK ||
        graph_->QueryInterface(dshow::IMediaControl::Iid(), control_.PutVoid()) != dshow::S_OK) {
        return kErrCameraOpenFailed;
    }
    builder->SetFiltergraph(graph_.Get());
    sink_ = dshow::MakeCom<CameraSink>([this](const uint8_t* data, size_t bytes) { OnSample(data, bytes); });
    // Both filters must be in the graph before RenderStream can connect them.
    if (graph_->AddFilter(camera.Get(), kCameraName) != dshow::S_OK ||
        graph_->AddFilter(sink_.Get(), kSinkName) != dshow::S_OK) {
        return kErrCameraOpenFailed;
    }
    win::ComPtr<dshow::IAMStreamConfig> config;
    // Without this interface, or when ChooseFormat finds nothing the pin accepts, the pin keeps
    // its own format and the capture still goes on; OnSample scales and thins whatever comes.
    if (builder->FindInterface(&dshow::PIN_CATEGORY_CAPTURE, &dshow::MEDIATYPE_Video, camera.Get(),
                               dshow::IAMStreamConfig::Iid(), config.PutVoid()) == dshow::S_OK) {
        ChooseFormat(config.Get(), width_, height_, static_cast<int>(dshow::kUnitsPerSecond / interval_.load()));
    }
    // Comes after the format choice because connecting the pins settles the format. The null
    // argument names no filter in between, which leaves the builder free to insert a converter.
    // FAILED lets success codes other than S_OK pass.
    if (dshow::FAILED(builder->RenderStream(&dshow::PIN_CATEGORY_CAPTURE, &dshow::MEDIATYPE_Video, camera.Get(),
                                            nullptr, sink_.Get()))) {
        return kErrCameraOpenFailed;
    }
    const dshow::HRESULT run = control_->Run();
    // Run may return S_FALSE while the graph is still on its way to running, so only a failure
    // code counts as an error.
    if (dshow::FAILED(run)) {
        return run == dshow::kDeviceInUse ? kErrCameraInUse : kErrCameraOpenFailed;
    }
    return kOk;
}

CameraCapture::~CameraCapture() {
    // Goes first, so that the teardown below is not met by a new unplug notice for this object.
    dshow::DeviceRegistry::Unwatch(watch_);
    // Null when Start failed before the graph was complete. Otherwise the stop must come before
    // the sink is released, since the sink's callback uses this object.
    if (control_) {
        control_->Stop();  // returns once no sample is under way
    }
    control_.Reset();
    graph_.Reset();
    sink_.Reset();
}

// Takes effect from the next sample, through the thinning alone. The pin's format is not touched,
// so a rate above what the camera delivers brings no more frames.
void CameraCapture::SetRate(int fps) { interval_.store(IntervalOf(fps)); }

std::string CameraCapture::SourceFormat() const {
    if (!sink_) {
        return "";
    }
    const CameraSink::Format format = sink_->Connected();
    return std::string(NameOf(format.pixels)) + " " + std::to_string(format.width) + "x" +
           std::to_string(format.height);
}

void CameraCapture::OnUnplugged() {
    // The exchange lets just one caller through, so repeated or concurrent notices call `lostFn_`
    // once. The flag is set before the call, so samples arriving meanwhile are already dropped.
    if (!lost_.exchange(true) && lostFn_) {
        lostFn_();
    }
}

void CameraCapture::OnSample(const uint8_t* data, size_t bytes) {
    if (lost_.load()) {
        return;
    }
    const CameraSink::Format format = sink_->Connected();
    if (format.width <= 0 || format.height <= 0) {
        return;
    }
    // Taken before the conversion, so the time spent converting and scaling does not shift the
    // timestamp.
    const uint64_t now = win::NowMs();
    std::shared_ptr<I420Frame> frame;
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        // Thinned by count: a frame goes on when the camera's stream time reaches the next due time.
        const int64_t wanted = interval_.load();
        const int64_t time = streamTime_;
        // Advances for dropped samples too, since it counts the camera's frames. A format without
        // an interval counts as running at the wanted rate, so none of its frames is thinned at a
        // steady rate.
        streamTime_ += format.interval > 0 ? format.interval : wanted;
        if (time < nextDue_) {
            return;  // the camera runs faster than the rate
        }
        // At 15 frames/s from a camera at 30, the frame at time 0 sets the next due time to
        // 666666; the one at 333333 is dropped and the one at 666666 goes on. The second operand
        // matters when the camera is slower than the rate: it keeps the due time from falling ever
        // further behind, a backlog that would let frames through unthinned once SetRate lowers
        // the rate.
        nextDue_ = std::max(nextDue_ + wanted, time + wanted / 2);
        // Without a capture size the camera's own.
        const int width = width_ > 0 ? width_ : format.width;
        const int height = height_ > 0 ? height_ : format.height;
        const bool scaled = format.width != width || format.height != height;
        if (!scaled) {
            // A new frame each time, because the receiver shares ownership and may keep it after
            // the call.
            frame = I420Frame::Make(width, height);
            if (!frame || !ToI420(format, data, bytes, *frame)) {
                return;
            }
        } else {
            // This buffer never leaves the class, so it is reused and made anew only when the
            // connected size changes.
            if (!converted_ || converted_->Width() != format.width || converted_->Height() != format.height) {
                converted_ = I420Frame::Make(format.width, format.height);
            }
            frame = I420Frame::Make(width, height);
            if (!converted_ || !frame || !ToI420(format, data, bytes, *converted_)) {
                return;
            }
            // The whole picture is stretched to the capture size without keeping its proportions:
            // 640x480 scaled to 1280x720 grows twice as wide but only one and a half times as
            // high.
            libyuv::I420Scale(converted_->Y(), converted_->Width(), converted_->U(), converted_->ChromaWidth(),
                              converted_->V(), converted_->ChromaWidth(), converted_->Width(), converted_->Height(),
                              frame->Y(), frame->Width(), frame->U(), frame->ChromaWidth(), frame->V(),
                              frame->ChromaWidth(), frame->Width(), frame->Height(), libyuv::kFilterBox);
        }
    }
    frame->timestampMs = now;
    // Called after the frame lock is released, so the receiver's code does not run under it.
    frame_(std::move(frame));
}

}  // namespace zego
