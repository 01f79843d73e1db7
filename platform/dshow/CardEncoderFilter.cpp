// Encoder filters of the synthetic encoder cards.
#include "CardEncoderFilter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <vector>

#include "dshow/EncoderCardFilter.h"
#include "dshow/Guids.h"
#include "dshow/PixelFormat.h"
#include "dshow/SinkPin.h"
#include "dshow/SourcePin.h"

namespace dshow {

namespace {

// Turns raw YV12 frames into H.264 units under settings recorded on a shared card state. Make
// builds the filter with one input pin, whose samples go to OnFrame, and one output pin. OnFrame
// counts the frame and reads the settings under the state's mutex, then takes the encoder mutex,
// has Open fit the encoder to those settings, copies the planes, encodes and delivers. The encoder
// therefore follows the card's records from frame to frame, not the connected media type. A frame
// that cannot be used is dropped with S_OK, so the sender sees no error.
constexpr wchar_t kInputPin[] = L"Virtual Video In";
constexpr wchar_t kOutputPin[] = L"H264 Out";
constexpr char kH264Encoder[] = "libx264";
constexpr GUID kClassCardEncoder = GuidOf("5D1A0002-3C6F-4B3E-9E52-7A1C00D50007");
constexpr int kOfferedWidth = 1280;
constexpr int kOfferedHeight = 720;
constexpr REFERENCE_TIME kOfferedInterval = 333667;
constexpr long kPacketBufferBytes = 1 << 20;
// The first value of a record, which tells OnFrame how to read what follows: kResolution uses two
// further values, the other kinds one.
enum RecordKind : uint32_t { kFps = 0, kBitrate = 1, kResolution = 3, kGop = 4 };

// Checks no dimensions, because the picture size comes from the card's records.
bool IsYv12(const AM_MEDIA_TYPE& type) {
    return type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_YV12;
}

}  // namespace

CardEncoderFilter::CardEncoderFilter(std::shared_ptr<test::EncoderCardHandle::State> state)
    : FilterBase(kClassCardEncoder, {}), state_(std::move(state)) {}

CardEncoderFilter::~CardEncoderFilter() { Close(); }

ComPtr<IBaseFilter> CardEncoderFilter::Make(const test::EncoderCardSpec& spec,
                                            std::shared_ptr<test::EncoderCardHandle::State> state) {
    auto filter = MakeCom<CardEncoderFilter>(std::move(state));
    SinkPinSpec input;
    input.name = kInputPin;
    input.accepts = &IsYv12;
    // The callback holds a plain pointer: the filter owns the pin, so a counted reference here
    // would form a cycle and keep the filter alive for good.
    input.receive = [raw = filter.Get()](IMediaSample* sample) { return raw->OnFrame(sample); };
    input.ksPin = true;
    input.mediums = {spec.encoderMedium};
    filter->AddPin(std::make_unique<SinkPin>(filter.Get(), std::move(input)));
    SourcePinSpec output;
    output.name = kOutputPin;
    output.types.push_back(MakeVideoType(PixelFormat::H264, kOfferedWidth, kOfferedHeight, kOfferedInterval));
    output.bufferBytes = kPacketBufferBytes;
    filter->output_ = filter->AddPin(std::make_unique<SourcePin>(filter.Get(), std::move(output), nullptr, nullptr));
    return ComPtr<IBaseFilter>(filter.Get());
}

// Also clears up after a half-finished Open: the FFmpeg free functions accept null and reset the
// pointers, so repeated calls are harmless. Resetting open_ keeps it from describing an encoder
// that is gone.
void CardEncoderFilter::Close() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
    open_ = {};
}

bool CardEncoderFilter::Open(const Settings& settings) {
    // The context test matters because a closed filter's open_ equals default Settings, which
    // would otherwise pass as already open.
    if (context_ != nullptr && settings == open_) return true;
    Close();
    const AVCodec* codec = avcodec_find_encoder_by_name(kH264Encoder);
    if (codec == nullptr || settings.width <= 0 || settings.height <= 0) return false;
    context_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (context_ == nullptr || frame_ == nullptr || packet_ == nullptr) {
        Close();
        return false;
    }
    context_->width = settings.width;
    context_->height = settings.height;
    context_->pix_fmt = AV_PIX_FMT_YUV420P;
    context_->time_base = AVRational{1, settings.fps > 0 ? settings.fps : 30};
    // FFmpeg counts bits per second, so a recorded 2500 becomes 2,500,000; widening before the
    // multiplication avoids int overflow.
    context_->bit_rate = static_cast<int64_t>(settings.bitrate) * 1000;
    context_->gop_size = settings.keyInterval > 0 ? settings.keyInterval : 12;
    // Without B-frames or frame threads, and with zerolatency below, a picture's packet comes out
    // right after the picture goes in. OnFrame relies on this when it stamps the output with the
    // current sample's times.
    context_->max_b_frames = 0;
    context_->thread_count = 1;
    av_opt_set(context_->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context_->priv_data, "tune", "zerolatency", 0);
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = settings.width;
    frame_->height = settings.height;
    // The options above must be set before the codec opens, and the frame's format and size before
    // its buffer is allocated.
    if (avcodec_open2(context_, codec, nullptr) < 0 || av_frame_get_buffer(frame_, 0) < 0) {
        Close();
        return false;
    }
    open_ = settings;
    return true;
}

