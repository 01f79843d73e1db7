// The client's settings handed to the library: only its own keys are taken, a null value restores the default, and
// the C function does the same.
#include <gtest/gtest.h>

#include "common/KeyValueStore.h"
#include "libVkLiveSdk/VelkanLiveSDK.h"
#include "libVkLiveSdk/impl_c/VklApi.h"
#include "libonair/LogCapture.h"

namespace {

using NS_VelkanliveSdk::SetSdkSetting;
using VKLIVE_COMMON::Settings;

// Sets, refuses and resets keys through SetSdkSetting and VKL_SetSetting and reads the outcome
// back from the shared Settings() store. A key is taken when it starts with "vksdk." or "im." and
// goes on after the dot; the others tried answer -1. The store is not the test's own, so both keys
// set here are removed at the end.
TEST(SdkSettingsTest, OnlyTheLibrarysKeysAreTakenAndANullValueRestoresTheDefault) {
    Settings().SetDefault("vksdk.test.key", "fallback");
    onair_test::LogCapture log;
    EXPECT_EQ(0, SetSdkSetting("vksdk.test.key", "given"));
    EXPECT_EQ("given", Settings().Get("vksdk.test.key"));
    EXPECT_TRUE(log.Contains("setting 'vksdk.test.key' taken from the client"));
    EXPECT_FALSE(log.Contains("given")) << "values are not logged";
    // An empty string is a value like any other and leaves the key present; only null goes back to
    // the default.
    EXPECT_EQ(0, SetSdkSetting("im.test.key", ""));
    EXPECT_TRUE(Settings().Has("im.test.key"));
    EXPECT_EQ(0, SetSdkSetting("vksdk.test.key", nullptr));
    EXPECT_EQ("fallback", Settings().Get("vksdk.test.key"));

    // A bare prefix, the look-alike "vksdkx." and the upper-case spelling are refused: the prefix
    // has to match exactly, dot and case included.
    struct Case {
        const char* key;
    } refused[] = {{nullptr}, {""}, {"vksdk."}, {"im."}, {"vksdkx.a"}, {"http.caFile"}, {"VKSDK.live.scheme"}};
    for (const Case& c : refused) {
        EXPECT_EQ(-1, SetSdkSetting(c.key, "x")) << (c.key ? c.key : "(null)");
    }
    EXPECT_FALSE(Settings().Has("http.caFile"));

    EXPECT_EQ(0, VKL_SetSetting("vksdk.test.key", "from C"));
    EXPECT_EQ("from C", Settings().Get("vksdk.test.key"));
    EXPECT_EQ(-1, VKL_SetSetting("other", "x"));
    Settings().Remove("vksdk.test.key");
    Settings().Remove("im.test.key");
}

}  // namespace
