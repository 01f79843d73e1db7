// The Zego stand-in's media player over FFmpeg: an MP4 played at its pace on the manual clock (duration, I420
// frames, end), an MP3 (no frames), pause, resume, seek and stop, and files that cannot be played.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "ZegoFixture.h"
#include "support/SourcePaths.h"
#include "support/TempDir.h"
#include "win/Clock.h"
#include "zego/MediaPlayer.h"

namespace {

using zego_test::ZegoFixture;
namespace MP = ZEGO::MEDIAPLAYER;

class ZegoMediaPlayerTest : public ZegoFixture {
protected:
    void SetUp() override {
        ZegoFixture::SetUp();
        ASSERT_EQ(MP::GetMediaPlayer(0), nullptr);
        ASSERT_TRUE(MP::InitWithType(0, 0));
        ASSERT_NE(MP::GetMediaPlayer(0), nullptr);
        MP::SetEventCallback(&log, 0);
        MP::SetVideoDataCallback(&log, ZEGO::AV::kPixelFormatI420, 0);
    }

    void TearDown() override {
        MP::SetEventCallback(nullptr, 0);
        MP::SetVideoDataCallback(nullptr, 1, 0);
        ZegoFixture::TearDown();
    }

    // Moves the clock, at most 100 ms at a time and only to deadlines the player's threads really wait for, until a
    // line starting with `prefix` arrives; while the threads work, the test lets them.
    bool AdvanceUntilLine(const std::string& prefix) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!log.WaitForLine(prefix, 1, 0)) {
            if (std::chrono::steady_clock::now() >= limit) {
                return false;
            }
            if (std::optional<uint64_t> next = clock_->PendingDeadline()) {
                clock_->Advance(std::min<uint64_t>(100, *next - clock_->NowMs()));
            } else {
                log.WaitForLine(prefix, 1, 2);
            }
        }
        return true;
    }

    // Made by make_media.sh when the tests are built.
    const std::string mp4_ = vktest::BuildRoot() + "/tests/platform/zego/media/clip.mp4";
    const std::string mp3_ = vktest::BuildRoot() + "/tests/platform/zego/media/tone.mp3";
    win::ScopedManualClock clock_;
};

TEST_F(ZegoMediaPlayerTest, AnMp4PlaysItsI420FramesAtItsPaceAndEnds) {
    MP::Load(mp4_.c_str(), 0);
    ASSERT_TRUE(log.WaitForLine("OnLoadComplete 0"));
    EXPECT_NEAR(MP::GetDuration(0), 1000, 100);
    MP::Start(mp4_.c_str(), false, 0, 0);
    ASSERT_TRUE(log.WaitForLine("OnPlayStart 0"));
    ASSERT_TRUE(AdvanceUntilLine("OnPlayEnd 0"));
    EXPECT_EQ(log.VideoDataCount(), 10u);
    const auto frame = log.LastVideoData();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Width(), 64);
    EXPECT_EQ(frame->Height(), 48);
    EXPECT_NEAR(MP::GetCurrentDuration(0), 900, 50);
    // Frames came on the player's thread, events on the event thread; neither is the test's.
    EXPECT_EQ(log.Threads().size(), 2u);
    EXPECT_TRUE(NoCallbackOnThisThread());
    // After the end, Stop answers nothing.
    MP::Stop(0);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_TRUE(log.LinesOf("OnPlayStop").empty());
}

TEST_F(ZegoMediaPlayerTest, AnMp3PlaysWithoutFrames) {
    MP::Start(mp3_.c_str(), false, 0, 0);
    ASSERT_TRUE(log.WaitForLine("OnPlayStart 0"));
    EXPECT_NEAR(MP::GetDuration(0), 1000, 100);
    ASSERT_TRUE(AdvanceUntilLine("OnPlayEnd 0"));
    EXPECT_EQ(log.VideoDataCount(), 0u);
    EXPECT_GT(MP::GetCurrentDuration(0), 800);
}

TEST_F(ZegoMediaPlayerTest, PauseResumeSeekAndStopAnswerWithTheirEvents) {
    MP::Start(mp4_.c_str(), false, 0, 0);
    ASSERT_TRUE(log.WaitForLine("OnPlayStart 0"));
    MP::Pause(0);
    MP::Pause(0);  // already paused: nothing more
    const size_t before = log.VideoDataCount();
    clock_->Advance(500);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_LE(log.VideoDataCount(), before + 1);
    MP::SeekTo(500, 0);
    ASSERT_TRUE(log.WaitForLine("OnSeekComplete 0 500 0"));
    MP::Resume(0);
    MP::Resume(0);
    ASSERT_TRUE(AdvanceUntilLine("OnPlayEnd 0"));
    EXPECT_LT(log.VideoDataCount(), 10u);  // the seek skipped frames
    MP::Start(mp4_.c_str(), true, 0, 0);
    ASSERT_TRUE(log.WaitForLine("OnPlayStart 0", 2));
    MP::Stop(0);
    ASSERT_TRUE(Hub().Drain());
    const std::vector<std::string> want{"OnPlayStart 0",  "OnPlayPause 0", "OnSeekComplete 0 500 0",
                                        "OnPlayResume 0", "OnPlayEnd 0",   "OnPlayStart 0",
                                        "OnPlayStop 0"};
    EXPECT_EQ(log.Lines(), want);
    EXPECT_EQ(MP::GetDuration(0), 0);
}

TEST_F(ZegoMediaPlayerTest, FilesThatCannotBePlayedAnswerWithAnError) {
    vktest::TempDir files("zego-media");
    const std::string text = files.Write("notes.txt", "not a media file");
    MP::Load(files.File("missing.mp4").c_str(), 0);
    MP::Load(text.c_str(), 0);
    MP::Start(nullptr, false, 0, 0);
    Hub().ScriptCompletion("Load", -9);
    MP::Load(mp4_.c_str(), 0);
    MP::Load("http://127.0.0.1:1/remote.mp4", 0);  // only local files
    ASSERT_TRUE(Hub().Drain());
    const std::string open = "OnPlayError " + std::to_string(MP::kPlayerErrorOpen) + " 0";
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{open, open, "OnPlayError " + std::to_string(MP::kPlayerErrorNoFile) + " 0",
                                        "OnPlayError -9 0", open}));
    MP::Stop(1);  // a player not created: recorded, nothing else
    EXPECT_EQ(Hub().CallsOf("Stop").back().args, (std::vector<std::string>{"(no player)", "1"}));
}

}  // namespace
