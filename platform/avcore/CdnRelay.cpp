// The media server's relay of a publish to its push URL: H.264 and AAC in FLV over RTMP.
#include "avcore/CdnRelay.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
}

namespace avcore {

namespace {

// Sends one published stream on to an RTMP server from a thread of its own. Picture, Sound and
// LiveMessage check and copy their input, and Queue stamps it with its arrival time. Run hands the
// items one by one to Handle, which opens the stream when needed and calls SendPicture or
// SendSound; both end in Encode, which writes the packets. Callers and thread share the queue
// under mutex_, while the stream, the waiting messages and the retry time are touched by the
// thread alone. A failure destroys the stream through Fail, and a later item opens a new one.
constexpr char kScheme[] = "rtmp://";
constexpr char kSeiOption[] = "&sei=true";
constexpr char kWhitelist[] = "rtmp,tcp";
constexpr char kVideoEncoder[] = "libx264";
constexpr int kDefaultBitrate = 800'000;
constexpr int kAudioBitrate = 48'000;
constexpr int kDefaultSampleRate = 16'000;
constexpr int kDefaultChannels = 1;
constexpr int kSoundBits = 16;
constexpr int kKeySeconds = 2;
constexpr int64_t kRetryMs = 1000;
// A connection or write that goes this long without progress breaks the stream.
constexpr char kIoTimeoutUs[] = "5000000";
// The queue holds about two seconds.
constexpr size_t kMaxPictures = 60;
constexpr size_t kMaxSounds = 200;
constexpr size_t kMaxMessages = 16;
constexpr size_t kMessageIdSize = 16;
constexpr uint8_t kSeiNal = 6;
constexpr uint8_t kUserDataUnregistered = 5;
constexpr uint8_t kStopBit = 0x80;
constexpr uint8_t kEscape = 3;
constexpr AVRational kMilliseconds{1, 1000};

// A steady clock, so that a change of the wall clock cannot bend timestamps or the retry wait. Its
// values mean something only relative to each other.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The option is addressed to this relay, which reads it as the wish for live messages, so it is
// cut off before the URL goes to the server.
std::string TargetOf(const std::string& url) {
    return EndsWith(url, kSeiOption) ? url.substr(0, url.size() - std::strlen(kSeiOption)) : url;
}

// "rtmp://host:port/app" of a URL: the stream name may be a key, so the log leaves it out.
std::string WhereOf(const std::string& url) {
    const size_t host = url.find('/', std::strlen(kScheme));
    if (host == std::string::npos) {
        return url;
    }
    const size_t app = url.find('/', host + 1);
    return app == std::string::npos ? url : url.substr(0, app);
}

std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A user-data SEI unit in start-code form: the message's id, then its bytes, escaped as H.264 requires.
std::vector<uint8_t> SeiUnit(const std::string& message) {
    std::vector<uint8_t> payload{kUserDataUnregistered};
    size_t size = message.size();
    // The SEI length is a run of 255s closed by a smaller byte: 300 goes out as 255, 45. Exactly
    // 255 goes out as 255, 0, because the closing byte is always needed.
    for (; size >= 255; size -= 255) {
        payload.push_back(255);
    }
    payload.push_back(static_cast<uint8_t>(size));
    payload.insert(payload.end(), message.begin(), message.end());
    payload.push_back(kStopBit);
    std::vector<uint8_t> unit{0, 0, 0, 1, kSeiNal};
    int zeros = 0;
    for (const uint8_t byte : payload) {
        // Two zeros followed by a byte of 3 or less could be taken for a start code, so an escape
        // byte goes between: 00 00 01 becomes 00 00 03 01. The unit's own start code was written
        // before the loop and stays as it is.
        if (zeros >= 2 && byte <= kEscape) {
            unit.push_back(kEscape);
            zeros = 0;
        }
        unit.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
}

}  // namespace

// Everything that belongs to one connection, from encoders to timestamps. It is filled step by
// step by Open and may be destroyed half built, so each pointer stays null until its object
// exists. Without video the width and height stay 0.
struct CdnRelay::Stream {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoTrack = nullptr;
    AVStream* audioTrack = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    bool headerWritten = false;
    int width = 0;
    int height = 0;
    int64_t startMs = 0;
    // One below the first valid time, so that the first picture can get 0.
    int64_t lastPictureMs = -1;
    bool soundStarted = false;
    int64_t nextSoundPts = 0;                 // in samples
    std::vector<std::vector<float>> pending;  // per channel, not yet encoded

