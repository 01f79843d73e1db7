// Media-io outputs, synthetic frames and libavcodec decoders for the encoder modules' tests.
#include "libonair/module/EncoderTestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace onair_test {

// Opens a media-io video output that gets no frames; an encoder reads its format, size and frame
// rate from it.
TestVideoOutput::TestVideoOutput(enum video_format format, uint32_t width, uint32_t height, uint32_t fpsNum,
                                 uint32_t fpsDen) {
    struct video_output_info voi = {};
    voi.name = "encoder test video";
    voi.format = format;
    voi.fps_num = fpsNum;
    voi.fps_den = fpsDen;
    voi.width = width;
    voi.height = height;
    voi.cache_size = 4;
    voi.colorspace = VIDEO_CS_709;
    voi.range = VIDEO_RANGE_PARTIAL;
    // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor does not
    // allow that.
    EXPECT_EQ(video_output_open(&video_, &voi), VIDEO_OUTPUT_SUCCESS);
}

TestVideoOutput::~TestVideoOutput() {
    if (video_ != nullptr) video_output_close(video_);
}

namespace {
// Returning false tells libobs that there is no mix for this tick, so the output runs without
// delivering audio.
bool NoMix(void*, uint64_t, uint64_t, uint64_t*, uint32_t, struct audio_output_data*) { return false; }
}  // namespace

TestAudioOutput::TestAudioOutput(enum speaker_layout speakers, uint32_t sampleRate) {
    struct audio_output_info aoi = {};
    aoi.name = "encoder test audio";
    aoi.samples_per_sec = sampleRate;
    aoi.format = AUDIO_FORMAT_FLOAT_PLANAR;
    aoi.speakers = speakers;
    aoi.input_callback = NoMix;
    EXPECT_EQ(audio_output_open(&audio_, &aoi), AUDIO_OUTPUT_SUCCESS);
}

TestAudioOutput::~TestAudioOutput() {
    if (audio_ != nullptr) audio_output_close(audio_);
}

// The libobs encoder object only carries the kind and its video output. The encoder under test is
// made by calling info.create directly, so a test can call each callback itself without starting
// an output.
EncoderInstance::EncoderInstance(const struct obs_encoder_info& info, obs_data_t* settings, video_t* video)
    : info_(info) {
    encoder_ = obs_video_encoder_create(info.id, "test encoder", nullptr, nullptr);
    EXPECT_NE(encoder_, nullptr);
    // Set before create, which may look up the size and frame rate through the encoder.
    obs_encoder_set_video(encoder_, video);
    settings_ = obs_encoder_defaults(info.id);
    // Lays the test's values over the kind's defaults. With null settings nothing is applied and
    // the defaults stand.
    obs_data_apply(settings_, settings);
    data_ = info_.create(settings_, encoder_);
}

// The same steps for an audio encoder, which also names a mixer track, here track 0.
EncoderInstance::EncoderInstance(const struct obs_encoder_info& info, obs_data_t* settings, audio_t* audio)
    : info_(info) {
    encoder_ = obs_audio_encoder_create(info.id, "test encoder", nullptr, 0, nullptr);
    EXPECT_NE(encoder_, nullptr);
    obs_encoder_set_audio(encoder_, audio);
    settings_ = obs_encoder_defaults(info.id);
    obs_data_apply(settings_, settings);
    data_ = info_.create(settings_, encoder_);
}

EncoderInstance::~EncoderInstance() {
    // The encoder's data goes first, while the libobs encoder it was created with still exists. It
    // is null when create refused the settings, and then there is nothing to destroy.
    if (data_ != nullptr) info_.destroy(data_);
    obs_data_release(settings_);
    obs_encoder_release(encoder_);
}

bool EncoderInstance::Encode(struct encoder_frame* frame, struct encoder_packet* packet, bool* received) const {
    return info_.encode(data_, frame, packet, received);
}

// Empty both when the kind has no such callback and when the callback has nothing to give yet. The
// bytes are copied, so the result does not depend on the encoder's buffer.
std::vector<uint8_t> EncoderInstance::ExtraData() const {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    if (info_.get_extra_data == nullptr || !info_.get_extra_data(data_, &bytes, &size)) return {};
    return std::vector<uint8_t>(bytes, bytes + size);
}

