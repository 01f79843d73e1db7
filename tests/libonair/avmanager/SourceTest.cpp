// A device's capture source: kinds registered from the module table, creation by kind index and the setters.
#include <gtest/gtest.h>

#include <string>

#include "avmanager/Source.h"
#include "common/ModuleTable.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"

using avmanager::Source;
using obs_func::CoreContext;
using obs_func::ModuleTable;
using onair_test::LogCapture;
using onair_test::ModuleRows;
using onair_test::ProbeKind;
using onair_test::ScratchProfile;

namespace {

using obs_func::obs_source_t;

// Covers a device's capture source from the registration of its kind to its release. The fixture
// starts a context and fills one module table row per identifier listed here with a probe kind;
// constructing a Source then registers the filled rows with that context. Tests create a source by
// kind index, call setters and read the outcome from the source's settings, the context's output
// channels or the probe's counters. Rows must be filled or removed before the Source is
// constructed, since that is when they are read.
const char* const kSourceIds[] = {
    "dshow_input",     "wasapi_input_capture", "wasapi_output_capture", "waveaudio_input_capture",
    "monitor_capture", "window_capture",       "ffmpeg_source"};

class SourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The probe's counters and switches are reached through static functions and so are shared
        // by all tests; resetting them first keeps one test's calls out of the next one's counts.
        ProbeKind::Reset();
        ASSERT_NE(context_.startup("zh-CN", nullptr), nullptr);
        for (const char* id : kSourceIds) ModuleTable::SetSource(rows_.Add(id), ProbeKind::Info(nullptr, 0));
    }

    ModuleRows rows_;
    ScratchProfile profile_;
    // Built from profile_, so it has to be declared after it. Destruction runs the other way
    // round, and the context goes while the profile and the rows still exist.
    CoreContext context_{profile_};
};

TEST_F(SourceTest, ConstructionRegistersTheFilledKindsWithTheEnginesFlags) {
    Source source(&context_, profile_);
    const auto& kinds = context_.core()->source_types;
    ASSERT_EQ(kinds.size(), 7u);
    const struct {
        const char* id;
        uint32_t flags;
        bool tick, show, activate;
    } want[] = {
        {"dshow_input", 135, false, true, false},
        {"wasapi_input_capture", 642, false, false, false},
        {"wasapi_output_capture", 642, false, false, false},
        {"waveaudio_input_capture", 642, false, false, false},
        {"monitor_capture", 141, true, false, false},
        {"window_capture", 13, true, false, false},
        {"ffmpeg_source", 135, false, false, true},
    };
    // Kinds are matched with the expected rows by position, so this loop also fixes the order of
    // registration.
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_STREQ(kinds[i].id, want[i].id);
        EXPECT_EQ(kinds[i].output_flags, want[i].flags) << want[i].id;
        EXPECT_EQ(kinds[i].type, OBS_SOURCE_TYPE_INPUT);
        // The optional callbacks are compared as present or absent, so one passed on for the wrong
        // kind fails just as a missing one does.
        EXPECT_EQ(kinds[i].video_tick != nullptr, want[i].tick) << want[i].id;
        EXPECT_EQ(kinds[i].show != nullptr, want[i].show) << want[i].id;
        EXPECT_EQ(kinds[i].activate != nullptr, want[i].activate) << want[i].id;
        EXPECT_EQ(kinds[i].audio_render, nullptr) << "members the engine does not take stay empty";
    }
    // All seven kinds are inputs, so the context lists them a second time among its input types.
    EXPECT_EQ(context_.core()->input_types.size(), 7u);
    EXPECT_TRUE(context_.core()->output_types.empty()) << "output rows not filled yet are skipped";
}

TEST_F(SourceTest, UnfilledRowsAreSkipped) {
    // Both rows go before the constructor reads the table, which leaves 7 - 2 = 5 kinds to
    // register.
    ModuleTable::Remove("dshow_input");
    ModuleTable::Remove("ffmpeg_source");
    Source source(&context_, profile_);
    EXPECT_EQ(context_.core()->source_types.size(), 5u);
}

