// The live room's media probe on the media library's own player (FFmpeg underneath), against small files the ffmpeg
// program makes here: what it reads from each, and which of them the limits of a shared file refuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Manager/Room/RoomShares.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

using Probe = RoomShares::MediaProbeResult;

// A media file to make: `name` is relative to the temporary directory, and the test itself adds
// the ffmpeg program, its common flags and the output path around `args`.
struct Made {
    std::string name;
    std::vector<std::string> args;  // ffmpeg's arguments before the output file
};

// Relies on ProbeMediaFile calling back before it returns, since the lambda holds references to
// locals of this function. The count catches both a missing answer and a second one, which would
// overwrite the first.
Probe ProbeOf(const std::string& path) {
    Probe result;
    int calls = 0;
    RoomShares::ProbeMediaFile(path, [&](const Probe& probe) {
        ++calls;
        result = probe;
    });
    EXPECT_EQ(calls, 1) << "the probe answers once, before it returns";
    return result;
}

TEST(LiveRoomMediaProbeOnair, TheProbeReadsEachFileAndTheLimitsRefuseLargeOrFastVideo) {
    vktest::TempDir dir("mediaprobe");
    // Each file isolates one cause: big.mp4 has a large frame but a low bitrate, fast.mp4 is
    // random noise that compresses badly, calm.mp4 has the same frame size in one flat colour, and
    // song.wav has no video at all.
    const std::vector<Made> files = {
        {"big.mp4",
         {"-f", "lavfi", "-i", "color=c=blue:size=1920x1080:rate=5:duration=1", "-c:v", "mpeg4", "-b:v", "200k"}},
        {"fast.mp4",
         {"-f", "lavfi", "-i", "nullsrc=size=1280x720:rate=5:duration=1,geq=random(1)*255:128:128", "-c:v", "mpeg4",
          "-q:v", "8"}},
        {"calm.mp4",
         {"-f", "lavfi", "-i", "color=c=red:size=1280x720:rate=5:duration=1", "-c:v", "mpeg4", "-b:v", "200k"}},
        {"song.wav",
         {"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=96000", "-ac", "2", "-c:a", "pcm_s16le"}},
    };
    for (const Made& made : files) {
        std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y"};
        argv.insert(argv.end(), made.args.begin(), made.args.end());
        argv.push_back(dir.File(made.name));
        vktest::ChildProcess::Run(argv, dir.File(made.name + ".log"), 60000);
        // Stops here with ffmpeg's own errors if a file came out empty, so a failed encode does
        // not show up later as a wrong probe result.
        ASSERT_FALSE(dir.Read(made.name).empty()) << made.name << ": " << dir.Read(made.name + ".log");
    }
    dir.Write("broken.mp4", std::string(4096, '\x17'));

    // A failed probe leaves width and height at -1, while a file with sound only reports 0 for
    // both.
    const struct {
        std::string name;
        int code;
        bool audioOnly;
        int width;
        int height;
        bool refused;
    } rows[] = {
        {"big.mp4", 0, false, 1920, 1080, true},  {"fast.mp4", 0, false, 1280, 720, true},
        {"calm.mp4", 0, false, 1280, 720, false}, {"song.wav", 0, true, 0, 0, false},
        {"broken.mp4", 1, false, -1, -1, false},  {"missing.mp4", 1, false, -1, -1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Probe probe = ProbeOf(dir.File(row.name));
        EXPECT_EQ(probe.code, row.code);
        EXPECT_EQ(probe.text, "");
        EXPECT_EQ(probe.audioOnly, row.audioOnly);
        EXPECT_EQ(probe.width, row.width);
        EXPECT_EQ(probe.height, row.height);
        // The limits are not asked about a failed probe, so `refused` goes unchecked in the broken
        // and missing rows.
        if (row.code != 0) {
            EXPECT_EQ(probe.bitrate, -1);
            continue;
        }
        // These bounds tie each refusal to its cause: big.mp4 stays below 2000, leaving its size,
        // and fast.mp4 shares calm.mp4's size, leaving its bitrate.
        if (row.name == "big.mp4" || row.name == "calm.mp4") EXPECT_LT(probe.bitrate, 2000);
        if (row.name == "fast.mp4") EXPECT_GT(probe.bitrate, 2000);
        const std::wstring refusal = RoomShares::MediaLimitText(probe);
        EXPECT_EQ(!refusal.empty(), row.refused);
        if (row.refused) {
            // The size comes from the row, giving 1920*1080 for big.mp4, but the bitrate comes
            // from the probe because the encoder decides its exact value.
            const std::wstring size = std::to_wstring(row.width) + L"*" + std::to_wstring(row.height);
            EXPECT_NE(refusal.find(L"(分辨率为" + size + L",码率为" + std::to_wstring(probe.bitrate) + L"Kbps)"),
                      std::wstring::npos);
        }
    }
}

}  // namespace
