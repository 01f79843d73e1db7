// The "obs_x264" encoder kind over the x264 library, bound to a video output of the test's own in libobs's global
// core (label media): settings to parameters, headers, packets decoded back, scrambling of encrypted pushes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ObsExt.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/module/EncoderTestSupport.h"
#include "module/obs-x264/ObsX264.h"
#include "module/obs-x264/SliceScrambler.h"

using onair_modules::ObsX264;
using onair_test::EncoderInstance;
using onair_test::LogCapture;
using onair_test::PictureMaker;
using onair_test::TestVideoOutput;

namespace {

// Runs the x264 encoder kind on real pictures and compares what comes out with what the settings
// ask for. SetUp registers the kind and keeps its info struct, so tests can create encoders
// through libobs and also call callbacks such as update or get_video_info themselves. Settings
// turns text pairs into a settings object, EncoderInstance binds an encoder to a video output, and
// EncodeFrames feeds it pictures and collects the packets. The video output is declared before the
// encoders that use it, so it outlives them.
class ObsX264MediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        // The base set-up goes first, because registering an encoder needs libobs's global core.
        GlobalCoreTest::SetUp();
        info_ = ObsX264::Info();
        obs_register_encoder(&info_);
    }

    // Settings from (key, value) text pairs; numbers and "true"/"false" become ints and bools.
    static obs_data_t* Settings(const std::vector<std::pair<std::string, std::string>>& pairs) {
        // The caller owns the returned object and has to release it.
        obs_data_t* settings = obs_data_create();
        for (const auto& [key, value] : pairs) {
            // The first matching rule decides the type: "true" becomes a bool, "800" an int and
            // "bframes=3" a string. Only the first character is tested for a digit, so "-1" would
            // be stored as a string and "60fps" as the int 60.
            if (value == "true" || value == "false") {
                obs_data_set_bool(settings, key.c_str(), value == "true");
            } else if (!value.empty() && (std::isdigit(static_cast<unsigned char>(value[0])) != 0)) {
                obs_data_set_int(settings, key.c_str(), std::stoll(value));
            } else {
                obs_data_set_string(settings, key.c_str(), value.c_str());
            }
        }
        return settings;
    }

    struct obs_encoder_info info_ {};
};

TEST_F(ObsX264MediaTest, SettingsBecomeParameters) {
    // A fractional rate, about 29.97 fps, shows how seconds become frames: 2 * 30000 / 1001 is
    // 59.94, which is cut to 59 in the second case.
    TestVideoOutput video(VIDEO_FORMAT_I420, 320, 240, 30000, 1001);
    // Without a buffer of its own, a CBR case expects the buffer to equal the bitrate, as in 800
    // and 800; use_bufsize separates them into 2500 and 900. CRF expects filler, bitrate and
    // buffer all at 0. The old "cbr" flag wins over the VBR given beside it, and an unknown mode
    // falls back to CBR.
    const struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> settings;
        int keyint, rcMethod, filler, bitrate, vbvBuffer, bframes;
        const char* line;  // a line the log must hold
    } cases[] = {
        {"keyint 0 keeps x264's", {{"keyint_sec", "0"}}, 250, X264_RC_ABR, 1, 2500, 2500, 0, "rate_control: CBR"},
        {"keyint 2 at 29.97", {{"keyint_sec", "2"}}, 59, X264_RC_ABR, 1, 2500, 2500, 0, "keyint:       59"},
        {"lower-case cbr",
         {{"rate_control", "cbr"}, {"bitrate", "800"}},
         250,
         X264_RC_ABR,
         1,
         800,
         800,
         0,
         "bitrate:      800"},
        {"unknown mode", {{"rate_control", "fastest"}}, 250, X264_RC_ABR, 1, 2500, 2500, 0, "rate_control: CBR"},
        {"CRF", {{"rate_control", "CRF"}}, 250, X264_RC_CRF, 0, 0, 0, 0, "bitrate:      0\n\tbuffer size:  0"},
        {"bframes word", {{"x264opts", "bframes=3"}}, 250, X264_RC_ABR, 1, 2500, 2500, 3, "custom settings: bframes=3"},
        {"own buffer",
         {{"use_bufsize", "true"}, {"buffer_size", "900"}},
         250,
         X264_RC_ABR,
         1,
         2500,
         900,
         0,
         "buffer size:  900"},
        {"deprecated cbr",
         {{"rate_control", "VBR"}, {"cbr", "true"}},
         250,
         X264_RC_ABR,
         1,
         2500,
         2500,
         0,
         "\"cbr\" setting has been deprecated for all encoders!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created before the encoder, because the expected lines are written while it is being
        // created. A new capture for each case keeps one case's lines from satisfying the next.
        LogCapture log;
        obs_data_t* settings = Settings(c.settings);
        EncoderInstance enc(info_, settings, video.get());
        obs_data_release(settings);
        ASSERT_NE(enc.data(), nullptr);
        const x264_param_t* p = ObsX264::Parameters(enc.data());
        EXPECT_EQ(p->i_keyint_max, c.keyint);
        EXPECT_EQ(p->rc.i_rc_method, c.rcMethod);
        // Filler pads the stream up to a constant rate, so it is expected in the CBR cases and not
        // with CRF.
        EXPECT_EQ(p->rc.b_filler, c.filler);
        EXPECT_EQ(p->rc.i_bitrate, c.bitrate);
        EXPECT_EQ(p->rc.i_vbv_buffer_size, c.vbvBuffer);
        EXPECT_EQ(p->i_bframe, c.bframes);
        EXPECT_EQ(p->i_fps_num, 30000u);
        EXPECT_EQ(p->i_fps_den, 1001u);
        EXPECT_EQ(p->i_width, 320);
        EXPECT_EQ(p->i_csp, X264_CSP_I420);
        EXPECT_EQ(p->vui.i_colorprim, 1) << "bt709";
        // Parameter sets aren't repeated in front of key frames, so a decoder needs the encoder's
        // extra data. The decoding test below passes it along for that reason.
        EXPECT_EQ(p->b_repeat_headers, 0);
        EXPECT_TRUE(log.Contains(c.line)) << c.line;
    }
}

