// Local deliveries on frame threads while the SDK object changes the callback and closes and reopens the device: each
// delivery calls a function together with its own user data (also under AddressSanitizer and ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "libVkLiveSdk/VelkanLiveInternal.h"

namespace {

using NS_VelkanliveSdk::DeviceInfoEx;
using NS_VelkanliveSdk::VelkanLiveInternal;

std::atomic<int> g_first{0};
std::atomic<int> g_second{0};
std::atomic<int> g_mismatched{0};
int g_firstData = 0;
int g_secondData = 0;

void First(void*, void*, void* user) {
    if (user != &g_firstData) g_mismatched++;
    g_first++;
}

void Second(void*, void*, void* user) {
    if (user != &g_secondData) g_mismatched++;
    g_second++;
}

TEST(SdkDeviceRegistryRace, DeliveriesRacingCallbackChangesCallEachFunctionWithItsOwnData) {
    auto device = std::make_shared<DeviceInfoEx>();
    VelkanLiveInternal::makeIds(device.get(), "cam");
    device->kindBits = 8;
    auto link = std::make_shared<NS_VelkanliveSdk::StreamDeviceInfo>();
    VelkanLiveInternal::setLinkDevice(link, device);
    std::atomic<bool> done{false};
    std::vector<std::thread> frames;
    // One video path and one audio path per device, as the engine runs them.
    frames.emplace_back([&] {
        avmanager::RawVideoFrame frame{9, 64, 48, 1, 0, nullptr};
        while (!done.load()) VelkanLiveInternal::deliverLocalVideo(device.get(), &frame, nullptr);
    });
    frames.emplace_back([&] {
        avmanager::RawAudioBlock block;
        while (!done.load()) VelkanLiveInternal::deliverLocalAudio(device.get(), &block, nullptr);
    });
    for (int round = 0; round < 2000; ++round) {
        const bool first = round % 2 == 0;
        VelkanLiveInternal::setLocalVideoCallback(device.get(), first ? &First : &Second,
                                                  first ? &g_firstData : &g_secondData);
        VelkanLiveInternal::setLocalAudioCallback(device.get(), first ? &Second : &First,
                                                  first ? &g_secondData : &g_firstData);
        if (round % 100 == 50) {
            device->openState.store(DeviceInfoEx::kClosing);
            device->openState.store(DeviceInfoEx::kOpen);
        }
    }
    done.store(true);
    for (std::thread& t : frames) t.join();
    EXPECT_EQ(g_mismatched.load(), 0);
    EXPECT_GT(g_first.load() + g_second.load(), 0);
}

}  // namespace
