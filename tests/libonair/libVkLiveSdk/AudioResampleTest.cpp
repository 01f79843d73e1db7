// Resampling of local audio blocks to 16 kHz, 16-bit mono, and the video path's state, as a table of blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "libVkLiveSdk/audioResample.h"
#include "libVkLiveSdk/videoProcesse.h"
#include "libonair/LogCapture.h"

using avmanager::RawAudioBlock;
using NS_VelkanliveSdk::audioResample;
using NS_VelkanliveSdk::videoProcesse;
using onair_test::LogCapture;

namespace {

// A block of `frames` frames of 16-bit samples (interleaved) at `rate` with `channels`.
struct Block {
    std::vector<int16_t> samples;
    // raw.data points into samples, so raw is usable only while this Block lives, and a copied
    // Block would still point at the first one's samples.
    RawAudioBlock raw;
    Block(int rate, int channels, int frames, int format = 2) : samples(size_t(frames) * channels) {
        // The amplitude of 8000 stays well inside the 16-bit range, so the conversion to int16_t
        // cannot overflow.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(8000 * std::sin(double(i) / 7));
        raw.sampleRate = rate;
        raw.channels = channels;
        raw.frames = frames;
        raw.format = format;
        // Two bytes per sample whatever the format says: 441 stereo frames are 882 samples and
        // 1764 bytes. The rows with formats 7 and 8 change only the format number, not the buffer.
        raw.size = static_cast<int32_t>(samples.size() * 2);
        raw.data = reinterpret_cast<uint8_t*>(samples.data());
    }
};

// Refusal comes at two stages: a bad channel count already fails init, while an unsupported sample
// format passes init with state 0 and is turned down by resample. A block already in the target
// form gives state 1 and a resample result of 0.
TEST(AudioResampleTest, BlocksAreConvertedOrRefusedByTheirFormat) {
    struct Case {
        const char* name;
        int rate;
        int channels;
        int format;
        int initResult;
        int state;
        int resampleResult;
        const char* line;
    };
    const Case cases[] = {
        {"mono 16 kHz 16-bit", 16000, 1, 2, 1, 1, 0, "resample init not resample."},
        {"stereo 44.1 kHz 16-bit", 44100, 2, 2, 0, 0, 0, nullptr},
        {"11 channels", 44100, 11, 2, -1, -1, -1, "resample init channel(11) error"},
        {"32-bit planar", 44100, 2, 7, 0, 0, -1, "resample not support format:7 channel:2"},
        {"float planar", 44100, 2, 8, 0, 0, -1, "resample not support format:8 channel:2"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        audioResample resample;
        Block block(c.rate, c.channels, 441, c.format);
        EXPECT_EQ(resample.init(9, &block.raw), c.initResult) << c.name;
        EXPECT_EQ(resample.state(), c.state) << c.name;
        // State -1 counts as needing resampling as well; only state 1 does not.
        EXPECT_EQ(resample.needsResample(), c.state != 1) << c.name;
        std::vector<uint8_t> out(102400);
        uint32_t size = static_cast<uint32_t>(out.size());
        EXPECT_EQ(resample.resample(9, &block.raw, out.data(), &size), c.resampleResult) << c.name;
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Contains(c.line)) << c.name;
        }
        if (c.resampleResult == 0 && c.state == 0) {
            // 441 frames at 44.1 kHz last 10 ms, which is 160 frames or 320 bytes at 16 kHz; the
            // tolerance of 40 bytes allows for 20 frames more or fewer.
            EXPECT_NEAR(double(size), 2.0 * 441 * 16000 / 44100, 40) << "2 bytes per mono 16 kHz frame";
            EXPECT_EQ(size % 2, 0u);
        }
        if (c.state == 1) {
            // size goes in as the capacity and comes out as the bytes written, so an unchanged
            // value means no output.
            EXPECT_EQ(size, out.size()) << "nothing written: the caller sends the block itself";
        }
        EXPECT_EQ(resample.id(), 9u);
    }
}

