// The media-file handle over the player library and real libobs outputs (label media), on files the ffmpeg program
// makes: an audio-only file with the default picture, the status table, deferred and refused seeks, requests without a
// player, invalid audio blocks, a paused file that keeps feeding its frame, a pending seek at uninit, and a playlist
// that names a network address.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "avmanager/AVDevice.h"
#include "avmanager/avhandle/AVHandle.h"
#include "avmanager/avhandle/tMediaHandle.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "player/PlayerControls.h"
#include "support/TempDir.h"
#include "win/Clock.h"

using avmanager::AVHandleCallback;
using avmanager::RawAudioBlock;
using avmanager::RawVideoFrame;
using avmanager::tMediaHandle;
using onair_test::LogCapture;
using onair_test::ScratchProfile;

namespace {

// Counts real time on the steady clock, so it also times out while the manual clock stands still.
// The predicate is tried before the deadline is looked at.
template <class Pred>
bool Eventually(Pred pred, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Media made by the ffmpeg program once per test run.
class Media {
public:
    // The function-local static makes the files on first use and shares them; their directory
    // lives until the program ends.
    static Media& Get() {
        static Media media;
        return media;
    }
    std::string video;      // 3 s, 64x48 at 10 frames/s with a 440 Hz tone
    std::string audioOnly;  // 1 s, 440 Hz mono
    std::string playlist;   // an HLS playlist naming a loopback address (written per test)
    // Its initializer runs before the constructor body, which already needs dir.File for the
    // paths.
    vktest::TempDir dir{"media-handle"};

private:
    Media() {
        video = dir.File("clip.mp4");
        audioOnly = dir.File("tone.m4a");
        // Three seconds at 10 frames/s are about 30 pictures. A key frame at least every 10
        // pictures gives a seek to a whole second one close by.
        Run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i "
            "sine=frequency=440:sample_rate=44100 -t 3 -c:v libx264 -pix_fmt yuv420p -g 10 -c:a aac -shortest '" +
            video + "'");
        Run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -ac 1 "
            "-c:a aac '" +
            audioOnly + "'");
    }
    // A failed command is reported with its text but does not stop the test, which then fails
    // where it opens the file.
    static void Run(const std::string& command) { EXPECT_EQ(std::system(command.c_str()), 0) << command; }
};

// The status callback's record; it can hold the player's thread at state 0.
struct Statuses {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int, std::string>> seen;
    bool holdReady = false;
    // Adds the status, then, at state 0 with holdReady set, keeps the calling thread for at most
    // 10 s. The wait gives up the mutex, so Has and Release work meanwhile. Other states return at
    // once.
    static void Record(int state, const char* text, void* self) {
        auto* s = static_cast<Statuses*>(self);
        std::unique_lock<std::mutex> lock(s->mutex);
        s->seen.emplace_back(state, text);
        s->changed.notify_all();
        if (state == 0) s->changed.wait_for(lock, std::chrono::seconds(10), [s] { return !s->holdReady; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex);
        holdReady = false;
        changed.notify_all();
    }
    // True if the state was reported at any time since seen was last cleared, not only if it is
    // the current one.
    bool Has(int state) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& entry : seen)
            if (entry.first == state) return true;
        return false;
    }
};

// Collects what the handle's video and audio callbacks deliver. Entries in frames and blocks keep
// the data pointers as delivered, which may be stale by the time a test looks; pixels are to be
// read from last.
struct Frames {
    std::mutex mutex;
    std::vector<RawVideoFrame> frames;
    std::vector<uint8_t> last;
    std::vector<RawAudioBlock> blocks;
    bool extraSet = true;
    static void Video(void* record, void* extra, void* self) {
        auto* f = static_cast<Frames*>(self);
        auto* frame = static_cast<RawVideoFrame*>(record);
        std::lock_guard<std::mutex> lock(f->mutex);
        f->frames.push_back(*frame);
        // Copies the pixels while the callback runs, since the frame's memory belongs to the
        // sender.
        f->last.assign(frame->data, frame->data + frame->size);
        // Turns false for good at the first delivery without extra; it is also true when nothing
        // was delivered, so check the counts first.
        f->extraSet = f->extraSet && extra != nullptr;
    }
    static void Audio(void* record, void* extra, void* self) {
        auto* f = static_cast<Frames*>(self);
        std::lock_guard<std::mutex> lock(f->mutex);
        f->blocks.push_back(*static_cast<RawAudioBlock*>(record));
        f->extraSet = f->extraSet && extra != nullptr;
    }
    size_t VideoCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
    size_t AudioCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.size();
    }
    // Adds up frames / rate over the blocks, so 1024 frames at 44100 add about 0.023 s. A block
    // with rate 0 is skipped to avoid dividing by zero.
    double AudioSeconds() {
        std::lock_guard<std::mutex> lock(mutex);
        double seconds = 0;
        for (const RawAudioBlock& block : blocks)
            if (block.sampleRate > 0) seconds += static_cast<double>(block.frames) / block.sampleRate;
        return seconds;
    }
};

