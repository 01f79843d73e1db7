// The "libfdk_aac" encoder kind over the AAC layer, bound to an audio output of the test's own in libobs's global
// core (label media): creation checks, buffers, packet times, the AudioSpecificConfig, a tone decoded back, and the
// line and code of every refusal of the layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "aac/AacTestControl.h"
#include "common/ObsExt.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/module/EncoderTestSupport.h"
#include "module/obs-ffmpeg/FFmpegAac.h"
#include "module/obs-libfdk/LibFdkAac.h"

using aac_test::AacTestControl;
using aac_test::Call;
using onair_modules::LibFdkAac;
using onair_test::EncoderInstance;
using onair_test::LogCapture;
using onair_test::TestAudioOutput;

namespace {

// Drives the libfdk_aac encoder kind through the callbacks in its obs_encoder_info, with each
// EncoderInstance bound to a test audio output of chosen speakers and rate. AacTestControl records
// the calls that reach the AAC layer and can make a chosen one fail, so a test can compare what
// the layer saw with what the encoder logged and answered. SetUp clears the record and the script
// before registering the kind. TearDown requires that no layer handle is left open, which makes
// each test a check for leaks as well.
class LibFdkAacMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        AacTestControl::ClearCalls();
        AacTestControl::ClearScript();
        info_ = LibFdkAac::Info();
        obs_register_encoder(&info_);
    }
    void TearDown() override {
        // The test body has returned by now and its EncoderInstance objects are gone, so a handle
        // still open has leaked.
        EXPECT_EQ(AacTestControl::OpenHandles(), 0u);
        GlobalCoreTest::TearDown();
    }

    // The caller owns the returned settings and has to release them.
    static obs_data_t* Bitrate(long long kbps) {
        obs_data_t* settings = obs_data_create();
        obs_data_set_int(settings, "bitrate", kbps);
        return settings;
    }

    struct obs_encoder_info info_ {};
};

TEST_F(LibFdkAacMediaTest, ZeroBitrateFailsBeforeAnythingIsAllocated) {
    TestAudioOutput audio(SPEAKERS_STEREO, 44100);
    LogCapture log;
    obs_data_t* settings = Bitrate(0);
    EncoderInstance enc(info_, settings, audio.get());
    obs_data_release(settings);
    EXPECT_EQ(enc.data(), nullptr);
    EXPECT_TRUE(log.Contains("[ERROR] Invalid bitrate"));
    EXPECT_FALSE(log.Contains("creation failed")) << "nothing was allocated to free";
    // An empty record shows that the bit rate is checked before aacEncOpen is reached.
    EXPECT_TRUE(AacTestControl::Calls().empty());
}

TEST_F(LibFdkAacMediaTest, EightChannelsAreRefused) {
    TestAudioOutput audio(SPEAKERS_7POINT1, 48000);
    LogCapture log;
    // Null settings leave the defaults in force, which include a valid bit rate, so the channel
    // count is the only reason to refuse.
    EncoderInstance enc(info_, nullptr, audio.get());
    EXPECT_EQ(enc.data(), nullptr);
    EXPECT_TRUE(log.Contains("[ERROR] Invalid channel count"));
    // Unlike the zero bit rate, this refusal goes through the failure path that logs the failed
    // creation, though the layer has not been called yet.
    EXPECT_TRUE(log.Contains("[WARN] libfdk_aac encoder creation failed"));
    EXPECT_TRUE(AacTestControl::Calls().empty());
}

