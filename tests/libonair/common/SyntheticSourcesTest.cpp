// The synthetic capture kinds: paced frames and tone blocks on the manual clock, and their device lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/CoreContext.h"
#include "common/EngineFormats.h"
#include "common/ModuleTable.h"
#include "common/SyntheticDevices.h"
#include "common/TestPatternSource.h"
#include "common/ToneSource.h"
#include "libonair/EngineTestSupport.h"
#include "support/TempDir.h"
#include "win/Clock.h"

using onair_test::ModuleRows;
using onair_test::ScratchProfile;

namespace {

using obs_func::CoreContext;
using obs_func::kEngineFormatARGB;
using obs_func::kEngineFormatBGRX;
using obs_func::kEngineFormatI420;
using obs_func::kEngineFormatI444;
using obs_func::kEngineFormatNV12;
using obs_func::kEngineFormatUYVY;
using obs_func::kEngineFormatYUY2;
using obs_func::kEngineFormatYVYU;
using obs_func::ModuleTable;
using obs_func::obs_source_info;
using obs_func::obs_source_t;
using obs_func::SyntheticDeviceKind;
using obs_func::SyntheticDevices;
using obs_func::TestPatternSource;
using obs_func::ToneSource;

// Drives the synthetic camera, screen, window and audio kinds through the module table, as real
// capture modules would be. A test installs a kind under a row, sets its format or tone, and makes
// a source, whose thread then sleeps on the manual clock. Advancing the clock by one interval and
// waiting until the thread blocks again yields exactly one frame or block, with no real time
// involved. Formats, clips and plugged devices are static settings, so they are set before the
// source is made.
class SyntheticSourcesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(context_.startup("zh-CN", nullptr), nullptr); }
    // The plugged devices are static and would otherwise turn up in the lists of later tests.
    void TearDown() override { SyntheticDevices::Clear(); }

    // Registers the module table's row of `id` into the context and makes a source of it.
    obs_source_t* Make(const std::string& id) {
        obs_source_info row{};
        EXPECT_TRUE(ModuleTable::Source(id, &row));
        // The row is registered under the caller's id, so that createSource below finds it by the
        // same text.
        row.id = id.c_str();
        context_.registerSource(&row, sizeof(row));
        return context_.createSource(id.c_str(), "video", nullptr, nullptr);
    }

    // Members are destroyed in reverse order, so the context goes before the profile it was built
    // on and before the module rows.
    ModuleRows rows_;
    ScratchProfile profile_;
    CoreContext context_{profile_};
};

TEST_F(SyntheticSourcesTest, PatternFramesFollowTheirRateOnTheManualClock) {
    win::ScopedManualClock clock;
    TestPatternSource::Install(rows_.Add("pattern"), TestPatternSource::Role::Camera);
    TestPatternSource::SetFormat({64, 48, 20, kEngineFormatI420});
    // The count is shared by the whole process, so the test measures growth and not the total.
    const uint64_t before = TestPatternSource::FramesDelivered();
    obs_source_t* source = Make("pattern");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(TestPatternSource::Alive(), 1);
    // Waits until the frame thread is asleep on the clock. Advancing earlier could move time
    // before the thread has set its deadline, and the frame count would then depend on scheduling.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    EXPECT_EQ(TestPatternSource::FramesDelivered(), before);

    for (int i = 0; i < 10; ++i) {  // ten frame intervals of 50 ms, each one sent before the next
        clock->Advance(50);
        ASSERT_TRUE(clock->WaitForBlocked(1));
    }
    EXPECT_EQ(TestPatternSource::FramesDelivered(), before + 10);
    // At 20 frames a second the interval is 50 ms, so one millisecond short of it no eleventh
    // frame may appear.
    clock->Advance(49);
    ASSERT_TRUE(clock->WaitForBlocked(1));
    EXPECT_EQ(TestPatternSource::FramesDelivered(), before + 10);

    {
        std::lock_guard<std::mutex> lock(source->async_mutex);
        EXPECT_TRUE(source->async_has_frame);
        EXPECT_EQ(source->async_frame.width, 64u);
        EXPECT_EQ(source->async_frame.height, 48u);
        // The integer division rounds down to the last whole interval: a clock at 549 ms gives 500
        // ms, or 500,000,000 ns. The stamp is thus the time the frame was due, not the time now.
        EXPECT_EQ(source->async_frame.timestamp, clock->NowMs() / 50 * 50 * 1'000'000);
    }
    EXPECT_EQ(obs_source_get_width(source), 64u);
    context_.releaseSource(source);  // its frame thread stops before the clock goes
    EXPECT_EQ(TestPatternSource::Alive(), 0);
}

