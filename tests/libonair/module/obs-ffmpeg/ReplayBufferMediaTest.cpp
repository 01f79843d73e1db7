// The replay buffer: its save hotkey writes the queued packets to a new file through the muxer program; the file
// starts on a key frame with rebased times.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "OutputWatch.h"
#include "common/KeyValueStore.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "libonair/module/obs-outputs/ReplayEncoders.h"
#include "module/obs-ffmpeg/MuxPipe.h"
#include "module/obs-ffmpeg/ReplayBuffer.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

using onair_modules::MuxPipe;
using onair_modules::ReplayBuffer;
using onair_test::ReplayEncoders;

namespace {

using onair_test::OutputWatch;

// Runs the replay buffer with real encoders for a little over a second, triggers its save hotkey
// and inspects the saved file with ffprobe. The fixture registers the output kind and stores the
// path of the muxer program in the settings. The hotkey is looked up by name after the output is
// created, and the log line about the written file is awaited before the file is probed.
obs_hotkey_id SaveHotkey() {
    obs_hotkey_id found = OBS_INVALID_HOTKEY_ID;
    obs_enum_hotkeys(
        [](void* data, obs_hotkey_id id, obs_hotkey_t* hotkey) {
            if (std::string(obs_hotkey_get_name(hotkey)) == "ReplayBuffer.Save")
                *static_cast<obs_hotkey_id*>(data) = id;
            // True continues the enumeration, so if several hotkeys bear this name the last one
            // found is returned.
            return true;
        },
        &found);
    return found;
}

class ReplayBufferMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        ASSERT_TRUE(ReplayEncoders::Install()) << ReplayEncoders::Failure();
        const struct obs_output_info info = ReplayBuffer::Info();
        obs_register_output(&info);
        VKLIVE_COMMON::Settings().Set(MuxPipe::kProgramKey, VK_MUXER_PROGRAM);
    }
    void TearDown() override {
        // The settings are reached through a global accessor, so the path is emptied here and does
        // not carry over to later tests.
        VKLIVE_COMMON::Settings().Set(MuxPipe::kProgramKey, "");
        GlobalCoreTest::TearDown();
    }
};

}  // namespace

TEST_F(ReplayBufferMediaTest, SaveHotkeyWritesAFileStartingOnAKeyFrame) {
    vktest::TempDir dir("replay");
    obs_data_t* settings = obs_data_create();
    obs_data_set_string(settings, "directory", dir.Path().c_str());
    obs_data_set_string(settings, "extension", "mkv");
    obs_data_set_string(settings, "format", "replay");
    obs_data_set_int(settings, "max_time_sec", 1);
    obs_output_t* output = obs_output_create("replay_buffer", "replay", settings, nullptr);
    obs_data_release(settings);
    ReplayEncoders::Pair encoders;
    obs_output_set_video_encoder(output, encoders.video);
    obs_output_set_audio_encoder(output, encoders.audio, 0);
    const obs_hotkey_id hotkey = SaveHotkey();
    ASSERT_NE(hotkey, OBS_INVALID_HOTKEY_ID);

    onair_test::LogCapture log;
    ASSERT_TRUE(obs_output_start(output));
    // Packets flow in real time; the trimming itself is ReplayQueueTest's.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    // libobs ignores obs_hotkey_trigger_routed_callback unless rerouting is enabled, so this call
    // has to come first.
    obs_hotkey_enable_callback_rerouting(true);
    obs_hotkey_trigger_routed_callback(hotkey, true);
    const std::string path = dir.File("replay.mkv");
    ASSERT_TRUE(OutputWatch::WaitFor(
        [&] { return log.Contains("[ffmpeg muxer: 'replay'] Wrote replay buffer to '" + path + "'"); }));
    obs_output_force_stop(output);
    obs_output_release(output);

    // The interval %+#1 stops after one packet, so key_frame and pts_time describe the first video
    // frame. The duration comes from the container and covers the whole file.
    vktest::ChildProcess::Run(
        {"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=key_frame,pts_time",
         "-read_intervals", "%+#1", "-show_entries", "format=duration", "-of", "default=nw=1", path},
        dir.File("probe.txt"));
    const std::string probe = dir.Read("probe.txt");
    EXPECT_NE(probe.find("key_frame=1"), std::string::npos) << probe;
    const size_t at = probe.find("pts_time=");
    ASSERT_NE(at, std::string::npos) << probe;
    // Both "pts_time=" and "duration=" are 9 characters long, hence the same offset; atof stops at
    // the end of the line.
    EXPECT_LT(std::atof(probe.c_str() + at + 9), 0.1) << probe;
    const size_t duration = probe.find("duration=");
    ASSERT_NE(duration, std::string::npos) << probe;
    // The bound is loose because the saved length depends on real-time pacing and on where the key
    // frames fall.
    EXPECT_GT(std::atof(probe.c_str() + duration + 9), 0.3) << probe;
}
