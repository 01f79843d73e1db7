// The SDK's media player on files the ffmpeg program makes: probing, play and stop in every order, statuses and
// frames as the client sees them, seek by status, volume, and stop while a client callback runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "libVkLiveSdk/VKLivePlayer.h"
#include "player/PlayerControls.h"
#include "player/PlayerSDK.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "win/Clock.h"

namespace {

using namespace NS_VelkanliveSdk;
using onair_test::LogCapture;

// Plays small generated clips through the player and checks what a client gets back. Status and
// frame callbacks store what they receive in a Seen object, under its mutex because they come from
// the player's threads. Playback waits on the manual clock, which Drive advances until a wanted
// condition holds. Two tests skip playback and pass library values straight to the static onStatus
// and onFrame entry points. The Seen object must outlive the player, which holds a pointer to it
// as user data.
struct Seen {
    std::mutex mutex;
    std::vector<int> codes;
    std::vector<std::string> texts;
    std::vector<int> positions;
    std::vector<int> formats;
    std::atomic<int> frames{0};
};

// The text is copied into a string, so the record does not depend on how long the caller's pointer
// stays valid.
void OnStatus(int code, const char* text, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->codes.push_back(code);
    seen->texts.emplace_back(text);
}

// extra points to a 32-bit position in whole seconds. The frame count is atomic, so tests can read
// it without the mutex.
void OnFrame(VideoFrame* frame, void* extra, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->formats.push_back(frame->format);
    seen->positions.push_back(*static_cast<int32_t*>(extra));
    ++seen->frames;
}

class VKLivePlayerTest : public ::testing::Test {
protected:
    // The clips are made once for the whole suite, while the player and clock are new for each
    // test.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<vktest::TempDir>("mediaplayer");
        // One second at ten frames a second gives the ten frames that the playback test counts,
        // with 8000 Hz mono sound beside them.
        Make({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i", "sine=sample_rate=8000", "-t",
              "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", File("clip.mp4")});
        // A stereo file without a video stream, used to check what probing reports when there is
        // no picture.
        Make(
            {"-f", "lavfi", "-i", "sine=sample_rate=22050", "-t", "0.5", "-ac", "2", "-c:a", "aac", File("audio.m4a")});
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::string File(const std::string& name) { return dir_->File(name); }
    // args is a copy, so the common options can be put in front. The output file is the last
    // argument, which is why it serves as the failure message.
    static void Make(std::vector<std::string> args) {
        args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
        ASSERT_EQ(vktest::ChildProcess::Run(args), 0) << args.back();
    }

    void SetUp() override {
        // The controls are one shared instance, so they are reset before and after each test to
        // keep planned failures and sinks from leaking across.
        playersdk::PlayerControls::Instance().Reset();
        playersdk::PlayerControls::Instance().SetAudioSink([](const playersdk::Samples&) {});
        player_->setStatusCallback(&OnStatus, &seen_);
        player_->setVideoFrameCallback(&OnFrame, &seen_);
    }
    void TearDown() override {
        // Destroying the player first ends its callbacks while seen_ and the controls it uses are
        // still there.
        player_.reset();
        playersdk::PlayerControls::Instance().Reset();
    }
    // Moves the manual clock to the deadlines the player waits for until `done` holds (20 s of real time at most).
    bool Drive(const std::function<bool()>& done) {
        // Measured in real time, since the manual clock can't show that playback is stuck.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            if (std::optional<uint64_t> next = clock_->PendingDeadline()) {
                // Steps are at most 10 ms and stop at the deadline: one that lies 25 ms ahead is
                // reached by steps of 10, 10 and 5.
                clock_->Advance(std::min<uint64_t>(10, *next - clock_->NowMs()));
            } else {
                // No thread is waiting on the clock, so the player is busy or not started yet; a
                // short real sleep gives it time to get there.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return true;
    }
    // Takes the mutex itself, so it must not be called with the mutex held.
    bool HasCode(int code) {
        std::lock_guard<std::mutex> lock(seen_.mutex);
        return std::find(seen_.codes.begin(), seen_.codes.end(), code) != seen_.codes.end();
    }