    ~Stream() {
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&sound);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format != nullptr) {
            // The connection hangs on the format context, so it has to be closed before the
            // context is freed.
            avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

bool CdnRelay::Relays(const std::string& url) {
    return url.rfind(kScheme, 0) == 0 && url.size() > std::strlen(kScheme);
}

CdnRelay::CdnRelay(uint32_t streamId, const std::string& url, bool video, bool audio)
    : streamId_(streamId),
      target_(TargetOf(url)),
      where_(WhereOf(url)),
      liveMessages_(EndsWith(url, kSeiOption)),
      video_(video),
      audio_(audio) {
    // Started in the body, when the members that the initialiser list sets are ready for Run to
    // read.
    thread_ = std::thread([this] { Run(); });
}

CdnRelay::~CdnRelay() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex so that the change cannot fall between Run's test of the condition
        // and its sleep, where the wake-up would be lost. Items still queued are discarded; a
        // network call in progress ends through Interrupted.
        stop_.store(true);
    }
    wake_.notify_all();
    thread_.join();
}

void CdnRelay::Picture(const uint8_t* i420, int width, int height, int fps, int bitrate) {
    if (!video_ || i420 == nullptr || width <= 0 || height <= 0) {
        return;
    }
    Item item;
    item.kind = Item::Kind::kPicture;
    // The bytes are copied, so the caller may reuse its buffer on return. The buffer must hold a
    // full I420 frame, 345600 bytes for 640x360, because its length is not passed and cannot be
    // checked.
    item.bytes.assign(i420, i420 + static_cast<size_t>(width) * height * 3 / 2);
    item.width = width;
    item.height = height;
    item.fps = fps;
    item.bitrate = bitrate;
    Queue(std::move(item));
}

void CdnRelay::Sound(const uint8_t* pcm, int bytes, int sampleRate, int channels, int bits) {
    // Only 16-bit samples are taken, since SendSound reads the bytes as int16_t.
    if (!audio_ || pcm == nullptr || bytes <= 0 || sampleRate <= 0 || channels <= 0 || bits != kSoundBits) {
        return;
    }
    Item item;
    item.kind = Item::Kind::kSound;
    item.bytes.assign(pcm, pcm + bytes);
    item.sampleRate = sampleRate;
    item.channels = channels;
    Queue(std::move(item));
}

// Messages travel inside video packets, so a relay without video ignores them, as does one whose
// URL lacks the option.
void CdnRelay::LiveMessage(const std::string& id, const std::string& bytes) {
    if (!liveMessages_ || !video_ || id.size() != kMessageIdSize) {
        return;
    }
    Item item;
    item.kind = Item::Kind::kMessage;
    // The id and the bytes are joined here, the id first, which is the order the SEI payload
    // needs.
    item.id = id + bytes;
    Queue(std::move(item));
}

void CdnRelay::Queue(Item item) {
    // Stamped on arrival, not when the thread gets to it, so a slow connection does not distort
    // the timing of the stream.
    item.atMs = NowMs();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto dropOldest = [this](Item::Kind kind) {
            auto it = std::find_if(items_.begin(), items_.end(), [kind](const Item& i) { return i.kind == kind; });
            if (it != items_.end()) {
                items_.erase(it);
            }
        };
        // When the network lags, the oldest picture makes room for the new one: the 61st raises
        // the count to 61, one is erased and the count returns to 60. Sounds have their own limit,
        // so neither kind pushes out the other.
        if (item.kind == Item::Kind::kPicture && ++pictures_ > kMaxPictures) {
            dropOldest(Item::Kind::kPicture);
            --pictures_;
        }
        if (item.kind == Item::Kind::kSound && ++sounds_ > kMaxSounds) {
            dropOldest(Item::Kind::kSound);
            --sounds_;
        }
        items_.push_back(std::move(item));
    }
    wake_.notify_one();
}

