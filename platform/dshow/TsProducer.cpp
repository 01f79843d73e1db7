// The transport streams of the synthetic encoded cards.
#include "TsProducer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace dshow {

namespace {

// Encodes one second of a moving grey pattern and a 440 Hz tone, muxes both into an in-memory MPEG
// transport stream and hands it out in slices, over and over. Stream makes the bytes through
// MakeStream and keeps them for later callers with the same packet ids and audio codec. Begin
// takes hold of those bytes and fixes the slice sizes. Produce divides by these sizes, so it may
// run only after a Begin that returned a nonzero interval.
constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr int kFps = 30;
constexpr int kSampleRate = 48000;
constexpr size_t kPacket = 188;
// In 100-ns units: 10000000 / 30 gives 333333, the remainder being dropped.
constexpr REFERENCE_TIME kUnitInterval = 10000000 / kFps;
constexpr double kToneHz = 440.0;
constexpr double kPi = 3.14159265358979323846;

// libavformat's write callback: `opaque` must be the vector given to avio_alloc_context. Returning
// the full size reports that every byte was taken.
int CollectBytes(void* opaque, uint8_t* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(opaque);
    out->insert(out->end(), data, data + size);
    return size;
}

// Owns the FFmpeg objects of one MakeStream run. All start null, so an early return frees just
// what was made. The two streams belong to `format` and are not freed on their own.
struct Encoders {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    ~Encoders() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_packet_free(&packet);
        if (format != nullptr) {
            // avio_context_free leaves the I/O buffer alone, so it is freed first. It is reached
            // through pb because libavformat may have replaced the one it was given.
            if (format->pb != nullptr) av_freep(&format->pb->buffer);
            avio_context_free(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends `frame` (null: drain) and writes what comes out.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* input) {
        if (avcodec_send_frame(codec, input) < 0) return false;
        // One frame may yield no packet or several, so the encoder is emptied after every send.
        while (avcodec_receive_packet(codec, packet) == 0) {
            // The muxer may choose its own stream time base when the header is written. With a
            // 1/90000 base, video pts 1 (1/30 s) becomes 3000.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
        return true;
    }
};

// Null when libx264 is absent or does not open: avcodec_free_context also clears the pointer that
// is returned.
AVCodecContext* OpenVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = kWidth;
    context->height = kHeight;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, kFps};
    context->gop_size = kFps / 2;
    // With no B-frames, packets leave in the order the frames went in.
    context->max_b_frames = 0;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
    return context;
}

AVCodecContext* OpenAudio(bool ac3) {
    const AVCodec* codec = avcodec_find_encoder(ac3 ? AV_CODEC_ID_AC3 : AV_CODEC_ID_AAC);
    if (codec == nullptr) return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = kSampleRate;
    // Planar float keeps each channel in its own plane, which MakeStream's tone loop relies on.
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->bit_rate = 128000;
    context->time_base = AVRational{1, kSampleRate};
    av_channel_layout_default(&context->ch_layout, 2);
    if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
    return context;
}

// Any failure gives an empty vector. `out` is declared before the encoders, so it outlives the I/O
// context that points at it.
std::vector<uint8_t> MakeStream(const test::TransportStreamSpec& spec) {
    std::vector<uint8_t> out;
    Encoders e;
    if (avformat_alloc_output_context2(&e.format, nullptr, "mpegts", nullptr) < 0) return {};
    constexpr int kIoBuffer = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
    e.format->pb = avio_alloc_context(buffer, kIoBuffer, 1, &out, nullptr, &CollectBytes, nullptr);
    e.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    e.video = OpenVideo();
    e.audio = OpenAudio(spec.ac3);
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (e.format->pb == nullptr || e.video == nullptr || e.audio == nullptr || !e.frame || !e.packet) return {};
    e.videoStream = avformat_new_stream(e.format, nullptr);
    e.audioStream = avformat_new_stream(e.format, nullptr);
    // The MPEG-TS muxer takes a stream's id as its packet id, so this must be set before the
    // header is written.
    e.videoStream->id = static_cast<int>(spec.videoPid);
    e.audioStream->id = static_cast<int>(spec.audioPid);
    avcodec_parameters_from_context(e.videoStream->codecpar, e.video);
    avcodec_parameters_from_context(e.audioStream->codecpar, e.audio);
    e.videoStream->time_base = e.video->time_base;
    e.audioStream->time_base = e.audio->time_base;
    if (avformat_write_header(e.format, nullptr) < 0) return {};

    int64_t samples = 0;
    for (int n = 0; n < kFps; ++n) {
        // The encoder may still hold a reference to the last picture, so each frame gets new
        // buffers instead of overwriting the old ones.
        av_frame_unref(e.frame);
        e.frame->format = AV_PIX_FMT_YUV420P;
        e.frame->width = kWidth;
        e.frame->height = kHeight;
        if (av_frame_get_buffer(e.frame, 0) < 0) return {};
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane == 0 ? kHeight : kHeight / 2;
            for (int y = 0; y < rows; ++y) {
                // Luma wraps modulo 256: row 143 of frame 29 is 286 + 232 = 518, stored as 6.
                // Chroma stays at 128, which is grey.
                std::fill_n(e.frame->data[plane] + y * e.frame->linesize[plane], e.frame->linesize[plane],
                            static_cast<uint8_t>(plane == 0 ? (y * 2 + n * 8) : 128));
            }
        }
        e.frame->pts = n;
        if (!e.Encode(e.video, e.videoStream, e.frame)) return {};
        // Audio is topped up to the end of picture n, keeping the two streams close together for
        // interleaving. With 1024-sample AAC frames, picture 0 needs 1600 samples and gets two
        // frames, 2048; the last picture ends at 47 frames, 48128.
        while (samples < static_cast<int64_t>(n + 1) * kSampleRate / kFps) {
            av_frame_unref(e.frame);
            e.frame->format = e.audio->sample_fmt;
            e.frame->nb_samples = e.audio->frame_size;
            e.frame->sample_rate = kSampleRate;
            av_channel_layout_copy(&e.frame->ch_layout, &e.audio->ch_layout);
            if (av_frame_get_buffer(e.frame, 0) < 0) return {};
            for (int channel = 0; channel < 2; ++channel) {
                auto* values = reinterpret_cast<float*>(e.frame->data[channel]);
                for (int i = 0; i < e.frame->nb_samples; ++i) {
                    // The phase comes from the running sample count, so the tone has no jump
                    // between audio frames.
                    values[i] = static_cast<float>(0.3 * std::sin(2 * kPi * kToneHz * (samples + i) / kSampleRate));
                }
            }
            e.frame->pts = samples;
            samples += e.frame->nb_samples;
            if (!e.Encode(e.audio, e.audioStream, e.frame)) return {};
        }
    }
    // A null frame drains the packets an encoder still holds; this must come before the trailer.
    if (!e.Encode(e.video, e.videoStream, nullptr) || !e.Encode(e.audio, e.audioStream, nullptr)) return {};
    av_write_trailer(e.format);
    // Pushes the bytes still in the I/O buffer to CollectBytes before the size is read.
    avio_flush(e.format->pb);
    out.resize(out.size() / kPacket * kPacket);
    return out;
}

}  // namespace

