// A media location over FFmpeg: demuxing, decoding, conversion to the player's records and user-data SEI messages.
#include "player/MediaDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>

#include "net/MediaTls.h"
#include "player/PlayerTypes.h"

namespace playersdk {
namespace {

// A location counts as a URL when text stands before "://". Anything else is a file name and gets
// the "file:" prefix in Open.
constexpr char kSchemeSeparator[] = "://";
constexpr char kFilePrefix[] = "file:";
constexpr char kWhitelistOption[] = "protocol_whitelist";
constexpr char kFileWhitelist[] = "file";
// A live stream starts after half a second of probing, not FFmpeg's default five.
constexpr char kAnalyzeOption[] = "analyzeduration";
constexpr char kLiveAnalyzeMicroseconds[] = "500000";

struct SchemeWhitelist {
    const char* scheme;
    const char* protocols;
};
// The protocols each playable scheme may use (the scheme's own and what it is carried over).
constexpr SchemeWhitelist kSchemes[] = {
    {"rtmp", "rtmp,tcp"},
    {"rtmps", "rtmps,tls,tcp"},
    {"http", "http,tcp"},
    {"https", "https,tls,tcp"},
};

std::string SchemeOf(const std::string& location) {
    const size_t at = location.find(kSchemeSeparator);
    if (at == std::string::npos || at == 0) {
        return {};
    }
    std::string scheme = location.substr(0, at);
    for (char& c : scheme) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values, which a plain char can hold for non-ASCII bytes.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

// Null means that the scheme is not playable; AllowedUrl and Open both decide by this.
const char* WhitelistOf(const std::string& scheme) {
    for (const SchemeWhitelist& s : kSchemes) {
        if (scheme == s.scheme) {
            return s.protocols;
        }
    }
    return nullptr;
}

AVPixelFormat PixelFormatOf(int format) {
    switch (format) {
        case kBitmapRgb24:
            return AV_PIX_FMT_RGB24;
        case kBitmapBgr24:
            return AV_PIX_FMT_BGR24;
        case kBitmapRgba:
            return AV_PIX_FMT_RGBA;
        case kBitmapI420:
            return AV_PIX_FMT_YUV420P;
        case kBitmapNv12:
            return AV_PIX_FMT_NV12;
        default:
            // Every value without a case of its own is converted as BGRA.
            return AV_PIX_FMT_BGRA;
    }
}

}  // namespace

// The frame and the packet are reused for all reads and last as long as the decoder, so Close
// leaves them alone.
MediaDecoder::MediaDecoder() : frame_(av_frame_alloc()), packet_(av_packet_alloc()) {}

MediaDecoder::~MediaDecoder() {
    Close();
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

bool MediaDecoder::IsUrl(const std::string& location) { return !SchemeOf(location).empty(); }

bool MediaDecoder::AllowedUrl(const std::string& location) { return WhitelistOf(SchemeOf(location)) != nullptr; }

// FFmpeg calls this during blocking I/O; a nonzero answer aborts the operation. With no interrupt
// function set, it never aborts.
int MediaDecoder::Interrupted(void* self) {
    auto* decoder = static_cast<MediaDecoder*>(self);
    return decoder->interrupt_ && decoder->interrupt_() ? 1 : 0;
}

// Tears down the previous media, picks the allowed protocols, opens the container and then a
// decoder for the best video and audio stream. One decodable stream is enough; failures leave
// format_ null, so Next and Seek refuse to run.
MediaDecoder::OpenResult MediaDecoder::Open(const std::string& location, std::function<bool()> interrupt) {
    Close();
    interrupt_ = std::move(interrupt);
    std::string target = location;
    const char* whitelist = kFileWhitelist;
    if (IsUrl(location)) {
        // The whitelist limits what FFmpeg may open from here on, including anything the media
        // itself refers to: a local file can reach only other files, an "http" location only http
        // and tcp.
        whitelist = WhitelistOf(SchemeOf(location));
        if (whitelist == nullptr) {
            return OpenResult::kRefused;
        }
    } else {
        target = kFilePrefix + location;  // "name:rest" is a file name, never a protocol
    }
    format_ = avformat_alloc_context();
    if (format_ == nullptr) {
        return OpenResult::kCannotOpen;
    }
    // Set before the open, because connecting and probing can block and must already be
    // interruptible.
    format_->interrupt_callback.callback = &MediaDecoder::Interrupted;
    format_->interrupt_callback.opaque = this;
    AVDictionary* options = nullptr;
    av_dict_set(&options, kWhitelistOption, whitelist, 0);
    if (IsUrl(location)) {
        av_dict_set(&options, kAnalyzeOption, kLiveAnalyzeMicroseconds, 0);
        // A TLS peer is verified; a refused extra CA file opens nothing.
        net::MediaTls::Options tls;
        std::string refused;
        // avformat_open_input has not run yet, so the dictionary and the context are both freed by
        // hand here.
        if (!net::MediaTls::OptionsFor(&tls, &refused)) {
            av_dict_free(&options);
            avformat_free_context(format_);
            format_ = nullptr;
            return OpenResult::kCannotOpen;
        }
        for (const auto& [name, value] : tls) {
            av_dict_set(&options, name.c_str(), value.c_str(), 0);
        }
    }
    const int opened = avformat_open_input(&format_, target.c_str(), nullptr, &options);
    // avformat_open_input leaves the options nobody consumed in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (opened < 0) {
        format_ = nullptr;  // freed by avformat_open_input
        return OpenResult::kCannotOpen;
    }
    if (avformat_find_stream_info(format_, nullptr) < 0) {
        Close();
        return OpenResult::kCannotOpen;
    }
    videoStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    audioStream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A stream whose decoder does not open is treated as absent, so a file with an unsupported
    // video codec still plays its sound.
    if (videoStream_ >= 0 && !OpenDecoder(videoStream_, video_)) {
        videoStream_ = -1;
    }
    if (audioStream_ >= 0 && !OpenDecoder(audioStream_, audio_)) {
        audioStream_ = -1;
    }
    if (videoStream_ < 0 && audioStream_ < 0) {
        Close();
        return OpenResult::kNoDecodableStream;
    }
    info_ = {};
    if (videoStream_ >= 0) {
        DescribeVideo();
    }
    if (audioStream_ >= 0) {
        DescribeAudio();
    }
    // Streams known by now have had their chance above; only indexes from here on count as late.
    lateStreamsTried_ = format_->nb_streams;
    // FFmpeg gives the duration in microseconds and a negative value when it is unknown, which
    // becomes 0. Whole seconds are kept: 90,900,000 gives 90.
    info_.durationS = format_->duration > 0 ? format_->duration / AV_TIME_BASE : 0;
    info_.bitrateKbps = format_->bit_rate > 0 ? format_->bit_rate / 1000 : 0;
    bytesRead_ = 0;
    ended_ = false;
    return OpenResult::kOk;
}

// Needs video_ open and videoStream_ set; it serves both the open and a late adoption.
void MediaDecoder::DescribeVideo() {
    const AVStream* stream = format_->streams[videoStream_];
    info_.hasVideo = true;
    info_.width = video_->width;
    info_.height = video_->height;
    const AVRational rate = av_guess_frame_rate(format_, format_->streams[videoStream_], nullptr);
    // Rounds to the nearest whole rate: 30000/1001 gives (30000 + 500) / 1001 = 30. An unknown
    // rate, 0/1, gives 0.
    info_.fps = rate.den > 0 ? static_cast<int>((rate.num + rate.den / 2) / rate.den) : 0;
    h264_ = stream->codecpar->codec_id == AV_CODEC_ID_H264;
    // Taken from the codec's extradata and handed to ReadUserDataSei for each H.264 packet.
    nalLengthSize_ = NalLengthSize(stream->codecpar->extradata, stream->codecpar->extradata_size);
}

void MediaDecoder::DescribeAudio() {
    info_.hasAudio = true;
    info_.channels = audio_->ch_layout.nb_channels;
    info_.sampleRate = audio_->sample_rate;
}

void MediaDecoder::AdoptLateStream(int streamIndex) {
    // A live container adds a stream when its first packet comes; the open, which probes only a short while, may
    // have ended before then. Each such stream is tried once, with what its first packet told the demuxer.
    if (streamIndex < static_cast<int>(lateStreamsTried_)) {
        return;
    }
    // Raised before the decoder is tried, so a failed attempt is not repeated on every packet.
    // With two streams at open, indexes 0 and 1 return above, and the first packet of stream 2
    // moves the mark to 3.
    lateStreamsTried_ = static_cast<unsigned>(streamIndex) + 1;
    const AVMediaType type = format_->streams[streamIndex]->codecpar->codec_type;
    // A late stream only fills an empty place; it never replaces a stream already playing.
    if (type == AVMEDIA_TYPE_VIDEO && videoStream_ < 0 && OpenDecoder(streamIndex, video_)) {
        videoStream_ = streamIndex;
        DescribeVideo();
        infoChanged_ = true;
    } else if (type == AVMEDIA_TYPE_AUDIO && audioStream_ < 0 && OpenDecoder(streamIndex, audio_)) {
        audioStream_ = streamIndex;
        DescribeAudio();
        infoChanged_ = true;
    }
}

// Reports a change once: reading the flag clears it. It is raised by a late stream and by a
// picture whose size differs from the recorded one.
bool MediaDecoder::TakeInfoChange() {
    const bool changed = infoChanged_;
    infoChanged_ = false;
    return changed;
}

// On success the caller's pointer holds an opened decoder. On failure avcodec_free_context sets it
// back to null, so Close and the loops over video_ and audio_ can rely on null meaning no decoder.
bool MediaDecoder::OpenDecoder(int streamIndex, AVCodecContext*& context) {
    const AVCodecParameters* params = format_->streams[streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(params->codec_id);
    if (codec == nullptr) {
        return false;
    }
    context = avcodec_alloc_context3(codec);
    if (context == nullptr || avcodec_parameters_to_context(context, params) < 0 ||
        avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return false;
    }
    context->pkt_timebase = format_->streams[streamIndex]->time_base;
    return true;
}

// May be called at any time and repeatedly: the FFmpeg free functions used here accept null, and
// format_ is checked. The converters go too, since they were built for the old stream's format.
void MediaDecoder::Close() {
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    if (format_ != nullptr) {
        avformat_close_input(&format_);
    }
    sws_freeContext(sws_);
    sws_ = nullptr;
    swr_free(&swr_);
    videoStream_ = -1;
    audioStream_ = -1;
    nalLengthSize_ = 0;
    h264_ = false;
    lateStreamsTried_ = 0;
    infoChanged_ = false;
    info_ = {};
}

// Gives milliseconds from the start of the media, never below 0; a frame without a timestamp gets
// 0.
int64_t MediaDecoder::PtsMs(const AVFrame* frame, int streamIndex) const {
    const int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) {
        return 0;
    }
    const AVStream* stream = format_->streams[streamIndex];
    int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    if (format_->start_time != AV_NOPTS_VALUE) {
        // The container's start is preferred over the stream's own, so sound and picture count
        // from the same zero and keep their offset. In a 1/90000 time base, a start of 1.4 s is
        // 126000 ticks, and a frame at 216000 comes out as 90000 ticks, or 1000 ms.
        start = av_rescale_q(format_->start_time, AVRational{1, AV_TIME_BASE}, stream->time_base);
    }
    return std::max<int64_t>(0, av_rescale_q(pts - start, stream->time_base, AVRational{1, 1000}));
}

// Converts the pixel format at the frame's own size and appends one tightly packed picture; on
// failure nothing is appended.
void MediaDecoder::ConvertVideo(AVFrame* frame, std::vector<Output>& out) {
    const AVPixelFormat target = PixelFormatOf(videoFormat_);
    // Returns the same context while sizes and formats stay the same and replaces it otherwise, so
    // the result must be stored back each time.
    sws_ = sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                frame->width, frame->height, target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) {
        return;
    }
    if (info_.width != frame->width || info_.height != frame->height) {
        // A stream adopted late learns its size from its first picture.
        info_.width = frame->width;
        info_.height = frame->height;
        infoChanged_ = true;
    }
    Output o;
    o.video = true;
    o.ptsMs = PtsMs(frame, videoStream_);
    o.width = frame->width;
    o.height = frame->height;
    o.format = videoFormat_;
    // Alignment 1 means rows without padding, so a 5-pixel RGB24 row takes 15 bytes.
    // av_image_fill_arrays below must use the same alignment, or the planes would not fit the
    // buffer.
    const int size = av_image_get_buffer_size(target, frame->width, frame->height, 1);
    if (size <= 0) {
        return;
    }
    o.bytes.resize(static_cast<size_t>(size));
    uint8_t* planes[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(planes, strides, o.bytes.data(), target, frame->width, frame->height, 1);
    sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides);
    out.push_back(std::move(o));
}

void MediaDecoder::ConvertAudio(AVFrame* frame, std::vector<Output>& out) {
    // Built at the first decoded frame, whose sample format is then known. Rate and channel layout
    // are the same on both sides, so only the samples are turned into interleaved 16-bit.
    if (swr_ == nullptr) {
        if (swr_alloc_set_opts2(&swr_, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                                static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr_) < 0) {
            swr_free(&swr_);
            return;
        }
    }
    Output o;
    o.ptsMs = PtsMs(frame, audioStream_);
    o.sampleRate = frame->sample_rate;
    o.channels = frame->ch_layout.nb_channels;
    // An upper bound used to size the buffer before converting; the real count is known only
    // afterwards.
    const int capacity = swr_get_out_samples(swr_, frame->nb_samples);
    if (capacity <= 0 || o.channels <= 0) {
        return;
    }
    o.bytes.resize(static_cast<size_t>(capacity) * o.channels * 2);
    // Interleaved output has a single plane, however many channels there are.
    uint8_t* planes[1] = {o.bytes.data()};
    const int frames =
        swr_convert(swr_, planes, capacity, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (frames <= 0) {
        return;
    }
    o.frames = frames;
    // Cut to what was produced: 1024 stereo frames leave 1024 * 2 * 2 = 4096 bytes.
    o.bytes.resize(static_cast<size_t>(frames) * o.channels * 2);
    out.push_back(std::move(o));
}

// Takes every frame the decoder has ready, as one packet may yield none or several. Emptying it
// after each packet also leaves it able to accept the next one.
void MediaDecoder::Drain(AVCodecContext* context, bool video, std::vector<Output>& out) {
    while (avcodec_receive_frame(context, frame_) == 0) {
        if (video) {
            ConvertVideo(frame_, out);
        } else {
            ConvertAudio(frame_, out);
        }
        av_frame_unref(frame_);
    }
}

// Handles one packet per call, so kOk may come with nothing appended while a decoder still waits
// for more data. Results are added to out and sei, which are not cleared here.
MediaDecoder::Result MediaDecoder::Next(std::vector<Output>& out, std::vector<SeiMessage>& sei) {
    if (format_ == nullptr) {
        return Result::kError;
    }
    if (ended_) {
        return Result::kEnd;
    }
    const int read = av_read_frame(format_, packet_);
    // Reported apart from errors, so the caller can tell its own interrupt from a broken stream.
    if (read == AVERROR_EXIT) {
        return Result::kInterrupted;
    }
    if (read == AVERROR_EOF) {
        ended_ = true;
        for (AVCodecContext* context : {video_, audio_}) {
            // A null packet tells the decoder that no more input follows, which releases the
            // frames it was holding back for reordering.
            if (context != nullptr && avcodec_send_packet(context, nullptr) >= 0) {
                Drain(context, context == video_, out);
            }
        }
        // Frames released at the end go out with kOk; the next call then answers kEnd through
        // ended_.
        return out.empty() ? Result::kEnd : Result::kOk;
    }
    if (read < 0) {
        return Result::kError;
    }
    // Counts the packets of all streams, including those that are not decoded.
    bytesRead_ += packet_->size;
    if (packet_->stream_index != videoStream_ && packet_->stream_index != audioStream_) {
        // Runs before the packet is dispatched, so the first packet of an adopted stream is
        // decoded too.
        AdoptLateStream(packet_->stream_index);
    }
    if (packet_->stream_index == videoStream_) {
        if (h264_) {
            // Messages are read from the compressed packet, so they come in packet order and even
            // when the decoder refuses the packet.
            for (SeiMessage& m : ReadUserDataSei(packet_->data, static_cast<size_t>(packet_->size), nalLengthSize_)) {
                sei.push_back(std::move(m));
            }
        }
        if (avcodec_send_packet(video_, packet_) >= 0) {
            Drain(video_, true, out);
        }
    } else if (packet_->stream_index == audioStream_) {
        if (avcodec_send_packet(audio_, packet_) >= 0) {
            Drain(audio_, false, out);
        }
    }
    av_packet_unref(packet_);
    return Result::kOk;
}

// Works on the container's timeline in microseconds. Seeking to 10 s in media that starts at 1.4 s
// asks for 11,400,000.
bool MediaDecoder::Seek(int64_t seconds) {
    if (format_ == nullptr || seconds < 0) {
        return false;
    }
    int64_t target = seconds * AV_TIME_BASE;
    if (format_->start_time != AV_NOPTS_VALUE) {
        target += format_->start_time;
    }
    // The target is also the upper limit, so the position reached is meant to lie at or before it,
    // and playback may resume somewhat early.
    if (avformat_seek_file(format_, -1, INT64_MIN, target, target, 0) < 0) {
        return false;
    }
    for (AVCodecContext* context : {video_, audio_}) {
        if (context != nullptr) {
            // Drops frames from the old position. It is also what lets a decoder drained at the
            // end take packets again, so it belongs with clearing ended_.
            avcodec_flush_buffers(context);
        }
    }
    ended_ = false;
    return true;
}

}  // namespace playersdk
