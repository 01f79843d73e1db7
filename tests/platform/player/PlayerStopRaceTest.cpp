// Stopping and detaching players while their threads raise statuses: a file reaching its end and a live stream that
// stalls into its time-out, against Stop or a detach on the test's thread. The receiver goes the moment the call
// returns; a status, frame or message that still reached it would touch freed memory (AddressSanitizer) or race with
// its destruction (ThreadSanitizer).
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "PlayerTestSupport.h"
#include "player/PlayerControls.h"
#include "player/PlayerSDK.h"
#include "support/ChildProcess.h"
#include "support/RtmpServer.h"

namespace {

using namespace playersdk;
using playertest::TestMedia;
using playertest::WaitFor;

// A receiver whose every function writes to it: a call after it has gone writes to freed memory.
struct Receiver {
    std::atomic<int> statuses{0};
    std::atomic<int> frames{0};
    std::atomic<int> lastStatus{-1};
    std::vector<int> written = std::vector<int>(64);

    static int OnStatus(StatusCode status, void* self) {
        auto* r = static_cast<Receiver*>(self);
        r->lastStatus = status;
        r->written[static_cast<size_t>(r->statuses++ % 64)] = status;
        return 0;
    }
    // A frame takes the receiver a while (it works on it), so a detach often comes while a frame is in hand.
    static void OnFrame(bool, const void*, void* self) {
        auto* r = static_cast<Receiver*>(self);
        const int slot = r->frames++ % 64;
        for (int i = 0; i < 20000; ++i) r->written[static_cast<size_t>((slot + i) % 64)] += i & 1;
        r->written[static_cast<size_t>(slot)] = 1;
    }
    static void OnQuestion(const char*, int, void* self) { static_cast<Receiver*>(self)->written[0] = 2; }

    void Attach(PlayerSDK& player) {
        player.OnStatus(&Receiver::OnStatus, this);
        player.SetCallback(&Receiver::OnFrame, this, true, kBitmapI420);
        player.SetLiveQuestionCallback(&Receiver::OnQuestion, this);
    }
};

class PlayerStopRaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerControls::Instance().Reset();
        PlayerControls::Instance().SetAudioSink([](const Samples&) {});
    }
    void TearDown() override { PlayerControls::Instance().Reset(); }
};

// The clip ends on the player's thread (status 9) while the test stops the player or detaches its functions; the
// moment either returns, the receiver goes.
TEST_F(PlayerStopRaceTest, StopOrDetachAgainstAFileReachingItsEnd) {
    win::ScopedManualClock clock;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        auto player = std::make_unique<PlayerSDK>();
        auto receiver = std::make_unique<Receiver>();
        receiver->Attach(*player);
        ASSERT_EQ(0, player->Attach(TestMedia::Get().Clip(), nullptr, 0));
        ASSERT_EQ(0, player->Play());
        // The clock runs the file towards its end on another thread, so the end and the stop meet at varied points.
        std::atomic<bool> running{true};
        std::thread driver([&] {
            while (running.load()) {
                if (std::optional<uint64_t> next = clock->PendingDeadline()) {
                    clock->Advance(std::min<uint64_t>(20, *next - clock->NowMs()));
                }
                std::this_thread::yield();
            }
        });
        ASSERT_TRUE(WaitFor([&] { return receiver->frames.load() >= 1 + round % 8; }));
        if (round % 2 == 0) {
            player->Stop();
        } else {
            player->OnStatus(nullptr, nullptr);
            player->SetCallback(nullptr, nullptr, false, 0);
            player->SetLiveQuestionCallback(nullptr, nullptr);
        }
        receiver.reset();
        running = false;
        driver.join();
        player.reset();
    }
}

// Several players on one live stream whose publisher stalls: each times out on its own thread (status 2) at its own
// limit while the test moves the clock past that limit and stops the player at the same moment, its receiver going
// the moment its Stop returns.
TEST_F(PlayerStopRaceTest, StopAgainstStalledStreamsTimingOut) {
    win::ScopedManualClock clock;
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    vktest::ChildProcess publisher;
    ASSERT_TRUE(publisher.Start({"ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i",
                                 TestMedia::Get().SeiStream(), "-c", "copy", "-f", "flv", server.Url("stall")}));
    constexpr int kPlayers = 4;
    constexpr int kStepMs = 1000;
    std::vector<std::unique_ptr<PlayerSDK>> players;
    std::vector<std::unique_ptr<Receiver>> receivers;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(std::make_unique<PlayerSDK>());
        receivers.push_back(std::make_unique<Receiver>());
        receivers.back()->Attach(*players.back());
        players.back()->SetTimeout(kStepMs * (i + 1));
        ASSERT_EQ(0, players.back()->Attach(server.Url("stall"), nullptr, 0));
        ASSERT_EQ(0, players.back()->Play());
    }
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& r : receivers) {
            if (r->frames.load() < 2) return false;
        }
        return true;
    })) << server.Log();
    ASSERT_TRUE(publisher.Signal(SIGSTOP));
    for (size_t i = 0; i < players.size(); ++i) {
        // Player i's limit passes on another thread while this one stops it.
        std::thread mover([&] { clock->Advance(kStepMs + 1); });
        players[i]->Stop();
        receivers[i].reset();
        mover.join();
    }
    players.clear();
    publisher.Stop(SIGKILL);
}

}  // namespace