// Plays real files under a manual clock, which the tests move with RunClock or Advance while the
// player's callbacks arrive on other threads. One file is open at a time, in device_.
class MediaHandleMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        // The manual clock is in force before a handle opens and, in TearDown, goes only after
        // Close, so no handle sees the clock change under it.
        clock_.emplace();
        playersdk::PlayerControls::Instance().Reset();
        playersdk::PlayerControls::Instance().SetAudioSink(
            [this](const playersdk::Samples& block) { played_ += static_cast<size_t>(block.size); });
        config_set_string(profile_, "Video", "ColorFormat", "I420");
        // The common defaults every engine profile carries.
        config_set_default_uint(profile_, "Video", "BaseCX", 784);
        config_set_default_uint(profile_, "Video", "BaseCY", 592);
        config_set_default_uint(profile_, "Video", "OutputCX", 784);
        config_set_default_uint(profile_, "Video", "OutputCY", 592);
        config_set_default_uint(profile_, "Audio", "SampleRate", 44100);
        config_set_default_string(profile_, "Audio", "ChannelSetup", "Stereo");
    }
    void TearDown() override {
        Close();
        playersdk::PlayerControls::Instance().Reset();
        clock_.reset();
        GlobalCoreTest::TearDown();
    }

    // Null when the device cannot be made or its handle does not open; in the second case the
    // device is destroyed again. On success the handle comes from the table and device_ stays
    // until Close.
    std::shared_ptr<tMediaHandle> Open(const std::string& path) {
        avmanager::AVDeviceEntry params;
        params.kind = 32;
        params.identifier = path;
        device_ = devices_.createDevice(params, profile_);
        if (device_ == nullptr) return nullptr;
        if (!handles_.addDevice(device_.get())) {
            devices_.destroyDevice(device_.get());
            device_.reset();
            return nullptr;
        }
        return std::dynamic_pointer_cast<tMediaHandle>(handles_.getHandle(32));
    }
    void Close() {
        if (device_ == nullptr) return;
        auto handle = std::dynamic_pointer_cast<tMediaHandle>(handles_.getHandle(32));
        // Playing stops before the handle leaves the table and before its device is destroyed.
        if (handle != nullptr) handle->stopMedia();
        // Drops this function's own reference, so that it does not keep the handle alive through
        // removeDevice.
        handle.reset();
        handles_.removeDevice(32);
        devices_.destroyDevice(device_.get());
        device_.reset();
    }
    // Moves the manual clock in small steps while a thread waits on it, until `done` holds.
    bool RunClock(const std::function<bool()>& done, int realLimitMs = 20000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(realLimitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            // Time moves only while some thread waits on the clock, and by 5 ms at most in a
            // round. Moving it regardless would let time run ahead of threads that are still
            // working.
            if ((*clock_)->BlockedCount() > 0) (*clock_)->Advance(5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Plays the video file with the player held at "ready" while a seek is asked for, then lets it play on until it
    // reports playing: the seek is deferred.
    void PlayWithSeekPending(tMediaHandle* handle, Statuses* statuses, int seconds) {
        // Set before playMedia, because state 0 comes from the player's thread and could otherwise
        // slip past the hold.
        statuses->holdReady = true;
        // A failing ASSERT leaves only this helper, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(handle->playMedia(Media::Get().video, &Statuses::Record, statuses));
        ASSERT_TRUE(Eventually([&] { return statuses->Has(0); }));
        // The player is still held at state 0 here, so the request is accepted but has to be
        // carried out later.
        ASSERT_TRUE(handle->seekMedia(seconds));
        // Without this the player would stay in the status callback and state 1 would not come
        // until the hold's 10 s ran out.
        statuses->Release();
        ASSERT_TRUE(RunClock([&] { return statuses->Has(1); }));
    }

    // The handle's callbacks may still run until TearDown closes it, so their records outlive the test body.
    Statuses statuses_;
    Frames frames_;
    std::optional<win::ScopedManualClock> clock_;
    onair_test::SyntheticKinds kinds_;
    ScratchProfile profile_;
    avmanager::AVDevice devices_;
    avmanager::AVHandle handles_;
    std::unique_ptr<avmanager::AVDeviceEntry> device_;
    std::atomic<size_t> played_{0};
};

TEST_F(MediaHandleMediaTest, AnAudioOnlyFilePlaysItsSoundAndShowsThePictureAt10FramesASecond) {
    auto handle = Open(Media::Get().audioOnly);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->showsDefaultPicture());
    const std::optional<avmanager::HandleVideoInfo> video = handle->getVideoInfo();
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->fpsNum, 10u);
    // The size is that of the default picture, not the 784x592 set in the profile.
    EXPECT_EQ(video->width, 160u);
    EXPECT_EQ(video->height, 90u);
    ASSERT_TRUE(handle->getAudioInfo().has_value());
    EXPECT_EQ(handle->getAudioInfo()->sampleRate, 44100u);
    EXPECT_EQ(handle->getMediaDuration(), 1);

    Frames& frames = frames_;
    // The second value is the callback's type: 2 for pictures, 1 for sound.
    ASSERT_TRUE(handles_.addDeviceCallback(AVHandleCallback{32, 2, &Frames::Video, &frames}));
    ASSERT_TRUE(handles_.addDeviceCallback(AVHandleCallback{32, 1, &Frames::Audio, &frames}));
    Statuses& statuses = statuses_;
    ASSERT_TRUE(handle->playMedia(Media::Get().audioOnly, &Statuses::Record, &statuses));
    ASSERT_TRUE(RunClock([&] { return frames.VideoCount() >= 3 && frames.AudioCount() >= 3; }));
    EXPECT_GT(played_.load(), 0u) << "the sound is played";
    {
        // The lock ends with this block. Held any longer, it would stall the callbacks, which take
        // the same mutex, while the clock runs below.
        std::lock_guard<std::mutex> lock(frames.mutex);
        const RawVideoFrame& frame = frames.frames.back();
        EXPECT_EQ(frame.format, 9);
        EXPECT_EQ(frame.width, 160);
        EXPECT_EQ(frame.height, 90);
        EXPECT_EQ(frame.kind, 3);
        // 57600 bytes: four a pixel, with no padding at the row ends.
        ASSERT_EQ(frames.last.size(), size_t{160 * 90 * 4});
        // The picture is upright: its blue band is on top, its green band at the bottom.
        EXPECT_EQ(frames.last[(10 * 160 + 80) * 4 + 0], 160);
        // Row 10, column 80 starts at byte (10 * 160 + 80) * 4 = 6720. The bytes run blue, green,
        // red, so this one is the red at 6722.
        EXPECT_EQ(frames.last[(10 * 160 + 80) * 4 + 2], 20);
        // The green byte of row 80, column 80: (80 * 160 + 80) * 4 + 1 = 51521.
        EXPECT_EQ(frames.last[(80 * 160 + 80) * 4 + 1], 120);
        const RawAudioBlock& block = frames.blocks.back();
        // The media bit of the mask in which the microphone is 1 and the speaker 2.
        EXPECT_EQ(block.sourceKinds, 4);
        EXPECT_EQ(block.format, 2);
        EXPECT_EQ(block.channels, 1);
        EXPECT_TRUE(frames.extraSet) << "media deliveries carry the position";
    }
    ASSERT_TRUE(RunClock([&] { return statuses.Has(3); }));
    // Taken only after RunClock, whose predicate locks the same mutex through Has.
    std::lock_guard<std::mutex> lock(statuses.mutex);
    ASSERT_GE(statuses.seen.size(), 3u);
    EXPECT_EQ(statuses.seen[0], std::make_pair(0, std::string("ready for play media file")));
    EXPECT_EQ(statuses.seen[1], std::make_pair(1, std::string("play media file")));
    // The finish has to be the last status, with nothing reported after it.
    EXPECT_EQ(statuses.seen.back(), std::make_pair(3, std::string("play media file finish")));
}

