// libobs's global core: start, shut down and start again in one process, and no start without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/CoreContext.h"
#include "common/GlobalCore.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"

using obs_func::GlobalCore;
using onair_test::LogCapture;

namespace {

class GlobalCoreMediaTest : public onair_test::GlobalCoreTest {};

TEST_F(GlobalCoreMediaTest, StartsShutsDownAndStartsAgain) {
    EXPECT_TRUE(GlobalCore::Running());
    EXPECT_TRUE(GlobalCore::Start()) << "a running core answers true";
    struct obs_video_info video = {};
    ASSERT_TRUE(obs_get_video_info(&video));
    EXPECT_EQ(video.base_width, 64u);
    EXPECT_EQ(video.fps_num, 10u);
    GlobalCore::Shutdown();
    EXPECT_FALSE(GlobalCore::Running());
    GlobalCore::Shutdown();  // twice is harmless
    ASSERT_TRUE(GlobalCore::Start("zh-CH", "/tmp/plugin_config"));
    EXPECT_TRUE(GlobalCore::Running());
    EXPECT_STREQ(obs_get_locale(), "zh-CH");
}

TEST_F(GlobalCoreMediaTest, WithoutADisplayTheCoreDoesNotStart) {
    GlobalCore::Shutdown();
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    ::setenv("DISPLAY", ":4242", 1);  // no server listens there
    LogCapture log;
    EXPECT_FALSE(GlobalCore::Start());
    EXPECT_FALSE(GlobalCore::Running());
    EXPECT_EQ(log.Count("global core: no X display (:4242)"), 1u);
    ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_TRUE(GlobalCore::Start());
}

TEST_F(GlobalCoreMediaTest, FindOutputSeesKindsOfTheRunningCoreOnly) {
    EXPECT_EQ(obs_func::find_output("layer_probe_output"), nullptr);
    struct obs_output_info info = {};
    info.id = "layer_probe_output";
    info.flags = OBS_OUTPUT_VIDEO;
    info.get_name = [](void*) { return "probe"; };
    info.create = [](obs_data_t*, obs_output_t*) -> void* { return nullptr; };
    info.destroy = [](void*) {};
    info.start = [](void*) { return false; };
    info.stop = [](void*, uint64_t) {};
    info.raw_video = [](void*, struct video_data*) {};
    obs_register_output(&info);
    EXPECT_STREQ(obs_func::find_output("layer_probe_output"), "layer_probe_output");
    GlobalCore::Shutdown();
    EXPECT_EQ(obs_func::find_output("layer_probe_output"), nullptr);
}

}  // namespace