HRESULT CardEncoderFilter::OnFrame(IMediaSample* sample) {
    BYTE* data = nullptr;
    const long length = sample->GetActualDataLength();
    if (FAILED(sample->GetPointer(&data)) || length <= 0) return S_OK;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
    Settings settings;
    {
        std::lock_guard lock(state_->mutex);
        ++state_->framesReceived;
        // A lost frame still counts as received, but it never reaches the encoder and uses up no
        // pts.
        if (state_->framesToLose > 0) {
            --state_->framesToLose;
            return S_OK;
        }
        // Later records overwrite earlier ones of the same kind: bitrates 2000 and then 4000 give
        // 4000. Without a resolution record the size stays 0 by 0, Open refuses it and the frame
        // is dropped.
        for (const auto& record : state_->records) {
            switch (record[0]) {
                case kFps:
                    settings.fps = static_cast<int>(record[1]);
                    break;
                case kBitrate:
                    settings.bitrate = static_cast<int>(record[1]);
                    break;
                case kResolution:
                    settings.width = static_cast<int>(record[1]);
                    settings.height = static_cast<int>(record[2]);
                    break;
                case kGop:
                    settings.keyInterval = static_cast<int>(record[1]);
                    break;
                default:
                    break;
            }
        }
    }
    std::lock_guard encoding(encodeMutex_);
    // The encoder may still hold a reference to the previous picture's buffer; making the frame
    // writable gives it a fresh buffer in that case.
    if (!Open(settings) || av_frame_make_writable(frame_) < 0) return S_OK;
    // YV12: Y, then V, then U, each plane without padding.
    const int width = settings.width;
    const int height = settings.height;
    const int chromaWidth = width / 2;
    const int chromaHeight = height / 2;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    const size_t chromaBytes = static_cast<size_t>(chromaWidth) * chromaHeight;
    if (static_cast<size_t>(length) < lumaBytes + 2 * chromaBytes) return S_OK;
    // Reordered to the Y, U, V order of the FFmpeg frame. At 1280x720 luma takes 921,600 bytes and
    // each chroma plane 230,400, so V starts at 921,600, U at 1,152,000, and the sample needs
    // 1,382,400 bytes.
    const BYTE* planes[3] = {data, data + lumaBytes + chromaBytes, data + lumaBytes};
    const int widths[3] = {width, chromaWidth, chromaWidth};
    const int heights[3] = {height, chromaHeight, chromaHeight};
    for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < heights[p]; ++y) {
            // Copied row by row because FFmpeg may pad its rows, making linesize larger than the
            // width.
            std::memcpy(frame_->data[p] + static_cast<ptrdiff_t>(y) * frame_->linesize[p],
                        planes[p] + static_cast<size_t>(y) * widths[p], static_cast<size_t>(widths[p]));
        }
    }
    // Keeps rising when the encoder is reopened; one step is one frame in the 1/fps time base.
    frame_->pts = encoded_++;
    if (avcodec_send_frame(context_, frame_) < 0) return S_OK;
    std::vector<uint8_t> unit;
    while (avcodec_receive_packet(context_, packet_) == 0) {
        unit.insert(unit.end(), packet_->data, packet_->data + packet_->size);
        av_packet_unref(packet_);
    }
    if (unit.empty()) return S_OK;
    const auto write = [&](BYTE* buffer, long capacity) -> long {
        if (capacity < static_cast<long>(unit.size())) return -1;
        std::memcpy(buffer, unit.data(), unit.size());
        return static_cast<long>(unit.size());
    };
    // Sent while encodeMutex_ is still held, so units leave in the order they were encoded.
    output_->Deliver(write, timed ? &start : nullptr, timed ? &stop : nullptr, nullptr);
    return S_OK;
}

}  // namespace dshow
