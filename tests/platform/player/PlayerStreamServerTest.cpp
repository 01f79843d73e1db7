// The player on live RTMP streams of the nginx fixture, published by the ffmpeg program: frames and each SEI payload
// once per id, an unreachable address (with and without forced retries), a stalled stream, and a raised status.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>

#include "PlayerTestSupport.h"
#include "player/PlayerControls.h"
#include "player/PlayerSDK.h"
#include "support/ChildProcess.h"
#include "support/RtmpServer.h"
#include "support/UnusedPort.h"

namespace {

using namespace playersdk;
using playertest::Probe;
using playertest::TestMedia;
using playertest::WaitFor;

constexpr int kLoopFrames = 18;  // frames of one pass of the SEI stream

class PlayerStreamServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok()) << server_.Log();
        PlayerControls::Instance().Reset();
        PlayerControls::Instance().SetAudioSink([](const Samples&) {});
    }
    void TearDown() override {
        player_.reset();
        publisher_.Stop(SIGKILL);
        PlayerControls::Instance().Reset();
    }
    // Publishes the SEI stream in a loop, at its own pace.
    void Publish(const std::string& name) {
        ASSERT_TRUE(publisher_.Start({"ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i",
                                      TestMedia::Get().SeiStream(), "-c", "copy", "-f", "flv", server_.Url(name)}));
    }
    // Publishes `file` once, at its own pace.
    void PublishOnce(const std::string& name, const std::string& file) {
        ASSERT_TRUE(publisher_.Start({"ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-i", file, "-c", "copy",
                                      "-f", "flv", server_.Url(name)}));
    }

    vktest::RtmpServer server_;
    vktest::ChildProcess publisher_;
    std::unique_ptr<PlayerSDK> player_ = std::make_unique<PlayerSDK>();
};

TEST_F(PlayerStreamServerTest, PlaysTheStreamsFramesAndEachSeiPayloadOncePerId) {
    Publish("sei");
    Probe probe;
    probe.Attach(*player_, kBitmapI420);
    player_->SetTimeout(20'000);
    ASSERT_EQ(0, player_->Attach(server_.Url("sei"), nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(WaitFor([&] { return probe.Messages().size() >= 2; })) << server_.Log();
    const size_t framesThen = probe.Frames().size();
    // A further pass of the stream repeats both ids: nothing more reaches the live-question function.
    ASSERT_TRUE(WaitFor([&] { return probe.Frames().size() >= framesThen + kLoopFrames + 2; }));
    EXPECT_EQ((std::vector<std::string>{std::string("msg1", 5), std::string("msg2", 5)}), probe.Messages());
    EXPECT_EQ(kStatusReady, probe.Statuses().at(0));
    EXPECT_EQ(kStatusPlaying, probe.Statuses().at(1));
    const auto frame = probe.Frames().back();
    EXPECT_EQ(64, frame.width);
    EXPECT_EQ(48, frame.height);
    EXPECT_EQ(kBitmapI420, frame.format);
    int width = 0;
    int height = 0;
    EXPECT_EQ(0, player_->GetResolution(width, height));
    EXPECT_EQ(64, width);
    EXPECT_GT(player_->GetBitrate(), 0);

    player_->RaiseStatus(kStatus8);
    ASSERT_TRUE(WaitFor([&] { return probe.HasStatus(kStatus8); }));
    ASSERT_EQ(0, player_->Stop());
}

// The player waits on the stream before it is published, so it opens on sound alone: the video that follows 2 s
// later is still found, decoded and handed out.
TEST_F(PlayerStreamServerTest, VideoThatStartsAfterTheSoundIsPlayed) {
    Probe probe;
    probe.Attach(*player_, kBitmapI420, true);
    player_->SetTimeout(20'000);
    ASSERT_EQ(0, player_->Attach(server_.Url("late"), nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    PublishOnce("late", TestMedia::Get().LateVideoStream());
    ASSERT_TRUE(WaitFor([&] { return probe.Frames().size() >= 2; })) << server_.Log();
    const auto frame = probe.Frames().back();
    EXPECT_EQ(64, frame.width);
    EXPECT_EQ(48, frame.height);
    EXPECT_FALSE(probe.Blocks().empty());
    int width = 0;
    int height = 0;
    EXPECT_EQ(0, player_->GetResolution(width, height));
    EXPECT_EQ(64, width);
    EXPECT_EQ(48, height);
    ASSERT_EQ(0, player_->Stop());
}

TEST_F(PlayerStreamServerTest, UnreachableAddressGivesFourAndForcedRetriesGiveOneFirst) {
    vktest::UnusedPort port;
    const std::string url = "rtmp://127.0.0.1:" + std::to_string(port.Port()) + "/live/none";
    {
        Probe probe;
        probe.Attach(*player_);
        ASSERT_EQ(0, player_->Attach(url, nullptr, 0));
        ASSERT_EQ(0, player_->Play());
        ASSERT_TRUE(WaitFor([&] { return probe.HasStatus(kStatusConnectError); }));
        EXPECT_EQ((std::vector<int>{kStatusConnectError}), probe.Statuses());
    }
    win::ScopedManualClock clock;
    Probe probe;
    probe.Attach(*player_);
    player_->SetForceRetry(true);
    player_->SetMaxRetryTimes(2);
    ASSERT_EQ(0, player_->Attach(url, nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(playertest::RunClock(*clock, [&] { return probe.HasStatus(kStatusConnectError); }));
    EXPECT_EQ((std::vector<int>{kStatusRetry, kStatusRetry, kStatusConnectError}), probe.Statuses());
}

TEST_F(PlayerStreamServerTest, StalledStreamTimesOut) {
    win::ScopedManualClock clock;
    Publish("stall");
    Probe probe;
    probe.Attach(*player_);
    player_->SetTimeout(3'000);
    ASSERT_EQ(0, player_->Attach(server_.Url("stall"), nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(WaitFor([&] { return probe.Frames().size() >= 3; })) << server_.Log();
    ASSERT_TRUE(publisher_.Signal(SIGSTOP));
    // Once the frames on their way have arrived, no data comes: the clock passes the time-out.
    ASSERT_TRUE(WaitFor([&] {
        if (probe.HasStatus(kStatusTimeout)) {
            return true;
        }
        clock->Advance(1'000);
        return false;
    }));
    EXPECT_EQ(kStatusTimeout, probe.Statuses().back());
    EXPECT_FALSE(probe.HasStatus(kStatusReadError));
}

}  // namespace