TEST_F(LibFdkAacMediaTest, PacketBufferIs8192BytesBehindTheLeadWord) {
    const struct {
        enum speaker_layout speakers;
        uint32_t rate;
        int channels;
    } cases[] = {{SPEAKERS_MONO, 48000, 1}, {SPEAKERS_5POINT1, 48000, 6}, {SPEAKERS_STEREO, 44100, 2}};
    for (const auto& c : cases) {
        AacTestControl::ClearCalls();
        TestAudioOutput audio(c.speakers, c.rate);
        LogCapture log;
        EncoderInstance enc(info_, nullptr, audio.get());
        ASSERT_NE(enc.data(), nullptr);
        EXPECT_TRUE(log.Contains("libfdk_aac bitrate: 128, channels: " + std::to_string(c.channels)));
        EXPECT_EQ(info_.get_frame_size(enc.data()), 1024u);
        const std::vector<int16_t> samples = onair_test::ToneFrame(c.channels, static_cast<int>(c.rate), 440, 0);
        struct encoder_frame frame = {};
        frame.data[0] = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(samples.data()));
        struct encoder_packet packet = {};
        bool received = false;
        // The encoder can take in a frame without giving a packet, so up to three are offered. The
        // loop stops at the first packet, which leaves that encode as the last recorded call for
        // the checks below.
        for (int i = 0; i < 3 && !received; ++i) ASSERT_TRUE(enc.Encode(&frame, &packet, &received));
        ASSERT_TRUE(received);
        uint32_t lead = 0;
        // Reads the word directly in front of the packet data. That is valid only because the
        // encoder places the data behind a lead word in its own buffer; memcpy avoids any
        // assumption about alignment.
        std::memcpy(&lead, packet.data - 4, 4);
        EXPECT_EQ(lead, 100u);
        const auto calls = AacTestControl::Calls();
        EXPECT_EQ(calls.back().call, Call::Encode);
        // The value recorded for an encode is the size of the output buffer, which must not vary
        // with the channel count: one, two and six channels all give 8192.
        EXPECT_EQ(calls.back().value, 8192u) << c.channels << " channels";
    }
}

TEST_F(LibFdkAacMediaTest, PacketTimesCountSamplesLessTheDelay) {
    TestAudioOutput audio(SPEAKERS_STEREO, 44100);
    EncoderInstance enc(info_, nullptr, audio.get());
    ASSERT_NE(enc.data(), nullptr);
    std::vector<int64_t> pts;
    for (int n = 0; n < 5; ++n) {
        const std::vector<int16_t> samples = onair_test::ToneFrame(2, 44100, 440, n);
        struct encoder_frame frame = {};
        frame.data[0] = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(samples.data()));
        struct encoder_packet packet = {};
        bool received = false;
        ASSERT_TRUE(enc.Encode(&frame, &packet, &received));
        // Frame 0 yields no packet and is passed over here. Each later frame n yields one with pts
        // n * 1024, so frame 1 gives 1024 and frame 4 gives 4096.
        if (!received) continue;
        pts.push_back(packet.pts);
        EXPECT_EQ(packet.dts, packet.pts);
        // With the sample rate as the denominator, pts counts samples.
        EXPECT_EQ(packet.timebase_den, 44100);
        EXPECT_EQ(packet.type, OBS_ENCODER_AUDIO);
    }
    // The first frame fills the delay (no output) but still counts: the frames out are those in, less one.
    EXPECT_EQ(pts, (std::vector<int64_t>{1024, 2048, 3072, 4096}));
}

TEST_F(LibFdkAacMediaTest, AudioSpecificConfigNamesAacLcWithRateAndChannels) {
    TestAudioOutput audio(SPEAKERS_STEREO, 48000);
    EncoderInstance enc(info_, nullptr, audio.get());
    ASSERT_NE(enc.data(), nullptr);
    const std::vector<uint8_t> config = enc.ExtraData();
    ASSERT_GE(config.size(), 2u);
    // The configuration starts with 5 bits of object type, 4 bits of rate index and 4 bits of
    // channel configuration, so the rate index spans both bytes. For 48 kHz stereo the bytes are
    // 0x11 0x90: 0x11 >> 3 is 2, the low three bits 001 joined with the top bit 1 give 3, and
    // (0x90 >> 3) & 0xf is 2.
    EXPECT_EQ(config[0] >> 3, 2) << "AAC-LC";
    EXPECT_EQ(((config[0] & 7) << 1) | (config[1] >> 7), 3) << "48000 Hz";
    EXPECT_EQ((config[1] >> 3) & 0xf, 2) << "two channels";
    struct audio_convert_info convert = {};
    info_.get_audio_info(enc.data(), &convert);
    EXPECT_EQ(convert.format, AUDIO_FORMAT_16BIT);
}

