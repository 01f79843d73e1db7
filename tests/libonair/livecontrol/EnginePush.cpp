// The engine's push fixture.
#include "libonair/livecontrol/EnginePush.h"

#include <thread>
#include <vector>

#include "avmanager/avhandle/tVideoHandle.h"
#include "common/ObsSource.h"
#include "common/SyntheticDevices.h"
#include "common/TestPatternSource.h"
#include "common/ToneSource.h"
#include "libonair/livecontrol/PushRecording.h"
#include "module/obs-libfdk/LibFdkAac.h"
#include "module/obs-x264/ObsX264.h"
#include "support/GlDrivers.h"
#include "support/ThreadCount.h"

namespace onair_test {

using obs_func::SyntheticDeviceKind;
using obs_func::SyntheticDevices;

// Sets up the synthetic inputs and the parameters but leaves the engine unstarted;
// OpenCameraAndMic calls Init.
void EnginePushTest::SetUp() {
    vktest::KeepGlDriversLoaded();
    onair_modules::ObsX264::Install();
    onair_modules::LibFdkAac::Install();
    obs_func::TestPatternSource::Format format;
    format.width = kWidth;
    format.height = kHeight;
    format.fps = 30;
    // ExpectEveryFrameOnce later reads these numbers back from the recording to find repeated,
    // skipped and backward frames.
    format.numbered = true;
    obs_func::TestPatternSource::SetFormat(format);
    obs_func::ToneSource::SetTone({kToneHz, 0.5, 480});
    camera_ = SyntheticDevices::PlugCamera("Cam One", "/dev/video0");
    mic_ = SyntheticDevices::PlugAudio(SyntheticDeviceKind::Microphone, "Mic One", "{mic-1}");
    // Both parameter sets get the same figures, so the picture is 640x360 at 30 fps whichever of
    // the two the engine reads.
    params_.camera.fps = params_.superDefinition.fps1 = "30";
    params_.camera.outputwidth = params_.superDefinition.outputwidth1 = std::to_string(kWidth);
    params_.camera.outputheight = params_.superDefinition.outputheight1 = std::to_string(kHeight);
    params_.camera.videorate = params_.superDefinition.videorate1 = "1500";
    params_.camera.keyinsec = "1";
    params_.camera.presetcpu = "ultrafast";
    params_.camera.audiobitrate = "128";
    // A screen of the same size and rate as the camera.
    params_.superDefinition.fps3 = "30";
    params_.superDefinition.outputwidth3 = std::to_string(kWidth);
    params_.superDefinition.outputheight3 = std::to_string(kHeight);
    // Taken before Init, so threads that already run count as the baseline and EndEngine looks for
    // those added since.
    baselineThreads_ = test_support::BaselineThreadCount();
}

void EnginePushTest::TearDown() {
    if (!ended_) engine().UnInit();  // a test that failed half way
    // The tone is set through a static call and would otherwise carry over into the next test.
    obs_func::ToneSource::SetTone({});
}

// A failed ASSERT leaves just this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// as well.
void EnginePushTest::OpenCameraAndMic() {
    ASSERT_TRUE(engine().Init(&params_));
    ASSERT_EQ(engine().openCamera(camera_.c_str()), 0);
    ASSERT_EQ(engine().openMic(mic_.c_str()), 0);
}

void EnginePushTest::StartCameraPush(const std::string& url, int maxRetries) {
    ASSERT_NO_FATAL_FAILURE(OpenCameraAndMic());
    std::shared_ptr<avmanager::AVDeviceEntry> camera = devices_->findDevice(avmanager::kDeviceCamera);
    ASSERT_NE(camera, nullptr);
    // The retry figures go into the open camera's profile, so they have to be set after the camera
    // opens and before the push starts.
    config_set_int(camera->profile, "Output", "RetryDelay", 1);
    config_set_int(camera->profile, "Output", "MaxRetries", maxRetries);
    ASSERT_EQ(StartPush(kCameraPush, url), 0);
    ASSERT_TRUE(answers_.WaitCount(1));
    EXPECT_EQ(answers_.Calls()[0], std::make_pair(0, std::string("connect success")));
}

int EnginePushTest::StartPush(int pushType, const std::string& url) {
    // The callback holds `this`, so the fixture must outlive the push. A null text is recorded as
    // empty because a std::string cannot be built from null.
    return engine().startPush(pushType, url.c_str(), [this](int code, const char* text) {
        answers_.Record(code, text != nullptr ? text : "");
    });
}

bool EnginePushTest::WaitSent(uint64_t frames, int pushType) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    uint64_t last = SentFrames(pushType);
    uint64_t sent = 0;
    while (sent < frames) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const uint64_t now = SentFrames(pushType);
        // Adds up growth between polls. From 100 to 130 adds 30; a drop from 130 to 5 means the
        // count restarted, so 5 is added.
        sent += now >= last ? now - last : now;
        last = now;
    }
    return true;
}

