// The player on files made with the ffmpeg program: statuses in order, frames in every format with rising times,
// audio only when wanted, figures, pause, seek, volume, windows, live messages once per id, Stop from a callback,
// nothing after Stop, and the locations it refuses.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "PlayerTestSupport.h"
#include "player/PlayerControls.h"
#include "player/PlayerSDK.h"

namespace {

using namespace playersdk;
using playertest::Probe;
using playertest::RunClock;
using playertest::TestMedia;

class PlayerFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        PlayerControls::Instance().Reset();
        // The sound goes to a record, never to a device.
        PlayerControls::Instance().SetAudioSink([this](const Samples& block) {
            std::lock_guard<std::mutex> lock(soundMutex_);
            sound_.append(reinterpret_cast<const char*>(block.data), static_cast<size_t>(block.size));
        });
    }
    void TearDown() override {
        player_.reset();
        PlayerControls::Instance().Reset();
    }
    // Plays the clip to its end on the manual clock.
    bool PlayToEnd(Probe& probe) {
        return RunClock(*clock_, [&] { return probe.HasStatus(kStatusFinished); });
    }
    std::string Sound() {
        std::lock_guard<std::mutex> lock(soundMutex_);
        return sound_;
    }

    win::ScopedManualClock clock_;
    std::unique_ptr<PlayerSDK> player_ = std::make_unique<PlayerSDK>();
    std::mutex soundMutex_;
    std::string sound_;
};

TEST_F(PlayerFileTest, PlaysAFileWithStatusesReadyPlayingFinishedAndFramesOfRisingTimes) {
    Probe probe;
    probe.Attach(*player_);
    ASSERT_EQ(0, player_->Attach(TestMedia::Get().Clip(), nullptr, 0));
    int width = 0;
    int height = 0;
    ASSERT_EQ(0, player_->GetResolution(width, height));
    EXPECT_EQ(64, width);
    EXPECT_EQ(48, height);
    EXPECT_EQ(10, player_->GetVideoFps());
    EXPECT_EQ(1, player_->GetAudioChannels());
    EXPECT_EQ(8000, player_->GetAudioSampleRate());
    EXPECT_EQ(1, player_->GetDuration());
    EXPECT_GT(player_->GetBitrate(), 0);
    EXPECT_EQ(TestMedia::Get().Clip(), player_->GetPlayUrl());
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(PlayToEnd(probe));
    EXPECT_EQ((std::vector<int>{kStatusReady, kStatusPlaying, kStatusFinished}), probe.Statuses());
    const auto frames = probe.Frames();
    ASSERT_EQ(10u, frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(kBitmapBgra, frames[i].format);
        EXPECT_EQ(64 * 48 * 4, frames[i].size);
        if (i > 0) {
            EXPECT_GT(frames[i].pts, frames[i - 1].pts);
        }
    }
    EXPECT_TRUE(probe.Blocks().empty());  // audio not wanted
    EXPECT_FALSE(Sound().empty());        // but played
}

TEST_F(PlayerFileTest, FramesComeInTheRequestedFormat) {
    struct Case {
        int requested;
        int format;
        int size;
    };
    const Case cases[] = {
        {kBitmapRgb24, kBitmapRgb24, 64 * 48 * 3},   {kBitmapBgr24, kBitmapBgr24, 64 * 48 * 3},
        {kBitmapBgra, kBitmapBgra, 64 * 48 * 4},     {kBitmapRgba, kBitmapRgba, 64 * 48 * 4},
        {kBitmapI420, kBitmapI420, 64 * 48 * 3 / 2}, {kBitmapNv12, kBitmapNv12, 64 * 48 * 3 / 2},
    };
    for (const Case& c : cases) {
        PlayerSDK player;
        Probe probe;
        probe.Attach(player, c.requested);
        ASSERT_EQ(0, player.Attach(TestMedia::Get().Clip(), nullptr, 0));
        ASSERT_EQ(0, player.Play());
        ASSERT_TRUE(PlayToEnd(probe)) << c.requested;
        const auto frames = probe.Frames();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(c.format, frames.back().format);
        EXPECT_EQ(c.size, frames.back().size);
    }
}