// Encodes a 1 kHz stereo tone through a kind and answers the decoded frequency.
double EncodedToneFrequency(const EncoderInstance& enc, bool planarFloat) {
    std::vector<std::vector<uint8_t>> units;
    // 24 frames of 1024 samples are 24576 samples, a little over half a second at 44100 Hz.
    for (int n = 0; n < 24; ++n) {
        const std::vector<int16_t> samples = onair_test::ToneFrame(2, 44100, 1000, n);
        std::vector<float> planes[2];
        struct encoder_frame frame = {};
        if (planarFloat) {
            for (int c = 0; c < 2; ++c) {
                // The samples are interleaved, so channel c of sample i is at i * 2 + c. Dividing
                // by 32768 maps the 16-bit range to floats from -1 to just below 1.
                for (int i = 0; i < 1024; ++i) planes[c].push_back(samples[size_t(i) * 2 + c] / 32768.0f);
                frame.data[c] = reinterpret_cast<uint8_t*>(planes[c].data());
            }
        } else {
            frame.data[0] = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(samples.data()));
        }
        frame.frames = 1024;
        struct encoder_packet packet = {};
        bool received = false;
        // A fatal ASSERT cannot be used here, because it needs a function that returns void.
        EXPECT_TRUE(enc.Encode(&frame, &packet, &received));
        // The bytes are copied before the next Encode, since the packet only points into memory of
        // the encoder.
        if (received) units.emplace_back(packet.data, packet.data + packet.size);
    }
    // Raw AAC units carry neither rate nor channel count, so the decoder takes both from the
    // encoder's extra data.
    return onair_test::ToneFrequency(onair_test::DecodeAac(units, enc.ExtraData()), 44100, 4096);
}

TEST_F(LibFdkAacMediaTest, AToneDecodesBackNearItsFrequencyThroughBothAacKinds) {
    TestAudioOutput audio(SPEAKERS_STEREO, 44100);
    EncoderInstance fdk(info_, nullptr, audio.get());
    ASSERT_NE(fdk.data(), nullptr);
    EXPECT_NEAR(EncodedToneFrequency(fdk, false), 1000.0, 20.0);

    struct obs_encoder_info ffmpegAac = onair_modules::FFmpegAac::Info();
    obs_register_encoder(&ffmpegAac);
    EncoderInstance ffmpeg(ffmpegAac, nullptr, audio.get());
    ASSERT_NE(ffmpeg.data(), nullptr);
    struct audio_convert_info convert = {};
    ffmpegAac.get_audio_info(ffmpeg.data(), &convert);
    EXPECT_EQ(convert.format, AUDIO_FORMAT_FLOAT_PLANAR);
    EXPECT_EQ(ffmpegAac.get_frame_size(ffmpeg.data()), 1024u);
    // True supplies one float plane per channel, the format checked above; the interleaved 16-bit
    // layout used for the other kind would be misread.
    EXPECT_NEAR(EncodedToneFrequency(ffmpeg, true), 1000.0, 20.0);
    EXPECT_GE(obs_get_encoder_decode_ms(ffmpeg.encoder()), 0);
}

