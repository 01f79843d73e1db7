// The muxer output with the real muxer program: the argument vector, files ffprobe reads, stops, and the failures of
// the program reported as the output's stop codes.
#include <gtest/gtest.h>
#include <media-io/video-io.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>

#include "OutputWatch.h"
#include "common/KeyValueStore.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/module/obs-outputs/ReplayEncoders.h"
#include "module/obs-ffmpeg/FFmpegMuxer.h"
#include "module/obs-ffmpeg/MuxPipe.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "win/Process.h"

using onair_modules::FFmpegMuxer;
using onair_modules::MuxPipe;
using onair_test::ReplayEncoders;

namespace {

using onair_test::OutputWatch;

// Drives the registered ffmpeg_muxer output with test encoders and a real muxer process, then
// checks the process's arguments, the files it wrote or the stop code it led to. The fixture
// points the program setting at the test muxer, Create attaches the encoders, and Release drops
// the output together with the audio encoders made for it. The growing file is the sign that
// packets have come through the pipe, so tests wait for its size before they stop or kill
// anything. Where a stop code is awaited, the OutputWatch is set up before the start.
bool WaitFor(const std::function<bool()>& done) { return OutputWatch::WaitFor(done); }
uintmax_t FileSize(const std::string& path) { return OutputWatch::FileSize(path); }

// Runs ffprobe with its output sent to a file in the test's directory and returns that text. The
// format asks for bare key=value lines without section headers, which is what the callers search
// for.
std::string Probe(const vktest::TempDir& dir, const std::string& path) {
    vktest::ChildProcess::Run(
        {"ffprobe", "-v", "error", "-show_entries", "format=duration:stream=codec_name,start_time:stream_tags=title",
         "-of", "default=nw=1", path},
        dir.File("ffprobe.txt"));
    return dir.Read("ffprobe.txt");
}

// The last "duration=" is taken because ffprobe prints the format section after the streams; 9 is
// the length of that key, so "duration=1.250000" gives 1.25. A missing key gives -1 and a value
// that is no number gives 0, and both fail the caller's lower bound.
double ProbedDuration(const std::string& probe) {
    const size_t at = probe.rfind("duration=");
    return at == std::string::npos ? -1 : std::atof(probe.c_str() + at + 9);
}

// The children of this process (the muxer program among them).
std::vector<pid_t> Children() {
    // Linux lists children under the thread that created them, so the files of all threads are
    // read: the program may have been started from a thread other than the test's. A thread that
    // ends meanwhile just adds nothing.
    std::vector<pid_t> pids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "children");
        pid_t pid = 0;
        while (in >> pid) pids.push_back(pid);
    }
    return pids;
}

// The test encoders' stream is small: the container writes each packet out at once, so files grow as packets come.
constexpr char kFlushEachPacket[] = "flush_packets=1";

