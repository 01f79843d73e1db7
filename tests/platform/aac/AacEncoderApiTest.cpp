// The AAC layer: its parameter checks and result codes, the encoder's delay and AudioSpecificConfig, and a tone
// that decodes back through libavcodec.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "aac/AacEncoderApi.h"
#include "aac/AacTestControl.h"

using aac_test::AacTestControl;
using aac_test::Call;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The call record and the refusal script sit behind static functions of AacTestControl, so they
// outlive a single test; the fixture wipes both before a test and checks after it that no encoder
// stayed open. A test keeps its encoder in handle_, opened directly or through Configure, and may
// close it itself.
class AacEncoderApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        AacTestControl::ClearCalls();
        // A scripted refusal that an earlier test never used up would otherwise hit this test's
        // calls.
        AacTestControl::ClearScript();
    }
    void TearDown() override {
        // The close has to come before the count below, or the test's own encoder would be
        // reported as a leak. A test that closed handle_ itself left it null, so nothing is closed
        // twice.
        if (handle_ != nullptr) aacEncClose(&handle_);
        EXPECT_EQ(AacTestControl::OpenHandles(), 0u);
    }

    // Opens and configures an AAC-LC encoder the way the media library's encoder does.
    void Configure(int channels, int rate, int bitrate) {
        ASSERT_EQ(aacEncOpen(&handle_, 0, channels), AACENC_OK);
        ASSERT_EQ(aacEncoder_SetParam(handle_, AACENC_AOT, 2), AACENC_OK);
        ASSERT_EQ(aacEncoder_SetParam(handle_, AACENC_SAMPLERATE, rate), AACENC_OK);
        // The channel count doubles as the channel mode; the tests pass 1, 2 and 6 here.
        ASSERT_EQ(aacEncoder_SetParam(handle_, AACENC_CHANNELMODE, channels), AACENC_OK);
        ASSERT_EQ(aacEncoder_SetParam(handle_, AACENC_CHANNELORDER, 1), AACENC_OK);
        ASSERT_EQ(aacEncoder_SetParam(handle_, AACENC_BITRATEMODE, 0), AACENC_OK);
        ASSERT_EQ(aacEncoder_SetParam(handle_, AACENC_BITRATE, bitrate), AACENC_OK);
        ASSERT_EQ(aacEncoder_SetParam(handle_, AACENC_TRANSMUX, 0), AACENC_OK);
        ASSERT_EQ(aacEncoder_SetParam(handle_, AACENC_AFTERBURNER, 1), AACENC_OK);
        // With every descriptor null there is nothing to encode: the call makes the encoder take
        // over the parameters set above, so it stays last, ahead of aacEncInfo and the first
        // frame.
        ASSERT_EQ(aacEncEncode(handle_, nullptr, nullptr, nullptr, nullptr), AACENC_OK);
    }

    // Encodes one frame of interleaved samples; answers the access unit (empty while the encoder fills).
    std::vector<uint8_t> EncodeFrame(std::vector<int16_t> samples, AACENC_ERROR* result = nullptr) {
        void* inBuf = samples.data();
        // Buffer sizes are in bytes and inEl is the width of one sample: a stereo frame of 2048
        // values gives inSize 4096.
        int inId = IN_AUDIO_DATA, inSize = static_cast<int>(samples.size() * 2), inEl = 2;
        // The descriptor stores addresses of these locals, so they must live until the encode call
        // returns.
        AACENC_BufDesc in{1, &inBuf, &inId, &inSize, &inEl};
        std::vector<uint8_t> out(8192);
        void* outBuf = out.data();
        int outId = OUT_BITSTREAM_DATA, outSize = static_cast<int>(out.size()), outEl = 1;
        AACENC_BufDesc outDesc{1, &outBuf, &outId, &outSize, &outEl};
        // The input count covers all channels together: 2048 for a stereo frame of 1024 sample
        // times, 1024 for mono.
        AACENC_InArgs inArgs{static_cast<int>(samples.size()), 0};
        AACENC_OutArgs outArgs{};
        const AACENC_ERROR answer = aacEncEncode(handle_, &in, &outDesc, &inArgs, &outArgs);
        if (result != nullptr) *result = answer;
        EXPECT_EQ(answer, AACENC_OK);
        EXPECT_EQ(outArgs.numInSamples, static_cast<int>(samples.size()));
        // Zero output bytes turn into an empty vector, which is how callers recognise a frame that
        // gave no unit.
        out.resize(outArgs.numOutBytes);
        return out;
    }

    // Configure opens into this without closing what it held, so a test that configures repeatedly
    // closes in between.
    HANDLE_AACENCODER handle_ = nullptr;
};