// init succeeds with stereo first, so the failure must come from the check that resample makes on
// each block's own channel count.
TEST(AudioResampleTest, ElevenChannelsFailInResampleToo) {
    LogCapture log;
    audioResample resample;
    Block stereo(44100, 2, 441);
    ASSERT_EQ(resample.init(1, &stereo.raw), 0);
    Block eleven(44100, 11, 441);
    std::vector<uint8_t> out(102400);
    uint32_t size = static_cast<uint32_t>(out.size());
    EXPECT_EQ(resample.resample(1, &eleven.raw, out.data(), &size), -1);
    EXPECT_TRUE(log.Contains("resample channel error. in.args.audio id:1 (ch:11"));
}

TEST(AudioResampleTest, AShortOutputCapacityFailsWithItsLine) {
    LogCapture log;
    audioResample resample;
    // 100 ms of sound needs about 3200 bytes of output, far more than the 64 offered; on failure
    // size keeps the capacity it came in with.
    Block block(44100, 2, 4410);
    std::vector<uint8_t> out(64);
    uint32_t size = static_cast<uint32_t>(out.size());
    EXPECT_EQ(resample.resample(3, &block.raw, out.data(), &size), -1);
    EXPECT_TRUE(log.Contains("resample failed. in.args.audio id:3"));
    EXPECT_TRUE(log.Contains("to outSize:"));
    EXPECT_EQ(size, 64u);
}

TEST(AudioResampleTest, ABlockOfAnotherRateSetsTheResamplerUpAgain) {
    audioResample resample;
    Block first(44100, 2, 4410);
    std::vector<uint8_t> out(102400);
    uint32_t size = static_cast<uint32_t>(out.size());
    ASSERT_EQ(resample.resample(5, &first.raw, out.data(), &size), 0);
    EXPECT_NEAR(double(size), 3200.0, 80.0);
    Block second(48000, 2, 4800);
    // The previous call left its output length in size, so the full capacity has to be set again
    // before each call.
    size = static_cast<uint32_t>(out.size());
    ASSERT_EQ(resample.resample(5, &second.raw, out.data(), &size), 0);
    EXPECT_NEAR(double(size), 3200.0, 80.0) << "100 ms at 48 kHz is 100 ms at 16 kHz as well";

    LogCapture log;
    // This block is already 16 kHz mono. Arriving after a 48 kHz one it gives -1, not the 0 seen
    // after init, and needsResample turning false is what tells this case from a real error.
    Block target(16000, 1, 160);
    size = static_cast<uint32_t>(out.size());
    EXPECT_EQ(resample.resample(5, &target.raw, out.data(), &size), -1);
    EXPECT_TRUE(log.Contains("not resample in.args.audio"));
    EXPECT_FALSE(resample.needsResample());
}

TEST(AudioResampleTest, AMissingBlockFailsAndTheVideoPathKeepsItsId) {
    LogCapture log;
    audioResample resample;
    uint8_t out[16];
    uint32_t size = sizeof(out);
    EXPECT_EQ(resample.resample(0, nullptr, out, &size), -1);
    EXPECT_TRUE(log.Contains("resample input data is null."));

    videoProcesse video;
    // The call fails for want of a frame but still stores id 4, which the later call with id 8
    // does not replace.
    EXPECT_EQ(video.process(4, nullptr, nullptr), -1);
    avmanager::RawVideoFrame frame{1, 640, 360, 1, 640 * 360 * 3 / 2, nullptr};
    EXPECT_EQ(video.process(8, &frame, nullptr), 0);
    EXPECT_EQ(video.id(), 4u) << "the first non-zero id stays";
    EXPECT_EQ(NS_VelkanliveSdk::FrameSourceKindName(3), std::string("[media]"));
    EXPECT_EQ(NS_VelkanliveSdk::FrameSourceKindName(9), std::string("[NONE]"));
}

}  // namespace
