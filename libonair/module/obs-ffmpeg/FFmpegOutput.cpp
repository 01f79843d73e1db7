// The FFmpeg output: encoding state, start thread, write thread and the full stop.
#include "module/obs-ffmpeg/FFmpegOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <media-io/audio-io.h>
#include <media-io/video-io.h>
#include <obs-module.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/ModuleTable.h"
#include "module/obs-ffmpeg/FFmpegFormats.h"
#include "net/MediaTls.h"
#include "util/OnairLog.h"
#include "win/LibraryUnload.h"
#include "win/Process.h"

namespace onair_modules {

namespace {

constexpr char kId[] = "ffmpeg_output";
constexpr char kTextName[] = "FFmpegOutput";
constexpr char kUrl[] = "url";
constexpr char kFormatName[] = "format_name";
constexpr char kFormatMime[] = "format_mime_type";
constexpr char kMuxerSettings[] = "muxer_settings";
constexpr char kVideoBitrate[] = "video_bitrate";
constexpr char kAudioBitrate[] = "audio_bitrate";
constexpr char kVideoEncoder[] = "video_encoder";
constexpr char kVideoEncoderId[] = "video_encoder_id";
constexpr char kAudioEncoder[] = "audio_encoder";
constexpr char kAudioEncoderId[] = "audio_encoder_id";
constexpr char kVideoSettings[] = "video_settings";
constexpr char kAudioSettings[] = "audio_settings";
constexpr char kScaleWidth[] = "scale_width";
constexpr char kScaleHeight[] = "scale_height";
constexpr char kRtmpPrefix[] = "rtmp://";
constexpr char kFlv[] = "flv";
constexpr char kLibx264[] = "libx264";
constexpr char kPreset[] = "preset";
constexpr char kVeryfast[] = "veryfast";
// Stands in for an absent format name or MIME type in the log line, because passing a null pointer
// to %s is undefined.
constexpr char kNull[] = "(NULL)";
// Longest distance between keyframes, counted in frames: 120 frames are 2 seconds at 60 fps and 4
// seconds at 30 fps.
constexpr int kGopSize = 120;
// Samples per audio frame when the opened encoder reports a frame size of 0, which means that it
// accepts varying sizes.
constexpr int kDefaultFrameSize = 1024;
// Bounds the copy of the URL kept in the container context; the connection itself is opened with
// the full text.
constexpr size_t kMaxUrl = 1023;
constexpr int kMaxPlanes = 8;
constexpr uint64_t kNsPerSecond = 1000000000ULL;

#define LOG_BAD_PIXEL_FORMAT "invalid pixel format used for FFmpeg output"
#define LOG_NO_WRITE_THREAD "ffmpeg_output_start: failed to create write thread."
#define LOG_NO_FORMAT "Couldn't find matching output format with  parameters: name=%s, url=%s, mime=%s"
#define LOG_NO_CONTEXT "Couldn't create avformat context"
#define LOG_INIT_FAILED "ffmpeg_data_init failed"
#define LOG_NO_ENCODER "Couldn't find encoder '%s'"
#define LOG_NO_STREAM "Couldn't create stream for encoder '%s'"
#define LOG_NO_VIDEO "No active video"
#define LOG_NO_AUDIO "No active audio"
#define LOG_VIDEO_OPEN "Failed to open video codec: %s"
#define LOG_NO_VIDEO_FRAME "Failed to allocate video frame"
#define LOG_NO_DST_PICTURE "Failed to allocate dst_picture: %s"
#define LOG_NO_SWSCALE "Could not initialize swscale"
#define LOG_NO_AUDIO_FRAME "Failed to allocate audio frame"
#define LOG_AUDIO_OPEN "Failed to open audio codec: %s"
#define LOG_NO_AUDIO_BUFFER "Failed to create audio buffer: %s"
#define LOG_OPEN_FAILED "Couldn't open '%s', %s"
#define LOG_BAD_SETTINGS "Failed to parse muxer settings: %s\n%s"
#define LOG_USING_SETTINGS "Using muxer settings:%s"
#define LOG_HEADER_FAILED "Error opening '%s': %s"
#define LOG_ENCODE_VIDEO "receive_video: Error encoding video: %s"
#define LOG_FILL_AUDIO "encode_audio: avcodec_fill_audio_frame failed: %s"
#define LOG_ENCODE_AUDIO "encode_audio: Error encoding audio: %s"
#define LOG_WRITE_FAILED "receive_audio: Error writing packet: %s"

// Answers a std::string by value, so a caller may pass .c_str() straight into a log call: the
// temporary lives until that statement ends.
std::string ErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof(text));
    return text;
}

// In FFmpeg a lower level is more severe, so this keeps messages from panic up to info and drops
// verbose and debug ones. What passes is logged at LOG_DEBUG whatever its FFmpeg level was.
void LogFromFFmpeg(void*, int level, const char* format, va_list args) {
    if (level <= AV_LOG_INFO) blogva(LOG_DEBUG, format, args);
}

// FFmpeg's log goes to the libobs log from the first output on; an unloaded library hands it back.
void InstallFFmpegLog() {
    // The FFmpeg callback is one per process, while create runs for each output, so the flag keeps
    // later outputs from installing it and its unload hook again.
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_callback(&LogFromFFmpeg);
        // The callback's code lives in this library. Left installed after an unload, it would be a
        // pointer to unmapped code for other users of FFmpeg in the process.
        win::OnLibraryUnload([] { av_log_set_callback(&av_log_default_callback); });
    });
}

// A copy of the settings taken once on the start thread. InitState stores it in the encoding
// state, so a settings change during a run has no effect until the next start.
struct Config {
    std::string url;
    std::string formatName;
    std::string formatMime;
    std::string muxerSettings;
    // Both bitrates are in kilobits per second; the stream setup multiplies them by 1000, so 2500
    // becomes 2,500,000 bits per second.
    int videoBitrate = 0;
    int audioBitrate = 0;
    std::string videoEncoder;
    // An AVCodecID as a number. 0 is AV_CODEC_ID_NONE and makes InitState look at the encoder name
    // instead; the audio id works the same way.
    int videoEncoderId = 0;
    std::string audioEncoder;
    int audioEncoderId = 0;
    std::string videoSettings;
    std::string audioSettings;
    // The encoded picture size. ReadConfig replaces a 0 with the output's own width or height,
    // each on its own.
    int scaleWidth = 0;
    int scaleHeight = 0;
    int width = 0;
    int height = 0;
    // The layout of the raw frames libobs hands over, not the one the encoder gets;
    // ChoosePixelFormat picks that one.
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVColorRange colorRange = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace colorSpace = AVCOL_SPC_UNSPECIFIED;
};

std::string Text(obs_data_t* settings, const char* key) {
    const char* value = obs_data_get_string(settings, key);
    return value != nullptr ? value : "";
}

