// Audio output through libavdevice (PulseAudio, else ALSA) or a test's recording sink.
#include "player/AudioRenderer.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <mutex>

namespace playersdk {
namespace {

// Output names looked up in libavdevice: Init tries "pulse" first and "alsa" only if that fails.
// The "default" name goes to ALSA when the caller names no device.
constexpr char kPulse[] = "pulse";
constexpr char kAlsa[] = "alsa";
constexpr char kDefaultDevice[] = "default";

// Device outputs must be registered before av_guess_format can find them; the once flag makes
// repeated and concurrent calls harmless.
void RegisterDevices() {
    static std::once_flag once;
    std::call_once(once, [] { avdevice_register_all(); });
}

}  // namespace

AudioRenderer::~AudioRenderer() {
    // output_ is set only after its header was written, which av_write_trailer requires. With a
    // recording sink it stays null and nothing needs closing.
    if (output_ != nullptr) {
        av_write_trailer(output_);
        avformat_free_context(output_);
    }
}

int AudioRenderer::Init(unsigned channels, unsigned sampleRate, SampleFormat format, unsigned frames,
                        const AudioDevice* device) {
    // Recorded before the checks, so refused calls show up in the record too.
    PlayerControls::Instance().RecordCall("AudioInit(" + std::to_string(channels) + "," + std::to_string(sampleRate) +
                                          "," + std::to_string(format) + ")");
    (void)frames;
    // A renderer is set up once: after a success each further Init fails. After a failure ready_
    // is still false, so Init may be called again.
    if (ready_ || channels == 0 || sampleRate == 0 || format != kSampleS16) {
        return -1;
    }
    channels_ = static_cast<int>(channels);
    sampleRate_ = static_cast<int>(sampleRate);
    sink_ = PlayerControls::Instance().Sink();
    const char* name = device != nullptr && device->name != nullptr ? device->name : kDefaultDevice;
    // An installed sink short-circuits the condition, so no device is touched.
    if (!sink_ && !OpenDevice(kPulse, device != nullptr ? device->name : nullptr) && !OpenDevice(kAlsa, name)) {
        return -1;
    }
    ready_ = true;
    return 0;
}

// Builds a one-stream output of 16-bit little-endian PCM from channels_ and sampleRate_, which
// Init must have set. Each failure frees the context and leaves output_ null, so the next device
// can be tried.
bool AudioRenderer::OpenDevice(const char* deviceFormat, const char* deviceName) {
    RegisterDevices();
    const AVOutputFormat* format = av_guess_format(deviceFormat, nullptr, nullptr);
    if (format == nullptr) {
        return false;
    }
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, format, nullptr, deviceName) < 0 || output == nullptr) {
        return false;
    }
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr) {
        avformat_free_context(output);
        return false;
    }
    stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    stream->codecpar->sample_rate = sampleRate_;
    av_channel_layout_default(&stream->codecpar->ch_layout, channels_);
    stream->time_base = AVRational{1, sampleRate_};
    if (avformat_write_header(output, nullptr) < 0) {
        avformat_free_context(output);
        return false;
    }
    output_ = output;
    return true;
}

int AudioRenderer::Push(const Samples* block) {
    if (!ready_ || block == nullptr || block->data == nullptr || block->size <= 0 || block->format != kSampleS16) {
        return -1;
    }
    PlayerControls::Instance().RecordCall("AudioPush(" + std::to_string(block->size) + ")");
    if (!playing_) {
        // The bytes are copied, so the caller may reuse its buffer at once. Only the bytes are
        // kept; Play rebuilds the other fields from Init's values.
        queued_.emplace_back(reinterpret_cast<const char*>(block->data), static_cast<size_t>(block->size));
        return 0;
    }
    return Write(*block);
}

int AudioRenderer::Play() {
    PlayerControls::Instance().RecordCall("AudioPlay()");
    if (!ready_) {
        return -1;
    }
    playing_ = true;
    while (!queued_.empty()) {
        // The string is moved out and kept for the whole pass because block.data points into it.
        const std::string bytes = std::move(queued_.front());
        queued_.pop_front();
        Samples block;
        block.data = reinterpret_cast<const uint8_t*>(bytes.data());
        block.size = static_cast<int32_t>(bytes.size());
        block.format = kSampleS16;
        block.sampleRate = sampleRate_;
        block.channels = channels_;
        // Two bytes per sample and channel: 4096 bytes of stereo are 4096 / (2 * 2) = 1024 frames.
        block.frames = block.size / (2 * channels_);
        Write(block);
    }
    return 0;
}

int AudioRenderer::Write(const Samples& block) {
    // Must come first: with a sink there is no output_ to write to.
    if (sink_) {
        sink_(block);
        return 0;
    }
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr || av_new_packet(packet, block.size) < 0) {
        av_packet_free(&packet);
        return -1;
    }
    std::copy(block.data, block.data + block.size, packet->data);
    packet->pts = written_;
    packet->dts = written_;
    packet->stream_index = 0;
    // Advances after the packet is stamped, so the first packet carries 0 and, after 1024 frames,
    // the second carries 1024.
    written_ += block.size / (2 * channels_);
    const int result = av_write_frame(output_, packet);
    // av_write_frame does not take over the packet, so it is freed here whether or not the write
    // succeeded.
    av_packet_free(&packet);
    return result < 0 ? -1 : 0;
}

}  // namespace playersdk
