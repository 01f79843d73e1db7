// The fixture of the engine's push tests through its door: a LiveControlImpl over a device manager and stream table of
// its own, the synthetic capture kinds (a numbered 640x360 30 fps camera, a 1 kHz tone microphone), the room's
// parameters of a 640x360 camera push and the record of the push's answers; ends the engine when a test did not.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "avmanager/AVManager.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/avmanager/SyntheticKinds.h"
#include "libonair/livemanager/push/PushTestSupport.h"
#include "livecontrol/LiveControlImpl.h"
#include "livemanager/LiveManager.h"
#include "support/TempDir.h"

namespace onair_test {

// What the engine reports of running behind real time for one video device: intervals its output covered with a
// repeat for want of a finished frame, captures it dropped (piled up at the source or waiting for conversion), and
// frames libobs's video output skipped because its encoder lagged (each such frame repeats the one before and is
// missing itself). On a machine with time to spare all are 0.
struct Lateness {
    uint64_t repeats = 0;
    uint64_t drops = 0;
    uint64_t lagged = 0;
    std::string Text() const;
};

class EnginePushTest : public ::testing::Test {
protected:
    static constexpr auto kWait = std::chrono::seconds(20);
    static constexpr int kCameraPush = 3;
    static constexpr uint32_t kToneHz = 1000;
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 360;

    void SetUp() override;
    void TearDown() override;

    // Init, the camera and the microphone.
    void OpenCameraAndMic();
    // OpenCameraAndMic, the retry figures of the camera's profile, and the camera push to `url`, answered with
    // success.
    void StartCameraPush(const std::string& url, int maxRetries);
    // Starts a push of `pushType` to `url` whose answers go to answers_.
    int StartPush(int pushType, const std::string& url);
    // Waits (real time) until the push of `pushType` has sent `frames` more video frames; a count that starts again
    // after a reconnect counts from zero.
    bool WaitSent(uint64_t frames, int pushType = kCameraPush);
    uint64_t SentFrames(int pushType);
    // UnInit, then checks that no thread of the engine is left.
    void EndEngine();
    // The lateness figures of the open video device of `kind` (avmanager::kDeviceCamera, kDeviceScreen). Read once the
    // push has stopped, so they cover all its recording holds: libobs counts a frame its lagging video output skipped
    // only when it hands on the repeat in its place, which a loaded machine may do after the encoder has taken it.
    Lateness LatenessOf(int kind);

    NS_VelkanliveSdk::LiveControl& engine() { return facade_; }

    ScopedConfigHome configHome_;
    SyntheticKinds kinds_;
    std::string camera_;
    std::string mic_;
    NS_VelkanliveSdk::AV_PARMS params_;
    size_t baselineThreads_ = 0;
    bool ended_ = false;
    std::shared_ptr<avmanager::AVManager> devices_ = std::make_shared<avmanager::AVManager>();
    std::shared_ptr<livemanager::LiveManager> streams_ = std::make_shared<livemanager::LiveManager>();
    NS_VelkanliveSdk::LiveControlImpl facade_{devices_, streams_};
    PushAnswers answers_;
};

// Every frame of a numbered camera reached the recording once and in order, but for the glitches `late` accounts for;
// with `whole` the decoder took all of it without complaint (a recording the server's end cut short may end in a broken
// tag).
void ExpectEveryFrameOnce(const std::string& path, const vktest::TempDir& dir, const Lateness& late, bool whole = true);

// Waits (real time) until a captured line holds `part`; the log offers no notice, so it is read every 50 ms.
bool WaitLog(const LogCapture& log, const std::string& part);
// The last `count` captured lines of the push and its connection (not the video pipeline's), for a failure's message.
std::string LastLines(const LogCapture& log, size_t count);

}  // namespace onair_test
