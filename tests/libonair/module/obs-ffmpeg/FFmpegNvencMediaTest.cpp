// The "ffmpeg_nvenc" encoder kind (label media): without an NVIDIA device creation fails with its line and answers
// none; its settings and properties as listed.
#include <gtest/gtest.h>

#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/module/EncoderTestSupport.h"
#include "module/obs-ffmpeg/FFmpegNvenc.h"

using onair_modules::FFmpegNvenc;
using onair_test::EncoderInstance;
using onair_test::LogCapture;

namespace {

// Registers the ffmpeg_nvenc encoder kind and tests it from two sides: creating an instance on a
// machine without the device, and working its settings and properties, which need no instance.
// Both tests go through info_, whose callbacks they use directly, while the defaults are fetched
// from libobs by id and so depend on the registration in SetUp.
class FFmpegNvencMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        info_ = FFmpegNvenc::Info();
        obs_register_encoder(&info_);
    }
    struct obs_encoder_info info_ {};
};

TEST_F(FFmpegNvencMediaTest, WithoutADeviceCreationAnswersNone) {
    onair_test::TestVideoOutput video(VIDEO_FORMAT_NV12, 320, 240, 30, 1);
    LogCapture log;
    EncoderInstance enc(info_, nullptr, video.get());
    EXPECT_EQ(enc.data(), nullptr);
    // Either line is accepted: FFmpeg may have been built without the encoder, or may have it and
    // fail to open it because there is no device.
    EXPECT_TRUE(log.Contains("[NVENC encoder: 'test encoder'] Failed to open NVENC codec: ") ||
                log.Contains("[NVENC encoder: 'test encoder'] Couldn't find encoder"));
}

TEST_F(FFmpegNvencMediaTest, LosslessDisablesEveryPresetButDefaultAndHp) {
    EXPECT_STREQ(info_.get_name(nullptr), "NVENC H.264");
    obs_properties_t* props = info_.get_properties(nullptr);
    // The returned settings belong to the test, which changes them in place and releases them at
    // the end.
    obs_data_t* settings = obs_encoder_defaults("ffmpeg_nvenc");
    EXPECT_STREQ(obs_data_get_string(settings, "preset"), "default");
    EXPECT_EQ(obs_data_get_int(settings, "bf"), 2);
    obs_data_set_string(settings, "rate_control", "lossless");
    // Changing the settings alone leaves the properties as they are; this call runs the modified
    // callback, which disables presets and shows or hides fields.
    obs_property_modified(obs_properties_get(props, "rate_control"), settings);
    obs_property_t* presets = obs_properties_get(props, "preset");
    ASSERT_EQ(obs_property_list_item_count(presets), 7u);
    // Entries 0 and 2 stay selectable, while 1, 3, 4, 5 and 6 have to be disabled.
    for (size_t i = 0; i < 7; ++i) EXPECT_EQ(obs_property_list_item_disabled(presets, i), i != 0 && i != 2) << i;
    EXPECT_FALSE(obs_property_visible(obs_properties_get(props, "bitrate")));
    EXPECT_FALSE(obs_property_visible(obs_properties_get(props, "cqp")));
    // Switching on to CQP checks that the callback also shows a field again that the lossless mode
    // had hidden.
    obs_data_set_string(settings, "rate_control", "CQP");
    obs_property_modified(obs_properties_get(props, "rate_control"), settings);
    EXPECT_TRUE(obs_property_visible(obs_properties_get(props, "cqp")));
    obs_data_release(settings);
    obs_properties_destroy(props);
}

}  // namespace