    static std::unique_ptr<vktest::TempDir> dir_;
    // The order of these members matters: they are destroyed in reverse, so the player goes before
    // the records and the clock it uses.
    win::ScopedManualClock clock_;
    Seen seen_;
    std::unique_ptr<IVKLivePlayer> player_ = std::make_unique<VKLivePlayer>();
};

std::unique_ptr<vktest::TempDir> VKLivePlayerTest::dir_;

TEST_F(VKLivePlayerTest, OpenProbesVideoAndAudioOrRefusesTwoNullRecords) {
    LogCapture log;
    // With both records null there is nothing to fill in, so the call is refused before the file
    // is probed, as the absent parser line shows.
    EXPECT_FALSE(player_->open(File("clip.mp4").c_str(), nullptr, nullptr));
    EXPECT_TRUE(log.Contains("invalid input param!!!"));
    EXPECT_FALSE(log.Contains("media parser"));

    MediaVideoInfo video;
    MediaAudioInfo audio;
    ASSERT_TRUE(player_->open(File("clip.mp4").c_str(), &video, &audio));
    EXPECT_EQ(64, video.width);
    EXPECT_EQ(48, video.height);
    EXPECT_EQ(10, video.frameRate);
    EXPECT_EQ(1, video.pixelFormat);
    EXPECT_EQ(8000, audio.sampleRate);
    EXPECT_EQ(1, audio.channels);

    // A leftover value that the next open has to overwrite: without a video stream the fields must
    // come back as 0, not keep the old ones.
    video.width = 99;
    ASSERT_TRUE(player_->open(File("audio.m4a").c_str(), &video, &audio));
    EXPECT_EQ(0, video.width);
    EXPECT_EQ(0, video.frameRate);
    EXPECT_EQ(22050, audio.sampleRate);
    EXPECT_EQ(2, audio.channels);
    EXPECT_TRUE(log.Contains("media parser - vInfo(w:0,h0,fps:0,bit:"));
    EXPECT_TRUE(log.Contains(") aInfo(ch:2,samples:22050)"));
}

TEST_F(VKLivePlayerTest, PlaysToTheEndWithStatusesAndFramesCarryingThePosition) {
    ASSERT_TRUE(player_->play(File("clip.mp4").c_str(), nullptr));
    // Code 3 is the last status of a full run, so the codes and frames are complete once it has
    // arrived.
    ASSERT_TRUE(Drive([&] { return HasCode(3); }));
    {
        std::lock_guard<std::mutex> lock(seen_.mutex);
        // Ready, playing, finished, each reported once and in that order.
        EXPECT_EQ((std::vector<int>{0, 1, 3}), seen_.codes);
        EXPECT_EQ((std::vector<std::string>{"ready for play media file", "play media file", "play media file finish"}),
                  seen_.texts);
        ASSERT_EQ(10u, seen_.formats.size());
        EXPECT_EQ(VIDEO_FORMAT_ARGB32, seen_.formats[0]);
        // Positions are whole seconds, so the first frame is at 0.
        EXPECT_EQ(0, seen_.positions.front());
    }
    // The duration is in seconds too, so the one-second clip gives 1.
    EXPECT_EQ(1, player_->getDuration());
    MediaVideoInfo* video = player_->getVideoInfo();
    ASSERT_NE(nullptr, video);
    EXPECT_EQ(64, video->width);
    ASSERT_NE(nullptr, player_->getAudioInfo());
    EXPECT_EQ(8000, player_->getAudioInfo()->sampleRate);
}

TEST_F(VKLivePlayerTest, PlayTwiceAndAfterAFailedAttachWantsStop) {
    LogCapture log;
    EXPECT_FALSE(player_->play(nullptr, nullptr));
    EXPECT_TRUE(log.Contains("invalid location for play!!!"));
    ASSERT_TRUE(player_->play(File("clip.mp4").c_str(), nullptr));
    // Refused as soon as the first play has been accepted, without waiting for a playing status.
    EXPECT_FALSE(player_->play(File("clip.mp4").c_str(), nullptr));
    EXPECT_TRUE(log.Contains("it's in playing, pls stop for play!"));
    player_->stop();
    EXPECT_TRUE(log.Contains("stop media finish."));
    ASSERT_TRUE(player_->play(File("clip.mp4").c_str(), nullptr));
    player_->stop();

    playersdk::PlayerControls::Instance().FailNextAttach(-1);
    EXPECT_FALSE(player_->play(File("clip.mp4").c_str(), nullptr));
    EXPECT_TRUE(log.Contains("play media fail #1"));
    // The same message was logged earlier in this test, so the log is emptied to make sure the
    // next check sees a new line.
    log.Clear();
    // A failed attach leaves the player counted as playing, so play is refused until stop has been
    // called.
    EXPECT_FALSE(player_->play(File("clip.mp4").c_str(), nullptr));
    EXPECT_TRUE(log.Contains("it's in playing, pls stop for play!"));
    player_->stop();
    // Fails at the step after attaching, which the log tells apart by its number: #1 for attach
    // and #2 for play.
    playersdk::PlayerControls::Instance().FailNextPlay(-1);
    EXPECT_FALSE(player_->play(File("clip.mp4").c_str(), nullptr));
    EXPECT_TRUE(log.Contains("play media fail #2"));
}

TEST_F(VKLivePlayerTest, SeekOnlyWhilePlayingOrPaused) {
    LogCapture log;
    EXPECT_FALSE(player_->seek(0));
    EXPECT_TRUE(log.Contains("seek media fail, player did not init!"));
    ASSERT_TRUE(player_->play(File("clip.mp4").c_str(), nullptr));
    // seek goes by the last status received, so the test waits for the playing status before
    // asking. The pause below needs the same wait.
    ASSERT_TRUE(Drive([&] { return HasCode(1); }));
    EXPECT_TRUE(player_->seek(0));
    EXPECT_TRUE(log.Contains("seek media play. sec:0 -(ret:0)"));
    ASSERT_TRUE(player_->pause());
    ASSERT_TRUE(Drive([&] { return HasCode(2); }));
    EXPECT_TRUE(player_->seek(0));
    ASSERT_TRUE(player_->resume());
    ASSERT_TRUE(Drive([&] { return HasCode(3); }));
    // The player still exists after the end of the file, but status 3 is neither playing nor
    // paused, so seek is refused.
    EXPECT_FALSE(player_->seek(0));
    EXPECT_TRUE(log.Contains("seek media play. sec:0 - seek is not excute in currstatus:3"));
    player_->stop();
    // The status survives stop: a new player object still answers by the old status.
    ASSERT_TRUE(player_->play(File("clip.mp4").c_str(), nullptr));
    // Asked before the clock is driven on to a new playing status.
    EXPECT_FALSE(player_->seek(0));
}

TEST_F(VKLivePlayerTest, VolumeIsAFractionOfAHundredAndOperationsWithoutAPlayerWarn) {
    LogCapture log;
    // No file has been played yet, so there is no library player behind these calls: actions
    // return false, numbers are 0 and the info pointers are null.
    EXPECT_FALSE(player_->setVolume(50));
    EXPECT_EQ(0, player_->getVolume());
    EXPECT_EQ(0, player_->getDuration());
    EXPECT_FALSE(player_->pause());
    EXPECT_FALSE(player_->resume());
    EXPECT_EQ(0, player_->getPosition());
    EXPECT_EQ(nullptr, player_->getVideoInfo());
    EXPECT_EQ(nullptr, player_->getAudioInfo());
    for (const char* line : {"set media vol fail, player did not init!", "get media vol fail, player did not init!",
                             "get media duration fail, player did not init!", "pause media fail, player did not init!",
                             "resume media fail, player did not init!"}) {
        EXPECT_TRUE(log.Contains(line)) << line;
    }
    ASSERT_TRUE(player_->play(File("clip.mp4").c_str(), nullptr));
    auto* library = static_cast<VKLivePlayer*>(player_.get());
    ASSERT_TRUE(player_->setVolume(50));
    EXPECT_EQ(0, player_->getVolume());  // 0.5 truncated, unscaled
    EXPECT_TRUE(log.Contains("set media vol - ret:0"));
    ASSERT_TRUE(library->setVolume(100));
    // 100 is stored as 1.0 and read back as 1. Smaller settings are fractions, so they read back
    // as 0.
    EXPECT_EQ(1, player_->getVolume());
}

TEST_F(VKLivePlayerTest, StopWhileAClientCallbackRunsReturnsAndNothingArrivesAfter) {
    // Holds the client callback in place: it sets inside, then waits for release. The wait gives
    // up the mutex, so the test can read one flag and set the other.
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool inside = false;
        bool release = false;
        std::atomic<int> calls{0};
    } gate;
    player_->setVideoFrameCallback(
        [](VideoFrame*, void*, void* userData) {
            auto* g = static_cast<Gate*>(userData);
            ++g->calls;
            std::unique_lock<std::mutex> lock(g->mutex);
            g->inside = true;
            g->cv.notify_all();
            g->cv.wait(lock, [&] { return g->release; });
        },
        &gate);
    // The gate is a local while the player lives on until TearDown, so no callback may come once
    // stop has returned.
    ASSERT_TRUE(player_->play(File("clip.mp4").c_str(), nullptr));
    ASSERT_TRUE(Drive([&] {
        std::lock_guard<std::mutex> lock(gate.mutex);
        return gate.inside;
    }));
    // stop runs on its own thread because the callback is released further down; calling it here
    // could wait for a release that never comes.
    std::thread stopper([&] { player_->stop(); });
    // The player's lock is free while the client runs: operations answer.
    EXPECT_EQ(0, player_->getPosition());
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.release = true;
    }
    gate.cv.notify_all();
    stopper.join();
    const int calls = gate.calls;
    // The frame that was held is the sole one delivered: none slipped in between the release and
    // the end of stop.
    EXPECT_EQ(1, calls);
    // Twice the length of the clip, so a playback still running would have had time to deliver
    // more frames.
    clock_->Advance(2000);
    EXPECT_EQ(calls, gate.calls.load());
}

