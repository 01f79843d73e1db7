// The speech-quality kit on synthetic signals: rates and sizes of each side, a tone kept at its frequency in
// pass-through mode, an echo cancelled by the real echo canceller, a steady tone taken down as noise, failing open
// steps and the call record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "speechkit/SpeechKit.h"
#include "speechkit/SpeechKitControls.h"

namespace {

using speechkit::SpeechKit;
using speechkit::SpeechKitControls;

constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> Tone(double frequency, uint32_t rate, size_t samples, double amplitude, size_t start = 0) {
    std::vector<int16_t> out(samples);
    for (size_t i = 0; i < samples; ++i)
        out[i] = static_cast<int16_t>(amplitude * 32767.0 * std::sin(2.0 * kPi * frequency * double(start + i) / rate));
    return out;
}

// The frequency (of 100 Hz steps up to half the rate) with the most energy.
double PeakFrequency(const std::vector<int16_t>& samples, uint32_t rate) {
    double best = 0;
    double bestPower = -1;
    for (double f = 100; f < rate / 2.0; f += 100) {
        double re = 0;
        double im = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            re += samples[i] * std::cos(2 * kPi * f * double(i) / rate);
            im += samples[i] * std::sin(2 * kPi * f * double(i) / rate);
        }
        const double power = re * re + im * im;
        if (power > bestPower) {
            bestPower = power;
            best = f;
        }
    }
    return best;
}

// The share of the energy of `samples` that the sine at `frequency` holds (0 to 1).
double ShareAt(const std::vector<int16_t>& samples, uint32_t rate, double frequency) {
    double re = 0;
    double im = 0;
    double total = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        re += samples[i] * std::cos(2 * kPi * frequency * double(i) / rate);
        im += samples[i] * std::sin(2 * kPi * frequency * double(i) / rate);
        total += double(samples[i]) * samples[i];
    }
    const double n = double(samples.size());
    return total > 0 ? 2.0 * (re * re + im * im) / n / total : 0;
}

double Energy(const int16_t* samples, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i) sum += double(samples[i]) * samples[i];
    return sum / double(count > 0 ? count : 1);
}

class SpeechKitTest : public ::testing::Test {
protected:
    void SetUp() override { SpeechKitControls::Instance().Reset(); }
    void TearDown() override { SpeechKitControls::Instance().Reset(); }

    static bool Open(SpeechKit& kit) { return kit.OpenEchoCanceller() && kit.OpenPreprocessor(); }
};

TEST_F(SpeechKitTest, PassThroughKeepsAToneAtItsFrequencyAt16kHz) {
    SpeechKitControls::Instance().SetPassThrough(true);
    SpeechKit kit;
    ASSERT_TRUE(Open(kit));
    std::vector<int16_t> out;
    for (int block = 0; block < 20; ++block) {
        const std::vector<int16_t> in = Tone(1000, 48000, 480, 0.5, size_t(block) * 480);
        uint8_t processed[1024];
        size_t bytes = sizeof(processed);
        ASSERT_TRUE(kit.ProcessNearEnd(reinterpret_cast<const uint8_t*>(in.data()), in.size() * 2, processed, &bytes));
        EXPECT_LE(bytes, 1024u);
        EXPECT_EQ(bytes % 320, 0u) << "whole 10 ms frames";
        const auto* samples = reinterpret_cast<const int16_t*>(processed);
        out.insert(out.end(), samples, samples + bytes / 2);
    }
    EXPECT_GE(out.size(), 19u * 160);
    EXPECT_NEAR(PeakFrequency(out, 16000), 1000, 100);
}

TEST_F(SpeechKitTest, FarEndTurns320BytesAt16kHzInto960BytesAt48kHzAndPlaybackTheOtherWay) {
    SpeechKit kit;
    ASSERT_TRUE(Open(kit));
    const std::vector<int16_t> far = Tone(500, 16000, 160, 0.3);
    uint8_t out[4096];
    size_t bytes = sizeof(out);
    uint32_t rate = 0;
    ASSERT_TRUE(kit.ProcessFarEnd(reinterpret_cast<const uint8_t*>(far.data()), 320, out, &bytes, &rate));
    EXPECT_EQ(rate, 48000u);
    EXPECT_NEAR(double(bytes), 960.0, 64.0);
    EXPECT_EQ(kit.ReferenceSamples(), 160u) << "what is played is the echo reference";

    const std::vector<int16_t> remote = Tone(500, 48000, 480, 0.3);
    bytes = sizeof(out);
    ASSERT_TRUE(kit.ProcessPlayback(reinterpret_cast<const uint8_t*>(remote.data()), 960, out, &bytes));
    EXPECT_NEAR(double(bytes), 320.0, 32.0);
}