// Gives each test a registered muxer output, the program setting and a pair of test encoders. The
// audio encoders made by Create gather in audio_ until Release, so a test handles one output at a
// time.
class FFmpegMuxerMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        // A failed assertion here skips the test body but not TearDown, which therefore has to
        // cope with encoders_ still being null.
        ASSERT_TRUE(ReplayEncoders::Install()) << ReplayEncoders::Failure();
        const struct obs_output_info info = FFmpegMuxer::Info();
        // libobs copies the structure when it registers the output, so a local is enough.
        obs_register_output(&info);
        VKLIVE_COMMON::Settings().Set(MuxPipe::kProgramKey, VK_MUXER_PROGRAM);
        encoders_ = std::make_unique<ReplayEncoders::Pair>();
    }
    void TearDown() override {
        // The encoders go before the base class's teardown. The process state and the program
        // setting outlive a test, so they are put back here; a hook left in place would make the
        // next test's program start fail too.
        encoders_.reset();
        win::test::ResetProcess();
        VKLIVE_COMMON::Settings().Set(MuxPipe::kProgramKey, "");
        GlobalCoreTest::TearDown();
    }

    // A muxer output on `path` with the video encoder and `tracks` audio encoders (named "track 1", ...).
    obs_output_t* Create(const std::string& path, int tracks, const std::string& muxerSettings = kFlushEachPacket) {
        // The output keeps its own reference to the settings, so this one is released right after
        // the creation.
        obs_data_t* settings = obs_data_create();
        obs_data_set_string(settings, "path", path.c_str());
        obs_data_set_string(settings, "muxer_settings", muxerSettings.c_str());
        obs_output_t* output = obs_output_create("ffmpeg_muxer", "mux", settings, nullptr);
        obs_data_release(settings);
        obs_output_set_video_encoder(output, encoders_->video);
        for (int i = 0; i < tracks; ++i) {
            obs_data_t* audioSettings = obs_data_create();
            // Each track gets its own bitrate, 64 for the first and 65 for the second, so that the
            // argument test can tell swapped tracks apart.
            obs_data_set_int(audioSettings, "bitrate", 64 + i);
            const std::string name = "track " + std::to_string(i + 1);
            obs_encoder_t* audio =
                obs_audio_encoder_create(ReplayEncoders::kAudioId, name.c_str(), audioSettings, i, nullptr);
            obs_data_release(audioSettings);
            obs_encoder_set_audio(audio, obs_get_audio());
            // The track number serves as mixer index and as slot in the output, which keeps the
            // order of the tracks the same from here to the file.
            obs_output_set_audio_encoder(output, audio, i);
            audio_.push_back(audio);
        }
        return output;
    }
    void Release(obs_output_t* output) {
        // The output goes first because it still refers to the encoders. Clearing the list
        // afterwards lets a loop call Create again without releasing the old encoders twice.
        obs_output_release(output);
        for (obs_encoder_t* audio : audio_) obs_encoder_release(audio);
        audio_.clear();
    }
    // Records until the file holds some data, then stops and waits for the output's end; keeps the time between.
    void Record(obs_output_t* output, const std::string& path) {
        // Watching begins before the start, so a stop signal that comes early is not missed.
        OutputWatch watch(output);
        const auto started = std::chrono::steady_clock::now();
        // A failed assertion leaves just this helper; the calling test goes on and still reaches
        // its Release.
        ASSERT_TRUE(obs_output_start(output));
        ASSERT_TRUE(WaitFor([&] { return FileSize(path) > 3000; })) << path;
        obs_output_stop(output);
        // Taken before the wait for the end, so it spans start to stop request and not the time
        // the muxer needs to finish. The container test uses it as the upper bound for the file's
        // duration.
        recordedSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Starts at a value other than success, so the check below passes only if the watch really
        // delivered a code.
        int code = 1;
        ASSERT_TRUE(watch.WaitStop(&code));
        EXPECT_EQ(code, OBS_OUTPUT_SUCCESS);
    }

    std::unique_ptr<ReplayEncoders::Pair> encoders_;
    double recordedSeconds_ = 0;
    std::vector<obs_encoder_t*> audio_;
};

}  // namespace

