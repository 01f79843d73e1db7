// The remote-audio render over the speech kit in pass-through mode and the player's recording sink: what it refuses,
// a kit that does not open, the order blocks are played in, and a change of block format mid-stream.
#include <gtest/gtest.h>
#include <media-io/audio-io.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <vector>

#include "avmanager/avhandle/AudioRender.h"
#include "libonair/LogCapture.h"
#include "player/PlayerControls.h"
#include "speechkit/SpeechKitControls.h"

using avmanager::AudioRender;
using NS_VelkanliveSdk::AudioFrame;
using onair_test::LogCapture;
using speechkit::SpeechKitControls;

namespace {

class AudioRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        SpeechKitControls::Instance().Reset();
        SpeechKitControls::Instance().SetPassThrough(true);
        playersdk::PlayerControls::Instance().Reset();
        playersdk::PlayerControls::Instance().SetAudioSink([this](const playersdk::Samples& block) {
            std::lock_guard<std::mutex> lock(mutex_);
            EXPECT_EQ(block.sampleRate, 16000);
            EXPECT_EQ(block.channels, 1);
            std::vector<int16_t> samples(static_cast<size_t>(block.size) / 2);
            std::memcpy(samples.data(), block.data, samples.size() * 2);
            played_.push_back(std::move(samples));
            playedBytes_ += static_cast<size_t>(block.size);
            changed_.notify_all();
        });
    }
    void TearDown() override {
        SpeechKitControls::Instance().Reset();
        playersdk::PlayerControls::Instance().Reset();
    }

    // `ms` of 16-bit samples of one value per channel.
    static std::vector<int16_t> Block(int rate, int channels, int ms, int16_t value) {
        return std::vector<int16_t>(static_cast<size_t>(rate / 1000 * ms * channels), value);
    }
    static AudioFrame Frame(std::vector<int16_t>* samples, int rate, int channels, int format = AUDIO_FORMAT_16BIT) {
        AudioFrame frame;
        frame.sampleRate = rate;
        frame.channels = channels;
        frame.frames = static_cast<int32_t>(samples->size()) / channels;
        frame.format = format;
        frame.size = static_cast<int32_t>(samples->size() * 2);
        frame.data = reinterpret_cast<uint8_t*>(samples->data());
        return frame;
    }
    bool WaitForBytes(size_t bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return playedBytes_ >= bytes; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<int16_t>> played_;
    size_t playedBytes_ = 0;
};

TEST_F(AudioRenderTest, UnsignedEightBitBlocksAreRefusedWithTheirLine) {
    AudioRender render;
    std::vector<int16_t> samples = Block(48000, 1, 10, 100);
    LogCapture log;
    render.renderAudio(Frame(&samples, 48000, 1, AUDIO_FORMAT_U8BIT));
    EXPECT_TRUE(log.Contains("audio render unsupport this format:1!!!"));
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_FALSE(render.renderThreadStarted());
}

TEST_F(AudioRenderTest, AKitThatFailsToOpenWarnsForEveryBlockAndStartsNoThread) {
    SpeechKitControls::Instance().FailNextStep(2);
    AudioRender render;
    std::vector<int16_t> samples = Block(48000, 1, 10, 100);
    LogCapture log;
    for (int i = 0; i < 3; ++i) render.renderAudio(Frame(&samples, 48000, 1));
    EXPECT_EQ(log.Count("open cpve sqe fail."), 1u);
    EXPECT_EQ(log.Count("cpve seq audio is not open,can not play!!!"), 3u);
    EXPECT_FALSE(render.renderThreadStarted());
}

TEST_F(AudioRenderTest, BlocksArePlayedAt16kMonoInArrivalOrder) {
    constexpr int kBlocks = 8;
    {
        AudioRender render;
        for (int i = 0; i < kBlocks; ++i) {
            std::vector<int16_t> samples = Block(48000, 2, 20, static_cast<int16_t>(2000 * (i + 1)));
            render.renderAudio(Frame(&samples, 48000, 2));
        }
        // 20 ms at 16 kHz mono is 640 bytes a block; the resamplers may hold back a little.
        ASSERT_TRUE(WaitForBytes(640 * (kBlocks - 1)));
        EXPECT_TRUE(render.renderThreadStarted());
    }
    std::lock_guard<std::mutex> lock(mutex_);
    double previous = -1e9;
    for (const auto& block : played_) {
        double mean = 0;
        for (int16_t s : block) mean += s;
        mean /= static_cast<double>(block.size());
        EXPECT_GT(mean, previous - 500);  // rising steps, give or take the filters' ringing
        previous = mean;
    }
    EXPECT_GT(previous, 2000.0 * (kBlocks - 2));
}

TEST_F(AudioRenderTest, AChangeOfRateAndLayoutSetsTheConversionUpAnew) {
    AudioRender render;
    // 200 ms of 44.1 kHz stereo, then 200 ms of 32 kHz mono: 400 ms at 16 kHz mono in all.
    for (int i = 0; i < 10; ++i) {
        std::vector<int16_t> samples = Block(44100, 2, 20, 1000);
        render.renderAudio(Frame(&samples, 44100, 2));
    }
    for (int i = 0; i < 10; ++i) {
        std::vector<int16_t> samples = Block(32000, 1, 20, 1000);
        render.renderAudio(Frame(&samples, 32000, 1));
    }
    constexpr size_t kExpected = 16000 / 1000 * 400 * 2;
    ASSERT_TRUE(WaitForBytes(kExpected * 9 / 10));
    std::lock_guard<std::mutex> lock(mutex_);
    // With the first block's conversion, the mono blocks would come out at two thirds of their length.
    EXPECT_LT(playedBytes_, kExpected * 11 / 10);
}

}  // namespace
