// Test helpers of the encoder modules: media-io outputs of the test's own that encoders are bound to, synthetic
// frames, libavcodec decoders that read the packets back, and an encoder instance driven through its kind's callbacks.
#pragma once

#include <media-io/audio-io.h>
#include <media-io/video-io.h>
#include <obs.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace onair_test {

// An open video output of the given format, size and rate; closed with the object.
class TestVideoOutput {
public:
    TestVideoOutput(enum video_format format, uint32_t width, uint32_t height, uint32_t fpsNum, uint32_t fpsDen);
    ~TestVideoOutput();
    TestVideoOutput(const TestVideoOutput&) = delete;
    TestVideoOutput& operator=(const TestVideoOutput&) = delete;
    video_t* get() const { return video_; }

private:
    video_t* video_ = nullptr;
};

// An open audio output (planar float, as libobs mixes) of the given layout and rate.
class TestAudioOutput {
public:
    TestAudioOutput(enum speaker_layout speakers, uint32_t sampleRate);
    ~TestAudioOutput();
    TestAudioOutput(const TestAudioOutput&) = delete;
    TestAudioOutput& operator=(const TestAudioOutput&) = delete;
    audio_t* get() const { return audio_; }

private:
    audio_t* audio_ = nullptr;
};

// One instance of an encoder kind, made through the kind's own callbacks on a libobs encoder bound to an output.
class EncoderInstance {
public:
    // The kind must be registered with the global core; `settings` get the kind's defaults underneath.
    EncoderInstance(const struct obs_encoder_info& info, obs_data_t* settings, video_t* video);
    EncoderInstance(const struct obs_encoder_info& info, obs_data_t* settings, audio_t* audio);
    ~EncoderInstance();
    EncoderInstance(const EncoderInstance&) = delete;
    EncoderInstance& operator=(const EncoderInstance&) = delete;

    void* data() const { return data_; }
    obs_encoder_t* encoder() const { return encoder_; }
    obs_data_t* settings() const { return settings_; }
    bool Encode(struct encoder_frame* frame, struct encoder_packet* packet, bool* received) const;
    std::vector<uint8_t> ExtraData() const;

private:
    struct obs_encoder_info info_;
    obs_encoder_t* encoder_ = nullptr;
    obs_data_t* settings_ = nullptr;
    void* data_ = nullptr;
};

// A moving I420 or NV12 picture, one per call.
class PictureMaker {
public:
    PictureMaker(enum video_format format, uint32_t width, uint32_t height);
    // Frame number `n` with timestamp n.
    struct encoder_frame* Frame(int64_t n);

private:
    enum video_format format_;
    uint32_t width_, height_;
    std::vector<uint8_t> planes_[3];
    struct encoder_frame frame_ {};
};

// 16-bit interleaved sine tone frames of 1024 samples per channel.
std::vector<int16_t> ToneFrame(int channels, int sampleRate, double hz, int frameIndex);

// Decodes AAC access units (given the AudioSpecificConfig) and answers the first channel's samples.
std::vector<float> DecodeAac(const std::vector<std::vector<uint8_t>>& units, const std::vector<uint8_t>& config);
// The frequency of a decoded tone by zero crossings, past `skip` samples.
double ToneFrequency(const std::vector<float>& samples, int sampleRate, size_t skip);

// Decodes H.264 packets (after the header bytes) and answers the number of pictures they give.
int DecodeH264(const std::vector<std::vector<uint8_t>>& packets, const std::vector<uint8_t>& header);

// The [from, to) byte ranges of the units of an Annex B byte string, each with its start code (3 or 4 bytes).
std::vector<std::pair<size_t, size_t>> SplitUnits(const std::vector<uint8_t>& bytes);

// The NAL unit types of an Annex B byte string, in order.
std::vector<int> NalTypes(const std::vector<uint8_t>& bytes);

}  // namespace onair_test
