// The live-message sender against the stops that race it: a message that arrives while the sender is leaving is still
// sent, and Release and the object's end wait for the sender they stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libonair/RecordingLiveControl.h"
#include "libonair/SdkProbe.h"
#include "win/Clock.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::RecordingLiveControl;
using onair_test::SdkProbe;

class SdkLiveMessageRaceTest : public ::testing::Test {
protected:
    void SetUp() override { SetLiveControl(engine); }
    void TearDown() override { SetLiveControl(nullptr); }

    bool Sent(const std::string& text) const {
        const auto calls = engine->CallsTo("sendUserData");
        return std::any_of(calls.begin(), calls.end(), [&](const auto& call) { return call.args[1] == text; });
    }
    // Moves the clock on, pause by pause, until `text` has been sent (at most 20 s of real time).
    bool SentEventually(const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Sent(text)) {
            if (std::chrono::steady_clock::now() > until) return false;
            if (std::optional<uint64_t> deadline = clock->PendingDeadline()) {
                clock->Advance(*deadline - clock->NowMs());
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }

    win::ScopedManualClock clock;
    std::shared_ptr<RecordingLiveControl> engine = std::make_shared<RecordingLiveControl>();
};

TEST_F(SdkLiveMessageRaceTest, MessageRacingTheSendersExitIsStillSent) {
    SdkProbe sdk;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const std::string first = "first" + std::to_string(round);
        const std::string racer = "racer" + std::to_string(round);
        sdk.sendLiveMessage(first.c_str(), static_cast<int>(first.size()) + 1);
        ASSERT_TRUE(SentEventually(first));
        // One thread stops the sender; the other sends once the stop has been asked for, while the sender may still
        // be leaving (odd rounds send without waiting for the stop at all).
        std::atomic<bool> go{false};
        std::thread stopper([&] {
            while (!go.load()) std::this_thread::yield();
            if (round % 4 < 2) {
                sdk.unInitSdk(nullptr);
            } else {
                sdk.Release();
            }
        });
        std::thread sender([&] {
            go.store(true);
            if (round % 2 == 0) {
                while (!sdk.m_liveMsgQuit.load()) std::this_thread::yield();
            }
            sdk.sendLiveMessage(racer.c_str(), static_cast<int>(racer.size()) + 1);
        });
        stopper.join();
        sender.join();
        // A racer sent after the stop was asked for goes without help; one that may have come before the stop waits
        // in the surviving queue for the next message.
        if (round % 2 == 1) sdk.sendLiveMessage("nudge", 6);
        ASSERT_TRUE(SentEventually(racer));
    }
}

TEST_F(SdkLiveMessageRaceTest, ObjectEndWaitsForASenderStartedByARacingMessage) {
    for (int round = 0; round < 20; ++round) {
        auto sdk = std::make_unique<SdkProbe>();
        sdk->sendLiveMessage("one", 4);
        std::thread racer([&] { sdk->sendLiveMessage("two", 4); });
        sdk->Release();
        racer.join();
        sdk.reset();  // no sender thread outlives the object
    }
    SUCCEED();
}

}  // namespace