TEST_F(ObsX264MediaTest, FpsAndWidthWordsAreIgnored) {
    TestVideoOutput video(VIDEO_FORMAT_NV12, 320, 240, 25, 1);
    // Two kinds of word are skipped here: fps and width, which the video output decides, and
    // malformed ones with no name ("=x"), no value ("novalue=") or no equals sign ("keyint").
    obs_data_t* settings = Settings({{"x264opts", "fps=60 width=640 =x novalue= keyint"}});
    LogCapture log;
    EncoderInstance enc(info_, settings, video.get());
    obs_data_release(settings);
    ASSERT_NE(enc.data(), nullptr);
    const x264_param_t* p = ObsX264::Parameters(enc.data());
    EXPECT_EQ(p->i_fps_num, 25u);
    EXPECT_EQ(p->i_width, 320);
    EXPECT_EQ(p->i_csp, X264_CSP_NV12);
    EXPECT_FALSE(log.Contains("x264 param:")) << "skipped words never reach x264";
}

TEST_F(ObsX264MediaTest, PresetWordsActAtCreationOnlyAndInvalidOnesAreRefused) {
    TestVideoOutput video(VIDEO_FORMAT_I420, 320, 240, 30, 1);
    // x264's presets differ in their sub-pixel refinement: ultrafast 0, veryfast 2, medium 7.
    const struct {
        // A refused preset leaves the refinement at 2, the value of the default veryfast, whether
        // it came from x264opts or from the preset setting. The first case shows that a preset
        // word in x264opts replaces that default.
        std::vector<std::pair<std::string, std::string>> settings;
        int subpel;
        const char* warning;
    } cases[] = {
        {{{"x264opts", "preset=ultrafast"}}, 0, nullptr},
        {{{"x264opts", "preset=superduper"}}, 2, "Invalid preset: superduper"},
        {{{"preset", "superduper"}}, 2, "Invalid preset: superduper"},
        {{{"preset", "medium"}}, 7, nullptr},
    };
    for (const auto& c : cases) {
        LogCapture log;
        obs_data_t* settings = Settings(c.settings);
        EncoderInstance enc(info_, settings, video.get());
        obs_data_release(settings);
        ASSERT_NE(enc.data(), nullptr);
        EXPECT_EQ(ObsX264::Parameters(enc.data())->analyse.i_subpel_refine, c.subpel);
        if (c.warning != nullptr) {
            EXPECT_TRUE(log.Contains(std::string("[WARN] ") + c.warning));
        }
    }

    // With no settings given, the encoder starts from the kind's defaults, so its refinement is 2
    // before the update.
    EncoderInstance enc(info_, nullptr, video.get());
    // Both values go into one update, which shows that ignoring the preset word doesn't stop the
    // bitrate from being applied.
    obs_data_t* later = Settings({{"x264opts", "preset=ultrafast"}, {"bitrate", "700"}});
    EXPECT_TRUE(info_.update(enc.data(), later));
    obs_data_release(later);
    EXPECT_EQ(ObsX264::Parameters(enc.data())->analyse.i_subpel_refine, 2) << "an update keeps the preset";
    EXPECT_EQ(ObsX264::Parameters(enc.data())->rc.i_bitrate, 700) << "but takes the bitrate";
}