// Maps the libobs layout to FFmpeg's name for the same bytes. BGRX shares BGRA's layout, with the
// fourth byte as padding. A layout without a case gives AV_PIX_FMT_NONE, on which ReadConfig fails
// the start.
AVPixelFormat PixelFormatOf(enum video_format format) {
    switch (format) {
        case VIDEO_FORMAT_I420:
            return AV_PIX_FMT_YUV420P;
        case VIDEO_FORMAT_NV12:
            return AV_PIX_FMT_NV12;
        case VIDEO_FORMAT_YUY2:
            return AV_PIX_FMT_YUYV422;
        case VIDEO_FORMAT_UYVY:
            return AV_PIX_FMT_UYVY422;
        case VIDEO_FORMAT_RGBA:
            return AV_PIX_FMT_RGBA;
        case VIDEO_FORMAT_BGRA:
        case VIDEO_FORMAT_BGRX:
            return AV_PIX_FMT_BGRA;
        case VIDEO_FORMAT_Y800:
            return AV_PIX_FMT_GRAY8;
        case VIDEO_FORMAT_I444:
            return AV_PIX_FMT_YUV444P;
        default:
            return AV_PIX_FMT_NONE;
    }
}

// Decides whether ReadConfig sets a colour range and matrix; for the other formats both stay
// unspecified.
bool IsYuv(enum video_format format) {
    switch (format) {
        case VIDEO_FORMAT_I420:
        case VIDEO_FORMAT_NV12:
        case VIDEO_FORMAT_YVYU:
        case VIDEO_FORMAT_YUY2:
        case VIDEO_FORMAT_UYVY:
        case VIDEO_FORMAT_I444:
            return true;
        default:
            return false;
    }
}

// The preference list of an input pixel format (empty: the encoder's first format).
std::vector<AVPixelFormat> Preferences(AVPixelFormat input) {
    // Every list begins with the input format itself, so an encoder that accepts it gets the
    // frames without a conversion.
    switch (input) {
        case AV_PIX_FMT_YUV420P:
            return {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12,    AV_PIX_FMT_NV21,   AV_PIX_FMT_YUYV422,
                    AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P};
        case AV_PIX_FMT_YUYV422:
            return {AV_PIX_FMT_YUYV422, AV_PIX_FMT_UYVY422, AV_PIX_FMT_NV12,
                    AV_PIX_FMT_NV21,    AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P};
        case AV_PIX_FMT_YUV444P:
            return {AV_PIX_FMT_YUV444P, AV_PIX_FMT_RGBA, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUYV422,
                    AV_PIX_FMT_UYVY422, AV_PIX_FMT_NV12, AV_PIX_FMT_NV21};
        case AV_PIX_FMT_UYVY422:
            return {AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUYV422, AV_PIX_FMT_NV12,
                    AV_PIX_FMT_NV21,    AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV444P};
        case AV_PIX_FMT_NV12:
            return {AV_PIX_FMT_NV12,    AV_PIX_FMT_NV21,    AV_PIX_FMT_YUV420P,
                    AV_PIX_FMT_YUYV422, AV_PIX_FMT_UYVY422, AV_PIX_FMT_YUV444P};
        case AV_PIX_FMT_RGBA:
            return {AV_PIX_FMT_RGBA,    AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUYV422,
                    AV_PIX_FMT_UYVY422, AV_PIX_FMT_NV12, AV_PIX_FMT_NV21};
        case AV_PIX_FMT_BGRA:
            return {AV_PIX_FMT_BGRA,    AV_PIX_FMT_RGBA, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUYV422,
                    AV_PIX_FMT_UYVY422, AV_PIX_FMT_NV12, AV_PIX_FMT_NV21};
        default:
            return {};
    }
}

// The preference list is the outer loop, so its order wins over the encoder's own. With NV12
// input, an encoder listing YUV420P then NV12 gets NV12, and one listing YUV420P then YUV444P gets
// YUV420P. A result unlike the input makes CreateVideoStream set up a scaler.
AVPixelFormat ChoosePixelFormat(const AVCodec* codec, AVPixelFormat input) {
    // A null list means that the encoder states no restriction, so the input format is tried as it
    // is.
    if (codec->pix_fmts == nullptr) return input;
    for (AVPixelFormat wanted : Preferences(input)) {
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
            if (*f == wanted) return wanted;
        }
    }
    return codec->pix_fmts[0];
}

// Counts the low-frequency channel too: 2.1 gives 3 and 5.1 gives 6. A layout without a case gives
// 0.
int ChannelsOf(enum speaker_layout layout) {
    switch (layout) {
        case SPEAKERS_MONO:
            return 1;
        case SPEAKERS_STEREO:
            return 2;
        case SPEAKERS_2POINT1:
            return 3;
        case SPEAKERS_4POINT0:
            return 4;
        case SPEAKERS_4POINT1:
            return 5;
        case SPEAKERS_5POINT1:
            return 6;
        case SPEAKERS_7POINT1:
            return 8;
        default:
            return 0;
    }
}

// Sets each "key=value" pair of a blank-separated text as a private option of `context`.
void SetPrivateOptions(AVCodecContext* context, const std::string& settings) {
    // Takes "crf=20 tune=film" as two options. Only the first '=' of a pair splits it, so a value
    // may hold further ones; a piece without '=', such as the empty one between two blanks, is
    // skipped.
    size_t at = 0;
    while (at < settings.size()) {
        size_t end = settings.find(' ', at);
        if (end == std::string::npos) end = settings.size();
        const std::string pair = settings.substr(at, end - at);
        const size_t eq = pair.find('=');
        if (eq != std::string::npos) {
            // priv_data holds the options of the particular encoder, not the general ones of
            // AVCodecContext. The callers do this before avcodec_open2, which is when an encoder
            // reads them.
            av_opt_set(context->priv_data, pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str(), 0);
        }
        // Steps over the blank. After the last pair this lands one past the end of the text, which
        // ends the loop.
        at = end + 1;
    }
}

