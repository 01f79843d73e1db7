// The muxer program on its own: records of unknown audio tracks are read and dropped, missing options are named.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libonair/module/obs-outputs/ReplayEncoders.h"
#include "module/obs-ffmpeg/ffmpeg-mux/MuxPacketInfo.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "win/Process.h"

using ffmpeg_mux::MuxPacketInfo;
using onair_test::ReplayEncoders;

namespace {

// Runs the muxer program as a child process and judges it by its exit status, its messages and the
// file it leaves. Its input is a sequence of records, each a raw MuxPacketInfo followed directly
// by as many payload bytes as its size field says. AppendRecord builds that sequence in memory,
// and RunProgram stores it in a file and passes that as standard input, so the program meets end
// of file after the last record.
void AppendRecord(std::string& stream, uint32_t type, uint32_t index, int64_t pts, const std::vector<uint8_t>& data) {
    MuxPacketInfo info;
    info.pts = pts;
    info.dts = pts;
    info.size = static_cast<uint32_t>(data.size());
    info.index = index;
    info.type = type;
    info.keyframe = 1;
    stream.append(reinterpret_cast<const char*>(&info), sizeof(info));
    stream.append(data.begin(), data.end());
}

// Runs the muxer program with `args` and `input` as its standard input; answers its exit status.
int RunProgram(const vktest::TempDir& dir, std::vector<std::string> args, const std::string& input) {
    const std::string inputPath = dir.Write("input.bin", input);
    const int fd = ::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
    // open returns the lowest free descriptor, which could be one of the standard three. The
    // duplicate is numbered 3 or higher, so it cannot clash with them when the child's input is
    // set up.
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    args.insert(args.begin(), VK_MUXER_PROGRAM);
    win::ProcessInfo process;
    const bool started = win::CreateProcessWithInput(args, high, &process);
    ::close(high);
    // Outside the 0 to 255 of an exit status, so a failed start cannot pass for a result of the
    // program.
    if (!started) return -1000;
    return win::WaitForProcessExit(process);
}

}  // namespace

TEST(MuxProgramTest, AudioRecordOfUnknownTrackIsDropped) {
    ASSERT_TRUE(ReplayEncoders::Prepare()) << ReplayEncoders::Failure();
    const onair_test::ReplayMedia& media = ReplayEncoders::Media();
    vktest::TempDir dir("mux-program");
    const std::string path = dir.File("audio.mkv");
    std::string input;
    // The track's first record carries the AAC configuration and not a frame, so it does not count
    // among the packets expected below.
    AppendRecord(input, ffmpeg_mux::kMuxAudio, 0, 0, media.audioConfig);
    for (size_t i = 0; i < media.audioFrames.size(); ++i) {
        AppendRecord(input, ffmpeg_mux::kMuxAudio, 0, static_cast<int64_t>(i) * 1024, media.audioFrames[i]);
        // Only one audio track is declared, so index 3 is unknown. Keeping these records would
        // raise the packet count, and skipping a header without reading its payload would make the
        // program take audio bytes for the next header.
        AppendRecord(input, ffmpeg_mux::kMuxAudio, 3, static_cast<int64_t>(i) * 1024, media.audioFrames[i]);
    }
    EXPECT_EQ(RunProgram(dir, {path, "0", "1", "aac", "only", "64", "48000", "2", ""}, input), 0);
    vktest::ChildProcess::Run({"ffprobe", "-v", "error", "-count_packets", "-show_entries",
                               "stream=codec_name,nb_read_packets", "-of", "default=nw=1", path},
                              dir.File("probe.txt"));
    const std::string probe = dir.Read("probe.txt");
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    EXPECT_NE(probe.find("nb_read_packets=" + std::to_string(media.audioFrames.size())), std::string::npos) << probe;
}

TEST(MuxProgramTest, ArgumentFailuresExitWithMinusOne) {
    vktest::TempDir dir("mux-args");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{}, "Missing expected option: 'file name'"},
        {{"a.mkv", "2", "1"}, "Invalid number of video tracks"},
        {{"a.mkv", "0", "0"}, "Must have at least 1 audio track or 1 video track"},
        {{"a.mkv", "1", "0", "h264", "100"}, "Missing expected option: 'video width'"},
        {{"a.mkv", "0", "1", "aac", "t", "64", "48000", "2", ""}, "Couldn't initialize muxer"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), VK_MUXER_PROGRAM);
        const int status = vktest::ChildProcess::Run(args, dir.File("out.txt"));
        // An exit status keeps only the low 8 bits, so -1 arrives as 255.
        EXPECT_EQ(status, 255) << c.message;
        EXPECT_NE(dir.Read("out.txt").find(c.message), std::string::npos) << dir.Read("out.txt");
    }
}