// Makes one 1024-sample frame of a sine, the same value in every channel. Successive frame numbers
// continue the wave without a jump: frame 1 at 44100 Hz starts at 1024 / 44100, about 0.0232 s.
std::vector<int16_t> Tone(int channels, int rate, double hz, int frame) {
    std::vector<int16_t> samples(1024 * channels);
    for (int i = 0; i < 1024; ++i) {
        const double t = static_cast<double>(frame * 1024 + i) / rate;
        const auto v = static_cast<int16_t>(12000 * std::sin(2 * kPi * hz * t));
        // Interleaved order: in stereo, sample time 1 fills indexes 2 and 3.
        for (int c = 0; c < channels; ++c) samples[i * channels + c] = v;
    }
    return samples;
}

TEST_F(AacEncoderApiTest, ValuesTheLayerCannotServeAreUnsupported) {
    ASSERT_EQ(aacEncOpen(&handle_, 0, 2), AACENC_OK);
    const struct {
        AACENC_PARAM param;
        unsigned value;
    } refused[] = {
        {AACENC_AOT, 5},         {AACENC_SAMPLERATE, 12345}, {AACENC_CHANNELMODE, 3},
        {AACENC_CHANNELMODE, 7}, {AACENC_CHANNELORDER, 0},   {AACENC_BITRATEMODE, 3},
        {AACENC_TRANSMUX, 2},    {AACENC_AFTERBURNER, 2},    {AACENC_PARAM(0x0104), 1},
    };
    for (const auto& r : refused)
        EXPECT_EQ(aacEncoder_SetParam(handle_, r.param, r.value), AACENC_UNSUPPORTED_PARAMETER)
            << std::hex << r.param << " " << r.value;
    // A separate variable keeps the encoder in handle_ reachable for TearDown, and shows that a
    // refused open hands out no handle.
    HANDLE_AACENCODER seven = nullptr;
    EXPECT_EQ(aacEncOpen(&seven, 0, 7), AACENC_UNSUPPORTED_PARAMETER);
    EXPECT_EQ(seven, nullptr);
}

TEST_F(AacEncoderApiTest, ClosedOrUnknownHandlesAreInvalid) {
    ASSERT_EQ(aacEncOpen(&handle_, 0, 1), AACENC_OK);
    // Closing nulls just the variable passed in, so the copy still holds the old value for the
    // calls below.
    HANDLE_AACENCODER copy = handle_;
    ASSERT_EQ(aacEncClose(&handle_), AACENC_OK);
    EXPECT_EQ(handle_, nullptr);
    EXPECT_EQ(aacEncoder_SetParam(copy, AACENC_AOT, 2), AACENC_INVALID_HANDLE);
    AACENC_InfoStruct info{};
    EXPECT_EQ(aacEncInfo(copy, &info), AACENC_INVALID_HANDLE);
    EXPECT_EQ(aacEncClose(&copy), AACENC_INVALID_HANDLE);
}

TEST_F(AacEncoderApiTest, InfoGivesFrameLengthDelayAndTheAudioSpecificConfig) {
    // The two bytes pack 5 bits of object type, 4 of rate index and 4 of channel configuration,
    // then three zero bits. For 48000 Hz mono that is 00010 0011 0001 000, which reads 0x11 0x88;
    // 44100 Hz has index 4, so stereo gives 0x12 0x10.
    const struct {
        int channels, rate;
        uint8_t config0, config1;  // object type 2, rate index, channel configuration
    } cases[] = {
        {1, 48000, 0x11, 0x88},
        {2, 44100, 0x12, 0x10},
        {6, 48000, 0x11, 0xB0},
    };
    for (const auto& c : cases) {
        Configure(c.channels, c.rate, 128000);
        AACENC_InfoStruct info{};
        ASSERT_EQ(aacEncInfo(handle_, &info), AACENC_OK);
        EXPECT_EQ(info.frameLength, 1024u);
        EXPECT_EQ(info.nDelay, 1024u) << "the codec's initial padding";
        EXPECT_EQ(info.inputChannels, static_cast<uint32_t>(c.channels));
        // Stops the test before it reads two bytes that might not have been filled; a longer
        // configuration is accepted.
        ASSERT_GE(info.confSize, 2u);
        EXPECT_EQ(info.confBuf[0], c.config0) << c.channels;
        EXPECT_EQ(info.confBuf[1], c.config1) << c.channels;
        // The next round's Configure overwrites handle_, so this encoder must be closed first.
        aacEncClose(&handle_);
    }
}

TEST_F(AacEncoderApiTest, OutputStartsAfterTheDelayOneUnitPerFrame) {
    Configure(2, 44100, 128000);
    // The delay of 1024 samples equals one frame, so the first call yields nothing and each later
    // one yields a unit.
    EXPECT_TRUE(EncodeFrame(Tone(2, 44100, 1000, 0)).empty()) << "the encoder fills its delay first";
    for (int frame = 1; frame < 6; ++frame) EXPECT_FALSE(EncodeFrame(Tone(2, 44100, 1000, frame)).empty()) << frame;
}

