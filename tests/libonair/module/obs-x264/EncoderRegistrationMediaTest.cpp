// The modules' rows in the engine's module table: once installed, the Source constructor registers "obs_x264" and
// "libfdk_aac" with libobs's global core (label media).
#include <gtest/gtest.h>

#include "avmanager/Source.h"
#include "common/CoreContext.h"
#include "libonair/EngineTestSupport.h"
#include "module/obs-libfdk/LibFdkAac.h"
#include "module/obs-x264/ObsX264.h"

using onair_test::ModuleRows;
using onair_test::ScratchProfile;

namespace {

// Looks at the two encoder kinds from both ends. The first test follows the engine's path: add the
// rows, install the modules, start the context, construct the Source, then ask libobs for each
// kind by its id. The second takes the x264 info struct directly and drives its property callback
// without registering anything.
class EncoderRegistrationMediaTest : public onair_test::GlobalCoreTest {};

TEST_F(EncoderRegistrationMediaTest, InstalledRowsBecomeTheEnginesEncoderKinds) {
    ModuleRows rows;
    rows.Add("obs_x264");
    rows.Add("libfdk_aac");
    onair_modules::ObsX264::Install();
    onair_modules::LibFdkAac::Install();
    ScratchProfile profile;
    obs_func::CoreContext context(profile);
    // The Source below is built on this context, so a failed start ends the test here.
    ASSERT_NE(context.startup("zh-CN", nullptr), nullptr);
    avmanager::Source source(&context, profile);
    EXPECT_STREQ(obs_get_encoder_codec("obs_x264"), "h264");
    EXPECT_STREQ(obs_encoder_get_display_name("obs_x264"), "x264");
    EXPECT_STREQ(obs_get_encoder_codec("libfdk_aac"), "AAC");
    EXPECT_STREQ(obs_encoder_get_display_name("libfdk_aac"), "LibFDK");
    // obs_encoder_defaults hands over a reference, which the test releases at the end.
    obs_data_t* defaults = obs_encoder_defaults("obs_x264");
    EXPECT_STREQ(obs_data_get_string(defaults, "preset"), "veryfast");
    EXPECT_STREQ(obs_data_get_string(defaults, "rate_control"), "CBR");
    EXPECT_EQ(obs_data_get_int(defaults, "bitrate"), 2500);
    EXPECT_EQ(obs_data_get_int(defaults, "keyint_sec"), 0);
    obs_data_release(defaults);
}

TEST_F(EncoderRegistrationMediaTest, RateControlShowsCrfOrBitrateAndBuffer) {
    struct obs_encoder_info info = onair_modules::ObsX264::Info();
    obs_properties_t* props = info.get_properties(nullptr);
    obs_data_t* settings = obs_data_create();
    // The buffer row needs both use_bufsize and a mode with a bitrate: "crf" hides it although
    // use_bufsize is true. The lower-case "abr" and "crf" show that case doesn't matter.
    const struct {
        const char* mode;
        bool useBufsize, crf, bitrate, buffer;
    } cases[] = {{"CBR", false, false, true, false},
                 {"abr", true, false, true, true},
                 {"VBR", true, true, true, true},
                 {"crf", true, true, false, false}};
    for (const auto& c : cases) {
        obs_data_set_string(settings, "rate_control", c.mode);
        obs_data_set_bool(settings, "use_bufsize", c.useBufsize);
        // Storing a setting doesn't move any property; this call runs the callback that does. Both
        // settings are stored first because the callback reads them together.
        obs_property_modified(obs_properties_get(props, "rate_control"), settings);
        EXPECT_EQ(obs_property_visible(obs_properties_get(props, "crf")), c.crf) << c.mode;
        EXPECT_EQ(obs_property_visible(obs_properties_get(props, "bitrate")), c.bitrate) << c.mode;
        EXPECT_EQ(obs_property_visible(obs_properties_get(props, "buffer_size")), c.buffer) << c.mode;
    }
    obs_data_release(settings);
    obs_properties_destroy(props);
}

}  // namespace
