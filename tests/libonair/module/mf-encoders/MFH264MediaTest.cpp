// The "mf_h264_*" encoder kinds in libobs's global core (label media): which listed transforms become types, the
// defaults, settings turned into codec properties, the settings UI rules, update, and frames encoded through a
// registered kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/module/EncoderTestSupport.h"
#include "mf/MfTestControl.h"
#include "module/mf-encoders/H264Encoder.h"
#include "module/mf-encoders/MFH264.h"

using onair_modules::MFH264Info;
using onair_test::EncoderInstance;
using onair_test::TestVideoOutput;

namespace {

// Checks the path from a listed transform to a registered "mf_h264_*" type, and from settings to
// codec properties and packets. Instance lists an Intel transform, registers the kinds and builds
// an encoder on the fixture's video output; Applied then reads back what the newest transform was
// given, in order. An instance has to be destroyed before that output or the listed transforms are
// reset, which the tests looping over cases do by hand. The collected type names are compared as a
// whole, so a type too many fails as well as a missing one.
std::vector<std::string> RegisteredMfTypes() {
    std::vector<std::string> ids;
    const char* id = nullptr;
    for (size_t i = 0; obs_enum_encoder_types(i, &id); ++i) {
        if (std::string(id).rfind("mf_h264", 0) == 0) {
            ids.emplace_back(id);
        }
    }
    return ids;
}

// The video output runs at 30/1, which is where the GOP size of 60 in the expected properties
// comes from.
class MFH264MediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        mf::test::ResetTransforms();
        video_ = std::make_unique<TestVideoOutput>(VIDEO_FORMAT_NV12, 64, 48, 30, 1);
    }
    void TearDown() override {
        // The output must be closed while the core it was opened under is still up, so it goes
        // before the base class's TearDown.
        video_.reset();
        GlobalCoreTest::TearDown();
        mf::test::ResetTransforms();
    }
    // A fresh core for the next case of a table.
    void Restart() {
        // Call this only when no instance is left, since it closes the output that an instance is
        // bound to.
        TearDown();
        SetUp();
    }

    // Registers the kinds with one Intel transform and makes an instance of "mf_h264_qsv" with `settings`.
    std::unique_ptr<EncoderInstance> Instance(obs_data_t* settings, bool async = false) {
        mf::test::RegisterH264Transform({.clsid = mf::CLSID_IntelH264EncoderMFT, .asynchronous = async});
        onair_modules::RegisterMediaFoundationH264();
        // The callbacks come from the shared info; the id set next ties the instance to the kind
        // registered for the Intel transform. The struct is kept in the fixture so that tests can
        // call its callbacks directly.
        info_ = MFH264Info();
        info_.id = "mf_h264_qsv";
        return std::make_unique<EncoderInstance>(info_, settings, video_->get());
    }

    // The codec properties the instance's transform took, by property.
    static std::vector<std::pair<mf::GUID, uint64_t>> Applied() {
        // Turns each variant into a plain number according to its type tag, since reading the
        // wrong union member would give a wrong value. Booleans become 1 or 0 because a true
        // VARIANT_BOOL is stored as -1, and the packed QP records need all 64 bits. The order in
        // which the properties were set is kept and is part of what the tests compare.
        std::vector<std::pair<mf::GUID, uint64_t>> applied;
        for (const auto& value : mf::test::LastTransform()->CodecValues()) {
            applied.emplace_back(value.api, value.value.vt == mf::VT_BOOL  ? (value.value.boolVal != 0 ? 1u : 0u)
                                            : value.value.vt == mf::VT_UI8 ? value.value.ullVal
                                                                           : value.value.ulVal);
        }
        return applied;
    }

    std::unique_ptr<TestVideoOutput> video_;
    struct obs_encoder_info info_ {};
};

TEST_F(MFH264MediaTest, OnlyUsableKnownHardwareEncodersBecomeTypes) {
    // Each of the first four has one trait that rules it out: not hardware, fails on creation, an
    // unknown class id, or listed without flags. Only the Intel one passes, which also shows that
    // being asynchronous is no obstacle.
    mf::test::RegisterH264Transform({.clsid = mf::CLSID_MSH264EncoderMFT, .hardware = false});
    mf::test::RegisterH264Transform({.clsid = mf::CLSID_NVIDIAH264EncoderMFT, .createResult = mf::E_FAIL});
    mf::test::RegisterH264Transform({.clsid = win::GuidOf("11111111-2222-3333-4444-555555555555")});
    mf::test::RegisterH264Transform({.clsid = mf::CLSID_AMDH264EncoderMFT, .listFlags = false});
    mf::test::RegisterH264Transform({.clsid = mf::CLSID_IntelH264EncoderMFT, .asynchronous = true});
    onair_modules::RegisterMediaFoundationH264();
    EXPECT_EQ(RegisteredMfTypes(), std::vector<std::string>{"mf_h264_qsv"});
    EXPECT_STREQ(obs_encoder_get_display_name("mf_h264_qsv"), "MF.H264.EncoderHWIntel");
    EXPECT_STREQ(obs_get_encoder_codec("mf_h264_qsv"), "h264");
    EXPECT_EQ(obs_get_encoder_caps("mf_h264_qsv"), static_cast<uint32_t>(OBS_ENCODER_CAP_DEPRECATED));
}