// Decodes the access units back and answers the dominant frequency by zero crossings.
double DecodedFrequency(const std::vector<std::vector<uint8_t>>& units, const AACENC_InfoStruct& info, int rate) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // The codec context frees extradata with libavutil's allocator, so it must come from there
    // too; the zeroed padding is required because the decoder may read past the end.
    context->extradata = static_cast<uint8_t*>(av_mallocz(info.confSize + AV_INPUT_BUFFER_PADDING_SIZE));
    // Configure selects transport 0, raw units without headers, so the decoder learns rate and
    // channels from this configuration, which must be in place before avcodec_open2.
    std::memcpy(context->extradata, info.confBuf, info.confSize);
    context->extradata_size = static_cast<int>(info.confSize);
    EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<float> decoded;
    for (const auto& unit : units) {
        av_new_packet(packet, static_cast<int>(unit.size()));
        std::memcpy(packet->data, unit.data(), unit.size());
        EXPECT_EQ(avcodec_send_packet(context, packet), 0);
        av_packet_unref(packet);
        while (avcodec_receive_frame(context, frame) == 0) {
            // The decoder gives planar float, so plane 0 is the first channel alone; that suffices
            // because Tone writes the same signal to all channels.
            const auto* plane = reinterpret_cast<const float*>(frame->extended_data[0]);
            decoded.insert(decoded.end(), plane, plane + frame->nb_samples);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    // Too short a result answers 0, which fails the caller's comparison, and keeps the subtraction
    // of the skipped start from wrapping below.
    if (decoded.size() < 8192) return 0;
    int crossings = 0;
    const size_t from = 4096;  // past the delay and the codec's start-up
    for (size_t i = from + 1; i < decoded.size(); ++i)
        if ((decoded[i - 1] < 0) != (decoded[i] < 0)) ++crossings;
    // A sine crosses zero twice per cycle. With 19456 decoded samples, 15359 steps last about
    // 0.348 s; 696 crossings are 348 cycles, or about 999 Hz.
    return crossings / 2.0 / (static_cast<double>(decoded.size() - from - 1) / rate);
}

TEST_F(AacEncoderApiTest, AToneDecodesBackNearItsFrequency) {
    Configure(2, 44100, 128000);
    AACENC_InfoStruct info{};
    ASSERT_EQ(aacEncInfo(handle_, &info), AACENC_OK);
    std::vector<std::vector<uint8_t>> units;
    for (int frame = 0; frame < 20; ++frame) {
        auto unit = EncodeFrame(Tone(2, 44100, 1000, frame));
        // The first frame's empty result is left out, as it is no packet to decode.
        if (!unit.empty()) units.push_back(std::move(unit));
    }
    // One crossing more or less shifts the estimate by roughly 1.4 Hz here, well inside the 20 Hz
    // tolerance.
    EXPECT_NEAR(DecodedFrequency(units, info, 44100), 1000.0, 20.0);
}

TEST_F(AacEncoderApiTest, ScriptedRefusalsAnswerTheirCodeOnceAndCallsAreRecorded) {
    // The refusal is tied to the bitrate parameter, so the open and the AOT call pass and it waits
    // for the first bitrate call.
    AacTestControl::FailNext(Call::SetParam, AACENC_INVALID_CONFIG, AACENC_BITRATE);
    ASSERT_EQ(aacEncOpen(&handle_, 0, 1), AACENC_OK);
    EXPECT_EQ(aacEncoder_SetParam(handle_, AACENC_AOT, 2), AACENC_OK) << "another parameter is not refused";
    EXPECT_EQ(aacEncoder_SetParam(handle_, AACENC_BITRATE, 64000), AACENC_INVALID_CONFIG);
    EXPECT_EQ(aacEncoder_SetParam(handle_, AACENC_BITRATE, 64000), AACENC_OK);
    const auto calls = AacTestControl::Calls();
    // Open, AOT, the refused bitrate and the accepted one: a refused call is recorded as well, at
    // index 2 with its code.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].call, Call::Open);
    EXPECT_EQ(calls[0].value, 1u);
    EXPECT_EQ(calls[2].param, AACENC_BITRATE);
    EXPECT_EQ(calls[2].result, AACENC_INVALID_CONFIG);
}

// An encoder runs for hours in a push: the record of its calls keeps the first 10,000 and then stops growing.
TEST_F(AacEncoderApiTest, TheCallRecordStopsGrowingAtItsLimit) {
    ASSERT_EQ(aacEncOpen(&handle_, 0, 1), AACENC_OK);
    // With the open this makes 10101 calls, 101 beyond the limit; calls past it must still succeed
    // although they are not recorded.
    for (int i = 0; i < 10100; ++i) ASSERT_EQ(aacEncoder_SetParam(handle_, AACENC_BITRATE, 64000), AACENC_OK);
    const auto calls = AacTestControl::Calls();
    ASSERT_EQ(calls.size(), 10000u);
    EXPECT_EQ(calls.front().call, Call::Open);
    EXPECT_EQ(calls.back().call, Call::SetParam);
    AacTestControl::ClearCalls();
    EXPECT_EQ(aacEncoder_SetParam(handle_, AACENC_BITRATE, 64000), AACENC_OK);
    EXPECT_EQ(AacTestControl::Calls().size(), 1u) << "a cleared record takes calls again";
}

TEST_F(AacEncoderApiTest, EndOfStreamDrainsTheDelayThenAnswersEndOfFile) {
    Configure(1, 48000, 64000);
    for (int frame = 0; frame < 3; ++frame) EncodeFrame(Tone(1, 48000, 440, frame));
    std::vector<uint8_t> out(8192);
    void* outBuf = out.data();
    int outId = OUT_BITSTREAM_DATA, outSize = 8192, outEl = 1;
    AACENC_BufDesc outDesc{1, &outBuf, &outId, &outSize, &outEl};
    // An input count of -1 announces the end of the stream.
    AACENC_InArgs flush{-1, 0};
    AACENC_OutArgs outArgs{};
    int drained = 0;
    AACENC_ERROR result = AACENC_OK;
    // The bound ends the loop if the encoder never reports the end; result is then still AACENC_OK
    // and the check below fails.
    while ((result = aacEncEncode(handle_, nullptr, &outDesc, &flush, &outArgs)) == AACENC_OK && drained < 10)
        ++drained;
    EXPECT_EQ(result, AACENC_ENCODE_EOF);
    EXPECT_GE(drained, 1);
}

}  // namespace

