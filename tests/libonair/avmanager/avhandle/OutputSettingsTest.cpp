// How the video and audio output settings read a device's profile (no libobs output is opened here).
#include <gtest/gtest.h>

#include "avmanager/avhandle/AudioOutputSettings.h"
#include "avmanager/avhandle/VideoOutputSettings.h"
#include "common/EngineFormats.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"

using avmanager::AudioOutputSettings;
using avmanager::VideoOutputSettings;
using onair_test::LogCapture;
using onair_test::ScratchProfile;

namespace {

// Checks how load() turns a profile's Video and Audio keys into frame rate, colour, size and
// speaker values. The tests write keys into a fresh ScratchProfile, call load() and read the
// accessors, leaving keys out where a default is wanted. load() also writes: zero sizes are
// replaced in the profile itself, so the other video tests use this helper to set nonzero sizes
// first. The last test calls open() with nothing to work on and expects a refusal.
void SetSizes(config_t* profile, uint32_t bw, uint32_t bh, uint32_t ow, uint32_t oh) {
    config_set_uint(profile, "Video", "BaseCX", bw);
    config_set_uint(profile, "Video", "BaseCY", bh);
    config_set_uint(profile, "Video", "OutputCX", ow);
    config_set_uint(profile, "Video", "OutputCY", oh);
}

// FPSType picks which keys count: 0 parses the FPSCommon text, 1 takes FPSInt over 1, and 2 takes
// FPSNum over FPSDen.
TEST(OutputSettingsTest, FrameRateFollowsTheFrameRateType) {
    struct Case {
        int type;
        const char* common;
        uint32_t num, den;
    };
    // Type 0 keeps only whole frames, so "29.97" gives 29/1, and a missing FPSCommon gives 0/0
    // instead of falling back to FPSInt.
    const Case cases[] = {
        {0, "30", 30, 1}, {0, "29.97", 29, 1}, {0, nullptr, 0, 0}, {1, nullptr, 24, 1}, {2, nullptr, 30000, 1001},
    };
    for (const Case& c : cases) {
        ScratchProfile profile;
        SetSizes(profile, 640, 480, 640, 480);
        config_set_uint(profile, "Video", "FPSType", c.type);
        // The keys of types 1 and 2 are present in every row, so a result of 24/1 or 30000/1001
        // can come only from the type chosen.
        config_set_uint(profile, "Video", "FPSInt", 24);
        config_set_uint(profile, "Video", "FPSNum", 30000);
        config_set_uint(profile, "Video", "FPSDen", 1001);
        if (c.common != nullptr) config_set_string(profile, "Video", "FPSCommon", c.common);
        VideoOutputSettings video;
        video.load(profile);
        EXPECT_EQ(video.fpsNum(), c.num) << c.type << " " << (c.common ? c.common : "-");
        EXPECT_EQ(video.fpsDen(), c.den) << c.type << " " << (c.common ? c.common : "-");
    }
}

TEST(OutputSettingsTest, ColourNamesMapToEngineAndLibobsCodes) {
    struct Case {
        const char* format;
        const char* space;
        const char* range;
        int wantFormat, wantSpace, wantRange;
    };
    // Lower-case "nv12" is accepted, and "full" and "Full" give the same range. "RGB" becomes the
    // engine's ARGB code.
    const Case cases[] = {
        {"nv12", "601", "Partial", obs_func::kEngineFormatNV12, VIDEO_CS_601, VIDEO_RANGE_PARTIAL},
        {"I420", "709", "full", obs_func::kEngineFormatI420, VIDEO_CS_709, VIDEO_RANGE_FULL},
        {"I444", "", "", obs_func::kEngineFormatI444, VIDEO_CS_709, VIDEO_RANGE_PARTIAL},
        {"RGB", "601", "Full", obs_func::kEngineFormatARGB, VIDEO_CS_601, VIDEO_RANGE_FULL},
    };
    for (const Case& c : cases) {
        ScratchProfile profile;
        SetSizes(profile, 640, 480, 640, 480);
        config_set_string(profile, "Video", "ColorFormat", c.format);
        config_set_string(profile, "Video", "ColorSpace", c.space);
        config_set_string(profile, "Video", "ColorRange", c.range);
        VideoOutputSettings video;
        video.load(profile);
        // outputFormat() holds an engine code, while the colour space and range are already libobs
        // values; the format still has to go through ObsVideoFormat before libobs can use it.
        EXPECT_EQ(video.outputFormat(), c.wantFormat) << c.format;
        EXPECT_EQ(video.colorSpace(), c.wantSpace) << c.format;
        EXPECT_EQ(video.colorRange(), c.wantRange) << c.format;
    }
    EXPECT_EQ(obs_func::ObsVideoFormat(obs_func::kEngineFormatARGB), VIDEO_FORMAT_BGRA) << "code 8 opens BGRA";
}

// A size is repaired as a pair: with width 0 and height 720, the valid 720 is discarded too and
// the base becomes 640x480. The base and output pairs are checked separately, with one warning
// each.
TEST(OutputSettingsTest, ZeroSizesAreRepairedAndWrittenBack) {
    ScratchProfile profile;
    SetSizes(profile, 0, 720, 0, 0);
    LogCapture log;
    VideoOutputSettings video;
    video.load(profile);
    EXPECT_EQ(video.baseWidth(), 640u);
    EXPECT_EQ(video.baseHeight(), 480u);
    EXPECT_EQ(video.outputWidth(), 640u);
    EXPECT_EQ(video.outputHeight(), 480u);
    // The repair lands in the profile as well as in the object, so later readers of these keys see
    // 640x480.
    EXPECT_EQ(config_get_uint(profile, "Video", "BaseCX"), 640u);
    EXPECT_EQ(config_get_uint(profile, "Video", "BaseCY"), 480u);
    EXPECT_EQ(config_get_uint(profile, "Video", "OutputCX"), 640u);
    EXPECT_EQ(config_get_uint(profile, "Video", "OutputCY"), 480u);
    EXPECT_EQ(log.Count("[WARN] wran# base_width || base_height is zero! reset to w:640,h:480"), 1u);
    EXPECT_EQ(log.Count("[WARN] wran# output_width || output_height is zero! reset to w:640,h:480"), 1u);
    // The summary shows the sizes as they were read, 0 and 720, not the repaired ones.
    EXPECT_TRUE(log.Contains("###open video out ,config info:(\nbase_width:0,base_height:720\n"));

    // Without this, the first load's warnings would still be in the log and fail the check below.
    log.Clear();
    // A second object has no state from the first, so the sizes it finds can come only from the
    // profile.
    VideoOutputSettings again;
    again.load(profile);
    EXPECT_FALSE(log.Contains("wran#")) << "the next read finds the repaired sizes";
    // reset() clears the loaded values in the object; a base width of 0 here means nothing is
    // loaded.
    again.reset();
    EXPECT_EQ(again.baseWidth(), 0u);
    EXPECT_EQ(again.output(), nullptr);
    EXPECT_FALSE(again.active());
}

// Only the exact text "Mono" gives one speaker. Unlike the video format names, case matters:
// "mono", like "Stereo" or a missing key, gives two.
TEST(OutputSettingsTest, AudioReadsRateFormatAndAnExactMono) {
    struct Case {
        const char* setup;
        int speakers;
    };
    for (const Case c : {Case{"Mono", 1}, Case{"mono", 2}, Case{"Stereo", 2}, Case{nullptr, 2}}) {
        ScratchProfile profile;
        config_set_uint(profile, "Audio", "SampleRate", 48000);
        // The format number is handed back by format() as stored, 2 in and 2 out.
        config_set_int(profile, "Audio", "Format", 2);
        if (c.setup != nullptr) config_set_string(profile, "Audio", "ChannelSetup", c.setup);
        AudioOutputSettings audio;
        audio.load(profile);
        EXPECT_EQ(audio.samplesPerSec(), 48000u);
        EXPECT_EQ(audio.format(), 2);
        EXPECT_EQ(audio.speakers(), c.speakers) << (c.setup ? c.setup : "(none)");
    }
}

// The owner, the sample rate and the mix callback are all absent here. open() reports this by
// returning false, and both output() and info() stay null, so callers can test either one.
TEST(OutputSettingsTest, AudioOpenRefusesWithoutAnOwner) {
    ScratchProfile profile;
    AudioOutputSettings audio;
    EXPECT_FALSE(audio.open(nullptr, profile, nullptr));
    EXPECT_EQ(audio.output(), nullptr);
    EXPECT_EQ(audio.info(), nullptr);
}

}  // namespace