TEST_F(SyntheticSourcesTest, PatternShowsTheBarsInEachFormat) {
    win::ScopedManualClock clock;
    TestPatternSource::Install(rows_.Add("pattern"), TestPatternSource::Role::Screen);
    struct Case {
        int format;
        int plane;
        size_t offset;  // byte of row 0 inside bar 1 (red)
        uint8_t want;
    };
    // Each offset lands on pixel 20 of row 0. Halved chroma planes have it at sample 10, which is
    // byte 20 in NV12 because U and V alternate. In the packed 4:2:2 formats pixel 20 starts at
    // byte 40, and the byte after it is U in YUY2, V in YVYU and luma in UYVY. The four-byte
    // formats start it at byte 80, with blue first and red at +2.
    const Case cases[] = {
        {kEngineFormatI420, 0, 20, TestPatternSource::BarColour(1).y},
        {kEngineFormatI420, 2, 10, TestPatternSource::BarColour(1).v},
        {kEngineFormatNV12, 1, 2 * 10, TestPatternSource::BarColour(1).u},
        {kEngineFormatYUY2, 0, 40 + 1, TestPatternSource::BarColour(1).u},
        {kEngineFormatYVYU, 0, 40 + 1, TestPatternSource::BarColour(1).v},
        {kEngineFormatUYVY, 0, 40 + 1, TestPatternSource::BarColour(1).y},
        {kEngineFormatARGB, 0, 80 + 2, TestPatternSource::BarColour(1).r},
        {kEngineFormatBGRX, 0, 80 + 0, TestPatternSource::BarColour(1).b},
        {kEngineFormatI444, 1, 20, TestPatternSource::BarColour(1).u},
    };
    for (const Case& c : cases) {
        // The format is set before the source is made. At 10 frames a second, the 100 ms advance
        // below brings one frame.
        TestPatternSource::SetFormat({64, 8, 10, c.format});
        obs_source_t* source = Make("pattern");
        ASSERT_TRUE(clock->WaitForBlocked(1));
        clock->Advance(100);
        ASSERT_TRUE(clock->WaitForBlocked(1));
        {
            std::lock_guard<std::mutex> lock(source->async_mutex);
            ASSERT_TRUE(source->async_has_frame) << "format " << c.format;
            EXPECT_EQ(source->async_frame.format, c.format);
            ASSERT_NE(source->async_frame.data[c.plane], nullptr) << "format " << c.format;
            EXPECT_EQ(source->async_frame.data[c.plane][c.offset], c.want) << "format " << c.format;
        }
        // The source is released inside the loop so that its thread is gone before the next one
        // starts; a leftover sleeper would satisfy WaitForBlocked(1) too early.
        context_.releaseSource(source);
    }
    EXPECT_EQ(TestPatternSource::Alive(), 0);
}

TEST_F(SyntheticSourcesTest, PatternReplaysAClipOfI420FramesInALoop) {
    win::ScopedManualClock clock;
    vktest::TempDir dir("clip");
    // Three 8 x 4 frames whose luma is 10, 20 and 30.
    std::string bytes;
    // One frame is 32 luma bytes and two chroma planes of 4 x 2, 16 bytes together, so the clip is
    // three frames of 48 bytes.
    for (char luma : {10, 20, 30}) bytes += std::string(8 * 4, luma) + std::string(2 * 4 * 2, 'c');
    TestPatternSource::Install(rows_.Add("pattern"), TestPatternSource::Role::Camera);
    TestPatternSource::SetFormat({8, 4, 10, kEngineFormatNV12});
    TestPatternSource::SetClip(dir.Write("clip.yuv", bytes));
    obs_source_t* source = Make("pattern");
    // The clip is a static setting, so it is cleared at once for later sources. The source already
    // made goes on playing it, as the loop below shows.
    TestPatternSource::SetClip({});
    ASSERT_TRUE(clock->WaitForBlocked(1));
    // The fourth value is 10 again: after the third frame the clip starts over.
    for (uint8_t want : {10, 20, 30, 10}) {
        clock->Advance(100);
        ASSERT_TRUE(clock->WaitForBlocked(1));
        // The lock ends with each pass of the loop, which leaves the frame thread free to deliver
        // when the clock next moves.
        std::lock_guard<std::mutex> lock(source->async_mutex);
        ASSERT_TRUE(source->async_has_frame);
        EXPECT_EQ(source->async_frame.format, kEngineFormatI420) << "a clip is I420 whatever the format said";
        EXPECT_EQ(source->async_frame.data[0][8 * 4 - 1], want);
        EXPECT_EQ(source->async_frame.data[2][3], 'c');
    }
    context_.releaseSource(source);
}