TEST_F(ObsX264MediaTest, HeadersSplitIntoSeiAndParameterSets) {
    TestVideoOutput video(VIDEO_FORMAT_I420, 320, 240, 30, 1);
    EncoderInstance enc(info_, nullptr, video.get());
    ASSERT_NE(enc.data(), nullptr);
    // NAL unit types 7 and 8 are the sequence and picture parameter sets, and 6 is SEI. The exact
    // comparison also proves that the SEI unit isn't left in the extra data.
    const std::vector<int> header = onair_test::NalTypes(enc.ExtraData());
    EXPECT_EQ(header, (std::vector<int>{7, 8}));
    uint8_t* sei = nullptr;
    size_t seiSize = 0;
    // The pointer and size are used to build a vector below, so a failed call has to end the test.
    // The test copies the bytes and doesn't free them.
    ASSERT_TRUE(info_.get_sei_data(enc.data(), &sei, &seiSize));
    EXPECT_EQ(onair_test::NalTypes(std::vector<uint8_t>(sei, sei + seiSize)), (std::vector<int>{6}));
}

// Encodes `frames` pictures; answers the packets (copied) and their key flags, pts and dts.
struct Encoded {
    // The vectors in this struct run in parallel: index i in each belongs to the same packet.
    std::vector<std::vector<uint8_t>> packets;
    std::vector<bool> keys;
    std::vector<int64_t> pts, dts;
    // Calls that took a picture but gave no packet, as happens while x264 is still looking ahead.
    // Together with the packets they add up to the number of pictures.
    int emptyCalls = 0;
};

// The encoder isn't flushed at the end, so pictures it still holds are missing from the result and
// there can be fewer packets than frames.
Encoded EncodeFrames(const EncoderInstance& enc, int frames) {
    Encoded out;
    PictureMaker maker(VIDEO_FORMAT_I420, 320, 240);
    for (int n = 0; n < frames; ++n) {
        // Cleared for each picture, so the null check below can tell that the call left it alone.
        struct encoder_packet packet = {};
        bool received = true;
        EXPECT_TRUE(enc.Encode(maker.Frame(n), &packet, &received));
        if (!received) {
            ++out.emptyCalls;
            EXPECT_EQ(packet.data, nullptr) << "a call without units leaves the packet alone";
            continue;
        }
        // The bytes are copied because the packet points into the encoder's memory, which a later
        // call may reuse.
        out.packets.emplace_back(packet.data, packet.data + packet.size);
        out.keys.push_back(packet.keyframe);
        out.pts.push_back(packet.pts);
        out.dts.push_back(packet.dts);
    }
    return out;
}

TEST_F(ObsX264MediaTest, FramesDecodeBackWithTheKeyIntervalAndNoBFrames) {
    TestVideoOutput video(VIDEO_FORMAT_I420, 320, 240, 30, 1);
    // With scenecut=0 x264 adds no key frames at scene changes, so the interval alone places them:
    // 1 second at 30 fps puts them at 0, 30 and so on.
    obs_data_t* settings = Settings({{"keyint_sec", "1"}, {"bitrate", "600"}, {"x264opts", "scenecut=0"}});
    EncoderInstance enc(info_, settings, video.get());
    obs_data_release(settings);
    ASSERT_NE(enc.data(), nullptr);
    const Encoded out = EncodeFrames(enc, 75);
    // Up to 15 of the 75 pictures may still be inside the encoder. At least 60 packets are needed
    // so that the loop below sees the key frame at 30 and a whole interval after it.
    ASSERT_GE(out.packets.size(), 60u);
    EXPECT_EQ(out.packets.size() + out.emptyCalls, 75u);
    EXPECT_EQ(onair_test::DecodeH264(out.packets, enc.ExtraData()), static_cast<int>(out.packets.size()));
    for (size_t i = 0; i < out.packets.size(); ++i) {
        // A delay inside the encoder shifts the call that returns a packet, not its timestamp: the
        // first packet still has pts 0.
        EXPECT_EQ(out.pts[i], static_cast<int64_t>(i)) << "pictures leave in order";
        EXPECT_EQ(out.dts[i], out.pts[i]) << "no B-frames";
        EXPECT_EQ(out.keys[i], i % 30 == 0) << i;
    }
    // No packet here has a pts of -1, so a call that left the values alone would be noticed.
    int64_t pts = -1, dts = -1;
    EXPECT_TRUE(obs_encoder_get_last_packet(enc.encoder(), &pts, &dts));
    EXPECT_EQ(pts, out.pts.back());
    EXPECT_GE(obs_get_encoder_decode_ms(enc.encoder()), 0);
}