// A looping file starts over at its end as the same share: its sound and pictures go on past its length, and the
// status callback hears neither an end nor a second ready or playing. Without the flag the file finishes once.
TEST_F(MediaHandleMediaTest, ALoopingFileStartsOverAtItsEndAndAnotherFinishesOnce) {
    struct Case {
        std::string file;
        double seconds;
        bool loop;
    };
    const Case cases[] = {
        {Media::Get().audioOnly, 1, true},
        {Media::Get().video, 3, true},
        {Media::Get().audioOnly, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (c.loop ? " looping" : " once"));
        // The records are emptied without their locks, which works because no handle is open
        // between two cases.
        statuses_.seen.clear();
        frames_.frames.clear();
        frames_.blocks.clear();
        auto handle = Open(c.file);
        ASSERT_NE(handle, nullptr);
        Frames& frames = frames_;
        ASSERT_TRUE(handles_.addDeviceCallback(AVHandleCallback{32, 2, &Frames::Video, &frames}));
        ASSERT_TRUE(handles_.addDeviceCallback(AVHandleCallback{32, 1, &Frames::Audio, &frames}));
        Statuses& statuses = statuses_;
        ASSERT_TRUE(handle->playMedia(c.file, &Statuses::Record, &statuses, c.loop));
        // Halfway through the third pass: 2.5 s of sound for the 1 s file and 7.5 s for the 3 s
        // one, so a looping file has started over twice.
        const double played = 2.5 * c.seconds;
        // Has(3) ends the wait as well. The file played once never reaches 2.5 times its length,
        // and a looping file that did finish is reported at once instead of after the 20 s limit.
        ASSERT_TRUE(RunClock([&] { return frames.AudioSeconds() >= played || statuses.Has(3); }));
        if (c.loop) {
            EXPECT_FALSE(statuses.Has(3)) << "a looping file has no end";
            // Counted afresh once the sound has passed the length, so the five further pictures
            // cannot come from the first pass.
            const size_t pictures = frames.VideoCount();
            EXPECT_TRUE(RunClock([&] { return frames.VideoCount() >= pictures + 5; })) << "its pictures go on";
            EXPECT_GE(frames.AudioSeconds(), played);
            std::lock_guard<std::mutex> lock(statuses.mutex);
            // Compares the whole list, so a second ready or playing at a restart fails the test
            // too.
            EXPECT_EQ(statuses.seen, (std::vector<std::pair<int, std::string>>{{0, "ready for play media file"},
                                                                               {1, "play media file"}}));
        } else {
            ASSERT_TRUE(RunClock([&] { return statuses.Has(3); }));
            // The 1 s file may give up to 1.5 s of sound, which leaves slack but is well short of
            // a second pass.
            EXPECT_LT(frames.AudioSeconds(), c.seconds + 0.5);
        }
        // The test's own reference goes first, so that Close can give up the handle before the
        // next case opens one.
        handle.reset();
        Close();
    }
}

