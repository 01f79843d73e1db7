#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vk_sdk/AvSdkByVK.h"
#include "vk_sdk/AvSdkByVKDouble.h"

namespace {

using namespace NS_VelkanliveSdk;

void OnDevice(const char*, AVDeviceType, bool, void*) {}

TEST(AvSdkByVK, ProcessWideObjectExistsBeforeMain) {
    ASSERT_NE(GetAvSdkByVK(), nullptr);
    EXPECT_EQ(GetAvSdkByVK(), GetAvSdkByVK());
    EXPECT_EQ(static_cast<AvSdkByVK*>(AvSdkByVKDouble::Instance()), GetAvSdkByVK());
}

TEST(AvSdkByVK, InitAnswersOnceOnAnotherThreadAsScripted) {
    auto* sdk = AvSdkByVKDouble::Instance();
    sdk->Reset();
    sdk->ScriptInit(8001, "init failed");
    std::atomic<int> calls{0};
    int code = -1;
    std::string text;
    std::thread::id where;
    sdk->initSdk("app", "u1", "tokenvalue", "36862", [&](int c, const char* t) {
        ++calls;
        code = c;
        text = t ? t : "";
        where = std::this_thread::get_id();
    });
    sdk->WaitIdle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(code, 8001);
    EXPECT_EQ(text, "init failed");
    EXPECT_NE(where, std::this_thread::get_id());
    EXPECT_EQ(sdk->Calls().back(), "initSdk(app,u1,***,36862)");
}

TEST(AvSdkByVK, UnInitClearsTheDeviceCallbackFirst) {
    auto* sdk = AvSdkByVKDouble::Instance();
    sdk->Reset();
    sdk->SetDeviceChangeCallback(&OnDevice, nullptr);
    EXPECT_EQ(sdk->DeviceChangeFunction(), &OnDevice);
    std::atomic<int> calls{0};
    std::atomic<int> code{-1};
    sdk->unInitSdk([&](int c, const char*) {
        ++calls;
        code = c;
    });
    sdk->WaitIdle();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(code.load(), 0);
    EXPECT_EQ(sdk->DeviceChangeFunction(), nullptr);
    auto calls2 = sdk->Calls();
    ASSERT_GE(calls2.size(), 2u);
    EXPECT_EQ(calls2[calls2.size() - 2], "SetDeviceChangeCallback(null)");
    EXPECT_EQ(calls2.back(), "unInitSdk()");
}

}  // namespace