TEST_F(FFmpegMuxerMediaTest, ArgumentsDescribeVideoAndTwoAudioTracksInOrder) {
    std::vector<std::string> seen;
    // The hook keeps the argument vector and answers false, which makes the process creation fail:
    // no program runs, and the start has to fail with it.
    win::test::SetCreateProcessHook([&](const std::vector<std::string>& argv) {
        seen = argv;
        return false;
    });
    // The quotes and the blank in the muxer settings have to arrive untouched, as one argument at
    // the end of the vector.
    obs_output_t* output = Create("/tmp/out.mkv", 2, "movflags=faststart \"x\"=1");
    const struct video_output_info* video = video_output_get_info(obs_get_video());
    ASSERT_NE(video, nullptr);
    obs_data_t* videoSettings = obs_data_create();
    // Gives the video encoder a known bitrate, which is expected back as "700" in the arguments.
    obs_data_set_int(videoSettings, "bitrate", 700);
    obs_encoder_update(encoders_->video, videoSettings);
    obs_data_release(videoSettings);
    onair_test::LogCapture log;
    EXPECT_FALSE(obs_output_start(output));
    EXPECT_TRUE(log.Contains("[ffmpeg muxer: 'mux'] Failed to create process pipe"));
    // The order is program, path, video flag and number of audio tracks, then codec, bitrate, size
    // and frame rate of the video, then the audio codec. Four values follow for each track: name,
    // bitrate, sample rate and channels. The muxer settings come last. The size and the frame rate
    // are read from the running core instead of being fixed here.
    const std::vector<std::string> expected{VK_MUXER_PROGRAM,
                                            "/tmp/out.mkv",
                                            "1",
                                            "2",
                                            "h264",
                                            "700",
                                            std::to_string(obs_output_get_width(output)),
                                            std::to_string(obs_output_get_height(output)),
                                            std::to_string(video->fps_num),
                                            std::to_string(video->fps_den),
                                            "aac",
                                            "track 1",
                                            "64",
                                            "48000",
                                            "2",
                                            "track 2",
                                            "65",
                                            "48000",
                                            "2",
                                            "movflags=faststart \"x\"=1"};
    EXPECT_EQ(seen, expected);
    Release(output);
}

TEST_F(FFmpegMuxerMediaTest, MissingProgramFailsTheStart) {
    // Replaces the program set by the fixture. No hook is installed here, so the failure comes
    // from the real attempt to start a file that does not exist.
    VKLIVE_COMMON::Settings().Set(MuxPipe::kProgramKey, "/nonexistent/ffmpeg-mux32");
    obs_output_t* output = Create("/tmp/never.mp4", 1);
    onair_test::LogCapture log;
    EXPECT_FALSE(obs_output_start(output));
    EXPECT_TRUE(log.Contains("[ffmpeg muxer: 'mux'] Failed to create process pipe"));
    Release(output);
}

TEST_F(FFmpegMuxerMediaTest, PathWithQuoteBlankAndCommandReachesTheProgramUnchanged) {
    vktest::TempDir dir("mux-path");
    // A shell would split this name at the blanks and run both touch commands. The file turning up
    // under exactly this name shows that the path was handed over as a plain argument.
    const std::string path = dir.File("a \"b\" $(touch x) `touch y`.mkv");
    obs_output_t* output = Create(path, 1);
    Record(output, path);
    EXPECT_GT(FileSize(path), 0u);
    // The commands would have left "x" or "y" behind, most likely in the working directory, which
    // the relative paths check.
    EXPECT_FALSE(std::filesystem::exists(dir.File("x")));
    EXPECT_FALSE(std::filesystem::exists("x"));
    EXPECT_FALSE(std::filesystem::exists("y"));
    Release(output);
}

TEST_F(FFmpegMuxerMediaTest, ContainersCarryTheStreamsDurationAndTrackTitles) {
    struct Case {
        const char* extension;
        int tracks;
        bool titles;  // whether the container keeps track titles (mp4 keeps them only in .mov mode)
    };
    // FLV gets a single track because the classic format holds one audio stream; the others get
    // two, so that the number of tracks is tested as well.
    for (const Case& c : {Case{"mp4", 2, false}, Case{"flv", 1, false}, Case{"mkv", 2, true}}) {
        SCOPED_TRACE(c.extension);
        vktest::TempDir dir("mux-files");
        const std::string path = dir.File(std::string("out.") + c.extension);
        obs_output_t* output = Create(path, c.tracks);
        onair_test::LogCapture log;
        Record(output, path);
        EXPECT_TRUE(log.Contains("[ffmpeg muxer: 'mux'] Writing file '" + path + "'..."));
        EXPECT_TRUE(log.Contains("[ffmpeg muxer: 'mux'] Output of file '" + path + "' stopped"));
        Release(output);

        const std::string probe = Probe(dir, path);
        EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
        size_t audioStreams = 0;
        // Each search starts one character past the last hit, so every audio stream counts once:
        // two tracks have to give two hits.
        for (size_t at = probe.find("codec_name=aac"); at != std::string::npos;
             at = probe.find("codec_name=aac", at + 1)) {
            ++audioStreams;
        }
        EXPECT_EQ(audioStreams, static_cast<size_t>(c.tracks)) << probe;
        // The packets written span the recording, less the encoders' start.
        EXPECT_GT(ProbedDuration(probe), 0.1) << probe;
        // After a recording of 1.2 seconds, for example, the file may claim between 0.1 and 1.7
        // seconds; a duration built from wrong timestamps would fall outside.
        EXPECT_LT(ProbedDuration(probe), recordedSeconds_ + 0.5) << probe;
        if (c.titles) {
            EXPECT_NE(probe.find("TAG:title=track 1"), std::string::npos) << probe;
            EXPECT_NE(probe.find("TAG:title=track 2"), std::string::npos) << probe;
        }
    }
}