TEST_F(LibFdkAacMediaTest, EveryLayerRefusalAnswersItsCodeAndLine) {
    TestAudioOutput audio(SPEAKERS_STEREO, 44100);
    // The param field selects which SetParam call is to fail and is 0 for the other calls. The
    // expected line includes the argument names of the call, so a changed wording in the encoder's
    // log fails here. The last row uses a code that is not in the library's enumeration, which
    // must read as "Unknown error".
    const struct {
        Call call;
        AACENC_PARAM param;
        AACENC_ERROR code;
        const char* line;
    } cases[] = {
        {Call::Open, AACENC_PARAM(0), AACENC_MEMORY_ERROR,
         "aacEncOpen(&enc->fdkhandle, 0, enc->channels) failed: Memory allocation error"},
        {Call::SetParam, AACENC_AOT, AACENC_UNSUPPORTED_PARAMETER,
         "aacEncoder_SetParam(enc->fdkhandle, AACENC_AOT, 2) failed: Unsupported parameter"},
        {Call::SetParam, AACENC_SAMPLERATE, AACENC_INVALID_CONFIG,
         "aacEncoder_SetParam(enc->fdkhandle, AACENC_SAMPLERATE, enc->sample_rate) failed: Invalid config"},
        {Call::SetParam, AACENC_CHANNELMODE, AACENC_INVALID_HANDLE,
         "aacEncoder_SetParam(enc->fdkhandle, AACENC_CHANNELMODE, mode) failed: Invalid handle"},
        {Call::SetParam, AACENC_CHANNELORDER, AACENC_INIT_ERROR,
         "aacEncoder_SetParam(enc->fdkhandle, AACENC_CHANNELORDER, 1) failed: Initialization error"},
        {Call::SetParam, AACENC_BITRATEMODE, AACENC_INIT_AAC_ERROR,
         "aacEncoder_SetParam(enc->fdkhandle, AACENC_BITRATEMODE, 0) failed: AAC library initialization error"},
        {Call::SetParam, AACENC_BITRATE, AACENC_INIT_SBR_ERROR,
         "aacEncoder_SetParam(enc->fdkhandle, AACENC_BITRATE, bitrate) failed: SBR library initialization error"},
        {Call::SetParam, AACENC_TRANSMUX, AACENC_INIT_TP_ERROR,
         "aacEncoder_SetParam(enc->fdkhandle, AACENC_TRANSMUX, 0) failed: Transport library initialization error"},
        {Call::SetParam, AACENC_AFTERBURNER, AACENC_INIT_META_ERROR,
         "aacEncoder_SetParam(enc->fdkhandle, AACENC_AFTERBURNER, afterburner) failed: Metadata library "
         "initialization error"},
        {Call::Encode, AACENC_PARAM(0), AACENC_ENCODE_ERROR,
         "aacEncEncode(enc->fdkhandle, NULL, NULL, NULL, NULL) failed: Encoding error"},
        {Call::Info, AACENC_PARAM(0), AACENC_ERROR(0x99),
         "aacEncInfo(enc->fdkhandle, &enc->info) failed: Unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        AacTestControl::ClearCalls();
        // Set before the encoder is made, because the calls in this table happen during creation.
        AacTestControl::FailNext(c.call, c.code, c.param);
        LogCapture log;
        EncoderInstance enc(info_, nullptr, audio.get());
        EXPECT_EQ(enc.data(), nullptr);
        EXPECT_TRUE(log.Contains(std::string("[ERROR] ") + c.line));
        EXPECT_TRUE(log.Contains("[WARN] libfdk_aac encoder creation failed"));
        auto calls = AacTestControl::Calls();
        // A refused Open leaves no handle to close; after any other refusal the last call must be
        // Close. Once that is removed, the refused call has to be the last one left, which proves
        // that creation stopped there.
        if (c.call != Call::Open) {
            ASSERT_EQ(calls.back().call, Call::Close) << "the handle is closed";
            calls.pop_back();
        }
        EXPECT_EQ(calls.back().call, c.call);
        EXPECT_EQ(calls.back().result, c.code);
        EXPECT_EQ(AacTestControl::OpenHandles(), 0u);
    }
    // Creation succeeds again after all the refusals, so no scripted failure is left over from the
    // loop.
    EncoderInstance working(info_, nullptr, audio.get());
    ASSERT_NE(working.data(), nullptr);
    // Set only after creation, which itself calls aacEncEncode once with null arguments and would
    // use up the failure.
    AacTestControl::FailNext(Call::Encode, AACENC_ENCODE_ERROR);
    LogCapture log;
    const std::vector<int16_t> samples = onair_test::ToneFrame(2, 44100, 440, 0);
    struct encoder_frame frame = {};
    frame.data[0] = reinterpret_cast<uint8_t*>(const_cast<int16_t*>(samples.data()));
    struct encoder_packet packet = {};
    bool received = false;
    // A layer error is answered with false. While the delay fills, Encode answers true and leaves
    // received false, so callers can tell the two apart.
    EXPECT_FALSE(working.Encode(&frame, &packet, &received));
    EXPECT_TRUE(log.Contains("[ERROR] Failed to encode frame: Encoding error"));
}

TEST_F(LibFdkAacMediaTest, NamesAndPropertiesComeFromTheTextTable) {
    EXPECT_STREQ(info_.get_name(nullptr), "LibFDK");
    // The properties are created for the caller, which is why the test destroys them below.
    obs_properties_t* props = info_.get_properties(nullptr);
    obs_property_t* bitrate = obs_properties_get(props, "bitrate");
    ASSERT_NE(bitrate, nullptr);
    EXPECT_EQ(obs_property_int_min(bitrate), 32);
    EXPECT_EQ(obs_property_int_max(bitrate), 256);
    EXPECT_EQ(obs_property_int_step(bitrate), 32);
    EXPECT_STREQ(obs_property_description(obs_properties_get(props, "afterburner")), "Afterburner");
    obs_properties_destroy(props);
    // libobs looks the kind up by its id, so this depends on the registration in SetUp. The
    // returned settings are a reference the test has to release.
    obs_data_t* defaults = obs_encoder_defaults("libfdk_aac");
    EXPECT_EQ(obs_data_get_int(defaults, "bitrate"), 128);
    EXPECT_TRUE(obs_data_get_bool(defaults, "afterburner"));
    obs_data_release(defaults);
}

}  // namespace