TEST_F(SourceTest, CreateTakesIndexesOneToSixOnce) {
    // Several kinds share a source name, so only the identifier tells a camera from a window. The
    // registered wasapi_input_capture has no index here: the microphone's index 4 makes
    // waveaudio_input_capture.
    const struct {
        int index;
        const char* id;
        const char* name;
    } kinds[] = {
        {1, "dshow_input", "video"},           {2, "window_capture", "video"},
        {3, "monitor_capture", "video"},       {4, "waveaudio_input_capture", "audio"},
        {5, "wasapi_output_capture", "audio"}, {6, "ffmpeg_source", "media"},
    };
    for (const auto& kind : kinds) {
        // A Source that already holds a source refuses another create, so each index gets a fresh
        // one.
        Source source(&context_, profile_);
        obs_source_t* made = source.create(kind.index);
        ASSERT_NE(made, nullptr) << kind.index;
        EXPECT_STREQ(obs_func::obs_source_get_id(made), kind.id);
        EXPECT_STREQ(obs_func::obs_source_get_name(made), kind.name);
        EXPECT_EQ(made->kind_index, kind.index);
        EXPECT_EQ(source.type(), kind.index);
        EXPECT_EQ(source.getType(), kind.index);
        EXPECT_EQ(source.obsSource(), made);
        EXPECT_EQ(source.create(kind.index), nullptr) << "a second create keeps the first source";
        EXPECT_EQ(source.obsSource(), made);
        source.release();
        EXPECT_EQ(source.obsSource(), nullptr);
    }
    // The values just outside 1 to 6 and a negative one; a refused index leaves the type at 0, as
    // if create had not been called.
    for (int index : {0, 7, -1}) {
        Source source(&context_, profile_);
        EXPECT_EQ(source.create(index), nullptr) << index;
        EXPECT_EQ(source.type(), 0);
    }
    // A Source may be constructed without a context, but then it can create nothing.
    Source orphan(nullptr, profile_);
    EXPECT_EQ(orphan.create(1), nullptr);
}

TEST_F(SourceTest, AKindWithoutItsModuleOrWithoutModuleDataCreatesNothing) {
    ModuleTable::Remove("waveaudio_input_capture");
    Source missing(&context_, profile_);
    LogCapture log;
    EXPECT_EQ(missing.create(avmanager::kSourceMicrophone), nullptr) << "it would capture nothing";
    EXPECT_EQ(missing.obsSource(), nullptr);
    EXPECT_EQ(missing.type(), 0);
    EXPECT_TRUE(log.Contains("waveaudio_input_capture")) << "the context names the kind it has not";

    // This time the kind is registered but its create callback yields no module data. Source
    // counts that as a failure and answers null rather than keeping a source that could deliver
    // nothing.
    ProbeKind::CreateSucceeds() = false;
    Source empty(&context_, profile_);
    EXPECT_EQ(empty.create(avmanager::kSourceCamera), nullptr);
    // The switch is shared between tests, so it is turned back on as soon as the refused create is
    // done.
    ProbeKind::CreateSucceeds() = true;
    EXPECT_EQ(context_.core()->first_source, nullptr) << "the refused sources are released";
}

TEST_F(SourceTest, SettersAnswerFalseWithoutASource) {
    Source source(&context_, profile_);
    EXPECT_FALSE(source.setScale(0, 0, 10, 10));
    EXPECT_FALSE(source.setWindow(0x10, 15, 1));
    EXPECT_FALSE(source.setMediaFile("/tmp/a.mp4", false));
    EXPECT_FALSE(source.setDevice("cam"));
    source.release();  // nothing to release
    // The refusal happens before any settings are passed on, so the probe sees no update at all.
    EXPECT_EQ(ProbeKind::Calls().update, 0);
}