void CdnRelay::Run() {
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stop_.load() || !items_.empty(); });
            if (stop_.load()) {
                break;
            }
            item = std::move(items_.front());
            items_.pop_front();
            // The counts must follow each item taken out, or Queue would start dropping although
            // there is room.
            pictures_ -= item.kind == Item::Kind::kPicture ? 1 : 0;
            sounds_ -= item.kind == Item::Kind::kSound ? 1 : 0;
        }
        // Runs without the lock: connecting and writing can block for seconds, and callers must
        // still be able to queue.
        Handle(item);
    }
    Close();
}

void CdnRelay::Handle(Item& item) {
    switch (item.kind) {
        case Item::Kind::kMessage:
            // Messages wait here for the next video packet. Once 16 are waiting, further ones are
            // dropped.
            if (messages_.size() < kMaxMessages) {
                messages_.push_back(std::move(item.id));
            }
            return;
        case Item::Kind::kSound:
            // Remembered even while no stream is open, so that a picture that opens one later sets
            // up the sound encoder with the real format.
            soundRate_ = item.sampleRate;
            soundChannels_ = item.channels;
            // An open encoder cannot change its rate or channel count, so a new format needs a new
            // stream. Close does not set the retry time, so reopening need not wait for it.
            if (stream_ && stream_->audio != nullptr &&
                (stream_->audio->sample_rate != item.sampleRate ||
                 static_cast<int>(stream_->pending.size()) != item.channels)) {
                std::fprintf(stderr,
                             "[avcore] relay of stream %u to %s: the sound is now %d Hz, %d channels, "
                             "starting again\n",
                             streamId_, where_.c_str(), item.sampleRate, item.channels);
                Close();
            }
            // Sound opens a stream only in a relay without video. With video the picture size must
            // be known first, so sound that comes before the first picture is not sent.
            if (!stream_ && !video_ && item.atMs >= retryAtMs_) {
                Open(item);
            }
            if (stream_) {
                SendSound(item);
            }
            return;
        case Item::Kind::kPicture:
            if (stream_ && (stream_->width != item.width || stream_->height != item.height)) {
                std::fprintf(stderr, "[avcore] relay of stream %u to %s: the picture is now %dx%d, starting again\n",
                             streamId_, where_.c_str(), item.width, item.height);
                Close();
            }
            // The item's arrival time is compared, not the current time: after a failure that sets
            // the retry to 6000, a picture queued at 5990 is skipped even if it is handled later,
            // and one from 6001 opens the stream.
            if (!stream_ && item.atMs >= retryAtMs_) {
                Open(item);
            }
            if (stream_) {
                SendPicture(item);
            }
            return;
    }
}