struct PacketFree {
    // av_packet_free wants the address of a pointer and nulls it; here that is the by-value
    // parameter, which is enough for a deleter.
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// Everything of one run; freed between runs.
struct EncodingState {
    Config config;
    AVFormatContext* context = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    const AVCodec* videoCodec = nullptr;
    const AVCodec* audioCodec = nullptr;
    AVCodecContext* videoContext = nullptr;
    AVCodecContext* audioContext = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* videoFrame = nullptr;
    AVFrame* audioFrame = nullptr;
    // One block from av_image_alloc: the first pointer owns the memory and the others point into
    // it, so Free releases the first alone.
    uint8_t* dstData[4] = {};
    int dstLinesize[4] = {};
    // Video frames the encoder has accepted in this run. It doubles as the next picture's pts,
    // since the encoder's time base is one frame.
    uint64_t totalFrames = 0;
    // Samples handed on for encoding in this run, counted per channel; the next audio frame's pts
    // comes from it.
    uint64_t totalSamples = 0;
    int frameSize = 0;
    // Timestamp of the run's first video frame in nanoseconds. 0 means none has come yet, and
    // ReceiveAudio drops audio until then.
    uint64_t startTimestamp = 0;
    int sampleRate = 0;
    enum audio_format audioFormat = AUDIO_FORMAT_UNKNOWN;
    int planes = 0;
    // Bytes one sample step takes in one plane. Planar float stereo has 2 planes of 4 bytes each;
    // packed 16-bit stereo has 1 plane, also of 4 bytes, because both channels share it.
    size_t planeBytesPerSample = 0;
    // Audio waiting until a whole encoder frame is there, as libobs blocks and encoder frames need
    // not have the same length.
    std::vector<uint8_t> planeQueues[kMaxPlanes];
    uint8_t* samples[kMaxPlanes] = {};
    // Set once the container header is written. Receiving, flushing and the trailer depend on it,
    // so a half-built state passes through Free without a trailer.
    bool initialized = false;
    // Tells Free that OpenOutput opened the I/O context and that it has to be closed here.
    bool fileOpen = false;

    ~EncodingState() { Free(); }
    void Free();
};

// Works on an empty, half-built or complete state and may run twice, because the pointers are null
// again afterwards. InitState and FullStop call it with the encoding lock held.
void EncodingState::Free() {
    // The trailer comes first: it needs the container and its I/O context still open, and FFmpeg
    // permits it only after a successful header.
    if (initialized && context != nullptr) av_write_trailer(context);
    avcodec_free_context(&videoContext);
    // Frees the whole picture. The video frame merely borrows these planes, so freeing the frame
    // does not release them a second time.
    av_freep(&dstData[0]);
    av_frame_free(&videoFrame);
    // Unlike the neighbouring calls this one takes the pointer by value, so the field is nulled by
    // hand.
    sws_freeContext(scaler);
    scaler = nullptr;
    avcodec_free_context(&audioContext);
    av_freep(&samples[0]);
    av_frame_free(&audioFrame);
    if (context != nullptr) {
        // The I/O context hangs on the container and avformat_free_context does not close it, so
        // it must go first.
        if (fileOpen) avio_closep(&context->pb);
        avformat_free_context(context);
    }
    context = nullptr;
    videoStream = nullptr;
    audioStream = nullptr;
    for (auto& queue : planeQueues) queue.clear();
    initialized = false;
    fileOpen = false;
    // The counters restart with each run, so the timestamps in a new file begin at 0 again.
    totalFrames = 0;
    totalSamples = 0;
    startTimestamp = 0;
}

// Start opens the container on a start thread, which then launches the write thread and data
// capture. ReceiveVideo and ReceiveAudio encode under encodingMutex_ and push packets under
// writeMutex_; the write thread takes them off. Queue locks writeMutex_ while encodingMutex_ is
// held, so taking encodingMutex_ while holding writeMutex_ could deadlock.
class Output {
public:
    explicit Output(obs_output_t* output) : output_(output) {}
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    bool Start();
    void Stop(uint64_t ts);
    void ReceiveVideo(video_data* frame);
    void ReceiveAudio(audio_data* frame);
    bool UsesScaler() {
        // InitState holds this lock while it connects, so a call during a slow start waits for the
        // outcome.
        std::lock_guard<std::mutex> lock(encodingMutex_);
        return state_.scaler != nullptr;
    }

private:
    void StartThread();
    bool ReadConfig(Config& config);
    bool InitState(const Config& config);
    // The encoder (by name when given, else by id) and a new stream of the container; logged failures answer null.
    AVStream* NewStream(AVCodecID id, const std::string& encoderName, const AVCodec** codec);
    bool CreateVideoStream(AVCodecID id);
    bool CreateAudioStream(AVCodecID id);
    bool OpenOutput();
    void EncodeAudioFrames();
    void Queue(AVPacket* packet, AVCodecContext* codec, AVStream* stream);
    // Off the write thread, after it ended: writes the packets still queued and what the encoders still hold, so the
    // file ends with every frame it was handed (a file cut before its first packet is not even readable).
    void FinishFile(std::deque<PacketPtr>& left);
    void WriteThread();
    // Ends the run: joins the write thread (unless called on it), frees the queue and the encoding state.
    void FullStop(bool onWriteThread);
    void JoinThreads();

    obs_output_t* const output_;
    std::mutex encodingMutex_;  // the encoding state
    EncodingState state_;

    std::unique_ptr<std::thread> startThread_;
    std::unique_ptr<std::thread> writeThread_;
    std::atomic<bool> connecting_{false};
    // True from a successful InitState until FullStop has freed the state. It bars a second Start
    // and tells Stop and the destructor that there is a run to end.
    std::atomic<bool> active_{false};
    // A timed stop is pending: the write thread compares each packet's time with stopTime_ while
    // this is set.
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> stopTime_{0};
    // Time of the first audio sample kept, after trimming. Packet times count from 0, so the write
    // thread adds this or the video counterpart to get back to the clock of stopTime_.
    std::atomic<uint64_t> audioStartTime_{0};
    std::atomic<uint64_t> videoStartTime_{0};
    std::atomic<bool> writeThreadActive_{false};

