// A push's life through the engine's door, against nginx on 127.0.0.1: a stop at any moment of a start ends it at
// once, a second start while the first connects is refused and the first goes on, a push outlives the microphone
// closed under it (its audio carries silence), a push whose inputs deliver nothing ends with an error instead of
// success, a push of a shared file goes on while the file's sound stops (paused, ended), and the engine installs its
// capture kinds and refuses a device whose kind is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/ModuleTable.h"
#include "common/TestPatternSource.h"
#include "libonair/livecontrol/EnginePush.h"
#include "libonair/livecontrol/PushRecording.h"
#include "module/obs-outputs/RtmpStream.h"
#include "support/PollUntil.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"
#include "win/Clock.h"

namespace {

using onair_test::LastLines;
using onair_test::WaitLog;
using Clock = std::chrono::steady_clock;

constexpr int kScreenPush = 8;
constexpr int kCameraOnly = 1;
constexpr int kMediaPush = 32;
// Far below librtmp's 30-second receive limit and the 10 s the engine gives its message thread.
constexpr auto kPromptly = std::chrono::seconds(5);

class LiveControlPushLifeMediaTest : public onair_test::EnginePushTest {
protected:
    // A push of the microphone and a video device, the microphone closed half way: the recording runs to the end, its
    // audio as long as its video, every frame once; the push stops cleanly.
    void PushThroughTheMicrophoneClosing(int pushType) {
        vktest::RtmpServer server;
        ASSERT_TRUE(server.Ok()) << server.Log();
        ASSERT_TRUE(engine().Init(&params_));
        ASSERT_EQ(engine().openMic(mic_.c_str()), 0);
        if (pushType == kScreenPush) {
            ASSERT_EQ(engine().openScreen("", 0, 0, kWidth, kHeight), 0);
        } else {
            ASSERT_EQ(engine().openCamera(camera_.c_str()), 0);
        }
        ASSERT_EQ(StartPush(pushType, server.AppUrl("rec") + "/mic"), 0);
        ASSERT_TRUE(answers_.WaitCount(1));
        ASSERT_TRUE(WaitSent(30, pushType));
        EXPECT_EQ(engine().closeMic(), 0);
        ASSERT_TRUE(WaitSent(60, pushType)) << "the push goes on after the microphone closed";
        EXPECT_EQ(engine().stopPush(pushType, ""), 0);
        const onair_test::Lateness late =
            LatenessOf(pushType == kScreenPush ? avmanager::kDeviceScreen : avmanager::kDeviceCamera);
        EndEngine();

        vktest::TempDir dir("probe");
        const std::string path = server.RecordingPath("mic");
        const onair_test::Recording r = onair_test::Examine(path, dir);
        ASSERT_EQ(r.lastPacketS.count("video"), 1u) << r.streams;
        ASSERT_EQ(r.lastPacketS.count("audio"), 1u) << r.streams;
        EXPECT_GE(r.lastPacketS.at("video"), 2.5) << "90 frames and more";
        EXPECT_LE(std::fabs(r.lastPacketS.at("video") - r.lastPacketS.at("audio")), 0.1) << "audio to the end";
        onair_test::ExpectEveryFrameOnce(path, dir, late);
    }
};

// The play states a shared file reports.
struct PlayStates {
    std::mutex mutex;
    std::vector<int> seen;
    static void Record(int state, const char*, void* self) {
        auto* states = static_cast<PlayStates*>(self);
        std::lock_guard<std::mutex> lock(states->mutex);
        states->seen.push_back(state);
    }
    bool Has(int state) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(seen.begin(), seen.end(), state) != seen.end();
    }
};