TEST_F(SpeechKitTest, TheEchoOfTheFarEndIsAtLeast10dBWeakerAfterTwoSeconds) {
    SpeechKit kit;
    ASSERT_TRUE(Open(kit));
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 3000.0);
    std::vector<std::vector<int16_t>> played;
    double inEnergy = 0;
    double outEnergy = 0;
    for (int block = 0; block < 300; ++block) {
        std::vector<int16_t> far(160);
        for (int16_t& s : far) s = static_cast<int16_t>(std::clamp(noise(random), -32000.0, 32000.0));
        uint8_t up[4096];
        size_t upBytes = sizeof(up);
        uint32_t rate = 0;
        ASSERT_TRUE(kit.ProcessFarEnd(reinterpret_cast<const uint8_t*>(far.data()), 320, up, &upBytes, &rate));
        played.emplace_back(reinterpret_cast<int16_t*>(up), reinterpret_cast<int16_t*>(up) + upBytes / 2);
        // The microphone hears what was played a few blocks ago, a little weaker.
        std::vector<int16_t> near(480, 0);
        if (played.size() > 4) {
            const std::vector<int16_t>& echo = played[played.size() - 5];
            for (size_t i = 0; i < near.size() && i < echo.size(); ++i) near[i] = static_cast<int16_t>(echo[i] * 0.6);
        }
        uint8_t out[1024];
        size_t bytes = sizeof(out);
        ASSERT_TRUE(kit.ProcessNearEnd(reinterpret_cast<const uint8_t*>(near.data()), near.size() * 2, out, &bytes));
        if (block >= 200) {  // after two seconds
            inEnergy += Energy(near.data(), near.size());
            outEnergy += Energy(reinterpret_cast<const int16_t*>(out), bytes / 2);
        }
    }
    ASSERT_GT(inEnergy, 0);
    const double attenuationDb = 10.0 * std::log10(inEnergy / std::max(outEnergy, 1.0));
    EXPECT_GE(attenuationDb, 10.0);
}

// The microphone's 440 Hz tone (a quarter of full scale) through the near end for `seconds`, sounding `onBlocks` of
// every 25 blocks of 10 ms (25: steady; fewer: in syllables, as speech comes and goes); the level of its last second
// after the kit against before it, in dB (negative: weaker), and the processed last second.
double ToneThroughTheKit(SpeechKit& kit, int seconds, int onBlocks, std::vector<int16_t>* lastSecond) {
    double inEnergy = 0;
    double outEnergy = 0;
    for (int block = 0; block < seconds * 100; ++block) {
        std::vector<int16_t> in = Tone(440, 48000, 480, 0.25, size_t(block) * 480);
        if (block % 25 >= onBlocks) std::fill(in.begin(), in.end(), 0);
        uint8_t out[1024];
        size_t bytes = sizeof(out);
        if (!kit.ProcessNearEnd(reinterpret_cast<const uint8_t*>(in.data()), in.size() * 2, out, &bytes)) return 0;
        if (block < (seconds - 1) * 100) continue;
        const auto* samples = reinterpret_cast<const int16_t*>(out);
        inEnergy += Energy(in.data(), in.size());
        outEnergy += Energy(samples, bytes / 2);
        lastSecond->insert(lastSecond->end(), samples, samples + bytes / 2);
    }
    return 10.0 * std::log10(std::max(outEnergy, 1.0) / std::max(inEnergy, 1.0));
}

// The noise suppression takes a steady tone for noise: a tone microphone is heard some 30 dB weaker on the core road,
// at its own frequency still (what the run's and the lesson's checks of the viewer's speakers rely on), while the
// same tone in syllables keeps its level as speech does.
TEST_F(SpeechKitTest, NoiseSuppressionTakesASteadyToneAbout30dBDownButNotOneInSyllables) {
    struct Case {
        const char* name;
        int onBlocks;
        double minDb;
        double maxDb;
    };
    for (const Case& c : {Case{"steady", 25, -45, -20}, Case{"in syllables", 15, -10, 1}}) {
        SpeechKit kit;
        ASSERT_TRUE(Open(kit));
        std::vector<int16_t> heard;
        const double changeDb = ToneThroughTheKit(kit, 5, c.onBlocks, &heard);
        EXPECT_GE(changeDb, c.minDb) << c.name;
        EXPECT_LE(changeDb, c.maxDb) << c.name;
        // Syllables spread some of the tone's energy to the frequencies beside it.
        EXPECT_GE(ShareAt(heard, 16000, 440), 0.5) << c.name << ": what is heard is the tone";
    }

    SpeechKitControls::Instance().SetPassThrough(true);
    SpeechKit passThrough;
    ASSERT_TRUE(Open(passThrough));
    std::vector<int16_t> heard;
    EXPECT_NEAR(ToneThroughTheKit(passThrough, 2, 25, &heard), 0.0, 1.0) << "pass-through keeps the level";
}

TEST_F(SpeechKitTest, AFailingStepLeavesTheKitClosedAndTheCallsAreRecorded) {
    for (int step : {1, 2}) {
        SpeechKitControls::Instance().Reset();
        SpeechKitControls::Instance().FailNextStep(step);
        SpeechKit kit;
        EXPECT_FALSE(Open(kit)) << step;
        EXPECT_FALSE(kit.IsOpen()) << step;
        uint8_t in[960] = {};
        uint8_t out[1024];
        size_t bytes = sizeof(out);
        EXPECT_FALSE(kit.ProcessNearEnd(in, sizeof(in), out, &bytes)) << step;
    }
    SpeechKitControls::Instance().Reset();
    {
        SpeechKit kit;
        ASSERT_TRUE(Open(kit));
        uint8_t in[960] = {};
        uint8_t out[1024];
        size_t bytes = sizeof(out);
        ASSERT_TRUE(kit.ProcessNearEnd(in, sizeof(in), out, &bytes));
    }
    EXPECT_EQ(SpeechKitControls::Instance().Calls(),
              (std::vector<std::string>{"open1", "open2", "near(960)", "close"}));
}

}  // namespace