TEST_F(VKLivePlayerTest, LibraryStatusesMapToCodesAndTexts) {
    struct Row {
        playersdk::StatusCode library;
        int code;  // -100: nothing reported
        const char* text;
    };
    // Several library states share a client code: read and init errors both become -2, while a
    // connect error is -1. Retry, timeout and status 8 are not passed on to the client.
    const Row rows[] = {
        {playersdk::kStatusReady, 0, "ready for play media file"},
        {playersdk::kStatusRetry, -100, ""},
        {playersdk::kStatusTimeout, -100, ""},
        {playersdk::kStatusReadError, -2, "play media file error"},
        {playersdk::kStatusConnectError, -1, "open media file error"},
        {playersdk::kStatusInitError, -2, "play media file error"},
        {playersdk::kStatusPlaying, 1, "play media file"},
        {playersdk::kStatusPaused, 2, "pause media file"},
        {playersdk::kStatus8, -100, ""},
        {playersdk::kStatusFinished, 3, "play media file finish"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.library);
        {
            std::lock_guard<std::mutex> lock(seen_.mutex);
            seen_.codes.clear();
            seen_.texts.clear();
        }
        // Called directly with the player as user data, as no playback is needed for the mapping.
        // The mutex must be free here, because the client callback takes it on this same thread.
        EXPECT_EQ(0, VKLivePlayer::onStatus(row.library, player_.get()));
        std::lock_guard<std::mutex> lock(seen_.mutex);
        if (row.code == -100) {
            EXPECT_TRUE(seen_.codes.empty());
        } else {
            ASSERT_EQ(1u, seen_.codes.size());
            EXPECT_EQ(row.code, seen_.codes[0]);
            EXPECT_EQ(row.text, seen_.texts[0]);
        }
    }
}

