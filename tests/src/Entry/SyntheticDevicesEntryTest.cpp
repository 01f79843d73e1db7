// The start-up's synthetic devices: VKLIVE_SYNTHETIC_DEVICES unset or empty asks nothing of the media library; set,
// the request goes to the library loaded in the process, and a process whose library offers no synthetic devices (the
// client tests' scripted one) says so and goes on.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Entry/Entry.h"
#include "src/LogCapture.h"
#include "support/ScopedEnv.h"

namespace {

constexpr char kVariable[] = "VKLIVE_SYNTHETIC_DEVICES";

TEST(SyntheticDevicesEntryTest, UnsetOrEmptyAddsNothingAndSaysNothing) {
    LogCapture log;
    unsetenv(kVariable);
    EXPECT_EQ(AddSyntheticDevicesFromEnvironment(), 0);
    {
        vktest::ScopedEnv empty(kVariable, "");
        EXPECT_EQ(AddSyntheticDevicesFromEnvironment(), 0);
    }
    EXPECT_FALSE(log.Contains("synthetic devices")) << log.All();
}

TEST(SyntheticDevicesEntryTest, WithoutTheLibrarysDevicesTheRequestIsLoggedAndIgnored) {
    LogCapture log;
    vktest::ScopedEnv kinds(kVariable, "camera,mic");
    EXPECT_EQ(AddSyntheticDevicesFromEnvironment(), -1);
    EXPECT_TRUE(log.Contains("synthetic devices: the media library offers none; 'camera,mic' ignored")) << log.All();
}

}  // namespace
