// Pulling a stream from the CDN: the nginx RTMP fixture serves a stream the ffmpeg program publishes (a test pattern
// with a tone and user-data SEI units), and the SDK object plays it from the record's RTMP address. The address's host
// label "rtmp." is the user part of the fixture's address, so it reaches 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LiveRequestTestSupport.h"
#include "SdkProbe.h"
#include "common/LibraryThreads.h"
#include "libVkLiveSdk/LiveRequest.h"
#include "player/PlayerControls.h"
#include "support/ChildProcess.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"

namespace {

using namespace NS_VelkanliveSdk;

// Plays real RTMP streams from end to end. The suite encodes two short files once; each test then
// has its own server, a publisher that loops one of the files to it, and a stream record whose
// address leads there. StartPullStream returns before the first frame, and the player's threads
// fill this struct through the callbacks, so every access to it while a player runs takes its
// mutex. Tests poll it with WaitFor instead of sleeping for a guessed time. Stopping the stream
// before the struct goes out of scope keeps the callbacks from writing to a dead object.
struct Seen {
    std::mutex mutex;
    std::vector<int> statuses;
    int frames = 0;
    int format = 0;
    int width = 0;
    int height = 0;
    int size = 0;
    std::string userId;
    std::string streamName;
    std::vector<std::string> messages;
    std::vector<std::string> messageStreams;
};

// Keeps the whole sequence, not just the last status, because the test checks the order in which
// they came.
void OnStatus(int status, const char*, const char*, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::lock_guard<std::mutex> lock(seen->mutex);
    seen->statuses.push_back(status);
}

// Counts the frames and keeps the shape of the latest one. The pixels are not copied, so the frame
// is not used after the call.
void OnFrame(const char* userId, const char* streamName, VideoFrame* frame, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    std::lock_guard<std::mutex> lock(seen->mutex);
    ++seen->frames;
    seen->format = frame->format;
    seen->width = frame->width;
    seen->height = frame->height;
    seen->size = frame->size;
    seen->userId = userId;
    seen->streamName = streamName;
}

class Questions : public ILiveQuestionEvent {
public:
    explicit Questions(Seen& seen) : seen_(seen) {}
    // The length comes from the size argument, not from a terminating zero, so zero bytes inside
    // or at the end of a message are kept.
    void OnReceiveLiveMessage(const char* data, int size, void*) override {
        std::lock_guard<std::mutex> lock(seen_.mutex);
        seen_.messages.emplace_back(data, static_cast<size_t>(size));
    }
    void OnReceiveStreamLiveMessage(const char* streamId, const char* data, int size, void* userData) override {
        {
            // The inner block releases the mutex before the call below, which locks it again;
            // std::mutex is not recursive, so holding it across that call would deadlock. The
            // stream name goes in first, so a text that came this way has its name in the list
            // already.
            std::lock_guard<std::mutex> lock(seen_.mutex);
            seen_.messageStreams.emplace_back(streamId);
        }
        OnReceiveLiveMessage(data, size, userData);
    }

private:
    Seen& seen_;
};

class SdkPullStreamServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes before both encodings, which write their output into this directory.
        dir_ = std::make_unique<vktest::TempDir>("cdnpull");
        // 2 s of 64x48 video at 15 frames/s whose key frames carry the SEI text "question" (id ...c1), with a tone.
        ASSERT_EQ(
            0, vktest::ChildProcess::Run({"ffmpeg",
                                          "-hide_banner",
                                          "-loglevel",
                                          "error",
                                          "-y",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "testsrc=size=64x48:rate=15",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "sine=frequency=440:sample_rate=44100",
                                          "-t",
                                          "2",
                                          "-c:v",
                                          "libx264",
                                          "-pix_fmt",
                                          "yuv420p",
                                          "-g",
                                          "15",
                                          "-bsf:v",
                                          "h264_metadata=sei_user_data=086f3693-b7b3-4f2c-9653-21492feee5c1+question",
                                          "-c:a",
                                          "aac",
                                          "-shortest",
                                          "-f",
                                          "flv",
                                          dir_->File("sei.flv")}));
        // 4 s of a tone with 64x48 video at 20 frames/s from its second 2 on: a player that opens on the sound finds
        // the video later, with no rate declared for it.
        const std::vector<std::string> rate20 = {"ffmpeg",
                                                 "-hide_banner",
                                                 "-loglevel",
                                                 "error",
                                                 "-y",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "sine=frequency=440:sample_rate=44100:duration=4",
                                                 "-itsoffset",
                                                 "2",
                                                 "-f",
                                                 "lavfi",
                                                 "-i",
                                                 "testsrc=size=64x48:rate=20:duration=2",
                                                 "-c:v",
                                                 "libx264",
                                                 "-pix_fmt",
                                                 "yuv420p",
                                                 "-g",
                                                 "20",
                                                 "-c:a",
                                                 "aac",
                                                 "-f",
                                                 "flv",
                                                 dir_->File("rate20.flv")};
        // A fatal failure here or above ends the set-up of the suite, so a machine without a
        // working ffmpeg fails at this point and not later in a wait for frames.
        ASSERT_EQ(0, vktest::ChildProcess::Run(rate20));
    }
    // Lets the directory go when the suite ends instead of at program exit, when static objects
    // are destroyed.
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        // gtest skips the test body after a fatal failure in SetUp, so no test runs against a
        // server that did not start; its log goes into the message.
        ASSERT_TRUE(server_.Ok()) << server_.Log();
        onair_test::ResetLiveRequest();
        playersdk::PlayerControls::Instance().Reset();
        // Takes the decoded sound and drops it; the tests here look at pictures, statuses and
        // messages.
        playersdk::PlayerControls::Instance().SetAudioSink([](const playersdk::Samples&) {});
        // Role, meeting and the large-room flag take part in the choice of route. Fixed values
        // keep each test on the stream's own RTMP address; with the flag at 1 the room's address
        // would be played instead.
        sdk_.m_role.store(1);
        sdk_.m_meeting.store(true);
        sdk_.m_downFlag.store(0);
        sdk_.m_pullVolume.store(100.0f);
    }
    void TearDown() override {
        // The records go first, because letting a record go can hand work to the library's
        // threads. The join then waits for that work, and the publisher is ended once nothing
        // needs its stream.
        onair_test::ResetLiveRequest();
        VKLIVE_COMMON::LibraryThreads().Join();
        // The publisher repeats its file without end, so it has to be killed; it would not finish
        // by itself.
        publisher_.Stop(SIGKILL);
        sdk_.SetLiveQuestionCallback(nullptr, nullptr);
        playersdk::PlayerControls::Instance().Reset();
    }
    void Publish(const std::string& name, const std::string& file = "sei.flv") {
        // -re sends the file at its own speed, as a live source would, and -stream_loop -1 repeats
        // it. -c copy passes the encoded units through, SEI texts included. no_metadata leaves out
        // the FLV header data that would declare a frame rate.
        ASSERT_TRUE(publisher_.Start({"ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i",
                                      dir_->File(file), "-c", "copy", "-f", "flv", "-flvflags", "no_metadata",
                                      server_.Url(name)}));
    }
    std::shared_ptr<PushStreamInfo> Add(const std::string& sn, int sid) {
        PushStreamInfo s;
        s.sn = sn;
        s.uid = "u9";
        s.sid = sid;
        s.st = 3001;
        s.t = 1;
        s.dn = "@127.0.0.1:" + std::to_string(server_.Port());
        s.can = "live";
        return LiveRequest::getInstance()->streamInfoAdd(s);
    }
    // Waits (20 s of real time at most) until `done` holds.
    static bool WaitFor(const std::function<bool()>& done) {
        // The steady clock is not moved by changes to the system time, so the limit holds.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            // The condition is tested before the limit in each round. Running out of time gives
            // false instead of a failure, so the caller can add the server's log.
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    static int Frames(Seen& seen) {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.frames;
    }

    // Shared by all tests of the suite, so the slow encoding runs once.
    static std::unique_ptr<vktest::TempDir> dir_;
    vktest::RtmpServer server_;
    vktest::ChildProcess publisher_;
    // Declared last and so destroyed first: the SDK object is gone before the publisher and the
    // server it plays from.
    onair_test::SdkProbe sdk_;
};

