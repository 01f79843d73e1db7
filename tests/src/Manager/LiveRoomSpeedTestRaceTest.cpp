// Stops of the network speed test race its stages on other threads: the echo probe on the pool and the upload's
// progress on the transfer thread. Each stop ends its own chain with the test flag clear, and nothing of a stopped
// chain reaches the next one.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "src/LogCapture.h"
#include "src/Manager/SpeedTestFixture.h"

namespace {

using namespace speedtest;

class LiveRoomSpeedTestRace : public SpeedTestFixture {};

TEST_F(LiveRoomSpeedTestRace, StopsWhileTheProbeReportsEndEachChainAndLeaveTheNextAlone) {
    constexpr int kRounds = 20;
    // The probe's state outlives the case, as the pool's tasks may.
    struct Probe {
        std::atomic<int> reports{0};
        std::atomic<int> returned{0};
    };
    auto state = std::make_shared<Probe>();
    Peer::SetPingProbe(mgr, [state](int, char**, const PingCallback& report) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int stop = 0;
        while (!stop && std::chrono::steady_clock::now() < give_up) {
            report(100, stop);
            ++state->reports;
            std::this_thread::yield();
        }
        ++state->returned;
        return 0;
    });
    LogCapture log;
    for (int round = 0; round < kRounds; ++round) {
        const int before = state->reports;
        Peer::StartSpeedTest(mgr);
        ASSERT_TRUE(trdtest::PumpUntil([&] { return state->reports > before; }));
        Peer::StopSpeedTest(mgr);
        EXPECT_FALSE(Peer::Speed(mgr).testing);
        EXPECT_FALSE(Peer::SpeedTestRunning(mgr));
    }
    ASSERT_TRUE(trdtest::PumpUntil([&] { return state->returned == kRounds; }));
    toolkit::test::RunUntilIdle();
    EXPECT_FALSE(Peer::SpeedTestRunning(mgr));
    EXPECT_FALSE(log.Contains("----in download----")) << "a stopped chain went on";
}

TEST_F(LiveRoomSpeedTestRace, StopsDuringTheUploadEndItAtItsProgress) {
    constexpr int kRounds = 4;
    server.Route("POST", kUpload, vktest::ServerReply::Json(Json::Value(Json::objectValue)));
    server.Route("GET", kDownload, vktest::ServerReply::Large(4 * 1024 * 1024, "video/mp4"));
    LogCapture log;
    for (int round = 0; round < kRounds; ++round) {
        const size_t uploads = log.Count("-----in upload-----");
        const size_t interrupted = log.Count("upload is interrupt");
        Peer::StartSpeedTest(mgr);
        ASSERT_TRUE(AnswerToken("k1", "tok-123456", "req-9"));
        ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count("-----in upload-----") > uploads; })) << log.All();
        Peer::StopSpeedTest(mgr);
        EXPECT_FALSE(Peer::Speed(mgr).testing);
        // The progress or, for an upload that was already through, its completion sees the stop.
        ASSERT_TRUE(trdtest::PumpUntil([&] { return log.Count("upload is interrupt") > interrupted; })) << log.All();
        EXPECT_FALSE(Peer::Speed(mgr).tested);
    }
}

}  // namespace
