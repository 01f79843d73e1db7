// The media-file probe over libavformat.
#include "module/obs-ffmpeg/MediaProbe.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "module/obs-ffmpeg/FFmpegFormats.h"
#include "util/OnairLog.h"

// Reads a media file's duration, bit rate and stream properties into a plain record. Probe opens
// the file, lets libavformat read the stream information and hands the context to Fill, which
// works on a copy of the caller's record; the copy goes back only when Fill accepts the file. Fill
// settles the duration first, because estimating a missing one may also set the context's bit
// rate, and then walks the streams. When several streams of one kind are present, a later one
// overwrites the earlier one's values.
#define LOG_BAD_SIZE "media probe: a picture of %d x %d is beyond %d on a side; the file is refused"
#define LOG_BAD_RATE "media probe: a frame rate of %d is beyond %d; the file is refused"

namespace onair_modules {

namespace {

constexpr char kWhitelistKey[] = "protocol_whitelist";
constexpr char kFileOnly[] = "file";
constexpr char kWmv[] = ".WMV";
constexpr int64_t kProbeSize = 102400;
constexpr int64_t kRoundingUs = 5000;
constexpr int64_t kUsPerSecond = 1000000;
constexpr size_t kWmvTestLength = 999;
constexpr int kWmvFps = 20;
// The largest picture and frame rate a file may declare: the picture decoders' own side limit, and a rate above any
// camera's or screen's. A file beyond them is refused as a whole, before anything is opened with its figures.
constexpr int kMaxPictureSide = 8192;
constexpr int kMaxFrameRate = 240;

// Microseconds to whole seconds, rounding at the last 5 ms.
int64_t RoundedSeconds(int64_t us) {
    // The test keeps the addition from overflowing; a value that close to the maximum is divided
    // unrounded. 1,995,000 us becomes 2,000,000 and gives 2 s, while 1,994,999 us gives 1 s.
    if (us <= std::numeric_limits<int64_t>::max() - kRoundingUs) us += kRoundingUs;
    return us / kUsPerSecond;
}

// The container's duration from its bit rate and file size, for a container that reports none; answers it in
// microseconds (0 when it cannot be estimated).
int64_t EstimateDurationUs(AVFormatContext* context) {
    if (context->bit_rate <= 0) {
        int64_t sum = 0;
        for (unsigned i = 0; i < context->nb_streams; ++i)
            if (context->streams[i]->codecpar->bit_rate > 0) sum += context->streams[i]->codecpar->bit_rate;
        // Stored in the context, not just used here: Fill reads the same field for the record's
        // bit rate.
        context->bit_rate = sum;
    }
    const int64_t size = context->pb != nullptr ? avio_size(context->pb) : 0;
    // Without a bit rate the division below has no divisor; a size of 0 or less means the length
    // is unknown.
    if (context->bit_rate == 0 || size <= 0) return 0;
    int64_t estimateUs = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        if (stream->duration != AV_NOPTS_VALUE) continue;
        // Bits divided by bits per second, counted in the stream's ticks: 1,000,000 bytes at
        // 800,000 bit/s with a 1/1000 time base give 10,000 ticks, which the next step turns into
        // 10,000,000 us.
        stream->duration = av_rescale(8 * size, stream->time_base.den,
                                      context->bit_rate * static_cast<int64_t>(stream->time_base.num));
        estimateUs = av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    }
    return estimateUs;
}

bool IsWmv(const char* url) {
    std::string name(url != nullptr ? url : "");
    if (name.size() > kWmvTestLength) name.resize(kWmvTestLength);
    // Taking each byte as unsigned keeps toupper defined for the non-ASCII bytes of a UTF-8 path.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name.find(kWmv) != std::string::npos;
}

bool SideAllowed(int side) { return side > 0 && side <= kMaxPictureSide; }

void FillVideo(const AVStream* stream, AVFormatContext* context, bool wmv, ffmpeg_avinfo* info) {
    const AVCodecParameters* par = stream->codecpar;
    info->width = par->width;
    info->height = par->height;
    info->video_codec = par->codec_id;
    // A whole-number rate used only by the WMV test at the end; it does not reach the record
    // itself.
    int guess = 0;
    if (stream->avg_frame_rate.den > 0) {
        guess = stream->avg_frame_rate.num / stream->avg_frame_rate.den;
    } else {
        const AVRational guessed = av_guess_frame_rate(context, const_cast<AVStream*>(stream), nullptr);
        if (guessed.den > 0) guess = guessed.num / guessed.den;
    }
    const AVRational real = stream->r_frame_rate;
    // The stream's real frame rate wins and ends the method, so the WMV rule below applies only
    // without one. The cast cuts the fraction: 30000/1001 gives 29.
    if (real.num != 0 && real.den != 0) {
        info->fps = static_cast<int32_t>(static_cast<double>(real.num) / real.den);
        return;
    }
    const AVRational avg = stream->avg_frame_rate;
    const AVRational tb = stream->time_base;
    // A zero in either fraction would spoil the divisions below, so fps keeps the value it had.
    if (avg.num == 0 || avg.den == 0 || tb.num == 0 || tb.den == 0) return;
    const int ticks = MediaProbe::PrintedRate(static_cast<double>(tb.den) / tb.num);
    // With a 1/1000 time base the tick rate of 1000 reads as 1, so an average of 25 stays 25.
    if (ticks != 0) info->fps = MediaProbe::PrintedRate(av_q2d(avg)) / ticks;
    if (wmv && guess > 1) info->fps = kWmvFps;
}

void FillAudio(const AVStream* stream, ffmpeg_avinfo* info) {
    const AVCodecParameters* par = stream->codecpar;
    info->channels = par->ch_layout.nb_channels;
    info->sample_rate = par->sample_rate;
    info->audio_codec = par->codec_id;
    info->sample_format = FFmpegFormats::ObsAudioFormat(par->format);
}

struct CloseInput {
    // avformat_close_input clears the pointer it is given; here that is the parameter's own copy.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

}  // namespace

int MediaProbe::PrintedRate(double rate) {
    // Works in hundredths to choose the form: 25 becomes 2500, a whole number, and stays 25; 48000
    // becomes 4,800,000, a whole number of thousands, and reads as 48; 44100 is not, and stays
    // 44100.
    const long long v = std::llround(rate * 100);
    if (v == 0) return 0;
    if (v % 100 != 0) return static_cast<int>(rate);
    if (v % (100 * 1000) != 0) return static_cast<int>(std::llround(rate));
    return static_cast<int>(std::llround(rate / 1000));
}

bool MediaProbe::Fill(AVFormatContext* context, ffmpeg_avinfo* info) {
    if (context->duration != AV_NOPTS_VALUE) {
        info->duration = RoundedSeconds(context->duration);
    } else {
        info->duration = RoundedSeconds(EstimateDurationUs(context));
    }
    info->bitrate = static_cast<int32_t>(context->bit_rate / 1000);
    const bool wmv = IsWmv(context->url);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        // A video stream with both sides 0 is passed over, but one with a single side 0 enters and
        // makes the whole file refused.
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width != 0 || par->height != 0)) {
            if (!SideAllowed(par->width) || !SideAllowed(par->height)) {
                ONAIR_LOGW(LOG_BAD_SIZE, par->width, par->height, kMaxPictureSide);
                return false;
            }
            FillVideo(stream, context, wmv, info);
            // Tested after FillVideo because the rate is worked out there.
            if (info->fps < 0 || info->fps > kMaxFrameRate) {
                ONAIR_LOGW(LOG_BAD_RATE, info->fps, kMaxFrameRate);
                return false;
            }
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            FillAudio(stream, info);
        }
    }
    return true;
}

void MediaProbe::Probe(const char* path, ffmpeg_avinfo* info) {
    if (path == nullptr || info == nullptr) return;
    AVFormatContext* opened = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, kWhitelistKey, kFileOnly, 0);
    const int result = avformat_open_input(&opened, path, nullptr, &options);
    // The open call leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    // A failed open has already freed the context and left the pointer null, so there is nothing
    // to close.
    if (result < 0) return;
    std::unique_ptr<AVFormatContext, CloseInput> context(opened);
    // Set after the open, so it bounds the stream analysis below and not the format detection
    // before it.
    context->probesize = kProbeSize;
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return;
    // Starts from the caller's values, so fields the file does not give keep them, and a refusal
    // halfway through Fill leaves the caller's record as it was.
    ffmpeg_avinfo read = *info;
    if (Fill(context.get(), &read)) *info = read;
}

}  // namespace onair_modules

void ffmpeg_get_avinfo(const char* path, struct ffmpeg_avinfo* info) { onair_modules::MediaProbe::Probe(path, info); }

void ffmpeg_register_all(void) { avdevice_register_all(); }