TEST_F(MediaHandleMediaTest, PlayerStatusesMapToStatesAndTexts) {
    auto handle = Open(Media::Get().audioOnly);
    ASSERT_NE(handle, nullptr);
    Statuses& statuses = statuses_;
    LogCapture log;
    // The play fails, yet the callback given with it stays registered; the direct OnStatus calls
    // below reach statuses through it.
    EXPECT_FALSE(handle->playMedia(Media::Get().dir.File("missing.mp4"), &Statuses::Record, &statuses));
    EXPECT_TRUE(log.Contains("play media fail #1"));
    struct Case {
        int code;
        int state;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "ready for play media file"},
        {3, -2, "play media file error"},
        {5, -2, "play media file error"},
        {4, -1, "open media file error"},
        {6, 1, "play media file"},
        {7, 2, "pause media file"},
        {9, 3, "play media file finish"},
        {8, 99, nullptr},
        {1, 99, nullptr},
    };
    for (const Case& c : cases) {
        {
            // Locked in a block of its own, because OnStatus below runs Record on this same thread
            // and would deadlock on a held mutex.
            std::lock_guard<std::mutex> lock(statuses.mutex);
            statuses.seen.clear();
        }
        // Runs on the test's thread, so the outcome can be checked at once without waiting.
        tMediaHandle::OnStatus(static_cast<playersdk::StatusCode>(c.code), handle.get());
        std::lock_guard<std::mutex> lock(statuses.mutex);
        // A null text marks a code that must not reach the callback; the 99 beside it is never
        // compared.
        if (c.text == nullptr) {
            EXPECT_TRUE(statuses.seen.empty()) << c.code;
            continue;
        }
        ASSERT_EQ(statuses.seen.size(), 1u) << c.code;
        EXPECT_EQ(statuses.seen[0].first, c.state) << c.code;
        EXPECT_EQ(statuses.seen[0].second, c.text) << c.code;
        EXPECT_EQ(handle->state(), c.state) << c.code;
    }
    EXPECT_EQ(handle->getMediaPosition(), 0) << "status 8 without a seek gives position 0";
    EXPECT_TRUE(log.Contains("media play status code:8"));
}