TEST_F(SourceTest, ScreenAndWindowSettersWriteTheirKeys) {
    config_set_uint(profile_, "Video", "ScaleCX", 1280);
    config_set_uint(profile_, "Video", "ScaleCY", 720);
    Source screen(&context_, profile_);
    ASSERT_NE(screen.create(avmanager::kSourceScreen), nullptr);
    EXPECT_FALSE(screen.setDevice("screen")) << "a screen has no device";
    EXPECT_TRUE(screen.setScale(1, 2, 3, 4));
    // The getter returns a reference that the caller owns, hence the matching obs_data_release
    // after the checks here and in the other tests.
    obs_data_t* s = obs_func::obs_source_get_settings(screen.obsSource());
    // The scaled size comes from the profile, while the numbers passed to setScale land in the
    // side keys: the first in left, the fourth in bottom.
    EXPECT_EQ(obs_data_get_int(s, "scalewidth"), 1280);
    EXPECT_EQ(obs_data_get_int(s, "scaleheight"), 720);
    EXPECT_EQ(obs_data_get_int(s, "left"), 1);
    EXPECT_EQ(obs_data_get_int(s, "bottom"), 4);
    obs_data_release(s);

    Source window(&context_, profile_);
    ASSERT_NE(window.create(avmanager::kSourceWindow), nullptr);
    EXPECT_FALSE(window.setDevice("window"));
    // The value needs more than 32 bits, so a handle cut down to an int anywhere on its way into
    // the settings would not compare equal.
    const intptr_t handle = static_cast<intptr_t>(0x7f0012345678);
    EXPECT_TRUE(window.setWindow(handle, 12, 2));
    s = obs_func::obs_source_get_settings(window.obsSource());
    EXPECT_TRUE(obs_data_get_bool(s, "active"));
    EXPECT_EQ(obs_data_get_int(s, "handle"), handle);
    EXPECT_EQ(obs_data_get_int(s, "scalewidth"), 1280);
    EXPECT_EQ(obs_data_get_int(s, "fps"), 12);
    EXPECT_EQ(obs_data_get_int(s, "capturewtyle"), 2);
    obs_data_release(s);
    // One update for setScale and one for setWindow; the refused setDevice calls add none.
    EXPECT_EQ(ProbeKind::Calls().update, 2);
    screen.release();
    window.release();
}

TEST_F(SourceTest, ACamerasReportedRateCapsTheProfilesFrameRateDefaults) {
    struct Case {
        long long realFps;
        long long want;
    };
    // The lower of the two rates wins: a camera reporting 30 leaves the default of 20 alone, and
    // one reporting 15 brings it down to 15.
    for (const Case c : {Case{30, 20}, Case{15, 15}}) {
        ScratchProfile profile;
        // The rates are set as defaults because the defaults are what setDevice lowers; the checks
        // below read them with the default getters for the same reason.
        config_set_default_uint(profile, "Video", "FPSNum", 20);
        config_set_default_uint(profile, "Video", "FPSInt", 20);
        config_set_default_string(profile, "Video", "FPSCommon", "20");
        config_set_uint(profile, "Video", "OutputCX", 960);
        config_set_uint(profile, "Video", "OutputCY", 544);
        ProbeKind::RealFps() = c.realFps;
        // The Source takes this round's own profile, not the fixture's that the context uses, so a
        // rate lowered in one round cannot affect another.
        Source camera(&context_, profile);
        ASSERT_NE(camera.create(avmanager::kSourceCamera), nullptr);
        EXPECT_TRUE(camera.setDevice("Cam:path"));
        obs_data_t* s = obs_func::obs_source_get_settings(camera.obsSource());
        EXPECT_EQ(obs_data_get_int(s, "res_type"), 1);
        EXPECT_STREQ(obs_data_get_string(s, "resolution"), "960x544");
        EXPECT_STREQ(obs_data_get_string(s, "video_device_id"), "Cam:path");
        EXPECT_TRUE(obs_data_get_bool(s, "active"));
        obs_data_release(s);
        EXPECT_EQ(config_get_default_uint(profile, "Video", "FPSNum"), static_cast<uint64_t>(c.want));
        EXPECT_EQ(config_get_default_uint(profile, "Video", "FPSInt"), static_cast<uint64_t>(c.want));
        EXPECT_STREQ(config_get_default_string(profile, "Video", "FPSCommon"), std::to_string(c.want).c_str());
        camera.release();
    }
}