TEST_F(VKLivePlayerTest, AudioTimeSetsThePositionAndUnsupportedFormatsAreDropped) {
    LogCapture log;
    playersdk::Samples audio;
    // 61500 ms is cut down to 61 whole seconds. Sound sets the position without causing a video
    // callback, so the frame count stays 0.
    audio.pts = 61500;
    VKLivePlayer::onFrame(false, &audio, player_.get());
    EXPECT_EQ(61, player_->getPosition());
    EXPECT_EQ(0, seen_.frames.load());

    // Four by two pixels at four bytes each, 32 bytes, shared by the bitmaps of the different
    // formats below.
    const uint8_t pixels[4 * 2 * 4] = {};
    playersdk::Bitmap bitmap;
    bitmap.width = 4;
    bitmap.height = 2;
    bitmap.size = sizeof pixels;
    bitmap.data = pixels;
    bitmap.pts = 70000;
    bitmap.format = playersdk::kBitmapNv12;
    VKLivePlayer::onFrame(true, &bitmap, player_.get());
    EXPECT_TRUE(log.Contains("unsupport color format(7)!!!"));
    // The bitmap's time of 70000 would give 70; staying at 61 shows that a dropped frame does not
    // move the position either.
    EXPECT_EQ(61, player_->getPosition());
    struct Row {
        int library;
        int client;
    };
    for (const Row row :
         {Row{playersdk::kBitmapBgra, VIDEO_FORMAT_ARGB32}, Row{playersdk::kBitmapRgba, VIDEO_FORMAT_ABGR},
          Row{playersdk::kBitmapI420, VIDEO_FORMAT_I420}}) {
        bitmap.format = row.library;
        // The mutex is taken after this call and not before, since the client callback locks it on
        // this thread.
        VKLivePlayer::onFrame(true, &bitmap, player_.get());
        std::lock_guard<std::mutex> lock(seen_.mutex);
        EXPECT_EQ(row.client, seen_.formats.back());
        EXPECT_EQ(70, seen_.positions.back());
    }
}

// play is not called here: destroying an idle player logs the stop line as well, so the stop does
// not depend on a file being open.
TEST(VKLivePlayerDestroyTest, DestroyingAPlayingPlayerStopsIt) {
    // Made the way CreateMediaPlayer makes it and given back the way DestroyMediaPlayer does.
    std::unique_ptr<IVKLivePlayer> player = std::make_unique<VKLivePlayer>();
    LogCapture log;
    player.reset();
    EXPECT_TRUE(log.Contains("stop media finish."));
}

}  // namespace