    std::mutex writeMutex_;  // the packet queue and the write thread's wake-up
    std::condition_variable writeWake_;
    std::deque<PacketPtr> packets_;
    // Guarded by writeMutex_. FullStop sets it and StartThread clears it before it launches the
    // next write thread.
    bool stopWriting_ = false;
};

Output::~Output() {
    // The start thread sets active_ and creates the write thread, so it has to end before either
    // is looked at.
    if (startThread_ && startThread_->joinable()) startThread_->join();
    if (active_) {
        obs_output_end_data_capture(output_);
        FullStop(false);
    }
    // A run that ended on its own write thread leaves that thread's handle behind, since a thread
    // cannot join itself; it is joined here.
    JoinThreads();
}

void Output::JoinThreads() {
    // The start thread goes first because it may still be assigning writeThread_.
    if (startThread_ && startThread_->joinable()) startThread_->join();
    startThread_.reset();
    if (writeThread_ && writeThread_->joinable()) writeThread_->join();
    writeThread_.reset();
}

bool Output::Start() {
    if (active_) return false;
    // Collects the threads of the previous run, among them a write thread that ended its run
    // itself. Assigning over a std::thread that is still joinable would terminate the process.
    JoinThreads();
    stopping_ = false;
    audioStartTime_ = 0;
    videoStartTime_ = 0;
    connecting_ = true;
    // Opening a network URL can block for long, so it is done off the caller's thread. Start's
    // true means only that the thread runs; a failure to open reaches libobs later through
    // obs_output_signal_stop.
    startThread_ = win::StartThread([this] {
        StartThread();
        connecting_ = false;
    });
    if (!startThread_) connecting_ = false;
    return startThread_ != nullptr;
}

bool Output::ReadConfig(Config& config) {
    obs_data_t* settings = obs_output_get_settings(output_);
    config.url = Text(settings, kUrl);
    config.formatName = Text(settings, kFormatName);
    config.formatMime = Text(settings, kFormatMime);
    config.muxerSettings = Text(settings, kMuxerSettings);
    config.videoBitrate = static_cast<int>(obs_data_get_int(settings, kVideoBitrate));
    config.audioBitrate = static_cast<int>(obs_data_get_int(settings, kAudioBitrate));
    config.videoEncoder = Text(settings, kVideoEncoder);
    config.videoEncoderId = static_cast<int>(obs_data_get_int(settings, kVideoEncoderId));
    config.audioEncoder = Text(settings, kAudioEncoder);
    config.audioEncoderId = static_cast<int>(obs_data_get_int(settings, kAudioEncoderId));
    config.videoSettings = Text(settings, kVideoSettings);
    config.audioSettings = Text(settings, kAudioSettings);
    config.scaleWidth = static_cast<int>(obs_data_get_int(settings, kScaleWidth));
    config.scaleHeight = static_cast<int>(obs_data_get_int(settings, kScaleHeight));
    // obs_output_get_settings hands out a counted reference. The texts above are already copied
    // into std::string, so nothing points into the settings after this.
    obs_data_release(settings);

    config.width = static_cast<int>(obs_output_get_width(output_));
    config.height = static_cast<int>(obs_output_get_height(output_));
    // The sides are filled in separately: a scale width of 1280 with height 0 on a 1920x1080
    // output gives 1280x1080, not a proportional size.
    if (config.scaleWidth == 0) config.scaleWidth = config.width;
    if (config.scaleHeight == 0) config.scaleHeight = config.height;
    const struct video_output_info* info = video_output_get_info(obs_output_video(output_));
    // Without video information the format stays AV_PIX_FMT_NONE, yet the read succeeds;
    // CreateVideoStream reports the missing video if the container calls for a video stream.
    if (info == nullptr) return true;
    config.format = PixelFormatOf(info->format);
    if (IsYuv(info->format)) {
        // Anything but full range counts as limited, and below anything but BT.709 counts as
        // BT.470BG, the 601-type matrix.
        config.colorRange = info->range == VIDEO_RANGE_FULL ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        config.colorSpace = info->colorspace == VIDEO_CS_709 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    }
    return config.format != AV_PIX_FMT_NONE;
}

void Output::StartThread() {
    Config config;
    if (!ReadConfig(config)) {
        ONAIR_LOGD(LOG_BAD_PIXEL_FORMAT);
        obs_output_signal_stop(output_, OBS_OUTPUT_CONNECT_FAILED);
        return;
    }
    if (!InitState(config)) {
        obs_output_signal_stop(output_, OBS_OUTPUT_CONNECT_FAILED);
        return;
    }
    // Set before the checks below, whose failure paths call FullStop, which clears it again.
    active_ = true;
    if (!obs_output_can_begin_data_capture(output_, 0)) {
        FullStop(false);
        obs_output_signal_stop(output_, OBS_OUTPUT_CONNECT_FAILED);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        // A FullStop from another thread leaves the flag set. Uncleared, it would make the new
        // write thread end at its first look.
        stopWriting_ = false;
    }
    writeThread_ = win::StartThread([this] { WriteThread(); });
    if (!writeThread_) {
        ONAIR_LOGW(LOG_NO_WRITE_THREAD);
        FullStop(false);
        obs_output_signal_stop(output_, OBS_OUTPUT_CONNECT_FAILED);
        return;
    }
    writeThreadActive_ = true;
    // No conversion is asked of libobs for video; frames come in its own format and size, and
    // ReceiveVideo scales or copies them.
    obs_output_set_video_conversion(output_, nullptr);
    struct audio_convert_info conversion {};
    {
        std::lock_guard<std::mutex> lock(encodingMutex_);
        // Has libobs deliver samples in the encoder's own format, so ReceiveAudio can queue the
        // planes without converting them.
        conversion.format = state_.audioFormat;
    }
    const struct audio_output_info* audio = audio_output_get_info(obs_output_audio(output_));
    if (audio != nullptr && conversion.format != AUDIO_FORMAT_UNKNOWN) {
        conversion.samples_per_sec = audio->samples_per_sec;
        conversion.speakers = audio->speakers;
        obs_output_set_audio_conversion(output_, &conversion);
    }
    // Comes last: frames may arrive from here on, and by now the encoders, the write thread and
    // the audio conversion are in place.
    obs_output_begin_data_capture(output_, 0);
}

bool Output::InitState(const Config& config) {
    // Held through the whole setup, so no frame or UsesScaler call sees a half-built state.
    std::lock_guard<std::mutex> lock(encodingMutex_);
    state_.Free();
    state_.config = config;
    if (config.url.empty()) return false;
    avformat_network_init();
    const bool rtmp = strncasecmp(config.url.c_str(), kRtmpPrefix, std::strlen(kRtmpPrefix)) == 0;
    const char* name = rtmp ? kFlv : (config.formatName.empty() ? nullptr : config.formatName.c_str());
    const char* mime = rtmp || config.formatMime.empty() ? nullptr : config.formatMime.c_str();
    // FFmpeg weighs the short name, the MIME type and the URL's file extension, so with neither
    // name nor MIME type a URL ending in ".mp4" still finds its container.
    const AVOutputFormat* format = av_guess_format(name, config.url.c_str(), mime);
    // The block below runs once; each break leaves ok false and leads to the shared log line and
    // Free after it.
    bool ok = false;
    do {
        if (format == nullptr) {
            ONAIR_LOGW(LOG_NO_FORMAT, name != nullptr ? name : kNull, config.url.c_str(),
                       mime != nullptr ? mime : kNull);
            break;
        }
        avformat_alloc_output_context2(&state_.context, format, nullptr, nullptr);
        if (state_.context == nullptr) {
            ONAIR_LOGW(LOG_NO_CONTEXT);
            break;
        }
        // The codecs of the streams: for RTMP H.264 and AAC; with a format name the configured ones; else the
        // container's own.
        AVCodecID videoId = format->video_codec;
        AVCodecID audioId = format->audio_codec;
        if (rtmp) {
            videoId = AV_CODEC_ID_H264;
            audioId = AV_CODEC_ID_AAC;
        } else if (!config.formatName.empty()) {
            const AVCodec* byName = nullptr;
            // The numeric id wins and the name is looked up only when the id is 0. If neither
            // yields a codec, the id stays AV_CODEC_ID_NONE and the container gets no video
            // stream. Audio follows the same rule.
            videoId = static_cast<AVCodecID>(config.videoEncoderId);
            if (videoId == AV_CODEC_ID_NONE && !config.videoEncoder.empty() &&
                (byName = avcodec_find_encoder_by_name(config.videoEncoder.c_str())) != nullptr) {
                videoId = byName->id;
            }
            audioId = static_cast<AVCodecID>(config.audioEncoderId);
            if (audioId == AV_CODEC_ID_NONE && !config.audioEncoder.empty() &&
                (byName = avcodec_find_encoder_by_name(config.audioEncoder.c_str())) != nullptr) {
                audioId = byName->id;
            }
        }
        // Both streams must exist before OpenOutput, because the header it writes describes them.
        // Video is made first, so it has index 0 when both are present.
        if (videoId != AV_CODEC_ID_NONE && !CreateVideoStream(videoId)) break;
        if (audioId != AV_CODEC_ID_NONE && !CreateAudioStream(audioId)) break;
        if (!OpenOutput()) break;
        av_dump_format(state_.context, 0, nullptr, 1);
        state_.initialized = true;
        ok = true;
    } while (false);
    if (!ok) {
        ONAIR_LOGW(LOG_INIT_FAILED);
        state_.Free();
    }
    return ok;
}

// A configured encoder name decides alone, and the id then serves just for the log text. This
// holds for RTMP too, where the id is fixed but the name may pick a particular encoder.
AVStream* Output::NewStream(AVCodecID id, const std::string& encoderName, const AVCodec** codec) {
    *codec = encoderName.empty() ? avcodec_find_encoder(id) : avcodec_find_encoder_by_name(encoderName.c_str());
    if (*codec == nullptr) {
        ONAIR_LOGW(LOG_NO_ENCODER, avcodec_get_name(id));
        return nullptr;
    }
    // The container owns the stream and frees it with itself, so callers keep the bare pointer.
    AVStream* stream = avformat_new_stream(state_.context, nullptr);
    if (stream == nullptr) {
        ONAIR_LOGW(LOG_NO_STREAM, avcodec_get_name(id));
        return nullptr;
    }
    // The new stream is already counted: with nb_streams at 1 the first one gets id 0.
    stream->id = static_cast<int>(state_.context->nb_streams - 1);
    return stream;
}

bool Output::CreateVideoStream(AVCodecID id) {
    const Config& config = state_.config;
    const AVCodec* codec = nullptr;
    AVStream* stream = NewStream(id, config.videoEncoder, &codec);
    if (stream == nullptr) return false;
    const struct video_output_info* info = video_output_get_info(obs_output_video(output_));
    if (info == nullptr) {
        ONAIR_LOGW(LOG_NO_VIDEO);
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // Stored in the state at once, so that a return further down leaves the context to the Free in
    // InitState.
    state_.videoContext = context;
    state_.videoStream = stream;
    state_.videoCodec = codec;
    context->bit_rate = static_cast<int64_t>(config.videoBitrate) * 1000;
    context->width = config.scaleWidth;
    context->height = config.scaleHeight;
    // The frame rate turned over: 30000/1001 fps gives a time base of 1001/30000 second, so frame
    // n simply has pts n.
    context->time_base = AVRational{static_cast<int>(info->fps_den), static_cast<int>(info->fps_num)};
    context->gop_size = kGopSize;
    context->pix_fmt = ChoosePixelFormat(codec, config.format);
    context->colorspace = config.colorSpace;
    context->color_range = config.colorRange;
    // 0 lets FFmpeg choose the number of encoding threads.
    context->thread_count = 0;
    stream->time_base = context->time_base;
    // Some containers, MP4 and FLV among them, keep the codec's parameter sets in their header
    // rather than in the packets. The encoder must know this before it is opened.
    if (state_.context->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    // Set before the configured options, so a "preset=" in the video settings replaces it.
    if (std::strcmp(codec->name, kLibx264) == 0) av_opt_set(context->priv_data, kPreset, kVeryfast, 0);
    SetPrivateOptions(context, config.videoSettings);
    int ret = avcodec_open2(context, codec, nullptr);
    if (ret < 0) {
        ONAIR_LOGW(LOG_VIDEO_OPEN, ErrorText(ret).c_str());
        return false;
    }
    // Needs the opened encoder, whose extra data goes along to the stream, and must precede the
    // header, which is written from these parameters.
    avcodec_parameters_from_context(stream->codecpar, context);
    state_.videoFrame = av_frame_alloc();
    if (state_.videoFrame == nullptr) {
        ONAIR_LOGW(LOG_NO_VIDEO_FRAME);
        return false;
    }
    state_.videoFrame->format = context->pix_fmt;
    state_.videoFrame->width = context->width;
    state_.videoFrame->height = context->height;
    state_.videoFrame->colorspace = config.colorSpace;
    state_.videoFrame->color_range = config.colorRange;
    // Rows are padded to multiples of 32 bytes: an 8-bit luma row of 1910 pixels takes 1920. Code
    // that touches the picture must therefore step by dstLinesize, not by the width.
    ret = av_image_alloc(state_.dstData, state_.dstLinesize, context->width, context->height, context->pix_fmt, 32);
    if (ret < 0) {
        ONAIR_LOGW(LOG_NO_DST_PICTURE, ErrorText(ret).c_str());
        return false;
    }
    // One scaler handles both a new size and a new pixel format. If nothing differs it stays null,
    // which ReceiveVideo takes as the sign to copy rows and UsesScaler reports as false.
    if (context->pix_fmt != config.format || config.scaleWidth != config.width || config.scaleHeight != config.height) {
        state_.scaler = sws_getContext(config.width, config.height, config.format, config.scaleWidth,
                                       config.scaleHeight, context->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (state_.scaler == nullptr) {
            ONAIR_LOGW(LOG_NO_SWSCALE);
            return false;
        }
    }
    return true;
}

bool Output::CreateAudioStream(AVCodecID id) {
    const Config& config = state_.config;
    const AVCodec* codec = nullptr;
    AVStream* stream = NewStream(id, config.audioEncoder, &codec);
    if (stream == nullptr) return false;
    const struct audio_output_info* info = audio_output_get_info(obs_output_audio(output_));
    if (info == nullptr) {
        ONAIR_LOGW(LOG_NO_AUDIO);
        return false;
    }
    AVCodecContext* context = avcodec_alloc_context3(codec);
    state_.audioContext = context;
    state_.audioStream = stream;
    state_.audioCodec = codec;
    context->bit_rate = static_cast<int64_t>(config.audioBitrate) * 1000;
    // One tick is one sample, so at 1024 samples per frame the pts values run 0, 1024, 2048.
    context->time_base = AVRational{1, static_cast<int>(info->samples_per_sec)};
    av_channel_layout_default(&context->ch_layout, ChannelsOf(info->speakers));
    context->sample_rate = static_cast<int>(info->samples_per_sec);
    // Takes the first sample format the encoder lists, or planar float if it lists none.
    // StartThread later asks libobs for that same format.
    context->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    stream->time_base = context->time_base;
    state_.sampleRate = context->sample_rate;
    state_.audioFormat = FFmpegFormats::ObsAudioFormat(context->sample_fmt);
    state_.planes = av_sample_fmt_is_planar(context->sample_fmt) ? context->ch_layout.nb_channels : 1;
    state_.planeBytesPerSample = static_cast<size_t>(av_get_bytes_per_sample(context->sample_fmt)) *
                                 (av_sample_fmt_is_planar(context->sample_fmt) ? 1 : context->ch_layout.nb_channels);
    if (state_.context->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    SetPrivateOptions(context, config.audioSettings);
    state_.audioFrame = av_frame_alloc();
    if (state_.audioFrame == nullptr) {
        ONAIR_LOGW(LOG_NO_AUDIO_FRAME);
        return false;
    }
    // Lets FFmpeg open encoders it marks as experimental, which it would otherwise refuse. It has
    // to be set before the open below.
    context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    int ret = avcodec_open2(context, codec, nullptr);
    if (ret < 0) {
        ONAIR_LOGW(LOG_AUDIO_OPEN, ErrorText(ret).c_str());
        return false;
    }
    avcodec_parameters_from_context(stream->codecpar, context);
    // The encoder settles its frame size while opening, so this cannot be read earlier.
    state_.frameSize = context->frame_size != 0 ? context->frame_size : kDefaultFrameSize;
    // Room for exactly one encoder frame; EncodeAudioFrames refills it for each one.
    ret = av_samples_alloc(state_.samples, nullptr, context->ch_layout.nb_channels, state_.frameSize,
                           context->sample_fmt, 0);
    if (ret < 0) {
        ONAIR_LOGW(LOG_NO_AUDIO_BUFFER, ErrorText(ret).c_str());
        return false;
    }
    return true;
}

bool Output::OpenOutput() {
    const Config& config = state_.config;
    AVFormatContext* context = state_.context;
    // A container with AVFMT_NOFILE does its own I/O, so there is nothing to open and fileOpen
    // stays false.
    if ((context->oformat->flags & AVFMT_NOFILE) == 0) {
        // A network peer over TLS is verified as every other of the library's.
        net::MediaTls::Options tls;
        std::string refused;
        if (!net::MediaTls::OptionsFor(&tls, &refused)) {
            ONAIR_LOGW(LOG_OPEN_FAILED, config.url.c_str(), refused.c_str());
            return false;
        }
        AVDictionary* options = nullptr;
        for (const auto& [name, value] : tls) av_dict_set(&options, name.c_str(), value.c_str(), 0);
        const int ret = avio_open2(&context->pb, config.url.c_str(), AVIO_FLAG_WRITE, nullptr, &options);
        // avio_open2 leaves the options it did not use in the dictionary, so it is freed on
        // success and on failure.
        av_dict_free(&options);
        if (ret < 0) {
            ONAIR_LOGW(LOG_OPEN_FAILED, config.url.c_str(), ErrorText(ret).c_str());
            return false;
        }
        state_.fileOpen = true;
    }
    // The container frees its URL with av_free, so the old one is released and the new one must
    // come from FFmpeg's allocator.
    av_free(context->url);
    context->url = av_strdup(config.url.substr(0, kMaxUrl).c_str());
    AVDictionary* dict = nullptr;
    // Splits "a=1 b=2" into two entries. An empty text is valid and leaves the dictionary null.
    int ret = av_dict_parse_string(&dict, config.muxerSettings.c_str(), "=", " ", 0);
    if (ret < 0) {
        ONAIR_LOGW(LOG_BAD_SETTINGS, ErrorText(ret).c_str(), config.muxerSettings.c_str());
        // Entries parsed before the bad one are already in the dictionary, so it needs freeing
        // here as well.
        av_dict_free(&dict);
        return false;
    }
    if (av_dict_count(dict) > 0) ONAIR_LOGI(LOG_USING_SETTINGS, FFmpegFormats::SettingLines(dict).c_str());
    // The muxer may replace the streams' time bases here, which is why packets are rescaled before
    // they are written.
    ret = avformat_write_header(context, &dict);
    av_dict_free(&dict);
    if (ret < 0) {
        ONAIR_LOGW(LOG_HEADER_FAILED, config.url.c_str(), ErrorText(ret).c_str());
        return false;
    }
    return true;
}

// From the encoder's time base to the stream's.
void Rescale(AVPacket* packet, const AVCodecContext* codec, const AVStream* stream) {
    // AV_ROUND_PASS_MINMAX hands AV_NOPTS_VALUE through unchanged instead of scaling it like a
    // time. From 1/30 to a stream base of 1/1000, pts 1 becomes 33 and pts 3 becomes 100.
    const auto rounding = static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX);
    packet->pts = av_rescale_q_rnd(packet->pts, codec->time_base, stream->time_base, rounding);
    packet->dts = av_rescale_q_rnd(packet->dts, codec->time_base, stream->time_base, rounding);
    packet->duration = av_rescale_q(packet->duration, codec->time_base, stream->time_base);
    // The write thread finds the stream by this index, and the muxer sorts the packet by it.
    packet->stream_index = stream->index;
}

void Output::Queue(AVPacket* packet, AVCodecContext* codec, AVStream* stream) {
    Rescale(packet, codec, stream);
    PacketPtr queued(av_packet_alloc());
    if (!queued) return;
    // Moves the data over and leaves the caller's packet blank, ready for its next
    // avcodec_receive_packet.
    av_packet_move_ref(queued.get(), packet);
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        packets_.push_back(std::move(queued));
    }
    // Notified after the lock is released, so the woken thread does not run straight into it.
    writeWake_.notify_one();
}

void Output::ReceiveVideo(video_data* frame) {
    std::lock_guard<std::mutex> lock(encodingMutex_);
    // Also catches frames that arrive after FullStop has freed the state, since Free clears both
    // fields.
    if (!state_.initialized || state_.videoStream == nullptr) return;
    if (videoStartTime_ == 0) videoStartTime_ = frame->timestamp;
    if (state_.startTimestamp == 0) state_.startTimestamp = frame->timestamp;
    const Config& config = state_.config;
    if (state_.scaler != nullptr) {
        sws_scale(state_.scaler, frame->data, reinterpret_cast<const int*>(frame->linesize), 0, config.height,
                  state_.dstData, state_.dstLinesize);
    } else {
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(config.format);
        const int planes = av_pix_fmt_count_planes(config.format);
        for (int plane = 0; plane < planes && plane < MAX_AV_PLANES; ++plane) {
            // Chroma planes can have fewer rows: for 1080-line NV12 the shift is 1, which gives
            // 540, while for I444 it is 0 and keeps 1080.
            const int rows = plane == 0 ? config.height : (config.height >> descriptor->log2_chroma_h);
            // The two pictures can pad their rows differently; the shorter stride keeps the copy
            // inside both.
            const int bytes = std::min(state_.dstLinesize[plane], static_cast<int>(frame->linesize[plane]));
            for (int row = 0; row < rows; ++row) {
                std::memcpy(state_.dstData[plane] + row * state_.dstLinesize[plane],
                            frame->data[plane] + static_cast<size_t>(row) * frame->linesize[plane], bytes);
            }
        }
    }
    AVFrame* picture = state_.videoFrame;
    for (int i = 0; i < 4; ++i) {
        picture->data[i] = state_.dstData[i];
        picture->linesize[i] = state_.dstLinesize[i];
    }
    // The time is the frame count, not the libobs timestamp: at 30 fps, frame 90 stands at 3
    // seconds. A frame the encoder refuses does not advance the count.
    picture->pts = static_cast<int64_t>(state_.totalFrames);
    int ret = avcodec_send_frame(state_.videoContext, picture);
    if (ret < 0) {
        ONAIR_LOGW(LOG_ENCODE_VIDEO, ErrorText(ret).c_str());
        return;
    }
    AVPacket* packet = av_packet_alloc();
    // One picture may yield no packet while the encoder looks ahead, or several at once, so this
    // reads until the encoder has nothing ready.
    while (packet != nullptr && avcodec_receive_packet(state_.videoContext, packet) == 0) {
        Queue(packet, state_.videoContext, state_.videoStream);
    }
    av_packet_free(&packet);
    ++state_.totalFrames;
}

void Output::EncodeAudioFrames() {
    // Bytes per plane of one encoder frame: 1024 samples of planar float make 4096.
    const size_t frameBytes = static_cast<size_t>(state_.frameSize) * state_.planeBytesPerSample;
    AVCodecContext* context = state_.audioContext;
    // The first plane's length stands for the others. If 544 samples are waiting and 1024 arrive,
    // one frame of 1024 is encoded and 544 stay for the next call.
    while (state_.planeQueues[0].size() >= frameBytes) {
        for (int plane = 0; plane < state_.planes; ++plane) {
            std::vector<uint8_t>& queue = state_.planeQueues[plane];
            std::memcpy(state_.samples[plane], queue.data(), frameBytes);
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(frameBytes));
        }
        AVFrame* frame = state_.audioFrame;
        // Clears the previous round's fields, including the channel layout, before they are set
        // anew.
        av_frame_unref(frame);
        frame->nb_samples = state_.frameSize;
        frame->format = context->sample_fmt;
        frame->sample_rate = context->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        frame->pts = av_rescale_q(static_cast<int64_t>(state_.totalSamples), AVRational{1, state_.sampleRate},
                                  context->time_base);
        // Points the frame at the sample buffer without copying. The buffer belongs to the state,
        // so the frame does not free it.
        int ret = avcodec_fill_audio_frame(frame, context->ch_layout.nb_channels, context->sample_fmt,
                                           state_.samples[0], static_cast<int>(frameBytes) * state_.planes, 1);
        if (ret < 0) {
            ONAIR_LOGW(LOG_FILL_AUDIO, ErrorText(ret).c_str());
            return;
        }
        // Counted before the encoder is asked, so a refused frame leaves a gap in the audio
        // instead of moving later sound forward.
        state_.totalSamples += static_cast<uint64_t>(state_.frameSize);
        ret = avcodec_send_frame(context, frame);
        if (ret < 0) {
            ONAIR_LOGW(LOG_ENCODE_AUDIO, ErrorText(ret).c_str());
            continue;
        }
        AVPacket* packet = av_packet_alloc();
        while (packet != nullptr && avcodec_receive_packet(context, packet) == 0) {
            Queue(packet, context, state_.audioStream);
        }
        av_packet_free(&packet);
    }
}

void Output::ReceiveAudio(audio_data* data) {
    std::lock_guard<std::mutex> lock(encodingMutex_);
    // The first video frame sets the run's zero point; audio that comes before it has nothing to
    // align to and is dropped.
    if (!state_.initialized || state_.audioStream == nullptr || state_.startTimestamp == 0) return;
    const AudioTrim trim = FFmpegOutput::TrimAudio(data->timestamp, data->frames,
                                                   static_cast<uint32_t>(state_.sampleRate), state_.startTimestamp);
    if (trim.drop) return;
    if (audioStartTime_ == 0) audioStartTime_ = trim.timestamp;
    // With 480 frames to skip at 4 bytes each, copying starts at byte 1920 of the plane; of a
    // 1024-frame block, 2176 bytes are queued.
    const size_t skip = trim.skipFrames * state_.planeBytesPerSample;
    const size_t bytes = data->frames * state_.planeBytesPerSample;
    for (int plane = 0; plane < state_.planes && plane < kMaxPlanes; ++plane) {
        if (data->data[plane] == nullptr) continue;
        state_.planeQueues[plane].insert(state_.planeQueues[plane].end(), data->data[plane] + skip,
                                         data->data[plane] + bytes);
    }
    EncodeAudioFrames();
}

void Output::WriteThread() {
    for (;;) {
        PacketPtr packet;
        {
            std::unique_lock<std::mutex> lock(writeMutex_);
            writeWake_.wait(lock, [this] { return stopWriting_ || !packets_.empty(); });
            // Looked at before the queue, so on a full stop the remaining packets stay there for
            // FinishFile to write.
            if (stopWriting_) break;
            packet = std::move(packets_.front());
            packets_.pop_front();
        }
        AVStream* stream = nullptr;
        AVFormatContext* context = nullptr;
        {
            // Held just for the lookup. The write below runs without it, so a slow disk or network
            // does not hold up the encoding callbacks.
            std::lock_guard<std::mutex> lock(encodingMutex_);
            context = state_.context;
            if (context != nullptr && packet->stream_index < static_cast<int>(context->nb_streams)) {
                stream = context->streams[packet->stream_index];
            }
        }
        if (stream == nullptr) continue;
        if (stopping_) {
            const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
            const uint64_t start = video ? videoStartTime_.load() : audioStartTime_.load();
            const auto offset = static_cast<uint64_t>(
                av_rescale_q(packet->dts, stream->time_base, AVRational{1, static_cast<int>(kNsPerSecond)}));
            // Start time plus packet time gives the packet's place on the libobs clock: a start at
            // 5 s and a dts of 2 s make 7 s. A slightly negative dts works too, because the
            // unsigned sum wraps back. The packet that reaches the stop time is not written.
            if (start + offset >= stopTime_) {
                if (active_) {
                    obs_output_end_data_capture(output_);
                    // The argument keeps FullStop from joining the thread it is running on;
                    // JoinThreads collects that thread later.
                    FullStop(true);
                }
                break;
            }
        }
        // The container is written by this thread only; the full stop frees it after this thread ends.
        const int ret = av_interleaved_write_frame(context, packet.get());
        if (ret < 0) {
            ONAIR_LOGW(LOG_WRITE_FAILED, ErrorText(ret).c_str());
            writeThreadActive_ = false;
            // A full disk has its own stop code, so it can be told apart from other write errors.
            obs_output_signal_stop(output_, ret == AVERROR(ENOSPC) ? OBS_OUTPUT_NO_SPACE : OBS_OUTPUT_ERROR);
            FullStop(true);
            break;
        }
    }
    writeThreadActive_ = false;
}

// The caller holds the encoding lock. The trailer is not written here but by the Free that
// follows.
void Output::FinishFile(std::deque<PacketPtr>& left) {
    AVFormatContext* context = state_.context;
    if (!state_.initialized || context == nullptr) return;
    for (PacketPtr& packet : left) {
        const int ret = av_interleaved_write_frame(context, packet.get());
        if (ret < 0) {
            ONAIR_LOGW(LOG_WRITE_FAILED, ErrorText(ret).c_str());
            return;
        }
    }
    const std::pair<AVCodecContext*, AVStream*> encoders[] = {{state_.videoContext, state_.videoStream},
                                                              {state_.audioContext, state_.audioStream}};
    PacketPtr packet(av_packet_alloc());
    for (const auto& [codec, stream] : encoders) {
        // A null frame tells the encoder that the input has ended; it then gives out what it held
        // back. It takes no more frames after that, which is fine as the state is freed next.
        if (codec == nullptr || stream == nullptr || packet == nullptr || avcodec_send_frame(codec, nullptr) < 0) {
            continue;
        }
        while (avcodec_receive_packet(codec, packet.get()) == 0) {
            // These packets bypass Queue and its rescaling, as no thread is left to empty the
            // queue, so they are converted here.
            Rescale(packet.get(), codec, stream);
            const int ret = av_interleaved_write_frame(context, packet.get());
            if (ret < 0) {
                ONAIR_LOGW(LOG_WRITE_FAILED, ErrorText(ret).c_str());
                return;
            }
        }
    }
}

void Output::FullStop(bool onWriteThread) {
    if (!onWriteThread) {
        {
            std::lock_guard<std::mutex> lock(writeMutex_);
            // Changed under the lock, so the write thread cannot miss it between checking its
            // condition and falling asleep.
            stopWriting_ = true;
        }
        writeWake_.notify_all();
        // Joined with neither mutex held, because the write thread may need both before it can
        // end.
        if (writeThread_ && writeThread_->joinable()) writeThread_->join();
        writeThread_.reset();
        writeThreadActive_ = false;
    }
    std::deque<PacketPtr> left;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        // Empties the queue whoever ends the run, so that no packet of this run reaches the next
        // container.
        left.swap(packets_);
    }
    {
        // On the write thread the run ends at its stop time or at a failed write: nothing more is written then.
        std::lock_guard<std::mutex> lock(encodingMutex_);
        if (!onWriteThread) FinishFile(left);
        state_.Free();
    }
    // Cleared after the state is freed, so Start refuses a new run until the old one is fully
    // gone.
    active_ = false;
}

void Output::Stop(uint64_t ts) {
    if (!active_) return;
    if (ts != 0) {
        // Stored before stopping_, because the write thread reads the time as soon as it sees the
        // flag.
        stopTime_ = ts;
        stopping_ = true;
        // Capture goes on for now: the write thread ends the run when a packet reaches the stop
        // time, so it needs further packets to get there.
        return;
    }
    // With a time of 0 the run ends at once. Capture is ended before FullStop flushes the encoders
    // and frees them.
    obs_output_end_data_capture(output_);
    FullStop(false);
}

Output* Of(void* data) { return static_cast<Output*>(data); }

}  // namespace