TEST_F(SourceTest, AudioDevicesGoOnTheirChannels) {
    Source microphone(&context_, profile_);
    Source speaker(&context_, profile_);
    ASSERT_NE(microphone.create(avmanager::kSourceMicrophone), nullptr);
    ASSERT_NE(speaker.create(avmanager::kSourceSpeaker), nullptr);
    EXPECT_TRUE(microphone.setDevice("{mic}"));
    EXPECT_TRUE(speaker.setDevice("{out}"));
    // The microphone belongs on channel 0 and the speaker on channel 1, whichever of them is set
    // first.
    EXPECT_EQ(context_.getOutputSource(0), microphone.obsSource());
    EXPECT_EQ(context_.getOutputSource(1), speaker.obsSource());
    obs_data_t* s = obs_func::obs_source_get_settings(microphone.obsSource());
    EXPECT_STREQ(obs_data_get_string(s, "device_id"), "{mic}");
    EXPECT_TRUE(obs_data_get_bool(s, "active"));
    obs_data_release(s);
    // Releasing one device empties its own channel only; the speaker has to stay audible on
    // channel 1.
    microphone.release();
    EXPECT_EQ(context_.getOutputSource(0), nullptr);
    EXPECT_EQ(context_.getOutputSource(1), speaker.obsSource());
    speaker.release();
    EXPECT_EQ(context_.getOutputSource(1), nullptr);
    // Each source is destroyed once, which can happen only after both its channel and its Source
    // have let go of it.
    EXPECT_EQ(ProbeKind::Calls().destroy, 2);
}

TEST_F(SourceTest, ReleasingAMediaSourceEmptiesChannelTwoAndDropsBothReferences) {
    Source media(&context_, profile_);
    ASSERT_NE(media.create(avmanager::kSourceMedia), nullptr);
    // For a media source the device string is a file path and ends up in local_file.
    EXPECT_TRUE(media.setDevice("/media/lesson.mp4"));
    obs_source_t* made = media.obsSource();
    EXPECT_EQ(context_.getOutputSource(2), made);
    obs_data_t* s = obs_func::obs_source_get_settings(made);
    EXPECT_TRUE(obs_data_get_bool(s, "looping"));
    EXPECT_TRUE(obs_data_get_bool(s, "is_local_file"));
    EXPECT_FALSE(obs_data_get_bool(s, "advanced"));
    EXPECT_STREQ(obs_data_get_string(s, "local_file"), "/media/lesson.mp4");
    obs_data_release(s);
    media.release();
    EXPECT_EQ(context_.getOutputSource(2), nullptr);
    // The channel and the Source each held a reference. The single destroy call and the empty
    // source list show that both are gone, as one left over would keep the source alive.
    EXPECT_EQ(ProbeKind::Calls().destroy, 1);
    EXPECT_EQ(context_.core()->first_source, nullptr);
}

TEST_F(SourceTest, WithoutAGlobalCoreNoEncoderIsRegistered) {
    // The row is filled, so what keeps the encoder from being registered is only that libobs's
    // global core is not running; the context's own startup does not start it.
    struct obs_encoder_info encoder {};
    ModuleTable::SetEncoder(rows_.Add("obs_x264"), encoder);
    LogCapture log;
    Source source(&context_, profile_);
    EXPECT_FALSE(obs_initialized());
    EXPECT_FALSE(log.Contains("obs_x264"));
}

}  // namespace