TEST_F(FFmpegMuxerMediaTest, StopWithTimeZeroEndsAtTheNextPacket) {
    vktest::TempDir dir("mux-force");
    const std::string path = dir.File("out.mkv");
    obs_output_t* output = Create(path, 1);
    OutputWatch watch(output);
    onair_test::LogCapture log;
    ASSERT_TRUE(obs_output_start(output));
    ASSERT_TRUE(WaitFor([&] { return FileSize(path) > 2000; }));
    // A forced stop passes no stop time, so the output does not wait for packets up to a certain
    // moment.
    obs_output_force_stop(output);
    // The log line and the inactive state are waited for one after the other, as neither stands in
    // for the other. The file is probed after both and after the release.
    ASSERT_TRUE(WaitFor([&] { return log.Contains("[ffmpeg muxer: 'mux'] Output of file '" + path + "' stopped"); }));
    EXPECT_TRUE(WaitFor([&] { return !obs_output_active(output); }));
    Release(output);
    EXPECT_NE(Probe(dir, path).find("codec_name=h264"), std::string::npos);
}

TEST_F(FFmpegMuxerMediaTest, Mp3PathWithVideoStopsWithUnsupported) {
    vktest::TempDir dir("mux-mp3");
    const std::string path = dir.File("out.mp3");
    obs_output_t* output = Create(path, 1);
    OutputWatch watch(output);
    // The start succeeds because the program itself can be launched. That an MP3 file cannot take
    // the H.264 stream comes out later, in the muxer, and reaches the output as a stop code.
    ASSERT_TRUE(obs_output_start(output));
    // Zero is the success code, so a value left unchanged cannot pass for the expected failure.
    int code = 0;
    ASSERT_TRUE(watch.WaitStop(&code));
    EXPECT_EQ(code, OBS_OUTPUT_UNSUPPORTED);
    Release(output);
}

TEST_F(FFmpegMuxerMediaTest, KilledProgramStopsWithError) {
    vktest::TempDir dir("mux-kill");
    const std::string path = dir.File("out.mkv");
    // Taken before the start, so that the muxer can be told apart from children the test process
    // already had.
    const std::vector<pid_t> before = Children();
    obs_output_t* output = Create(path, 1);
    OutputWatch watch(output);
    ASSERT_TRUE(obs_output_start(output));
    // Data in the file shows that the program is running and writing, so the kill hits it in the
    // middle of a recording.
    ASSERT_TRUE(WaitFor([&] { return FileSize(path) > 0; }));
    for (pid_t pid : Children()) {
        // Only processes that appeared since the snapshot are killed. SIGKILL leaves the program
        // no chance to report anything, so the error has to come from the output noticing the
        // loss.
        if (std::find(before.begin(), before.end(), pid) == before.end()) ::kill(pid, SIGKILL);
    }
    int code = 0;
    ASSERT_TRUE(watch.WaitStop(&code));
    EXPECT_EQ(code, OBS_OUTPUT_ERROR);
    Release(output);
}
