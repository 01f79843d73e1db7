// The process-wide adapter bound to the real media library through its one lookup function: the binding and the
// plain forwards of version, log path and level and SDK state.
#include <gtest/gtest.h>

#include <string>

#include "vk_sdk/AvSdkByVK.h"

namespace {

using NS_VelkanliveSdk::AvSdkByVK;
using NS_VelkanliveSdk::GetAvSdkByVK;
using NS_VelkanliveSdk::VelkanLiveSDK;

TEST(AvSdkByVKOnair, TheProcessWideAdapterBindsTheLibrarysSdkObjectBeforeMain) {
    AvSdkByVK* adapter = GetAvSdkByVK();
    ASSERT_NE(adapter, nullptr);
    VelkanLiveSDK* sdk = VelkanLiveSDK::getInstance();
    ASSERT_NE(sdk, nullptr);
    EXPECT_STREQ(adapter->getVersion(), sdk->getVersion());
    EXPECT_EQ(adapter->getSdkState(), sdk->getSdkState());
}

TEST(AvSdkByVKOnair, LogPathAndLevelGoToTheLibrary) {
    AvSdkByVK* adapter = GetAvSdkByVK();
    adapter->SetLogPath("/tmp/vkadapter-onair-log");
    EXPECT_EQ(std::string(VelkanLiveSDK::getInstance()->GetLogPath()).rfind("/tmp/vkadapter-onair-log", 0), 0u);
    EXPECT_EQ(std::string(adapter->GetLogPath()), std::string(VelkanLiveSDK::getInstance()->GetLogPath()));
    adapter->SetLogLevel(405);
    EXPECT_EQ(adapter->GetLogLevel(), VelkanLiveSDK::getInstance()->GetLogLevel());
}

}  // namespace