namespace {

// Opens, configures and runs one encoder through `frames` frames; answers the access units it gave.
int RunEncoder(int frames) {
    // The handle is local so that threads share no encoder, and failures come back as -1 for the
    // test's own thread to judge.
    HANDLE_AACENCODER handle = nullptr;
    if (aacEncOpen(&handle, 0, 2) != AACENC_OK) return -1;
    aacEncoder_SetParam(handle, AACENC_AOT, 2);
    aacEncoder_SetParam(handle, AACENC_SAMPLERATE, 48000);
    aacEncoder_SetParam(handle, AACENC_CHANNELMODE, MODE_2);
    // Channel order, bitrate mode, transport and afterburner stay at their defaults, and the first
    // frame follows without the empty call that Configure makes.
    aacEncoder_SetParam(handle, AACENC_BITRATE, 96000);
    int units = 0;
    std::vector<uint8_t> out(8192);
    for (int frame = 0; frame < frames; ++frame) {
        std::vector<int16_t> samples = Tone(2, 48000, 500, frame);
        void* inBuf = samples.data();
        int inId = IN_AUDIO_DATA, inSize = static_cast<int>(samples.size() * 2), inEl = 2;
        AACENC_BufDesc in{1, &inBuf, &inId, &inSize, &inEl};
        void* outBuf = out.data();
        int outId = OUT_BITSTREAM_DATA, outSize = 8192, outEl = 1;
        AACENC_BufDesc outDesc{1, &outBuf, &outId, &outSize, &outEl};
        AACENC_InArgs inArgs{static_cast<int>(samples.size()), 0};
        AACENC_OutArgs outArgs{};
        if (aacEncEncode(handle, &in, &outDesc, &inArgs, &outArgs) != AACENC_OK) return -1;
        units += outArgs.numOutBytes > 0 ? 1 : 0;
    }
    aacEncClose(&handle);
    return units;
}

TEST(AacEncoderApiRaceTest, HandlesOfSeveralThreadsWorkAtOnce) {
    // This test has no fixture, so it clears leftover refusals itself.
    AacTestControl::ClearScript();
    // Sized before the threads start and never resized, so each thread can write its own element
    // without a lock.
    std::vector<int> units(4, 0);
    {
        // The jthreads join when this block ends, so the results and the final handle count are
        // read after all encoders have finished.
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < units.size(); ++i) threads.emplace_back([&units, i] { units[i] = RunEncoder(8); });
        // Counts while the threads open and close; four threads with one encoder apiece can never
        // exceed 4.
        for (int i = 0; i < 20; ++i) EXPECT_LE(AacTestControl::OpenHandles(), 4u);
    }
    // Eight frames less the one that fills the delay give 7; a failed run's -1 shows up here too.
    for (int u : units) EXPECT_EQ(u, 7) << "every frame but the first gave a unit";
    EXPECT_EQ(AacTestControl::OpenHandles(), 0u);
}

}  // namespace
