// libobs's global core: start, shut down and start again in one process, and no start without a display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/CoreContext.h"
#include "common/GlobalCore.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "support/PollUntil.h"

using obs_func::GlobalCore;
using onair_test::LogCapture;

namespace {

class GlobalCoreMediaTest : public onair_test::GlobalCoreTest {};

// The names of this process's threads.
std::vector<std::string> ThreadNames() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    return names;
}

bool HasThreadStartingWith(const std::string& prefix) {
    const std::vector<std::string> names = ThreadNames();
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
}

// libobs names its render thread "libobs: graphics thread" (cut to the kernel's 15 characters).
constexpr char kGraphicsThread[] = "libobs: graph";

// The engine's frames never pass through libobs's canvas: the global core starts without libobs's video, so no GL
// context is made and no thread renders until a push asks for it.
TEST_F(GlobalCoreMediaTest, StartsWithoutLibobsVideoUntilAskedAndRendersOnlyThen) {
    ASSERT_TRUE(GlobalCore::Running());
    struct obs_video_info video = {};
    EXPECT_FALSE(obs_get_video_info(&video));
    EXPECT_FALSE(HasThreadStartingWith(kGraphicsThread));
    ASSERT_TRUE(GlobalCore::StartVideo());
    ASSERT_TRUE(obs_get_video_info(&video));
    EXPECT_EQ(video.base_width, 64u);
    EXPECT_EQ(video.fps_num, 10u);
    EXPECT_NE(obs_get_video(), nullptr);
    // The render thread names itself once it runs.
    EXPECT_TRUE(vktest::PollUntil([] { return HasThreadStartingWith(kGraphicsThread); }, 10'000));
    video_t* const started = obs_get_video();
    EXPECT_TRUE(GlobalCore::StartVideo()) << "a running video answers true";
    EXPECT_EQ(obs_get_video(), started) << "and is not made anew";
    GlobalCore::Shutdown();
    EXPECT_FALSE(HasThreadStartingWith(kGraphicsThread));
    EXPECT_FALSE(GlobalCore::StartVideo()) << "no video without a running core";
    ASSERT_TRUE(GlobalCore::Start());
    EXPECT_FALSE(obs_get_video_info(&video));
}

TEST_F(GlobalCoreMediaTest, StartsShutsDownAndStartsAgain) {
    EXPECT_TRUE(GlobalCore::Running());
    EXPECT_TRUE(GlobalCore::Start()) << "a running core answers true";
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