std::unique_ptr<vktest::TempDir> SdkPullStreamServerTest::dir_;

TEST_F(SdkPullStreamServerTest, CdnPullDeliversStatusesArgbFramesAndLiveMessagesUntilStopped) {
    Publish("cdn1");
    // Holding the pointer keeps the record alive after StopPullStream has taken it out of the
    // table.
    auto info = Add("cdn1", 5);
    Seen seen;
    Questions questions(seen);
    sdk_.SetLiveQuestionCallback(&questions, nullptr);
    // Both callbacks are set before the start, or the first statuses could pass unseen.
    ASSERT_TRUE(sdk_.SetPlayVideoStatusCallback("cdn1", &OnStatus, &seen));
    ASSERT_TRUE(sdk_.SetPlayVideoCallback("cdn1", VIDEO_FORMAT_ARGB32, &OnFrame, &seen));
    ASSERT_EQ(0, sdk_.StartPullStream("cdn1", LIVE_STREAM_TC_ORIGINAL));
    EXPECT_EQ("rtmp.@127.0.0.1:" + std::to_string(server_.Port()), LiveRequest::getInstance()->getPullHost());
    // Waits for both kinds of delivery, since frames and messages arrive on their own schedule.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.frames >= 5 && !seen.messages.empty();
    })) << server_.Log();
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        // Later statuses may follow, so the test fixes the first two and their order and leaves
        // the rest open.
        ASSERT_GE(seen.statuses.size(), 2u);
        EXPECT_EQ(0, seen.statuses[0]);
        EXPECT_EQ(1, seen.statuses[1]);
        EXPECT_EQ(VIDEO_FORMAT_ARGB32, seen.format);
        EXPECT_EQ(64, seen.width);
        EXPECT_EQ(48, seen.height);
        // Four bytes a pixel: 64 x 48 x 4 = 12288.
        EXPECT_EQ(64 * 48 * 4, seen.size);
        EXPECT_EQ("u9", seen.userId);
        EXPECT_EQ("cdn1", seen.streamName);
        // The length 9 takes in the literal's closing zero after the eight letters: the message
        // arrives with a zero byte at its end.
        EXPECT_EQ(std::string("question", 9), seen.messages.front());
        EXPECT_EQ("cdn1", seen.messageStreams.front());
    }
    EXPECT_GT(sdk_.m_lastPullFps.load(), 0);

    ASSERT_EQ(0, sdk_.StopPullStream("cdn1"));
    // A stream that was not marked broken leaves the table when it is stopped.
    EXPECT_FALSE(LiveRequest::getInstance()->streamInfoHas("cdn1"));
    const int atStop = Frames(seen);
    // At 15 frames/s a player still running would deliver about four more frames in 300 ms, so an
    // unchanged count shows that it ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(atStop, Frames(seen));
}