bool CdnRelay::Open(const Item& first) {
    auto stream = std::make_unique<Stream>();
    Stream& s = *stream;
    // Ownership moves to the member before anything can fail, because Fail cleans up by resetting
    // stream_. The reference s stays valid until then; after any Fail it dangles, so each failure
    // returns at once.
    stream_ = std::move(stream);
    s.startMs = first.atMs;
    int code = avformat_alloc_output_context2(&s.format, nullptr, "flv", target_.c_str());
    if (code < 0 || s.format == nullptr) {
        Fail("no FLV output", code);
        return false;
    }
    // FFmpeg polls this during blocking network calls, which lets the destructor end them early.
    s.format->interrupt_callback.callback = &CdnRelay::Interrupted;
    s.format->interrupt_callback.opaque = this;
    if (video_) {
        const AVCodec* codec = avcodec_find_encoder_by_name(kVideoEncoder);
        s.video = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (s.video == nullptr) {
            Fail("no H.264 encoder", AVERROR_ENCODER_NOT_FOUND);
            return false;
        }
        const int fps = first.fps > 0 ? first.fps : 15;
        s.width = first.width;
        s.height = first.height;
        s.video->width = first.width;
        s.video->height = first.height;
        s.video->pix_fmt = AV_PIX_FMT_YUV420P;
        s.video->time_base = kMilliseconds;
        s.video->framerate = AVRational{fps, 1};
        s.video->bit_rate = first.bitrate > 0 ? first.bitrate : kDefaultBitrate;
        // Counted in frames: 15 per second gives a key frame at least every 30, so a viewer who
        // joins waits about two seconds at most for a picture.
        s.video->gop_size = fps * kKeySeconds;
        // Without B-frames the packets leave in the order of the pictures, so none has to be held
        // back for reordering.
        s.video->max_b_frames = 0;
        s.video->thread_count = 1;
        // FLV carries the codec setup once, ahead of the frames, so the encoder must put it in its
        // extradata rather than in the packets.
        s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(s.video->priv_data, "preset", "ultrafast", 0);
        av_opt_set(s.video->priv_data, "tune", "zerolatency", 0);
        if ((code = avcodec_open2(s.video, codec, nullptr)) < 0) {
            Fail("the H.264 encoder did not open", code);
            return false;
        }
        s.videoTrack = avformat_new_stream(s.format, nullptr);
        s.picture = av_frame_alloc();
        if (s.videoTrack == nullptr || s.picture == nullptr) {
            Fail("no video track", AVERROR(ENOMEM));
            return false;
        }
        // Has to follow avcodec_open2, which produces the extradata copied here.
        avcodec_parameters_from_context(s.videoTrack->codecpar, s.video);
        s.videoTrack->time_base = kMilliseconds;
        s.picture->format = AV_PIX_FMT_YUV420P;
        s.picture->width = first.width;
        s.picture->height = first.height;
        if ((code = av_frame_get_buffer(s.picture, 0)) < 0) {
            Fail("no picture buffer", code);
            return false;
        }
    }
    if (audio_) {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        s.audio = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        if (s.audio == nullptr) {
            Fail("no AAC encoder", AVERROR_ENCODER_NOT_FOUND);
            return false;
        }
        // Before any sound has arrived the track opens with the defaults, 16000 Hz mono. If the
        // first block turns out to be 48000 Hz stereo, Handle closes the stream and the next
        // picture opens it with that format.
        const int rate = soundRate_ > 0 ? soundRate_ : kDefaultSampleRate;
        const int channels = soundChannels_ > 0 ? soundChannels_ : kDefaultChannels;
        s.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        s.audio->sample_rate = rate;
        av_channel_layout_default(&s.audio->ch_layout, channels);
        s.audio->bit_rate = kAudioBitrate;
        s.audio->time_base = AVRational{1, rate};
        s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((code = avcodec_open2(s.audio, codec, nullptr)) < 0) {
            Fail("the AAC encoder did not open", code);
            return false;
        }
        s.audioTrack = avformat_new_stream(s.format, nullptr);
        s.sound = av_frame_alloc();
        if (s.audioTrack == nullptr || s.sound == nullptr) {
            Fail("no audio track", AVERROR(ENOMEM));
            return false;
        }
        avcodec_parameters_from_context(s.audioTrack->codecpar, s.audio);
        s.audioTrack->time_base = s.audio->time_base;
        s.sound->format = AV_SAMPLE_FMT_FLTP;
        s.sound->sample_rate = rate;
        // The encoder sets its frame size when it opens, so the buffer can be sized only now.
        s.sound->nb_samples = s.audio->frame_size;
        av_channel_layout_copy(&s.sound->ch_layout, &s.audio->ch_layout);
        if ((code = av_frame_get_buffer(s.sound, 0)) < 0) {
            Fail("no sound buffer", code);
            return false;
        }
        s.pending.assign(static_cast<size_t>(channels), {});
    }
    s.packet = av_packet_alloc();
    if (s.packet == nullptr) {
        Fail("no packet", AVERROR(ENOMEM));
        return false;
    }
    AVDictionary* options = nullptr;
    // FFmpeg's RTMP runs over a nested TCP connection, so both protocols must be listed.
    av_dict_set(&options, "protocol_whitelist", kWhitelist, 0);
    av_dict_set(&options, "rw_timeout", kIoTimeoutUs, 0);
    code = avio_open2(&s.format->pb, target_.c_str(), AVIO_FLAG_WRITE, &s.format->interrupt_callback, &options);
    av_dict_free(&options);
    if (code < 0) {
        Fail("cannot connect", code);
        return false;
    }
    if ((code = avformat_write_header(s.format, nullptr)) < 0) {
        Fail("the server did not take the stream", code);
        return false;
    }
    s.headerWritten = true;
    std::fprintf(stderr, "[avcore] relay of stream %u to %s: sending\n", streamId_, where_.c_str());
    failing_ = false;
    return true;
}

