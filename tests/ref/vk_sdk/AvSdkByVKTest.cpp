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

namespace {

struct StatusLog {
    std::vector<int> codes;
};

void OnStatus(int code, const char*, void* userData) { static_cast<StatusLog*>(userData)->codes.push_back(code); }

TEST(AvSdkByVK, MediaPlayersAreHandedOutPlayAndAreGivenBack) {
    using namespace NS_VelkanliveSdk;
    auto* sdk = AvSdkByVKDouble::Instance();
    sdk->Reset();
    IVKLivePlayer* player = GetAvSdkByVK()->CreateMediaPlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(sdk->LivePlayers().size(), 1u);
    VKLivePlayerDouble* recorded = sdk->LivePlayers()[0];

    int window = 0;
    EXPECT_FALSE(player->play("", &window)) << "an empty location plays nothing";
    EXPECT_TRUE(player->play("http://127.0.0.1/help.mp4", &window));
    EXPECT_TRUE(recorded->Playing());
    EXPECT_EQ(recorded->Window(), &window);
    EXPECT_EQ(recorded->Location(), "http://127.0.0.1/help.mp4");
    player->stop();
    player->stop();  // a stopped player accepts stop
    EXPECT_FALSE(recorded->Playing());

    StatusLog log;
    player->setStatusCallback(OnStatus, &log);
    recorded->RaiseStatus(6);
    recorded->RaiseStatus(9);
    EXPECT_EQ(log.codes, (std::vector<int>{6, 9}));

    GetAvSdkByVK()->DestroyMediaPlayer(player);
    GetAvSdkByVK()->DestroyMediaPlayer(nullptr);
    EXPECT_TRUE(sdk->LivePlayers().empty());
    sdk->FailMediaPlayers(true);
    EXPECT_EQ(GetAvSdkByVK()->CreateMediaPlayer(), nullptr);
    sdk->Reset();
}

}  // namespace