// A live stream whose video comes after its sound declares no frame rate for it: the remote video's figures show the
// rate its frames arrive at.
TEST_F(SdkPullStreamServerTest, RemoteVideoInfoShowsTheMeasuredFrameRateOfALiveStream) {
    Publish("cdn3", "rate20.flv");
    Add("cdn3", 7);
    Seen seen;
    ASSERT_TRUE(sdk_.SetPlayVideoCallback("cdn3", VIDEO_FORMAT_ARGB32, &OnFrame, &seen));
    ASSERT_EQ(0, sdk_.StartPullStream("cdn3", LIVE_STREAM_TC_ORIGINAL));
    // Thirty frames are 1.5 s of video at 20 frames/s, which gives the measurement something to
    // work on; one pass of the file holds 40.
    ASSERT_TRUE(WaitFor([&] { return Frames(seen) >= 30; })) << server_.Log();
    const RemoteVideoInfo* info = sdk_.GetRemoteVideoInfo("cdn3");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(64, info->width);
    EXPECT_EQ(48, info->height);
    // A measured rate wavers a little, so 19 to 21 passes.
    EXPECT_NEAR(20, info->fps, 1);
    EXPECT_EQ(0, sdk_.StopPullStream("cdn3"));
}

TEST_F(SdkPullStreamServerTest, ABrokenStreamWhosePlayerWasStoppedPlaysAgain) {
    Publish("cdn2");
    auto info = Add("cdn2", 6);
    // The broken state makes the stop below leave the record in the table, so the second start
    // finds the same record with its stopped player.
    info->setStreamState(static_cast<int>(ELiveStreamState::LSS_BREAK));
    Seen seen;
    ASSERT_TRUE(sdk_.SetPlayVideoCallback("cdn2", VIDEO_FORMAT_ARGB32, &OnFrame, &seen));
    ASSERT_EQ(0, sdk_.StartPullStream("cdn2", LIVE_STREAM_TC_ORIGINAL));
    ASSERT_TRUE(WaitFor([&] { return Frames(seen) >= 2; })) << server_.Log();
    ASSERT_EQ(0, sdk_.StopPullStream("cdn2"));
    ASSERT_TRUE(LiveRequest::getInstance()->streamInfoHas("cdn2"));
    const int atStop = Frames(seen);
    ASSERT_EQ(0, sdk_.StartPullStream("cdn2", LIVE_STREAM_TC_ORIGINAL));
    // Counted from the frames seen up to the stop, so earlier ones cannot satisfy the wait.
    EXPECT_TRUE(WaitFor([&] { return Frames(seen) >= atStop + 2; })) << server_.Log();
    // The player stops before the frames' record goes.
    EXPECT_EQ(0, sdk_.StopPullStream("cdn2"));
}

}  // namespace
