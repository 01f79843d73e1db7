// The "mf_aac" encoder kind over the layer's AAC transform, bound to audio outputs of the test's own in libobs's
// global core (label media): best-matched parameters, refusals, the decoder configuration, encode steps, the
// registration by OS version, and a tone decoded back with its packet times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/module/EncoderTestSupport.h"
#include "mf/MfTestControl.h"
#include "module/mf-encoders/MFAac.h"
#include "win/Version.h"

using onair_modules::MFAacInfo;
using onair_test::EncoderInstance;
using onair_test::LogCapture;
using onair_test::TestAudioOutput;

namespace {

// Drives the "mf_aac" kind through its own callbacks: a test opens an audio output of some layout
// and rate, builds an EncoderInstance on it, and checks the log, the parameters or the packets.
// SetUp starts the core before it registers the kind, because an instance can be made only of a
// registered kind. The output is declared before the instance in each test, so it is destroyed
// after the encoder bound to it. Registration itself is tested with a second fixture that leaves
// the kind unregistered.
class MFAacMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        mf::test::ResetTransforms();
        info_ = MFAacInfo();
        obs_register_encoder(&info_);
    }
    void TearDown() override {
        win::ResetOsVersionForTest();
        mf::test::ResetTransforms();
        GlobalCoreTest::TearDown();
    }

    // The caller owns the returned settings and releases them, which the tests do right after the
    // instance is built.
    static obs_data_t* Bitrate(long long kbps) {
        obs_data_t* settings = obs_data_create();
        obs_data_set_int(settings, "bitrate", kbps);
        return settings;
    }

    // The encoder frame points into the sample vector. Moving the struct keeps that pointer good,
    // because a moved vector keeps its heap buffer; a copy's frame would still point at the
    // original's samples.
    struct Frame {
        std::vector<int16_t> samples;
        struct encoder_frame frame {};
    };
    // Samples are interleaved, so one plane holds all channels: in stereo 1024 * 2 * 2 = 4096
    // bytes, while the frame count stays 1024 per channel. Timestamps count samples, so frame 3
    // starts at 3072.
    static Frame ToneFrame(int channels, int rate, int n) {
        Frame f;
        f.samples = onair_test::ToneFrame(channels, rate, 440, n);
        f.frame.data[0] = reinterpret_cast<uint8_t*>(f.samples.data());
        f.frame.linesize[0] = static_cast<uint32_t>(f.samples.size() * sizeof(int16_t));
        f.frame.frames = 1024;
        f.frame.pts = static_cast<int64_t>(n) * 1024;
        return f;
    }

    struct obs_encoder_info info_ {};
};

TEST_F(MFAacMediaTest, ZeroBitrateFailsBeforeAnyTransform) {
    TestAudioOutput audio(SPEAKERS_STEREO, 48000);
    LogCapture log;
    obs_data_t* settings = Bitrate(0);
    EncoderInstance enc(info_, settings, audio.get());
    obs_data_release(settings);
    EXPECT_EQ(enc.data(), nullptr);
    EXPECT_TRUE(log.Contains("[Media Foundation AAC: 'test encoder']: Invalid bitrate specified"));
    // Creation has to refuse the bitrate before it makes a transform, so none may have been
    // created.
    EXPECT_TRUE(mf::test::CreatedTransforms().empty());
}

TEST_F(MFAacMediaTest, BitratesAreMatchedWithAWarning) {
    // The match is not simply a rounding down: 100 goes up to 128, while 250 comes down to 192. A
    // rate that is offered, 160, is taken without a warning.
    const struct {
        long long requested;
        const char* warning;
    } cases[] = {{100, "resampling to best guess '128' instead of '100'"},
                 {250, "resampling to best guess '192' instead of '250'"},
                 {160, nullptr}};
    for (const auto& c : cases) {
        TestAudioOutput audio(SPEAKERS_STEREO, 48000);
        LogCapture log;
        obs_data_t* settings = Bitrate(c.requested);
        EncoderInstance enc(info_, settings, audio.get());
        obs_data_release(settings);
        ASSERT_NE(enc.data(), nullptr) << c.requested;
        // Comparing the two conditions also catches a warning logged for the rate that needs none.
        EXPECT_EQ(log.Contains("unsupported bitrate"), c.warning != nullptr) << c.requested;
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.Contains(c.warning)) << c.requested;
        }
        EXPECT_TRUE(log.Contains("encoder created\n\tbitrate: "));
    }
}