TEST_F(SyntheticSourcesTest, PatternWritesItsRateAsRealFpsOnUpdate) {
    TestPatternSource::Install(rows_.Add("pattern"), TestPatternSource::Role::Camera);
    TestPatternSource::SetFormat({32, 32, 25, kEngineFormatI420});
    obs_source_t* source = Make("pattern");
    // An update with null settings still reaches the kind, which writes its rate into the source's
    // own settings.
    obs_source_update(source, nullptr);
    obs_data_t* settings = obs_source_get_settings(source);
    EXPECT_EQ(obs_data_get_int(settings, "realfps"), 25);
    obs_data_release(settings);
    context_.releaseSource(source);
}

// Gathers what the callback sees. The callback runs on the tone's thread while the test reads from
// its own, so both sides take the mutex.
struct ToneCapture {
    std::mutex mutex;
    int blocks = 0;
    uint32_t frames = 0, rate = 0;
    enum audio_format format = AUDIO_FORMAT_UNKNOWN;
    enum speaker_layout speakers = SPEAKERS_UNKNOWN;
    int32_t peak = 0;
};

void OnTone(void* param, obs_source_t*, const struct obs_source_audio* audio, bool) {
    auto* capture = static_cast<ToneCapture*>(param);
    std::lock_guard<std::mutex> lock(capture->mutex);
    ++capture->blocks;
    capture->frames = audio->frames;
    capture->rate = audio->samples_per_sec;
    capture->format = audio->format;
    capture->speakers = audio->speakers;
    const auto* samples = reinterpret_cast<const int32_t*>(audio->data[0]);
    // Both channels are interleaved in plane 0, so 480 frames are 960 samples. The peak is kept
    // over all blocks.
    for (uint32_t i = 0; i < audio->frames * 2; ++i) capture->peak = std::max(capture->peak, std::abs(samples[i]));
}

TEST_F(SyntheticSourcesTest, ToneBlocksReachTheCaptureCallbacksAtTheirRate) {
    win::ScopedManualClock clock;
    ToneSource::Install(rows_.Add("tone"), ToneSource::Role::Plain);
    // A block of 480 frames at 48000 a second lasts 10 ms, so each 10 ms step below brings one
    // block.
    ToneSource::SetTone({1000, 0.5, 480});
    obs_source_t* source = Make("tone");
    ToneCapture capture;
    // The callback is added before the clock first moves, so no block is missed and the count can
    // be exact.
    obs_source_add_audio_capture_callback(source, OnTone, &capture);
    ASSERT_TRUE(clock->WaitForBlocked(1));
    for (int i = 0; i < 10; ++i) {
        clock->Advance(10);
        ASSERT_TRUE(clock->WaitForBlocked(1));
    }
    {
        std::lock_guard<std::mutex> lock(capture.mutex);
        EXPECT_EQ(capture.blocks, 10);
        EXPECT_EQ(capture.frames, 480u);
        EXPECT_EQ(capture.rate, 48000u);
        EXPECT_EQ(capture.format, AUDIO_FORMAT_32BIT);
        EXPECT_EQ(capture.speakers, SPEAKERS_STEREO);
        // An amplitude of 0.5 is half of the 32-bit full scale. The one percent margin allows for
        // samples that miss the very top of the wave.
        EXPECT_NEAR(capture.peak, 0.5 * 2147483647.0, 0.01 * 2147483647.0);
    }
    // Removed while the capture is still alive, since the tone's thread writes through this
    // pointer.
    obs_source_remove_audio_capture_callback(source, OnTone, &capture);
    context_.releaseSource(source);
    EXPECT_EQ(ToneSource::Alive(), 0);
}

