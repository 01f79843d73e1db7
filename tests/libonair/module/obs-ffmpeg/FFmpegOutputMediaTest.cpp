// The FFmpeg output on libobs's global core: encodes the raw video and audio itself and writes files, an RTMP stream
// to nginx, and reports its failures as stop codes.
#include <gtest/gtest.h>

#include <string>

#include "OutputWatch.h"
#include "common/GlobalCore.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "module/obs-ffmpeg/FFmpegOutput.h"
#include "support/ChildProcess.h"
#include "support/RtmpServer.h"
#include "support/TempDir.h"

using onair_modules::FFmpegOutput;
using onair_test::OutputWatch;

namespace {

// Runs the registered ffmpeg_output, which encodes raw frames itself, against files, an RTMP
// server and a device that is always full. Create turns a few parameters into output settings,
// WaitForFrames lets a run get far enough to leave something to probe, and Probe returns ffprobe's
// key=value text for the checks. The successful runs release the output before probing, because
// that closes the file or stream. The failure tests start the output and then wait for its stop
// code with an OutputWatch made beforehand.
std::string Probe(const vktest::TempDir& dir, const std::string& path) {
    vktest::ChildProcess::Run({"ffprobe", "-v", "error", "-show_entries",
                               "format=format_name:stream=codec_name,width,height", "-of", "default=nw=1", path},
                              dir.File("ffprobe.txt"));
    return dir.Read("ffprobe.txt");
}

// Frames handed to the output before it is stopped (one second of the canvas).
constexpr int kSomeFrames = 10;

// Polls libobs's frame counter and answers whether ten frames were reached in time. Callers check
// it with EXPECT, so that the output is still stopped and released when the wait fails.
bool WaitForFrames(obs_output_t* output) {
    return OutputWatch::WaitFor([&] { return obs_output_get_total_frames(output) >= kSomeFrames; });
}

// Brings up libobs's own video and 48 kHz stereo audio before the output is registered, since the
// output takes raw frames and samples from there and not from attached encoders.
class FFmpegOutputMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        ASSERT_TRUE(obs_func::GlobalCore::StartVideo()) << "libobs makes outputs only on its own video";
        obs_audio_info audio{48000, SPEAKERS_STEREO};
        ASSERT_TRUE(obs_reset_audio(&audio));
        const struct obs_output_info info = FFmpegOutput::Info();
        obs_register_output(&info);
    }

    // The canvas is small and its stream thin: the container writes each packet out at once.
    static obs_output_t* Create(const std::string& url, const std::string& formatName = {}, int scaleWidth = 0,
                                int scaleHeight = 0, const std::string& muxerSettings = "flush_packets=1") {
        obs_data_t* settings = obs_data_create();
        // Without a format name no encoders are named either, so the choice is left to the
        // container guessed from the file name. For out.mkv that gives Vorbis audio, which the
        // scale test expects.
        if (!formatName.empty()) {
            obs_data_set_string(settings, "video_encoder", "libx264");
            obs_data_set_string(settings, "audio_encoder", "aac");
        }
        obs_data_set_string(settings, "url", url.c_str());
        obs_data_set_string(settings, "format_name", formatName.c_str());
        obs_data_set_string(settings, "muxer_settings", muxerSettings.c_str());
        obs_data_set_int(settings, "video_bitrate", 300);
        obs_data_set_int(settings, "audio_bitrate", 64);
        obs_data_set_int(settings, "scale_width", scaleWidth);
        obs_data_set_int(settings, "scale_height", scaleHeight);
        obs_output_t* output = obs_output_create("ffmpeg_output", "ffout", settings, nullptr);
        obs_data_release(settings);
        return output;
    }
};

}  // namespace