uint64_t EnginePushTest::SentFrames(int pushType) {
    std::shared_ptr<livemanager::Stream> stream = streams_->getStream(pushType);
    // A missing stream reads as 0, so WaitSent on a push that has ended runs to its deadline and
    // answers false.
    return stream != nullptr ? stream->getVideoSentCount() : 0;
}

void EnginePushTest::EndEngine() {
    engine().UnInit();
    // Tells TearDown that UnInit has been done. The count below may also fall under the baseline,
    // since a thread counted there may have ended meanwhile.
    ended_ = true;
    const size_t left = test_support::WaitForThreadCount(baselineThreads_);
    EXPECT_LE(left, baselineThreads_) << test_support::ProcessThreadNames();
}

std::string Lateness::Text() const {
    return "the engine reports " + std::to_string(repeats) + " repeated intervals, " + std::to_string(drops) +
           " dropped captures, " + std::to_string(lagged) + " frames skipped for encoding lag";
}

Lateness EnginePushTest::LatenessOf(int kind) {
    Lateness late;
    auto handle = std::dynamic_pointer_cast<avmanager::tVideoHandle>(devices_->getHandle(kind));
    std::shared_ptr<avmanager::AVDeviceEntry> device = devices_->findDevice(kind);
    // A device that is not open gives all zeros, which leaves ExpectEveryFrameOnce no allowance,
    // so call this before the device closes or the engine ends.
    if (handle == nullptr || handle->pipeline() == nullptr || device == nullptr) return late;
    late.repeats = handle->pipeline()->lateIntervals();
    late.drops = handle->pipeline()->busyDrops();
    if (obs_func::obs_source_t* source = device->source != nullptr ? device->source->obsSource() : nullptr) {
        // The drop count belongs to the source and is read under the source's own lock.
        std::lock_guard<std::mutex> lock(source->async_mutex);
        late.drops += source->async_dropped;
    }
    late.lagged = video_output_get_skipped_frames(handle->videoOutput());
    return late;
}

void ExpectEveryFrameOnce(const std::string& path, const vktest::TempDir& dir, const Lateness& late, bool whole) {
    const DecodedVideo video = DecodeVideo(path, dir);
    if (whole) EXPECT_EQ(video.errors, "");
    const FrameSteps steps = CountSteps(video.numbers);
    EXPECT_GE(steps.frames, 60u);
    // Lagged frames count towards both limits: with 1 repeat, 0 drops and 2 lagged, up to 3
    // repeats and 2 skipped numbers pass. Backward steps get no allowance.
    EXPECT_LE(steps.repeats, late.repeats + late.lagged) << late.Text() << "\n" << steps.text;
    EXPECT_LE(steps.skipped, late.drops + late.lagged) << late.Text() << "\n" << steps.text;
    EXPECT_EQ(steps.backward, 0u) << steps.text;
}

bool WaitLog(const LogCapture& log, const std::string& part) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The log is searched before the deadline is looked at, so a line captured earlier succeeds at
    // once.
    while (!log.Contains(part)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::string LastLines(const LogCapture& log, size_t count) {
    std::vector<std::string> kept;
    for (const auto& line : log.Lines())
        if (line.text.find("VideoPipeline.cpp") == std::string::npos) kept.push_back(line.text);
    std::string text;
    // Pipeline lines are filtered out first, so they do not use up `count`. With 5 kept and a
    // count of 3 it starts at index 2; with fewer kept than asked for it starts at 0, as the
    // unsigned subtraction would wrap.
    for (size_t i = kept.size() > count ? kept.size() - count : 0; i < kept.size(); ++i) text += kept[i] + "\n";
    return text;
}

}  // namespace onair_test