TEST_F(MFAacMediaTest, SixChannelsFailCreation) {
    TestAudioOutput audio(SPEAKERS_5POINT1, 48000);
    LogCapture log;
    // Null settings leave just the kind's defaults, so the six channels of the 5.1 layout are the
    // reason for the refusal.
    EncoderInstance enc(info_, nullptr, audio.get());
    EXPECT_EQ(enc.data(), nullptr);
    EXPECT_TRUE(log.Contains("[Media Foundation AAC: 'test encoder']: invalid channel count '6"));
    EXPECT_TRUE(mf::test::CreatedTransforms().empty());
}

TEST_F(MFAacMediaTest, UnsupportedRateEncodesAtTheBestMatch) {
    TestAudioOutput audio(SPEAKERS_STEREO, 32000);
    LogCapture log;
    EncoderInstance enc(info_, nullptr, audio.get());
    ASSERT_NE(enc.data(), nullptr);
    EXPECT_TRUE(log.Contains("unsupported sample rate; resampling to best guess '44100' instead of '32000'"));
    EXPECT_TRUE(log.Contains("\n\tsample rate: 44100\n"));
    // Filled with the output's own values first, so the changed rate and sample format can only
    // come from the callback. libobs uses the answer to convert the audio before it reaches the
    // encoder.
    struct audio_convert_info convert {};
    convert.samples_per_sec = 32000;
    convert.format = AUDIO_FORMAT_FLOAT_PLANAR;
    convert.speakers = SPEAKERS_STEREO;
    info_.get_audio_info(enc.data(), &convert);
    EXPECT_EQ(convert.samples_per_sec, 44100u);
    EXPECT_EQ(convert.format, AUDIO_FORMAT_16BIT);
    EXPECT_EQ(convert.speakers, SPEAKERS_STEREO);
}

TEST_F(MFAacMediaTest, ExtraDataIsTheDecoderConfiguration) {
    // The cases change one thing at a time from the first, the rate and then the layout, so a
    // configuration that ignored either would fail.
    const struct {
        enum speaker_layout speakers;
        uint32_t rate;
        std::vector<uint8_t> config;
    } cases[] = {{SPEAKERS_STEREO, 48000, {0x11, 0x90, 0x00}},
                 {SPEAKERS_STEREO, 44100, {0x12, 0x10, 0x00}},
                 {SPEAKERS_MONO, 48000, {0x11, 0x88, 0x00}}};
    for (const auto& c : cases) {
        TestAudioOutput audio(c.speakers, c.rate);
        EncoderInstance enc(info_, nullptr, audio.get());
        ASSERT_NE(enc.data(), nullptr);
        EXPECT_EQ(enc.ExtraData(), c.config) << c.rate;
        EXPECT_EQ(info_.get_frame_size(enc.data()), 1024u);
    }
}

TEST_F(MFAacMediaTest, NoWaitingOutputGivesNoPacketAndRefusedInputFails) {
    TestAudioOutput audio(SPEAKERS_STEREO, 48000);
    EncoderInstance enc(info_, nullptr, audio.get());
    ASSERT_NE(enc.data(), nullptr);
    Frame first = ToneFrame(2, 48000, 0);
    struct encoder_packet packet {};
    bool received = false;
    EXPECT_TRUE(enc.Encode(&first.frame, &packet, &received)) << "the encoder's delay: nothing waits yet";
    EXPECT_FALSE(received);
    // The failure is set for the next call alone, so each refused input needs its own FailNext.
    // Even a mere "not accepting" makes Encode fail and does not count as a missing packet.
    mf::test::LastTransform()->FailNext(mf::TransformBase::Call::ProcessInput, mf::MF_E_NOTACCEPTING);
    Frame second = ToneFrame(2, 48000, 1);
    EXPECT_FALSE(enc.Encode(&second.frame, &packet, &received));
    EXPECT_FALSE(received);
    // Capturing starts after the first refusal, so the message found can only stem from the E_FAIL
    // that follows.
    LogCapture log;
    mf::test::LastTransform()->FailNext(mf::TransformBase::Call::ProcessInput, mf::E_FAIL);
    EXPECT_FALSE(enc.Encode(&second.frame, &packet, &received));
    EXPECT_TRUE(log.Contains("process input failed,  Unspecified error (0x80004005)"));
}

