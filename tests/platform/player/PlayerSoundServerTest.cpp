// The player's sound on a live RTMP stream of the nginx fixture (a 440 Hz tone with 640 x 480 pictures at 15 frames/s,
// published in real time by the ffmpeg program), played on the default sink of a private PulseAudio server: the tone
// is heard there, whole and without gaps.
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <memory>

#include "PlayerTestSupport.h"
#include "player/PlayerControls.h"
#include "player/PlayerSDK.h"
#include "support/ChildProcess.h"
#include "support/PulseAudioServer.h"
#include "support/RtmpServer.h"
#include "support/ScopedEnv.h"
#include "support/ToneFrequency.h"
#include "support/sound/SinkRecording.h"

namespace {

using namespace playersdk;
using playertest::Probe;
using playertest::WaitFor;
using vktest::SinkRecording;

constexpr char kSpeakers[] = "speakers";
constexpr double kToneHz = 440;
// A tone's samples are far above this, a gap's far below.
constexpr float kSilence = 0.001f;

class PlayerSoundServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(nginx_.Ok()) << nginx_.Log();
        ASSERT_TRUE(machine_.Ok()) << machine_.Log();
        ASSERT_GE(machine_.AddNullSink(kSpeakers, kSpeakers), 0);
        ASSERT_TRUE(machine_.Command({"set-default-sink", kSpeakers}));
        PlayerControls::Instance().Reset();  // sound goes to the sound device
    }
    void TearDown() override {
        player_.reset();
        publisher_.Stop(SIGKILL);
        PlayerControls::Instance().Reset();
    }

    vktest::RtmpServer nginx_;
    vktest::PulseAudioServer machine_;
    vktest::ChildProcess publisher_;
    std::unique_ptr<PlayerSDK> player_ = std::make_unique<PlayerSDK>();
};

// The longest run of silence in `samples` after the first sound, in ms.
int LongestGapMs(const std::vector<float>& samples) {
    size_t longest = 0;
    size_t run = 0;
    bool sounded = false;
    for (float v : samples) {
        if (std::fabs(v) >= kSilence) {
            sounded = true;
            run = 0;
            continue;
        }
        if (sounded) longest = std::max(longest, ++run);
    }
    return static_cast<int>(longest * 1000 / SinkRecording::kRate);
}

TEST_F(PlayerSoundServerTest, ALiveStreamsToneIsHeardOnTheDefaultSinkWithoutGaps) {
    vktest::ScopedEnv server("PULSE_SERVER", machine_.Address());
    SinkRecording speakers(machine_.Address(), std::string(kSpeakers) + ".monitor");
    ASSERT_TRUE(speakers.Ok()) << speakers.Error();
    ASSERT_TRUE(publisher_.Start({"ffmpeg",
                                  "-hide_banner",
                                  "-loglevel",
                                  "error",
                                  "-re",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "testsrc=size=640x480:rate=15",
                                  "-f",
                                  "lavfi",
                                  "-i",
                                  "sine=frequency=440:sample_rate=44100",
                                  "-c:v",
                                  "libx264",
                                  "-preset",
                                  "ultrafast",
                                  "-tune",
                                  "zerolatency",
                                  "-g",
                                  "30",
                                  "-c:a",
                                  "aac",
                                  "-f",
                                  "flv",
                                  nginx_.Url("tone")}));
    Probe probe;
    probe.Attach(*player_, kBitmapI420);
    player_->SetTimeout(20'000);
    ASSERT_EQ(0, player_->Attach(nginx_.Url("tone"), nullptr, 0));
    ASSERT_EQ(0, player_->Play());
    ASSERT_TRUE(WaitFor([&] { return !probe.Frames().empty(); })) << nginx_.Log();
    ASSERT_TRUE(speakers.WaitForLevel(kToneHz, 100, -40, true, 20'000));

    const std::vector<float> heard = speakers.Next(8000, 30'000);
    ASSERT_EQ(heard.size(), static_cast<size_t>(8 * SinkRecording::kRate));
    EXPECT_NEAR(vktest::ToneFrequency(heard, SinkRecording::kRate), kToneHz, kToneHz * 0.01);
    EXPECT_LE(LongestGapMs(heard), 20);
    ASSERT_EQ(0, player_->Stop());
}

}  // namespace