// Sleeps `ms` of real time: the moment a test acts at, not a delay of the system's.
void At(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

TEST_F(LiveControlPushLifeMediaTest, AStopAtAnyMomentOfAStartEndsItAtOnce) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    ASSERT_NO_FATAL_FAILURE(OpenCameraAndMic());
    // A held server took the connection and answers nothing: the stop comes during the handshake; a free one answers,
    // so the later stops come during the connect, the publish or the first packets.
    const struct {
        bool held;
        int atMs;
    } cases[] = {{false, 0},  {true, 0},  {true, 5},   {true, 20},  {true, 50},
                 {true, 200}, {false, 5}, {false, 20}, {false, 50}, {false, 200}};
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.held ? "held, " : "free, ") + std::to_string(c.atMs) + " ms");
        onair_test::LogCapture log;
        if (c.held) server.Hold();
        ASSERT_EQ(StartPush(kCameraPush, server.Url("stop" + std::to_string(index++))), 0);
        At(c.atMs);
        const auto before = Clock::now();
        EXPECT_EQ(engine().stopPush(kCameraPush, ""), 0);
        EXPECT_LT(Clock::now() - before, kPromptly) << LastLines(log, 30);
        server.Release();
        EXPECT_EQ(streams_->getStream(kCameraPush), nullptr);
        EXPECT_TRUE(log.Contains("rtmp stream stop done."));
        for (const auto& answer : answers_.Calls()) EXPECT_EQ(answer.first, 0) << "a stop answers nothing";
    }
    const auto before = Clock::now();
    EndEngine();
    EXPECT_LT(Clock::now() - before, kPromptly);
}

TEST_F(LiveControlPushLifeMediaTest, ASecondStartWhileTheFirstConnectsIsRefusedAndTheFirstGoesOn) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    ASSERT_NO_FATAL_FAILURE(OpenCameraAndMic());
    onair_test::LogCapture log;
    server.Hold();
    ASSERT_EQ(StartPush(kCameraPush, server.AppUrl("rec") + "/first"), 0);
    EXPECT_EQ(StartPush(kCameraPush, server.AppUrl("rec") + "/second"), -1);
    EXPECT_TRUE(log.Contains("the same stream to push. ->pushtype:3"));
    server.Release();
    ASSERT_TRUE(answers_.WaitCount(1)) << LastLines(log, 40);
    EXPECT_EQ(answers_.Calls()[0], std::make_pair(0, std::string("connect success"))) << "the first push's answer";
    ASSERT_TRUE(WaitSent(30));
    EXPECT_EQ(engine().stopPush(kCameraPush, ""), 0);
    EndEngine();
    EXPECT_EQ(answers_.Calls().size(), 1u);
    vktest::TempDir dir("probe");
    EXPECT_GE(onair_test::Examine(server.RecordingPath("first"), dir).videoPts.size(), 30u);
    EXPECT_FALSE(std::filesystem::exists(server.RecordingPath("second")));
}

TEST_F(LiveControlPushLifeMediaTest, ACameraPushGoesOnWithSilenceWhenTheMicrophoneClosesUnderIt) {
    PushThroughTheMicrophoneClosing(kCameraPush);  // the camera push keeps its microphone entry
}

TEST_F(LiveControlPushLifeMediaTest, AScreenPushGoesOnWithSilenceWhenTheMicrophoneClosesUnderIt) {
    PushThroughTheMicrophoneClosing(kScreenPush);  // the screen push lets go of it before the device closes
}