// Cuts a block at the run's start. With the start at 1,000,000,000 ns, a block of 1024 frames at
// 48,000 Hz stamped 990,000,000 ends at 1,011,333,333, so it is kept: 10 ms make 480 frames to
// skip, and the timestamp becomes 1,000,000,000.
AudioTrim FFmpegOutput::TrimAudio(uint64_t timestamp, uint32_t frames, uint32_t sampleRate, uint64_t startNs) {
    AudioTrim trim;
    trim.timestamp = timestamp;
    // Without a sample rate no duration can be computed, so the block passes untouched instead of
    // dividing by zero.
    if (sampleRate == 0) return trim;
    const uint64_t end = timestamp + static_cast<uint64_t>(frames) * kNsPerSecond / sampleRate;
    // A block that ends exactly at the start holds nothing to keep and is dropped too.
    if (end <= startNs) {
        trim.drop = true;
        return trim;
    }
    if (timestamp < startNs) {
        // The block ends after the start, so the skip is smaller than its frame count and at least
        // one frame stays. Rounding down can leave the first kept sample a fraction of a sample
        // early.
        trim.skipFrames = static_cast<uint32_t>((startNs - timestamp) * sampleRate / kNsPerSecond);
        trim.timestamp = timestamp + static_cast<uint64_t>(trim.skipFrames) * kNsPerSecond / sampleRate;
    }
    return trim;
}