class MFAacRegistrationMediaTest : public onair_test::GlobalCoreTest {
protected:
    // The version set by the test is global state, so it is put back for the tests that run later.
    void TearDown() override {
        win::ResetOsVersionForTest();
        GlobalCoreTest::TearDown();
    }
};

// Walks the core's list until the enumeration ends. The comparison is by content, since one side
// is a std::string.
bool Registered(const std::string& wanted) {
    const char* id = nullptr;
    for (size_t i = 0; obs_enum_encoder_types(i, &id); ++i) {
        if (wanted == id) {
            return true;
        }
    }
    return false;
}

TEST_F(MFAacRegistrationMediaTest, RegistrationFollowsTheOsVersion) {
    LogCapture log;
    // Version 6.1 is Windows 7. The refused version has to come first: once the kind is registered
    // it stays in the core, and its absence could no longer be checked.
    win::SetOsVersionForTest(6, 1);
    onair_modules::RegisterMediaFoundationAAC();
    EXPECT_TRUE(log.Contains(
        "[Media Foundation encoder]: plugin is disabled for performance reasons on Windows versions prior to 8"));
    EXPECT_FALSE(Registered("mf_aac"));
    win::SetOsVersionForTest(10, 0);
    onair_modules::RegisterMediaFoundationAAC();
    EXPECT_TRUE(log.Contains("[Media Foundation encoder]: Adding Media Foundation AAC Encoder"));
    EXPECT_TRUE(Registered("mf_aac"));
}

TEST_F(MFAacMediaTest, ToneDecodesBackWithSampleCountedTimes) {
    TestAudioOutput audio(SPEAKERS_STEREO, 48000);
    EncoderInstance enc(info_, nullptr, audio.get());
    ASSERT_NE(enc.data(), nullptr);
    std::vector<std::vector<uint8_t>> units;
    std::vector<int64_t> pts;
    for (int n = 0; n < 40; ++n) {
        Frame frame = ToneFrame(2, 48000, n);
        struct encoder_packet packet {};
        bool received = false;
        ASSERT_TRUE(enc.Encode(&frame.frame, &packet, &received));
        if (!received) {
            continue;
        }
        EXPECT_EQ(packet.timebase_den, 48000);
        EXPECT_EQ(packet.dts, packet.pts);
        EXPECT_EQ(packet.type, OBS_ENCODER_AUDIO);
        // The bytes are copied because the units are decoded together after the loop, when later
        // Encode calls have long reused the packet.
        units.emplace_back(packet.data, packet.data + packet.size);
        pts.push_back(packet.pts);
    }
    // The encoder's delay may hold back up to two of the 40 frames. The packets that do come out
    // are numbered from zero without gaps, so packet 5 has time 5120 whichever step delivered it.
    ASSERT_GE(pts.size(), 38u);
    for (size_t i = 0; i < pts.size(); ++i) {
        ASSERT_EQ(pts[i], static_cast<int64_t>(i) * 1024) << i;
    }
    const std::vector<float> decoded = onair_test::DecodeAac(units, enc.ExtraData());
    // A loose lower bound: 38 units of 1024 samples would give 38912.
    ASSERT_GT(decoded.size(), 20000u);
    // Skipping 4096 samples, four frames' worth, keeps the start of the stream out of the
    // measurement, which counts zero crossings.
    EXPECT_NEAR(onair_test::ToneFrequency(decoded, 48000, 4096), 440.0, 5.0);
}

}  // namespace