TEST_F(MFH264MediaTest, NothingIsRegisteredWithoutHardwareEncoders) {
    // The first call sees an empty list and the second a list with just a software encoder;
    // neither may add a type.
    onair_modules::RegisterMediaFoundationH264();
    mf::test::RegisterH264Transform({.clsid = mf::CLSID_MSH264EncoderMFT, .hardware = false});
    onair_modules::RegisterMediaFoundationH264();
    EXPECT_TRUE(RegisteredMfTypes().empty());
}

TEST_F(MFH264MediaTest, DefaultsGiveMainProfileCbrAt2500) {
    auto enc = Instance(nullptr);
    ASSERT_NE(enc->data(), nullptr);
    obs_data_t* s = enc->settings();
    EXPECT_EQ(obs_data_get_int(s, "mf_h264_profile"), 1);
    EXPECT_EQ(obs_data_get_int(s, "mf_h264_key_int"), 2);
    EXPECT_EQ(obs_data_get_int(s, "mf_h264_b_frames"), 2);
    EXPECT_TRUE(obs_data_get_bool(s, "mf_h264_use_low_latency"));
    EXPECT_EQ(obs_data_get_int(s, "mf_h264_min_qp"), 1);
    EXPECT_EQ(obs_data_get_int(s, "mf_h264_max_qp"), 51);
    // Derived from the defaults above: a key interval of 2 s at 30 frames a second gives 60, and
    // 2500 becomes 2500000 bits per second. In CBR the maximum equals the mean when no other
    // maximum is asked for.
    const std::vector<std::pair<mf::GUID, uint64_t>> expected = {{mf::CODECAPI_AVEncCommonRateControlMode, 0},
                                                                 {mf::CODECAPI_AVEncMPVGOPSize, 60},
                                                                 {mf::CODECAPI_AVEncH264CABACEnable, 1},
                                                                 {mf::CODECAPI_AVEncCommonMeanBitRate, 2500000},
                                                                 {mf::CODECAPI_AVEncCommonMaxBitRate, 2500000}};
    EXPECT_EQ(Applied(), expected) << "low latency and B-frames only with advanced on";
}