// The lock is held while encoding, so callers wanting the same spec at once wait and share one
// result. An empty result is kept too: a failed spec is not tried again.
std::shared_ptr<const std::vector<uint8_t>> TsProducer::Stream(const test::TransportStreamSpec& spec) {
    static std::mutex mutex;
    static std::map<std::tuple<uint32_t, uint32_t, bool>, std::shared_ptr<const std::vector<uint8_t>>> made;
    std::lock_guard lock(mutex);
    auto& entry = made[{spec.videoPid, spec.audioPid, spec.ac3}];
    if (!entry) entry = std::make_shared<const std::vector<uint8_t>>(MakeStream(spec));
    return entry;
}

// Answers 0 when there is no stream or the buffer cannot hold one packet. Units are rounded up to
// whole packets: 100 packets give 4 per unit, 752 bytes. Parts are rounded down: a 1000-byte
// buffer takes 940.
REFERENCE_TIME TsProducer::Begin(const AM_MEDIA_TYPE&, long bufferBytes) {
    stream_ = Stream(spec_);
    const size_t packets = stream_->size() / kPacket;
    if (packets == 0 || bufferBytes < static_cast<long>(kPacket)) return 0;
    unitBytes_ = (packets + kFps - 1) / kFps * kPacket;
    partBytes_ = static_cast<size_t>(bufferBytes) / kPacket * kPacket;
    return kUnitInterval;
}

// The spans point into the vector held by stream_ and copy nothing. The unit number wraps, so unit
// 0, marked as the key frame, is where the stream starts again. The last unit may be shorter.
void TsProducer::Produce(int64_t n, std::vector<std::span<const uint8_t>>& parts, bool& keyFrame) {
    parts.clear();
    const size_t units = (stream_->size() + unitBytes_ - 1) / unitBytes_;
    const size_t unit = static_cast<size_t>(n) % units;
    keyFrame = unit == 0;
    const size_t begin = unit * unitBytes_;
    const size_t end = std::min(stream_->size(), begin + unitBytes_);
    // A unit larger than a buffer is split at packet borders: 752 bytes with 564-byte parts give
    // 564 and 188.
    for (size_t at = begin; at < end; at += partBytes_) {
        parts.emplace_back(stream_->data() + at, std::min(partBytes_, end - at));
    }
}

}  // namespace dshow