TEST_F(ObsX264MediaTest, MissingArgumentsFailTheCall) {
    TestVideoOutput video(VIDEO_FORMAT_I420, 320, 240, 30, 1);
    EncoderInstance enc(info_, nullptr, video.get());
    LogCapture log;
    bool received = false;
    EXPECT_FALSE(enc.Encode(nullptr, nullptr, &received));
    EXPECT_TRUE(log.Contains("[ERROR] obs_x264_encode faild"));
}

TEST_F(ObsX264MediaTest, EncryptedOutputsScrambleSlicesOnlyAndKeepSizes) {
    TestVideoOutput plain(VIDEO_FORMAT_I420, 320, 240, 30, 1);
    TestVideoOutput encrypted(VIDEO_FORMAT_I420, 320, 240, 30, 1);
    // Encryption is a property of the video output, not of the encoder's settings. It is switched
    // on before encoder b is created.
    video_output_set_encrypt(encrypted.get(), true);
    // Both encoders get the same settings, the same pictures and a single thread, so their streams
    // match byte for byte and any difference comes from the scrambling.
    obs_data_t* settings = Settings({{"keyint_sec", "1"}, {"x264opts", "threads=1"}});
    EncoderInstance a(info_, settings, plain.get());
    EncoderInstance b(info_, settings, encrypted.get());
    obs_data_release(settings);
    const Encoded clear = EncodeFrames(a, 12);
    const Encoded scrambled = EncodeFrames(b, 12);
    ASSERT_EQ(clear.packets.size(), scrambled.packets.size());
    ASSERT_FALSE(clear.packets.empty());
    const onair_modules::SliceScrambler scrambler;
    size_t changedPackets = 0;
    for (size_t i = 0; i < clear.packets.size(); ++i) {
        ASSERT_EQ(clear.packets[i].size(), scrambled.packets[i].size());
        std::vector<uint8_t> expected = clear.packets[i];
        // The expected packet is the clear one with each unit scrambled in place. The ranges are
        // worked out once, before the first byte changes; each is a start and an end offset, so
        // the length is to - from.
        for (const auto& [from, to] : onair_test::SplitUnits(expected))
            scrambler.ScrambleUnit(expected.data() + from, to - from);
        EXPECT_EQ(scrambled.packets[i], expected) << i;
        changedPackets += scrambled.packets[i] != clear.packets[i];
    }
    // Not each packet has to differ, because a slice below the scrambler's minimum length is left
    // as it is. The first packet holds a large IDR slice and is checked on its own.
    EXPECT_GE(changedPackets, 1u);
    EXPECT_NE(scrambled.packets[0], clear.packets[0]) << "the IDR slice is scrambled";
}

TEST_F(ObsX264MediaTest, InputFormatFollowsPreferredThenOutputElseNv12) {
    TestVideoOutput video(VIDEO_FORMAT_I420, 320, 240, 30, 1);
    EncoderInstance enc(info_, nullptr, video.get());
    // The struct is both input and answer: the test puts the offered format in, and the callback
    // leaves or replaces it.
    struct video_scale_info info = {};
    info.format = VIDEO_FORMAT_I444;
    info_.get_video_info(enc.data(), &info);
    EXPECT_EQ(info.format, VIDEO_FORMAT_I444);
    // RGBA isn't taken as encoder input here, so the answer falls back to NV12.
    info.format = VIDEO_FORMAT_RGBA;
    info_.get_video_info(enc.data(), &info);
    EXPECT_EQ(info.format, VIDEO_FORMAT_NV12);
    // The struct still holds NV12 from the call before, which would be accepted; getting I420
    // shows that the preferred format comes first.
    obs_encoder_set_preferred_video_format(enc.encoder(), VIDEO_FORMAT_I420);
    info_.get_video_info(enc.data(), &info);
    EXPECT_EQ(info.format, VIDEO_FORMAT_I420);
}

}  // namespace