void CdnRelay::Close() {
    if (!stream_) {
        return;
    }
    // A trailer may only follow a header. It is also a network write, which the interrupt would
    // cut short during a stop, so it is skipped then.
    if (stream_->headerWritten && !stop_.load()) {
        av_write_trailer(stream_->format);
    }
    stream_.reset();
}

void CdnRelay::Fail(const char* what, int code) {
    // A stream that ends with the relay was interrupted on purpose: nothing failed.
    if (!failing_ && !stop_.load()) {
        std::fprintf(stderr, "[avcore] relay of stream %u to %s: %s (%s); trying again\n", streamId_, where_.c_str(),
                     what, ErrorText(code).c_str());
        failing_ = true;
    }
    // Destroys the stream that the callers are working on: after this call they must not touch it
    // or a reference into it.
    stream_.reset();
    retryAtMs_ = NowMs() + kRetryMs;
}

int CdnRelay::Interrupted(void* self) { return static_cast<CdnRelay*>(self)->stop_.load() ? 1 : 0; }

void CdnRelay::SendPicture(const Item& item) {
    Stream& s = *stream_;
    // The encoder may still hold a reference to the buffer of the last picture; this gives the
    // frame a fresh one if so.
    if (av_frame_make_writable(s.picture) < 0) {
        Fail("no picture buffer", AVERROR(ENOMEM));
        return;
    }
    const uint8_t* plane = item.bytes.data();
    for (int p = 0; p < 3; ++p) {
        const int width = p == 0 ? item.width : item.width / 2;
        const int height = p == 0 ? item.height : item.height / 2;
        for (int row = 0; row < height; ++row) {
            // Copied row by row because the frame's rows may be padded: linesize can exceed the
            // width, while the source planes are packed one after another.
            std::memcpy(s.picture->data[p] + static_cast<ptrdiff_t>(row) * s.picture->linesize[p], plane, width);
            plane += width;
        }
    }
    // Timestamps must rise strictly even when two pictures arrive in the same millisecond: after
    // 33, another picture at 33 is stamped 34.
    s.lastPictureMs = std::max(s.lastPictureMs + 1, item.atMs - s.startMs);
    s.picture->pts = s.lastPictureMs;
    Encode(true, s.picture);
}