PictureMaker::PictureMaker(enum video_format format, uint32_t width, uint32_t height)
    : format_(format), width_(width), height_(height) {
    // Widening to size_t first keeps the product from overflowing 32 bits.
    planes_[0].resize(size_t{width} * height);
    if (format == VIDEO_FORMAT_NV12) {
        // NV12 keeps both chroma parts interleaved in one half-size plane, where I420 has two
        // quarter-size planes. For 1280x720 that is 460,800 bytes against twice 230,400.
        planes_[1].resize(size_t{width} * height / 2);
    } else {
        planes_[1].resize(size_t{width} * height / 4);
        planes_[2].resize(size_t{width} * height / 4);
    }
}

// The result points into this object's own buffers, which the next call overwrites, so a caller
// has to be done with one frame before asking for another.
struct encoder_frame* PictureMaker::Frame(int64_t n) {
    // A diagonal ramp that shifts by 4 levels per frame and wraps at 256, so that neighbouring
    // frames differ and the encoder has movement to code.
    for (uint32_t y = 0; y < height_; ++y)
        for (uint32_t x = 0; x < width_; ++x)
            planes_[0][size_t{y} * width_ + x] = static_cast<uint8_t>((x + y + n * 4) & 0xff);
    std::fill(planes_[1].begin(), planes_[1].end(), static_cast<uint8_t>(128 + (n % 16)));
    // The two chroma planes move in opposite directions, from 128 up to 143 and down to 113. For
    // NV12 the third plane is empty and this fills nothing.
    std::fill(planes_[2].begin(), planes_[2].end(), static_cast<uint8_t>(128 - (n % 16)));
    frame_ = {};
    frame_.data[0] = planes_[0].data();
    frame_.linesize[0] = width_;
    frame_.data[1] = planes_[1].data();
    // An NV12 chroma row holds a pair of bytes for every two pixels, hence the full width.
    frame_.linesize[1] = format_ == VIDEO_FORMAT_NV12 ? width_ : width_ / 2;
    if (format_ != VIDEO_FORMAT_NV12) {
        frame_.data[2] = planes_[2].data();
        frame_.linesize[2] = width_ / 2;
    }
    frame_.frames = 1;
    // The frame number serves as the time stamp, so a test can tell which frame a packet came
    // from.
    frame_.pts = n;
    return &frame_;
}

// Makes 1024 samples per channel, the length of one AAC frame, interleaved and with the same value
// in every channel.
std::vector<int16_t> ToneFrame(int channels, int sampleRate, double hz, int frameIndex) {
    std::vector<int16_t> samples(size_t{1024} * channels);
    for (int i = 0; i < 1024; ++i) {
        // Time counts from the start of frame 0, so the wave goes on without a jump from one frame
        // to the next: frame 1 begins at sample 1024.
        const double t = static_cast<double>(frameIndex * 1024 + i) / sampleRate;
        const auto v = static_cast<int16_t>(12000 * std::sin(2 * std::numbers::pi * hz * t));
        for (int c = 0; c < channels; ++c) samples[size_t(i) * channels + c] = v;
    }
    return samples;
}

namespace {

// A decoder of `id` with `extra` as its extradata; null on failure.
AVCodecContext* OpenDecoder(enum AVCodecID id, const std::vector<uint8_t>& extra) {
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!extra.empty()) {
        // FFmpeg frees the extradata together with the context, so it must come from its own
        // allocator, and the zeroed padding is needed because its readers may look past the end.
        context->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        std::memcpy(context->extradata, extra.data(), extra.size());
        context->extradata_size = static_cast<int>(extra.size());
    }
    // avcodec_free_context also sets the pointer to null, which is how the failure reaches the
    // caller.
    if (avcodec_open2(context, codec, nullptr) < 0) avcodec_free_context(&context);
    return context;
}