TEST_F(MFH264MediaTest, RateControlSettingsBecomeCodecProperties) {
    using P = std::vector<std::pair<mf::GUID, uint64_t>>;
    // These three head the list in every case below, with the mode as the one value that differs.
    const auto common = [](uint64_t mode) {
        return P{{mf::CODECAPI_AVEncCommonRateControlMode, mode},
                 {mf::CODECAPI_AVEncMPVGOPSize, 60},
                 {mf::CODECAPI_AVEncH264CABACEnable, 1}};
    };
    // The advanced group comes after the common three and before the bitrates; its values are the
    // kind's defaults.
    const auto advanced = P{{mf::CODECAPI_AVEncCommonLowLatency, 1},
                            {mf::CODECAPI_AVEncMPVDefaultBPictureCount, 2},
                            {mf::CODECAPI_AVEncVideoMinQP, 1},
                            {mf::CODECAPI_AVEncVideoMaxQP, 51}};
    const auto join = [](P a, const P& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Each case states the complete ordered list, so a property set in excess fails as much as one
    // left out. Both bitrates are given in every case, 2000 and 3000, to show when the maximum is
    // ignored. The CQP case sets no QP, so its numbers come from the default of 26: quality 49,
    // one record with four 16-bit lanes and one with three.
    const struct {
        const char* name;
        int rateControl;
        bool advanced;
        bool useMax;
        P expected;
    } cases[] = {
        {"VBR with advanced and max bitrate is constrained VBR with the maximum", 2, true, true,
         join(join(common(2), advanced),
              P{{mf::CODECAPI_AVEncCommonMeanBitRate, 2000000}, {mf::CODECAPI_AVEncCommonMaxBitRate, 3000000}})},
        {"VBR without advanced ignores the maximum", 2, false, true,
         join(common(2), P{{mf::CODECAPI_AVEncCommonMeanBitRate, 2000000}})},
        {"CBR with max bitrate on and advanced off still sets it", 0, false, true,
         join(common(0),
              P{{mf::CODECAPI_AVEncCommonMeanBitRate, 2000000}, {mf::CODECAPI_AVEncCommonMaxBitRate, 3000000}})},
        {"CQP sets the quality and both QP records", 3, false, false,
         join(common(3), P{{mf::CODECAPI_AVEncCommonQuality, 49},
                           {mf::CODECAPI_AVEncVideoEncodeQP, 26ULL | 26ULL << 16 | 26ULL << 32 | 26ULL << 48},
                           {mf::CODECAPI_AVEncVideoEncodeFrameTypeQP, 26ULL | 26ULL << 16 | 26ULL << 32}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        obs_data_t* settings = obs_data_create();
        obs_data_set_int(settings, "mf_h264_rate_control", c.rateControl);
        obs_data_set_bool(settings, "mf_h264_use_advanced", c.advanced);
        obs_data_set_bool(settings, "mf_h264_use_max_bitrate", c.useMax);
        obs_data_set_int(settings, "mf_h264_bitrate", 2000);
        obs_data_set_int(settings, "mf_h264_max_bitrate", 3000);
        auto enc = Instance(settings);
        obs_data_release(settings);
        ASSERT_NE(enc->data(), nullptr);
        std::vector<std::pair<mf::GUID, uint64_t>> applied = Applied();
        EXPECT_EQ(applied, c.expected);
        // The instance has to go before the transforms are reset, because destroying it still
        // works on its transform.
        enc.reset();
        mf::test::ResetTransforms();  // the kind stays registered; the next case lists its transform again
    }
}

TEST_F(MFH264MediaTest, UnknownRateControlFailsCreation) {
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "mf_h264_rate_control", 7);
    // Capturing must begin before Instance, as the message is logged while the encoder is being
    // created.
    onair_test::LogCapture log;
    auto enc = Instance(settings);
    obs_data_release(settings);
    EXPECT_EQ(enc->data(), nullptr);
    EXPECT_TRUE(log.Contains("[Media Foundation encoder]: Failed setting custom properties"));
}

TEST_F(MFH264MediaTest, SettingsUiShowsWhatTheRateControlUses) {
    mf::test::RegisterH264Transform({.clsid = mf::CLSID_IntelH264EncoderMFT});
    onair_modules::RegisterMediaFoundationH264();
    obs_properties_t* props = obs_get_encoder_properties("mf_h264_qsv");
    ASSERT_NE(props, nullptr);
    obs_data_t* settings = obs_encoder_defaults("mf_h264_qsv");
    // The order of this list is also the order in which `visible` reports names, so the expected
    // lists below have to follow it.
    const std::vector<std::string> switched = {
        "mf_h264_bitrate",     "mf_h264_use_buf_size", "mf_h264_buf_size", "mf_h264_use_max_bitrate",
        "mf_h264_max_bitrate", "mf_h264_qp_i",         "mf_h264_qp_p",     "mf_h264_qp_b"};
    const auto visible = [&] {
        std::vector<std::string> shown;
        for (const std::string& name : switched) {
            if (obs_property_visible(obs_properties_get(props, name.c_str()))) {
                shown.push_back(name);
            }
        }
        return shown;
    };
    obs_data_set_int(settings, "mf_h264_rate_control", 3);
    // Storing a setting does not change the visibility by itself; this call runs the property's
    // callback, which does.
    obs_property_modified(obs_properties_get(props, "mf_h264_rate_control"), settings);
    EXPECT_EQ(visible(), (std::vector<std::string>{"mf_h264_qp_i", "mf_h264_qp_p", "mf_h264_qp_b"}));

    obs_data_set_int(settings, "mf_h264_rate_control", 0);
    obs_property_modified(obs_properties_get(props, "mf_h264_rate_control"), settings);
    // The buffer size stays hidden until its own switch is on, and both maximum-bitrate controls
    // until advanced is on.
    EXPECT_EQ(visible(), (std::vector<std::string>{"mf_h264_bitrate", "mf_h264_use_buf_size"}));

    obs_data_set_bool(settings, "mf_h264_use_advanced", true);
    obs_data_set_bool(settings, "mf_h264_use_max_bitrate", true);
    // Two settings changed but one callback runs, so the handler of the advanced switch must also
    // take the maximum-bitrate switch into account.
    obs_property_modified(obs_properties_get(props, "mf_h264_use_advanced"), settings);
    EXPECT_EQ(visible(), (std::vector<std::string>{"mf_h264_bitrate", "mf_h264_use_buf_size", "mf_h264_use_max_bitrate",
                                                   "mf_h264_max_bitrate"}));
    EXPECT_TRUE(obs_property_visible(obs_properties_get(props, "mf_h264_b_frames")));

    obs_data_set_bool(settings, "mf_h264_use_buf_size", true);
    obs_property_modified(obs_properties_get(props, "mf_h264_use_buf_size"), settings);
    EXPECT_TRUE(obs_property_visible(obs_properties_get(props, "mf_h264_buf_size")));

    // The maximum-bitrate switch is still on here, which shows that turning advanced off hides its
    // value all the same.
    obs_data_set_bool(settings, "mf_h264_use_advanced", false);
    obs_property_modified(obs_properties_get(props, "mf_h264_use_advanced"), settings);
    EXPECT_FALSE(obs_property_visible(obs_properties_get(props, "mf_h264_max_bitrate")));
    EXPECT_FALSE(obs_property_visible(obs_properties_get(props, "mf_h264_b_frames")));
    obs_data_release(settings);
    obs_properties_destroy(props);
}

TEST_F(MFH264MediaTest, UpdateAppliesMeanBitrateAndQp) {
    auto enc = Instance(nullptr);
    ASSERT_NE(enc->data(), nullptr);
    // The transform keeps what it got at creation and an update appends to it, so this count marks
    // where the new values begin.
    const size_t before = Applied().size();
    obs_data_t* settings = obs_data_create();
    obs_data_set_int(settings, "mf_h264_bitrate", 1200);
    obs_data_set_int(settings, "mf_h264_qp_i", 30);
    // Merges the two new values into the instance's settings and leaves the others as they were.
    obs_data_apply(enc->settings(), settings);
    obs_data_release(settings);
    EXPECT_TRUE(info_.update(enc->data(), enc->settings()));
    const auto applied = Applied();
    // Four more values: the mean bitrate, the quality and the two QP records.
    ASSERT_EQ(applied.size(), before + 4);
    EXPECT_EQ(applied[before], std::make_pair(mf::CODECAPI_AVEncCommonMeanBitRate, uint64_t{1200000}));
    // The quality follows the I-frame QP of 30 and not the P and B values, which stay at 26.
    EXPECT_EQ(applied[before + 1],
              std::make_pair(mf::CODECAPI_AVEncCommonQuality, uint64_t{MF::H264Encoder::MapQpToQuality(30)}));
}

TEST_F(MFH264MediaTest, RegisteredKindEncodesFramesThatDecode) {
    // Each pass needs a fresh core, because the transform is listed anew as asynchronous and the
    // same type id is registered again.
    for (const bool async : {false, true}) {
        SCOPED_TRACE(async ? "asynchronous" : "synchronous");
        auto enc = Instance(nullptr, async);
        ASSERT_NE(enc->data(), nullptr);
        EXPECT_TRUE(enc->ExtraData().empty());
        struct video_scale_info scale {};
        info_.get_video_info(enc->data(), &scale);
        EXPECT_EQ(scale.format, VIDEO_FORMAT_NV12);
        onair_test::PictureMaker pictures(VIDEO_FORMAT_NV12, 64, 48);
        std::vector<std::vector<uint8_t>> packets;
        bool firstKey = false;
        for (int64_t n = 0; n < 8; ++n) {
            struct encoder_packet packet {};
            bool received = false;
            // A true result without `received` means no packet yet, which is not an error.
            ASSERT_TRUE(enc->Encode(pictures.Frame(n), &packet, &received));
            if (!received) {
                continue;
            }
            if (packets.empty()) {
                firstKey = packet.keyframe;
            }
            EXPECT_EQ(packet.type, OBS_ENCODER_VIDEO);
            // Packet times count frames. Since all eight packets are required below, each frame's
            // packet has to leave in its own step.
            EXPECT_EQ(packet.pts, n);
            packets.emplace_back(packet.data, packet.data + packet.size);
        }
        EXPECT_TRUE(firstKey);
        EXPECT_FALSE(enc->ExtraData().empty());
        // No header is passed, so the key packet at the start must carry the parameter sets the
        // decoder needs.
        EXPECT_EQ(onair_test::DecodeH264(packets, {}), static_cast<int>(packets.size()));
        EXPECT_EQ(packets.size(), 8u);
        // Destroyed before Restart, which closes the video output. Restart also runs after the
        // last pass, so the fixture is set up again when its own TearDown comes.
        enc.reset();
        Restart();
    }
}

}  // namespace
