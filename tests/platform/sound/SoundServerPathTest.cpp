// The stand-ins' sound over a private PulseAudio server: a microphone of the server arrives in frames of 20 ms at
// 48 kHz with its tone's frequency and their capture times, which run on also when the sound comes faster than the
// clock, a synthetic microphone's tone likewise, and what the mix plays reaches the machine's default sink (or the sink
// named), every source heard at once, a removed one no longer, nothing at gain 0.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "audio/AudioEndpoints.h"
#include "audio/SoundServer.h"
#include "sound/MicCapture.h"
#include "sound/SoundPacket.h"
#include "sound/SpeakerMix.h"
#include "sound/VoiceCodec.h"
#include "support/PollUntil.h"
#include "support/PulseAudioServer.h"
#include "support/ToneFrequency.h"
#include "support/sound/SinkRecording.h"
#include "win/Clock.h"

namespace {

using sound::kFrameSamples;
using sound::kRate;

constexpr char kSpeakers[] = "vk_speakers";
constexpr char kToneMic[] = "vk_tone";
constexpr int kToneMicHz = 550;
constexpr char kOther[] = "vk_other";
// A tone heard is far above this; one not heard far below (the sink's silence is exact, Opus's noise is not).
constexpr double kHeardDb = -30;
constexpr double kSilentDb = -60;
constexpr uint64_t kWaitMs = 20'000;

class SoundServerPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ok()) << server_.Log();
        ASSERT_GE(server_.AddNullSink(kSpeakers, "Speakers"), 0);
        ASSERT_GE(server_.AddNullSink(kOther, "Other"), 0);
        ASSERT_TRUE(server_.Command({"set-default-sink", kSpeakers}));
        audio::test::Reset();
        audio::test::UseSoundServer(server_.Address());
    }
    void TearDown() override {
        audio::test::ResetSoundServer();
        audio::test::Reset();
    }

    vktest::PulseAudioServer server_;
};

// The frames a capture hands on, kept.
struct Frames {
    std::mutex mutex;
    std::vector<float> samples;
    std::vector<uint64_t> times;
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return times.size();
    }
};

TEST_F(SoundServerPathTest, AMicrophoneIsCapturedInFramesOf20MsAt48kHzWithItsCaptureTimes) {
    ASSERT_GE(server_.AddToneMicrophone(kToneMic, kToneMicHz), 0);
    Frames got;
    std::vector<uint64_t> handedAt;
    sound::MicCapture capture(
        [&](const float* frame, uint64_t captureMs) {
            std::lock_guard<std::mutex> lock(got.mutex);
            got.samples.insert(got.samples.end(), frame, frame + kFrameSamples);
            got.times.push_back(captureMs);
            handedAt.push_back(win::NowMs());
        },
        nullptr);
    const uint64_t began = win::NowMs();
    ASSERT_TRUE(capture.Start(kToneMic, audio::Role::Console));
    EXPECT_EQ(capture.EndpointId(), kToneMic);
    ASSERT_TRUE(vktest::PollUntil([&] { return got.Count() >= 50; }, kWaitMs));
    capture.Stop();
    std::lock_guard<std::mutex> lock(got.mutex);
    const std::vector<float> settled(got.samples.begin() + 10 * kFrameSamples, got.samples.end());
    EXPECT_NEAR(vktest::ToneFrequency(settled, kRate), kToneMicHz, kToneMicHz * 0.01);
    // Each frame was captured after the start and before it was handed on, and the times run on. (A frame is read at
    // least its length after its capture, but after a stall the frames of a burst are timed a millisecond apart, so
    // that the times run on, which can put them closer to their reading.)
    for (size_t i = 0; i < got.times.size(); ++i) {
        EXPECT_GE(got.times[i], began) << i;
        EXPECT_LE(got.times[i], handedAt[i]) << i;
        if (i > 0) EXPECT_GT(got.times[i], got.times[i - 1]) << i;
    }
}

// Sound that comes in faster than the clock runs (a loaded machine hands on what a stall held back in one burst; here
// the clock stands still, so every packet arrives at the same time): the frames' times still run on.
TEST_F(SoundServerPathTest, CaptureTimesRunOnWhenTheSoundComesFasterThanTheClock) {
    ASSERT_GE(server_.AddToneMicrophone(kToneMic, kToneMicHz), 0);
    win::ScopedManualClock clock;
    Frames got;
    sound::MicCapture capture(
        [&](const float*, uint64_t captureMs) {
            std::lock_guard<std::mutex> lock(got.mutex);
            got.times.push_back(captureMs);
        },
        nullptr);
    ASSERT_TRUE(capture.Start(kToneMic, audio::Role::Console));
    ASSERT_TRUE(vktest::PollUntil([&] { return got.Count() >= 20; }, kWaitMs));
    capture.Stop();
    std::lock_guard<std::mutex> lock(got.mutex);
    for (size_t i = 1; i < got.times.size(); ++i) EXPECT_GT(got.times[i], got.times[i - 1]) << i;
}