// Sends each byte string to the decoder and calls `take` for every frame that comes out (also after a flush).
template <typename Take>
void Decode(AVCodecContext* context, const std::vector<std::vector<uint8_t>>& units, Take take) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) take(frame);
    };
    for (const auto& unit : units) {
        // Allocates a buffer with the padding that the decoder needs, which the vector's own
        // memory does not have.
        av_new_packet(packet, static_cast<int>(unit.size()));
        std::memcpy(packet->data, unit.data(), unit.size());
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        // Frames are taken out after every packet, because a decoder may refuse new input while it
        // still has output waiting.
        drain();
    }
    // A null packet tells the decoder that the stream is over, so it gives out the frames it was
    // holding back. It takes no more packets after this, so a context serves one Decode call.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
}

}  // namespace

// Returns the samples of the first channel only. FFmpeg's AAC decoder gives planar floats, so
// plane 0 is that channel. The result is empty when the decoder can't be opened.
std::vector<float> DecodeAac(const std::vector<std::vector<uint8_t>>& units, const std::vector<uint8_t>& config) {
    std::vector<float> decoded;
    AVCodecContext* context = OpenDecoder(AV_CODEC_ID_AAC, config);
    if (context == nullptr) return decoded;
    Decode(context, units, [&](const AVFrame* frame) {
        const auto* plane = reinterpret_cast<const float*>(frame->extended_data[0]);
        decoded.insert(decoded.end(), plane, plane + frame->nb_samples);
    });
    avcodec_free_context(&context);
    return decoded;
}

// Estimates the pitch from sign changes, two for each cycle: 880 crossings in one second give 440
// Hz. The first skip samples are left out, so a caller can pass over the encoder's start.
double ToneFrequency(const std::vector<float>& samples, int sampleRate, size_t skip) {
    // Fewer than two usable samples form no interval. Returning here also keeps the unsigned
    // subtraction below from wrapping and the division from meeting zero.
    if (samples.size() <= skip + 1) return 0;
    int crossings = 0;
    for (size_t i = skip + 1; i < samples.size(); ++i)
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    return crossings / 2.0 / (static_cast<double>(samples.size() - skip - 1) / sampleRate);
}

// Counts the pictures that come out, or returns -1 when the decoder can't be opened, which a test
// can tell apart from zero pictures.
int DecodeH264(const std::vector<std::vector<uint8_t>>& packets, const std::vector<uint8_t>& header) {
    AVCodecContext* context = OpenDecoder(AV_CODEC_ID_H264, {});
    if (context == nullptr) return -1;
    std::vector<std::vector<uint8_t>> units;
    for (size_t i = 0; i < packets.size(); ++i) {
        // The parameter sets go in-band ahead of the first packet only, as the decoder was opened
        // without extradata.
        std::vector<uint8_t> unit = i == 0 ? header : std::vector<uint8_t>();
        unit.insert(unit.end(), packets[i].begin(), packets[i].end());
        units.push_back(std::move(unit));
    }
    int pictures = 0;
    Decode(context, units, [&](const AVFrame*) { ++pictures; });
    avcodec_free_context(&context);
    return pictures;
}

// Returns each unit as a begin and end offset with its start code included. For 0 0 0 1 67 0 0 1
// 65 (hex) the result is (0, 5) and (5, 9). Bytes ahead of the first start code belong to no unit.
std::vector<std::pair<size_t, size_t>> SplitUnits(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 2 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            // A zero just before the three-byte code makes it a four-byte code, so the unit begins
            // one byte earlier.
            starts.push_back(i > 0 && bytes[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<std::pair<size_t, size_t>> units;
    for (size_t k = 0; k < starts.size(); ++k)
        units.emplace_back(starts[k], k + 1 < starts.size() ? starts[k + 1] : bytes.size());
    return units;
}

// The type is the low five bits of the byte after a start code: 0x67 gives 7 and 0x65 gives 5. The
// loop bound makes sure that byte exists, so a start code at the very end is left out.
std::vector<int> NalTypes(const std::vector<uint8_t>& bytes) {
    std::vector<int> types;
    for (size_t i = 0; i + 3 < bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            types.push_back(bytes[i + 3] & 0x1f);
            // With the loop's own step this moves past the whole start code.
            i += 2;
        }
    }
    return types;
}

}  // namespace onair_test