void CdnRelay::SendSound(const Item& item) {
    Stream& s = *stream_;
    if (s.audio == nullptr) {
        return;
    }
    const int channels = static_cast<int>(s.pending.size());
    if (item.sampleRate != s.audio->sample_rate || item.channels != channels) {
        return;
    }
    if (!s.soundStarted) {
        s.soundStarted = true;
        // Only the first block is placed by its arrival time; from then on the samples are
        // counted, so uneven arrival does not tear the sound. A first block 250 ms after the start
        // at 16000 Hz begins at sample 4000.
        s.nextSoundPts = std::max<int64_t>(0, item.atMs - s.startMs) * s.audio->sample_rate / 1000;
    }
    const size_t frames = item.bytes.size() / (sizeof(int16_t) * channels);
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            int16_t sample = 0;
            std::memcpy(&sample, item.bytes.data() + (i * channels + c) * sizeof(int16_t), sizeof sample);
            // Splits the interleaved samples into one float list per channel, as the encoder's
            // planar format wants, scaled to -1 up to just below 1: 16384 becomes 0.5.
            s.pending[c].push_back(static_cast<float>(sample) / 32768.0F);
        }
    }
    const size_t frameSize = static_cast<size_t>(s.audio->frame_size);
    // The encoder takes blocks of a fixed size, so the rest waits for the next call: with 1024 per
    // frame, four blocks of 320 give one frame and leave 256. stream_ is tested first because
    // Encode may have destroyed it, and s with it.
    while (stream_ && s.pending[0].size() >= frameSize) {
        if (av_frame_make_writable(s.sound) < 0) {
            Fail("no sound buffer", AVERROR(ENOMEM));
            return;
        }
        for (int c = 0; c < channels; ++c) {
            std::memcpy(s.sound->data[c], s.pending[c].data(), frameSize * sizeof(float));
            s.pending[c].erase(s.pending[c].begin(), s.pending[c].begin() + static_cast<ptrdiff_t>(frameSize));
        }
        // The encoder's packets come its priming earlier than the samples they carry: the frame is stamped that much
        // later so that the sound's first packet does not go out before the stream's first picture.
        s.sound->pts = s.nextSoundPts + s.audio->initial_padding;
        // Advanced before Encode, after which s may no longer exist.
        s.nextSoundPts += static_cast<int64_t>(frameSize);
        Encode(false, s.sound);
    }
}

bool CdnRelay::Encode(bool video, const void* frame) {
    Stream& s = *stream_;
    AVCodecContext* encoder = video ? s.video : s.audio;
    AVStream* track = video ? s.videoTrack : s.audioTrack;
    int code = avcodec_send_frame(encoder, static_cast<const AVFrame*>(frame));
    if (code < 0) {
        Fail("the encoder refused a frame", code);
        return false;
    }
    // One frame may yield no packet or several, so the encoder is emptied until it asks for more
    // input.
    while ((code = avcodec_receive_packet(encoder, s.packet)) >= 0) {
        // All waiting messages go in front of the picture's own data, in the order they came. Both
        // parts use start codes, so simply joining them gives a valid access unit.
        if (video && !messages_.empty()) {
            std::vector<uint8_t> units;
            for (const std::string& message : messages_) {
                const std::vector<uint8_t> unit = SeiUnit(message);
                units.insert(units.end(), unit.begin(), unit.end());
            }
            messages_.clear();
            AVPacket* joined = av_packet_alloc();
            if (joined == nullptr || av_new_packet(joined, static_cast<int>(units.size()) + s.packet->size) < 0) {
                // Out of memory: the picture goes out without its messages, which are lost, and
                // the stream goes on.
                av_packet_free(&joined);
            } else {
                std::memcpy(joined->data, units.data(), units.size());
                std::memcpy(joined->data + units.size(), s.packet->data, s.packet->size);
                // Carries over the timestamps and the key frame flag, which a new packet lacks.
                av_packet_copy_props(joined, s.packet);
                // The old data must be released first, since the move overwrites the packet
                // without freeing it.
                av_packet_unref(s.packet);
                av_packet_move_ref(s.packet, joined);
                av_packet_free(&joined);
            }
        }
        // Done per packet because writing the header may change the track's time base. FLV counts
        // milliseconds, so 16000 samples at 16000 Hz become 1000.
        av_packet_rescale_ts(s.packet, encoder->time_base, track->time_base);
        s.packet->stream_index = track->index;
        code = av_write_frame(s.format, s.packet);
        av_packet_unref(s.packet);
        if (code < 0) {
            Fail("the server dropped the stream", code);
            return false;
        }
    }
    // EAGAIN is the normal way out of the loop: the encoder wants the next frame.
    if (code != AVERROR(EAGAIN) && code != AVERROR_EOF) {
        Fail("the encoder failed", code);
        return false;
    }
    return true;
}

}  // namespace avcore
