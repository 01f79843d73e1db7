// The FLV file output: a file ffprobe reads, with the real duration and size where the metadata held zeros.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <thread>

#include "ReplayEncoders.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "module/obs-outputs/FlvFileOutput.h"
#include "module/obs-outputs/FlvMux.h"
#include "support/ChildProcess.h"
#include "support/FlvTagReader.h"
#include "support/TempDir.h"

using onair_test::ReplayEncoders;

namespace {

// Folds eight bytes, most significant first, into 64 bits and reads them as a double, which is how
// AMF stores a number. The index points past the one-byte type marker, and there is no range
// check, so a caller needs at + 8 bytes; the last read below, at 72, ends at byte 80.
double AmfNumberAt(const std::vector<uint8_t>& bytes, size_t at) {
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits = (bits << 8) | bytes[at + i];
    return std::bit_cast<double>(bits);
}

// Reads the file afresh at each call, so the count grows while the output is still writing. Type 9
// also covers the sequence header, so a count of 10 means the header and nine frames.
size_t VideoTags(const std::string& path) {
    size_t count = 0;
    for (const vktest::FlvTag& tag : vktest::FlvTagReader::ParseWhole(vktest::FlvTagReader::FileBytes(path))) {
        count += tag.type == 9;
    }
    return count;
}

class FlvFileOutputMediaTest : public onair_test::GlobalCoreTest {
protected:
    // The base fixture runs first because the encoders and the output are registered with the core
    // it sets up. A failed assertion here keeps the test body from running, and its message
    // carries the reason Install left behind.
    void SetUp() override {
        GlobalCoreTest::SetUp();
        ASSERT_TRUE(ReplayEncoders::Install()) << ReplayEncoders::Failure();
        obs_output_info info = flv_output::FillInfo();
        obs_register_output(&info);
    }
};

}  // namespace

TEST_F(FlvFileOutputMediaTest, StoppedFileCarriesItsDurationAndSizeAtByte42) {
    vktest::TempDir dir("flv-output");
    const std::string path = dir.File("out.flv");
    ReplayEncoders::Pair encoders;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "path", path.c_str());
    obs_output_t* output = obs_output_create("flv_output", "file", settings, nullptr);
    obs_data_release(settings);
    obs_output_set_video_encoder(output, encoders.video);
    obs_output_set_audio_encoder(output, encoders.audio, 0);

    // The capture has to exist before the start, or the "Writing" line would be missed.
    onair_test::LogCapture log;
    ASSERT_TRUE(obs_output_start(output));
    EXPECT_TRUE(log.Contains("[flv output: 'file'] Writing FLV file '" + path + "'..."));
    // The file is written as packets come; wait (bounded) for a second of video.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Running into the deadline is no failure by itself; the count is asserted again after the
    // stop.
    while (VideoTags(path) < 10 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    obs_output_stop(output);
    // The test expects this line as soon as the stop returns, and reads the file only afterwards,
    // when the real duration and size should have replaced the zeros.
    EXPECT_TRUE(log.Contains("[flv output: 'file'] FLV file output complete"));

    const std::vector<uint8_t> bytes = vktest::FlvTagReader::FileBytes(path);
    const std::optional<std::vector<vktest::FlvTag>> tags = vktest::FlvTagReader::Parse(bytes);
    ASSERT_TRUE(tags);
    ASSERT_GE(VideoTags(path), 10u);
    EXPECT_EQ((*tags)[0].type, 18);
    EXPECT_EQ((*tags)[1].type, 8) << "the audio sequence header";
    EXPECT_EQ((*tags)[2].type, 9) << "the video sequence header";
    // At byte 42: "duration" then "fileSize", each a name and an AMF number.
    ASSERT_GT(bytes.size(), 80u);
    // Bytes 42 and 43 hold the name length, 44 to 51 the name, 52 the number marker and 53 to 60
    // the value. The second entry repeats this from 61: name at 63 to 70, marker at 71, value at
    // 72 to 79.
    EXPECT_EQ(std::string(bytes.begin() + 44, bytes.begin() + 52), "duration");
    EXPECT_EQ(std::string(bytes.begin() + 63, bytes.begin() + 71), "fileSize");
    const double duration = AmfNumberAt(bytes, 53);
    const double size = AmfNumberAt(bytes, 72);
    EXPECT_EQ(size, static_cast<double>(bytes.size()));
    // The duration is the time of the last tag in seconds, so a last tag at 1500 ms would give
    // 1.5.
    EXPECT_DOUBLE_EQ(duration, (*tags).back().timeMs / 1000.0);
    EXPECT_GT(duration, 0.5);

    const std::string probeLog = dir.File("ffprobe.txt");
    // With nw=1 ffprobe prints plain key=value lines without section wrappers, which the searches
    // below depend on.
    vktest::ChildProcess::Run({"ffprobe", "-v", "error", "-show_entries", "format=duration,size:stream=codec_name",
                               "-of", "default=nw=1", path},
                              probeLog);
    const std::string probe = dir.Read("ffprobe.txt");
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    EXPECT_NE(probe.find("size=" + std::to_string(bytes.size())), std::string::npos) << probe;
    const size_t at = probe.find("duration=");
    ASSERT_NE(at, std::string::npos) << probe;
    // Skips the nine characters of "duration="; stod then stops at the line's end.
    EXPECT_NEAR(std::stod(probe.substr(at + 9)), duration, 0.15) << probe;

    // Released before the encoder pair leaves scope, so the output goes ahead of the encoders it
    // uses.
    obs_output_release(output);
}

// Both encoders are attached, so that the missing folder and not a missing encoder is what fails
// the start. The failure has to show in the return value as well as in the log.
TEST_F(FlvFileOutputMediaTest, UnwritablePathFailsTheStart) {
    onair_test::LogCapture log;
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "path", "/nonexistent-folder/out.flv");
    obs_output_t* output = obs_output_create("flv_output", "bad", settings, nullptr);
    obs_data_release(settings);
    ReplayEncoders::Pair encoders;
    obs_output_set_video_encoder(output, encoders.video);
    obs_output_set_audio_encoder(output, encoders.audio, 0);
    EXPECT_FALSE(obs_output_start(output));
    EXPECT_TRUE(log.Contains("[flv output: 'bad'] Unable to open FLV file '/nonexistent-folder/out.flv'"));
    obs_output_release(output);
}