bool FFmpegOutput::UsesScaler(void* data) { return data != nullptr && Of(data)->UsesScaler(); }

struct obs_output_info FFmpegOutput::Info() {
    struct obs_output_info info {};
    info.id = kId;
    // Audio and video without the encoded flag: libobs delivers raw frames to the two raw
    // callbacks, and the encoding happens in this output.
    info.flags = OBS_OUTPUT_AV;
    info.get_name = [](void*) { return obs_module_text(kTextName); };
    info.create = [](obs_data_t*, obs_output_t* output) -> void* {
        InstallFFmpegLog();
        return std::make_unique<Output>(output).release();  // libobs keeps it until destroy
    };
    // Takes back the ownership that create released; the Output destructor then ends a running
    // capture and joins the threads.
    info.destroy = [](void* data) { std::unique_ptr<Output> owned(Of(data)); };
    info.start = [](void* data) { return Of(data)->Start(); };
    info.stop = [](void* data, uint64_t ts) { Of(data)->Stop(ts); };
    info.raw_video = [](void* data, video_data* frame) { Of(data)->ReceiveVideo(frame); };
    info.raw_audio = [](void* data, audio_data* frames) { Of(data)->ReceiveAudio(frames); };
    return info;
}

void FFmpegOutput::Install() { obs_func::ModuleTable::SetOutput(kId, Info()); }

}  // namespace onair_modules