TEST_F(MediaHandleMediaTest, ASeekRightAfterPlayRuns100msAfterPlaying) {
    auto handle = Open(Media::Get().video);
    ASSERT_NE(handle, nullptr);
    Statuses& statuses = statuses_;
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(PlayWithSeekPending(handle.get(), &statuses, 1));
    EXPECT_TRUE(log.Contains("seek media play. sec:1 - player is ready for play. so seek later done!"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the seek task starts its wait
    (*clock_)->Advance(99);
    // 99 of the 100 ms have passed on the manual clock. The real pause gives a seek that came too
    // early the time to write its line.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(log.Contains("cb seek media play. sec:1"));
    (*clock_)->Advance(1);
    // The last millisecond completes the 100 ms, and the task then needs a moment of real time to
    // run.
    EXPECT_TRUE(Eventually([&] { return log.Contains("cb seek (ret:1)"); }));
    EXPECT_TRUE(log.Contains("cb seek media play. sec:1"));
}

TEST_F(MediaHandleMediaTest, ASeekDeferredOnASecondPlayRunsToo) {
    auto handle = Open(Media::Get().video);
    ASSERT_NE(handle, nullptr);
    Statuses& statuses = statuses_;
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(PlayWithSeekPending(handle.get(), &statuses, 1));
    // The first deferred seek has to run to its end, since the case to check is a finished task
    // from an earlier play.
    ASSERT_TRUE(RunClock([&] { return log.Contains("cb seek (ret:1)"); }));
    handle->stopMedia();
    {
        std::lock_guard<std::mutex> lock(statuses.mutex);
        // Otherwise the states 0 and 1 of the first play would satisfy the helper's waits, and the
        // second seek would be asked for too early.
        statuses.seen.clear();
    }
    ASSERT_NO_FATAL_FAILURE(PlayWithSeekPending(handle.get(), &statuses, 2));
    EXPECT_TRUE(RunClock([&] { return log.Contains("cb seek media play. sec:2"); }))
        << "the first seek's finished task must not hold back the second";
}

TEST_F(MediaHandleMediaTest, ASeekAfterTheFileFinishedIsNotCarriedOut) {
    auto handle = Open(Media::Get().audioOnly);
    ASSERT_NE(handle, nullptr);
    Statuses& statuses = statuses_;
    ASSERT_TRUE(handle->playMedia(Media::Get().audioOnly, &Statuses::Record, &statuses));
    ASSERT_TRUE(RunClock([&] { return statuses.Has(3); }));
    LogCapture log;
    // Second 0 lies within the file, so it is the finished state and not the position that refuses
    // the seek.
    EXPECT_FALSE(handle->seekMedia(0));
    EXPECT_TRUE(log.Contains("seek media play. sec:0 - seek is not excute in currstatus:3"));
}

TEST_F(MediaHandleMediaTest, RequestsBeforePlayFailWithTheirLines) {
    auto handle = Open(Media::Get().audioOnly);
    ASSERT_NE(handle, nullptr);
    LogCapture log;
    EXPECT_FALSE(handle->pauseMedia());
    EXPECT_FALSE(handle->resumeMedia());
    EXPECT_FALSE(handle->seekMedia(1));
    EXPECT_FALSE(handle->setMediaVolume(50));
    // The getters have no way to say false, so they answer 0 and log their line.
    EXPECT_EQ(handle->getMediaVolume(), 0);
    EXPECT_EQ(handle->getMediaBitrate(), 0);
    for (const char* line :
         {"pause media fail, player did not init!", "resume media fail, player did not init!",
          "seek media fail, player did not init!", "set media vol fail, player did not init!",
          "get media vol fail, player did not init!", "get media bitrate fail, player did not init!"})
        EXPECT_TRUE(log.Contains(line)) << line;
}

TEST_F(MediaHandleMediaTest, AnAudioBlockOfTwelveChannelsIsDropped) {
    auto handle = Open(Media::Get().audioOnly);
    ASSERT_NE(handle, nullptr);
    Frames& frames = frames_;
    ASSERT_TRUE(handles_.addDeviceCallback(AVHandleCallback{32, 1, &Frames::Audio, &frames}));
    // 1200 samples of 16 bits, 2400 bytes: 12 channels of 100 frames.
    std::vector<int16_t> samples(12 * 100);
    playersdk::Samples block;
    block.data = reinterpret_cast<const uint8_t*>(samples.data());
    block.size = static_cast<int32_t>(samples.size() * 2);
    block.format = playersdk::kSampleS16;
    block.sampleRate = 48000;
    block.channels = 12;
    block.frames = 100;
    LogCapture log;
    // Handed over directly on the test's thread, so the count can be checked without waiting.
    tMediaHandle::OnFrame(false, &block, handle.get());
    EXPECT_TRUE(log.Contains("Invalid audio format data. info(ch:12 rate:48000 frames:100)"));
    EXPECT_EQ(frames.AudioCount(), 0u);
    block.channels = 2;
    // The same 2400 bytes read as 2 channels of 600 frames. Its delivery shows that the callback
    // works and that the layout alone had the first block refused.
    block.frames = 600;
    tMediaHandle::OnFrame(false, &block, handle.get());
    EXPECT_EQ(frames.AudioCount(), 1u);
}

TEST_F(MediaHandleMediaTest, APausedFileKeepsFeedingItsCurrentFrame) {
    auto handle = Open(Media::Get().video);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->showsDefaultPicture());
    Frames& frames = frames_;
    ASSERT_TRUE(handles_.addDeviceCallback(AVHandleCallback{32, 2, &Frames::Video, &frames}));
    Statuses& statuses = statuses_;
    ASSERT_TRUE(handle->playMedia(Media::Get().video, &Statuses::Record, &statuses));
    ASSERT_TRUE(RunClock([&] { return frames.VideoCount() >= 3; }));
    ASSERT_TRUE(handle->pauseMedia());
    // The counter is connected only after the pause is reported, so what it counts was sent while
    // paused.
    ASSERT_TRUE(RunClock([&] { return statuses.Has(2); }));
    std::atomic<int> written{0};
    // A lambda without captures converts to the plain function pointer libobs takes, so the
    // counter travels through param.
    const auto count = [](void* param, struct video_data*) { ++*static_cast<std::atomic<int>*>(param); };
    // The null conversion asks for the output's own format.
    video_output_connect(handle->videoOutput(), nullptr, count, &written);
    ASSERT_TRUE(RunClock([&] { return written.load() >= 5; })) << "the current frame keeps going to the output";
    // Disconnected before written goes out of scope, since the output holds a pointer to it.
    video_output_disconnect(handle->videoOutput(), count, &written);
    ASSERT_TRUE(handle->resumeMedia());
    EXPECT_TRUE(RunClock([&] { return statuses.Has(1); }));
}

TEST_F(MediaHandleMediaTest, UninitWithASeekPendingCancelsIt) {
    auto handle = Open(Media::Get().video);
    ASSERT_NE(handle, nullptr);
    Statuses& statuses = statuses_;
    LogCapture log;
    // After this the manual clock stands still, so the 100 ms wait of the pending seek cannot run
    // out by itself; closing has to end it.
    ASSERT_NO_FATAL_FAILURE(PlayWithSeekPending(handle.get(), &statuses, 2));
    // Gives up the test's reference, so that the handle is not kept alive past Close.
    handle.reset();
    Close();
    EXPECT_FALSE(log.Contains("cb seek media play."));
    EXPECT_TRUE(log.Contains("media unit handle finish."));
}

TEST_F(MediaHandleMediaTest, APlaylistNamingANetworkAddressDoesNotReachIt) {
    // Non-blocking, so that accept below answers at once with -1 instead of hanging when nobody
    // has connected.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0 from the initialization, so the system picks a free one; getsockname reads
    // it back for the playlist.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/segment.ts";
    const std::string playlist = Media::Get().dir.Write(
        "remote.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\n" + url + "\n#EXT-X-ENDLIST\n");

    auto handle = Open(playlist);
    // Refusing to open the playlist is as good as failing to play it; only a connection to the
    // listener counts against the handle.
    if (handle != nullptr) {
        Statuses& statuses = statuses_;
        handle->playMedia(playlist, &Statuses::Record, &statuses);
        // The result is ignored on purpose: the wait just gives the player up to 1.5 s of real
        // time to try the address.
        RunClock([&] { return statuses.Has(-1) || statuses.Has(-2) || statuses.Has(3); }, 1500);
    }
    // The system completes connections into the listen queue by itself, so an attempt made during
    // the wait would still be found here.
    const int peer = accept(listener, nullptr, nullptr);
    EXPECT_LT(peer, 0) << "nobody connected";
    if (peer >= 0) close(peer);
    close(listener);
}

}  // namespace
