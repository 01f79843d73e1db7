// The FFmpeg output's audio start: audio before the first video frame is dropped, a straddling block is cut at it.
#include <gtest/gtest.h>

#include "module/obs-ffmpeg/FFmpegOutput.h"

using onair_modules::AudioTrim;
using onair_modules::FFmpegOutput;

TEST(FFmpegOutputTest, AudioIsTrimmedToTheFirstVideoFrame) {
    struct Case {
        uint64_t timestamp;
        uint32_t frames;
        bool drop;
        uint32_t skip;
        uint64_t kept;
    };
    const uint64_t start = 1'000'000'000;
    // 480 frames at 48 kHz last 10 ms.
    const Case cases[] = {
        {start - 20'000'000, 480, true, 0, start - 20'000'000},  // ends before the start
        {start - 10'000'000, 480, true, 0, start - 10'000'000},  // ends exactly at the start
        {start - 5'000'000, 480, false, 240, start},             // straddles: the first half is cut
        {start, 480, false, 0, start},                           // begins at the start
        {start + 7, 480, false, 0, start + 7},
    };
    for (const Case& c : cases) {
        const AudioTrim trim = FFmpegOutput::TrimAudio(c.timestamp, c.frames, 48000, start);
        EXPECT_EQ(trim.drop, c.drop) << c.timestamp;
        EXPECT_EQ(trim.skipFrames, c.skip) << c.timestamp;
        if (!c.drop) {
            EXPECT_EQ(trim.timestamp, c.kept) << c.timestamp;
        }
    }
}