// The (name, value) items of a property set's list.
std::vector<std::pair<std::string, std::string>> ListItems(obs_properties_t* props, const char* name) {
    std::vector<std::pair<std::string, std::string>> items;
    obs_property_t* list = obs_properties_get(props, name);
    // A missing list gives an empty result, the same as a list without items.
    if (list == nullptr) return items;
    for (size_t i = 0; i < obs_property_list_item_count(list); ++i) {
        // A list holds either strings or integers. Integers are turned into decimal text, so that
        // window handles and device ids compare in the same way.
        const bool text = obs_property_list_format(list) == OBS_COMBO_FORMAT_STRING;
        items.emplace_back(
            obs_property_list_item_name(list, i),
            text ? obs_property_list_item_string(list, i) : std::to_string(obs_property_list_item_int(list, i)));
    }
    return items;
}

TEST_F(SyntheticSourcesTest, PropertiesListThePluggedDevicesInTheModulesIdForms) {
    TestPatternSource::Install(rows_.Add("camera"), TestPatternSource::Role::Camera);
    TestPatternSource::Install(rows_.Add("window"), TestPatternSource::Role::Window);
    ToneSource::Install(rows_.Add("microphone"), ToneSource::Role::Microphone);
    ToneSource::Install(rows_.Add("speaker"), ToneSource::Role::Speaker);
    const std::string cameraId = SyntheticDevices::PlugCamera("Cam #1:front", "\\\\?\\usb#vid:1");
    // Within the name and the path, '#' becomes #22 and ':' becomes #3A. The one plain colon left
    // is therefore the separator between the two, however many the parts contained.
    EXPECT_EQ(cameraId, "Cam #221#3Afront:\\\\?\\usb#22vid#3A1");
    SyntheticDevices::PlugAudio(SyntheticDeviceKind::Microphone, "Mic", "{0.0.1.00000000}.{mic-1}");
    SyntheticDevices::PlugAudio(SyntheticDeviceKind::Speaker, "Speakers", "{0.0.0.00000000}.{out-1}");
    // A window's id is its handle in decimal: 0x4242 is 16962.
    EXPECT_EQ(SyntheticDevices::PlugWindow("Notes:notes.exe", 0x4242), std::to_string(0x4242));

    auto props = [](const char* id) {
        obs_source_info row{};
        ModuleTable::Source(id, &row);
        // The properties are asked for with null data, since no source exists here. The caller
        // owns the set that comes back and destroys it.
        return row.get_properties(nullptr);
    };
    obs_properties_t* cameras = props("camera");
    EXPECT_EQ(ListItems(cameras, "video_device_id"),
              (std::vector<std::pair<std::string, std::string>>{{"Cam #1:front", cameraId}}));
    obs_properties_destroy(cameras);
    obs_properties_t* mics = props("microphone");
    EXPECT_EQ(ListItems(mics, "device_id"),
              (std::vector<std::pair<std::string, std::string>>{{"Mic", "{0.0.1.00000000}.{mic-1}"}}));
    obs_properties_destroy(mics);
    obs_properties_t* speakers = props("speaker");
    EXPECT_EQ(ListItems(speakers, "device_id").size(), 1u);
    obs_properties_destroy(speakers);
    obs_properties_t* windows = props("window");
    EXPECT_EQ(ListItems(windows, "window"),
              (std::vector<std::pair<std::string, std::string>>{{"Notes:notes.exe", std::to_string(0x4242)}}));
    obs_properties_destroy(windows);

    EXPECT_TRUE(SyntheticDevices::Unplug(cameraId));
    // The id is no longer plugged in, so a second unplug answers false.
    EXPECT_FALSE(SyntheticDevices::Unplug(cameraId));
    // The set has to be asked for again, because the earlier one was destroyed and listed the
    // devices of its own time.
    cameras = props("camera");
    EXPECT_TRUE(ListItems(cameras, "video_device_id").empty());
    obs_properties_destroy(cameras);
    // Plugged again, the camera comes back under the same id.
    EXPECT_EQ(SyntheticDevices::PlugCamera("Cam #1:front", "\\\\?\\usb#vid:1"), cameraId);
}

}  // namespace