// The file's output mixes silence while the file gives no sound: libobs, given no audio, would hold the video back.
TEST_F(LiveControlPushLifeMediaTest, AMediaFilePushGoesOnWhileTheFilesSoundStopsPausedAndEnded) {
    vktest::TempDir dir("media-push");
    const std::string file = dir.File("short.mp4");
    ASSERT_EQ(std::system(("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi "
                           "-i sine=frequency=440:sample_rate=44100 -t 3 -c:v libx264 -pix_fmt yuv420p -g 30 -c:a aac "
                           "-shortest '" +
                           file + "'")
                              .c_str()),
              0);
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    ASSERT_TRUE(engine().Init(&params_));
    PlayStates states;
    ASSERT_EQ(engine().openMediaFile(file.c_str(), false, &PlayStates::Record, &states), 0);
    ASSERT_EQ(StartPush(kMediaPush, server.AppUrl("rec") + "/file"), 0);
    ASSERT_TRUE(answers_.WaitCount(1));
    EXPECT_EQ(answers_.Calls()[0], std::make_pair(0, std::string("connect success")));
    ASSERT_TRUE(WaitSent(10, kMediaPush));
    ASSERT_TRUE(engine().pauseMediaFile());
    ASSERT_TRUE(vktest::PollUntil([&] { return states.Has(2); }, 10'000));
    EXPECT_TRUE(WaitSent(45, kMediaPush)) << "the push goes on while the file is paused";
    ASSERT_TRUE(engine().resumeMediaFile());
    ASSERT_TRUE(vktest::PollUntil([&] { return states.Has(3); }, 20'000)) << "the file ends";
    EXPECT_TRUE(WaitSent(45, kMediaPush)) << "the push goes on after the file ended";
    EXPECT_EQ(engine().stopPush(kMediaPush, ""), 0);
    EXPECT_EQ(engine().closeMediaFile(), 0);
    EndEngine();

    vktest::TempDir probe("probe");
    const onair_test::Recording r = onair_test::Examine(server.RecordingPath("file"), probe);
    ASSERT_EQ(r.lastPacketS.count("video"), 1u) << r.streams;
    ASSERT_EQ(r.lastPacketS.count("audio"), 1u) << r.streams;
    EXPECT_GE(r.lastPacketS.at("video"), 3.0) << "the paused and the ended stretches, 1.5 s each, are in it";
    EXPECT_LE(std::fabs(r.lastPacketS.at("video") - r.lastPacketS.at("audio")), 0.2) << "audio to the end";
}

TEST_F(LiveControlPushLifeMediaTest, APushWhoseCameraDeliversNothingEndsWithAnErrorInsteadOfSuccess) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    // A camera whose module runs and never sends a frame.
    onair_test::ProbeKind::Reset();
    onair_test::ProbeKind::RealFps() = 30;
    obs_func::ModuleTable::SetSource("dshow_input", onair_test::ProbeKind::Info("dshow_input", 0));
    win::ScopedManualClock clock;
    ASSERT_TRUE(engine().Init(&params_));
    ASSERT_EQ(engine().openCamera(camera_.c_str()), 0);
    onair_test::LogCapture log;
    ASSERT_EQ(StartPush(kCameraOnly, server.Url("nothing")), 0);
    ASSERT_TRUE(WaitLog(log, "init rtmp send success.")) << LastLines(log, 30);
    EXPECT_EQ(answers_.Calls().size(), 0u) << "connected, yet nothing went out: no success";
    // The frame thread and the send thread wait on the clock.
    ASSERT_TRUE(clock->WaitForBlocked(2));
    // The send thread reads its start time once it runs; when that came after the first step, a second one ends it.
    for (int step = 0; step < 3 && answers_.Calls().empty(); ++step) {
        clock->Advance(10'000);
        vktest::PollUntil([&] { return !answers_.Calls().empty(); }, 2'000);
    }
    ASSERT_TRUE(answers_.WaitCount(1)) << LastLines(log, 30);
    const auto calls = answers_.Calls();
    EXPECT_EQ(calls[0], std::make_pair(-4, std::string("Output.ConnectFail.Error")));
    EXPECT_TRUE(log.Contains("no media to send in 10000 ms, the push ends."));
    EXPECT_TRUE(WaitLog(log, "#StopStreaming  done . . .")) << "the disconnect ends the push";
    EndEngine();
    EXPECT_EQ(answers_.Calls().size(), 1u);
}

TEST_F(LiveControlPushLifeMediaTest, TheEngineInstallsItsCaptureKindsAndRefusesADeviceWhoseKindIsMissing) {
    // No row for the screen and window kinds: the engine's start fills them with its own modules.
    obs_func::ModuleTable::Remove("monitor_capture");
    obs_func::ModuleTable::Remove("window_capture");
    ASSERT_TRUE(engine().Init(&params_));
    obs_func::obs_source_info row{};
    EXPECT_TRUE(obs_func::ModuleTable::Source("monitor_capture", &row));
    EXPECT_TRUE(obs_func::ModuleTable::Source("window_capture", &row));

    // A microphone without its kind opens nothing and says so.
    obs_func::ModuleTable::Remove("waveaudio_input_capture");
    onair_test::LogCapture log;
    EXPECT_EQ(engine().openMic(mic_.c_str()), -1);
    EXPECT_TRUE(log.Contains("open device - mic fail!!!"));
    EXPECT_EQ(devices_->findDevice(avmanager::kDeviceMicrophone), nullptr);
    EXPECT_EQ(engine().openCamera(camera_.c_str()), 0) << "kinds that are there still open";
    EndEngine();
}