TEST_F(FFmpegOutputMediaTest, RtmpUrlReachesTheServerAsFlvWithH264AndAac) {
    vktest::RtmpServer server;
    ASSERT_TRUE(server.Ok()) << server.Log();
    vktest::TempDir dir("ffout-rtmp");
    // Asks for Matroska on purpose: the probe below has to show FLV, so an RTMP URL overrides the
    // format name.
    obs_output_t* output = Create(server.AppUrl("rec") + "/ffout", "matroska");
    ASSERT_TRUE(obs_output_start(output));
    const std::string recording = server.RecordingPath("ffout");
    EXPECT_TRUE(WaitForFrames(output));
    obs_output_force_stop(output);
    // The release destroys the output and with it the connection, so the server's recording is
    // probed after the stream has ended.
    obs_output_release(output);
    const std::string probe = Probe(dir, recording);
    EXPECT_NE(probe.find("format_name=flv"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
}

TEST_F(FFmpegOutputMediaTest, ScaleZeroKeepsTheOutputSizeWithoutScalerAndAnotherSizeScales) {
    struct Case {
        int scaleWidth;
        int scaleHeight;
        bool scaler;
    };
    for (const Case& c : {Case{0, 0, false}, Case{96, 64, true}}) {
        SCOPED_TRACE(c.scaleWidth);
        vktest::TempDir dir("ffout-scale");
        const std::string path = dir.File("out.mkv");
        obs_output_t* output = Create(path, {}, c.scaleWidth, c.scaleHeight);
        // Zero stands for the output's own size, so the expected size is read from the output in
        // that case; the second case expects 96 x 64.
        const int width = c.scaleWidth != 0 ? c.scaleWidth : static_cast<int>(obs_output_get_width(output));
        const int height = c.scaleHeight != 0 ? c.scaleHeight : static_cast<int>(obs_output_get_height(output));
        ASSERT_TRUE(obs_output_start(output));
        EXPECT_TRUE(WaitForFrames(output));
        // Asked while the output is running, as the scaler belongs to the run and the instance
        // behind this pointer is gone after the release.
        EXPECT_EQ(FFmpegOutput::UsesScaler(obs_obj_get_data(output)), c.scaler);
        obs_output_force_stop(output);
        obs_output_release(output);
        const std::string probe = Probe(dir, path);
        // ffprobe prints the two values on neighbouring lines, so one search for
        // "width=96\nheight=64" ties them to the same stream.
        EXPECT_NE(probe.find("width=" + std::to_string(width) + "\nheight=" + std::to_string(height)),
                  std::string::npos)
            << probe;
        EXPECT_NE(probe.find("codec_name=vorbis"), std::string::npos) << "matroska's own audio codec: " << probe;
    }
}

TEST_F(FFmpegOutputMediaTest, FullDiskStopsWithNoSpace) {
    // Linux lets /dev/full be opened but fails every write with "no space left", so the error
    // comes up during the run and not at the start. The path has no extension to guess a container
    // from, so the format is named.
    obs_output_t* output = Create("/dev/full", "mpegts");
    OutputWatch watch(output);
    onair_test::LogCapture log;
    ASSERT_TRUE(obs_output_start(output));
    // Starts as the success code, so the expected failure has to come from the watch.
    int code = 0;
    ASSERT_TRUE(watch.WaitStop(&code));
    EXPECT_EQ(code, OBS_OUTPUT_NO_SPACE);
    EXPECT_TRUE(log.Contains("receive_audio: Error writing packet:"));
    obs_output_release(output);
}

TEST_F(FFmpegOutputMediaTest, MuxerSettingsThatDoNotParseFailTheStart) {
    vktest::TempDir dir("ffout-settings");
    // The text has no "=", so it cannot be read as a key and value pair.
    obs_output_t* output = Create(dir.File("out.mkv"), {}, 0, 0, "novalue");
    OutputWatch watch(output);
    onair_test::LogCapture log;
    // The start still answers true: the settings are parsed after it has returned its answer, and
    // the failure arrives as a stop code.
    ASSERT_TRUE(obs_output_start(output));
    int code = 0;
    ASSERT_TRUE(watch.WaitStop(&code));
    EXPECT_EQ(code, OBS_OUTPUT_CONNECT_FAILED);
    EXPECT_TRUE(log.Contains("Failed to parse muxer settings:"));
    EXPECT_TRUE(log.Contains("ffmpeg_data_init failed"));
    obs_output_release(output);
}

// Destroyed right after its first frame, while the encoders still hold everything they were handed: what they hold
// is written out before the file is closed, so the file is whole and readable.
TEST_F(FFmpegOutputMediaTest, DestroyDuringARunIsClean) {
    vktest::TempDir dir("ffout-destroy");
    const std::string path = dir.File("out.mkv");
    obs_output_t* output = Create(path);
    ASSERT_TRUE(obs_output_start(output));
    EXPECT_TRUE(OutputWatch::WaitFor([&] { return obs_output_get_total_frames(output) >= 1; }));
    // There is no stop before this: dropping the last reference destroys the output while it runs,
    // and that path alone has to finish the file.
    obs_output_release(output);
    const std::string probe = Probe(dir, path);
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
}