TEST_F(SoundServerPathTest, ASyntheticMicrophonesToneIsCapturedAndItsUnplugEndsTheCapture) {
    audio::test::AddEndpoint({"synthetic-mic", "Synthetic", audio::DataFlow::Capture, ""});
    audio::test::SetDefault(audio::DataFlow::Capture, audio::Role::Communications, "synthetic-mic");
    Frames got;
    std::atomic<int> ended{0};
    sound::MicCapture capture(
        [&](const float* frame, uint64_t) {
            std::lock_guard<std::mutex> lock(got.mutex);
            got.samples.insert(got.samples.end(), frame, frame + kFrameSamples);
            got.times.push_back(0);
        },
        [&] { ++ended; });
    ASSERT_TRUE(capture.Start({}, audio::Role::Communications));  // the default of the role
    EXPECT_EQ(capture.EndpointId(), "synthetic-mic");
    ASSERT_TRUE(vktest::PollUntil([&] { return got.Count() >= 25; }, kWaitMs));
    {
        std::lock_guard<std::mutex> lock(got.mutex);
        EXPECT_NEAR(vktest::ToneFrequency(got.samples, kRate), 440, 440 * 0.01);
    }
    audio::test::Unplug("synthetic-mic");
    EXPECT_TRUE(vktest::PollUntil([&] { return ended.load() == 1; }, kWaitMs));
    EXPECT_FALSE(capture.Running());
}

// Frames of a sine, encoded, numbered and timed as a source sends them.
class ToneSource {
public:
    explicit ToneSource(double hz) : hz_(hz) {}
    sound::Packet Next() {
        std::vector<float> frame(kFrameSamples);
        for (int i = 0; i < kFrameSamples; ++i, ++sample_) {
            frame[i] = static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * hz_ * sample_ / kRate));
        }
        return {seq_++, win::NowMs(), encoder_.Encode(frame.data())};
    }

private:
    const double hz_;
    sound::VoiceEncoder encoder_;
    uint64_t sample_ = 0;
    uint32_t seq_ = 0;
};

// Sends each source's frames into the mix every 20 ms (real time) until `done` holds or the limit passes.
bool FeedUntil(sound::SpeakerMix& mix, std::vector<std::pair<std::string, ToneSource*>> sources,
               const std::function<bool()>& done) {
    uint64_t due = win::NowMs();
    return vktest::PollUntil(
        [&] {
            while (win::NowMs() >= due) {
                for (auto& [name, source] : sources) mix.Push(name, source->Next());
                due += sound::kFrameMs;
            }
            return done();
        },
        kWaitMs);
}

TEST_F(SoundServerPathTest, TheMixPlaysEverySourceOnTheDefaultSinkAndARemovedOneNoLonger) {
    vktest::SinkRecording speakers(server_.Address(), std::string(kSpeakers) + ".monitor");
    ASSERT_TRUE(speakers.Ok()) << speakers.Error();
    sound::SpeakerMix mix;
    ToneSource a(440);
    ToneSource b(880);
    double level = 0;
    auto heard = [&](double hz, bool above) {
        return
            [&, hz, above] { return speakers.WaitForLevel(hz, 300, above ? kHeardDb : kSilentDb, above, 0, &level); };
    };
    ASSERT_TRUE(FeedUntil(mix, {{"a", &a}, {"b", &b}}, [&] { return heard(440, true)() && heard(880, true)(); }))
        << level;
    EXPECT_EQ(mix.Read().endpointId, kSpeakers);
    EXPECT_EQ(mix.Read().sources, (std::vector<std::string>{"a", "b"}));

    mix.Remove("b");
    EXPECT_TRUE(FeedUntil(mix, {{"a", &a}}, heard(880, false))) << level;
    EXPECT_TRUE(heard(440, true)()) << level;

    mix.SetGain(0);
    EXPECT_TRUE(FeedUntil(mix, {{"a", &a}}, heard(440, false))) << level;
}

TEST_F(SoundServerPathTest, TheMixPlaysOnTheSinkNamedAndStopsWithItsLastSource) {
    vktest::SinkRecording speakers(server_.Address(), std::string(kSpeakers) + ".monitor");
    vktest::SinkRecording other(server_.Address(), std::string(kOther) + ".monitor");
    ASSERT_TRUE(speakers.Ok() && other.Ok());
    sound::SpeakerMix mix;
    mix.SetEndpoint(kOther);
    ToneSource a(440);
    double level = 0;
    ASSERT_TRUE(FeedUntil(mix, {{"a", &a}}, [&] { return other.WaitForLevel(440, 300, kHeardDb, true, 0, &level); }))
        << level;
    EXPECT_LT(vktest::ToneLevelDb(speakers.Last(300), vktest::SinkRecording::kRate, 440), kSilentDb);

    // Nothing more comes: the source leaves after its idle time, and the mix with it.
    EXPECT_TRUE(vktest::PollUntil([&] { return mix.Read().endpointId.empty(); }, kWaitMs));
    EXPECT_TRUE(mix.Read().sources.empty());
}

}  // namespace