TEST_F(PlayerFileTest, AudioBlocksAreSixteenBitAndTimeStampedWhenWanted) {
    Probe probe;
    probe.Attach(*player_, 0, true);
    ASSERT_EQ(0, player_->Attach(TestMedia::Get().Clip(), nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(PlayToEnd(probe));
    const auto blocks = probe.Blocks();
    ASSERT_FALSE(blocks.empty());
    int samples = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(8000, blocks[i].sampleRate);
        EXPECT_EQ(1, blocks[i].channels);
        EXPECT_EQ(blocks[i].frames * 2, blocks[i].size);
        if (i > 0) {
            EXPECT_GE(blocks[i].pts, blocks[i - 1].pts);
        }
        samples += blocks[i].frames;
    }
    EXPECT_NEAR(8000, samples, 1200);
}

TEST_F(PlayerFileTest, PauseGivesSevenAndPlayGivesSixAgainAndSeekGoesBack) {
    Probe probe;
    probe.Attach(*player_);
    ASSERT_EQ(0, player_->Attach(TestMedia::Get().Clip(), nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(RunClock(*clock_, [&] { return probe.Frames().size() >= 3; }));
    ASSERT_EQ(0, player_->Pause()) << ::testing::PrintToString(probe.Statuses());
    ASSERT_TRUE(playertest::WaitFor([&] { return probe.HasStatus(kStatusPaused); }));
    const size_t framesWhilePaused = probe.Frames().size();
    clock_->Advance(5'000);
    EXPECT_EQ(framesWhilePaused, probe.Frames().size());
    EXPECT_EQ(0, player_->Seek(0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(PlayToEnd(probe));
    const auto statuses = probe.Statuses();
    EXPECT_EQ((std::vector<int>{kStatusReady, kStatusPlaying, kStatusPaused, kStatusPlaying, kStatusFinished}),
              statuses);
    const auto frames = probe.Frames();
    EXPECT_EQ(0, frames[framesWhilePaused].pts);  // the seek went back to the start
    EXPECT_EQ(framesWhilePaused + 10, frames.size());
    EXPECT_LT(player_->Seek(5), 0);  // past the end
}

TEST_F(PlayerFileTest, LocationsThatCannotBePlayedFailAttach) {
    const std::string refused[] = {
        "/no/such/file.mp4",
        TestMedia::Get().NotMedia(),
        "concat:" + TestMedia::Get().Clip() + "|" + TestMedia::Get().Clip(),
        "ftp://127.0.0.1/clip.mp4",
        "tcp://127.0.0.1:1935",
        "file://" + TestMedia::Get().Clip(),
        "",
    };
    for (const std::string& location : refused) {
        EXPECT_NE(0, player_->Attach(location, nullptr, 0)) << location;
        EXPECT_NE(0, player_->Play()) << location;
    }
    EXPECT_EQ(0, player_->Attach("rtmp://127.0.0.1:1/live/x", nullptr, 0));  // a URL is only checked
    PlayerControls::Instance().FailNextAttach(4);
    EXPECT_EQ(4, player_->Attach(TestMedia::Get().Clip(), nullptr, 0));
    EXPECT_EQ(0, player_->Attach(TestMedia::Get().Clip(), nullptr, 0));
    PlayerControls::Instance().FailNextPlay(9);
    EXPECT_EQ(9, player_->Play());
}

TEST_F(PlayerFileTest, StopFromACallbackDoesNotHangAndNothingArrivesAfterStop) {
    Probe probe;
    probe.Attach(*player_);
    probe.onStatus = [&](int status) {
        if (status == kStatusPlaying) {
            player_->Stop();
        }
    };
    ASSERT_EQ(0, player_->Attach(TestMedia::Get().Clip(), nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(RunClock(*clock_, [&] { return probe.HasStatus(kStatusPlaying); }));
    EXPECT_EQ(0, player_->Stop());  // joins the thread that stopped itself
    const size_t frames = probe.Frames().size();
    clock_->Advance(5'000);
    EXPECT_EQ(frames, probe.Frames().size());
    EXPECT_EQ((std::vector<int>{kStatusReady, kStatusPlaying}), probe.Statuses());

    // Stop from another thread while frames flow.
    Probe second;
    second.Attach(*player_);
    ASSERT_EQ(0, player_->Attach(TestMedia::Get().Clip(), nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(RunClock(*clock_, [&] { return second.Frames().size() >= 2; }));
    ASSERT_EQ(0, player_->Stop());
    const size_t seen = second.Frames().size();
    const size_t statuses = second.Statuses().size();
    clock_->Advance(5'000);
    EXPECT_EQ(seen, second.Frames().size());
    EXPECT_EQ(statuses, second.Statuses().size());
    EXPECT_NE(0, player_->Play());  // Stop forgot the location
}

TEST_F(PlayerFileTest, VolumeScalesTheSoundUpToFullGain) {
    EXPECT_LT(player_->SetVolume(-0.5f), 0);
    PlayerControls::Instance().FailNextSetVolume(-7);
    EXPECT_EQ(-7, player_->SetVolume(0.5f));
    const auto loudest = [&](float volume) {
        {
            std::lock_guard<std::mutex> lock(soundMutex_);
            sound_.clear();
        }
        PlayerSDK player;
        Probe probe;
        probe.Attach(player);
        EXPECT_EQ(0, player.SetVolume(volume));
        EXPECT_EQ(volume, player.GetVolume());
        EXPECT_EQ(0, player.Attach(TestMedia::Get().Clip(), nullptr, 0));
        EXPECT_EQ(0, player.Play());
        EXPECT_TRUE(PlayToEnd(probe));
        const std::string pcm = Sound();
        int peak = 0;
        for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
            int16_t s = 0;
            std::memcpy(&s, pcm.data() + i, 2);
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        }
        return peak;
    };
    const int full = loudest(1.0f);
    ASSERT_GT(full, 1000);
    EXPECT_NEAR(full / 2, loudest(0.5f), 2);
    EXPECT_EQ(full, loudest(2.0f));
}

TEST_F(PlayerFileTest, WindowKeepsTheLastFrameDrawn) {
    int window = 0;
    Probe probe;
    probe.Attach(*player_, kBitmapI420);
    ASSERT_EQ(0, player_->Attach(TestMedia::Get().Clip(), &window, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(PlayToEnd(probe));
    const auto drawn = PlayerControls::Instance().LastFrame(&window);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(10, drawn->draws);
    EXPECT_EQ(64, drawn->width);
    EXPECT_EQ(kBitmapI420, drawn->format);
    EXPECT_EQ(probe.Frames().back().pts, drawn->pts);
}

TEST_F(PlayerFileTest, RaisedStatusesAndABrokenStreamReachTheStatusFunction) {
    Probe probe;
    probe.Attach(*player_);
    ASSERT_EQ(0, player_->Attach(TestMedia::Get().Clip(), nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(RunClock(*clock_, [&] { return probe.Frames().size() >= 2; }));
    player_->RaiseStatus(kStatus8);
    ASSERT_TRUE(RunClock(*clock_, [&] { return probe.HasStatus(kStatus8); }));
    player_->BreakStream();
    ASSERT_TRUE(RunClock(*clock_, [&] { return probe.HasStatus(kStatusReadError); }))
        << ::testing::PrintToString(probe.Statuses());
    EXPECT_EQ((std::vector<int>{kStatusReady, kStatusPlaying, kStatus8, kStatusReadError}), probe.Statuses());
}

TEST_F(PlayerFileTest, LiveMessagesInSeiUnitsArriveOncePerId) {
    Probe probe;
    probe.Attach(*player_);
    ASSERT_EQ(0, player_->Attach(TestMedia::Get().SeiStream(), nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(PlayToEnd(probe));
    EXPECT_EQ((std::vector<std::string>{std::string("msg1", 5), std::string("msg2", 5)}), probe.Messages());
    EXPECT_EQ(18u, probe.Frames().size());
}

}  // namespace
