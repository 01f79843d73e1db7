// The video and audio output settings opening real libobs outputs (label media: libobs's global core runs).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "avmanager/avhandle/AudioOutputSettings.h"
#include "avmanager/avhandle/VideoOutputSettings.h"
#include "common/CoreContext.h"
#include "common/ObsExt.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"

using avmanager::AudioOutputSettings;
using avmanager::VideoOutputSettings;
using onair_test::LogCapture;
using onair_test::ScratchProfile;

namespace {

// Opens real video and audio outputs through the two settings classes and checks the rate, size,
// format and lifetime of what comes back. The fixture starts a core for each test and fills
// profile_ with a 320x240 base, a 160x120 output, I420 and 48000 Hz; a test adds its frame rate or
// channel setup before calling open(). The video tests then follow an output through connecting,
// refused reopening and closing while shared. The mix test shares g_mix with libobs's audio
// thread, so the pointer is set before open() and cleared only after close().
class OutputSettingsMediaTest : public onair_test::GlobalCoreTest {
protected:
    void SetUp() override {
        GlobalCoreTest::SetUp();
        core_ = context_.startup("zh-CN", nullptr);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use core_
        // without checking it.
        ASSERT_NE(core_, nullptr);
        config_set_uint(profile_, "Video", "BaseCX", 320);
        config_set_uint(profile_, "Video", "BaseCY", 240);
        config_set_uint(profile_, "Video", "OutputCX", 160);
        config_set_uint(profile_, "Video", "OutputCY", 120);
        config_set_string(profile_, "Video", "ColorFormat", "I420");
        config_set_uint(profile_, "Audio", "SampleRate", 48000);
    }

    // Must stay above context_, which is built from it: members are constructed in declaration
    // order and destroyed in reverse, so the profile outlives the context.
    ScratchProfile profile_;
    obs_func::CoreContext context_{profile_};
    obs_func::CoreData* core_ = nullptr;
};

// "29.97" opens at 29/1: the fraction is dropped, not turned into a 30000/1001 pair. With no
// FPSCommon, open() logs one error and leaves output() null.
TEST_F(OutputSettingsMediaTest, VideoOpensAtTheProfilesRateOrRefusesWithoutOne) {
    struct Case {
        const char* common;
        bool opens;
        uint32_t num;
    };
    for (const Case c : {Case{"30", true, 30}, Case{"29.97", true, 29}, Case{nullptr, false, 0}}) {
        // A fresh profile replaces the fixture's because OutputCX and OutputCY must be absent for
        // the fallback to the base size to show.
        ScratchProfile profile;
        config_set_uint(profile, "Video", "BaseCX", 320);
        config_set_uint(profile, "Video", "BaseCY", 240);
        if (c.common != nullptr) config_set_string(profile, "Video", "FPSCommon", c.common);
        config_set_string(profile, "Video", "ColorFormat", "RGB");
        LogCapture log;
        VideoOutputSettings video;
        EXPECT_EQ(video.open(core_, profile), c.opens) << (c.common ? c.common : "(none)");
        EXPECT_EQ(video.profile(), profile.get());
        if (!c.opens) {
            EXPECT_EQ(log.Count("[ERROR] Invalid video parameters specified"), 1u);
            EXPECT_EQ(video.output(), nullptr);
            continue;
        }
        EXPECT_TRUE(log.Contains("default pic,fps_num=" + std::to_string(c.num) + ",fps_den=1"));
        ASSERT_NE(video.info(), nullptr);
        EXPECT_STREQ(video.info()->name, "video");
        EXPECT_EQ(video.info()->fps_num, c.num);
        EXPECT_EQ(video.info()->fps_den, 1u);
        EXPECT_EQ(video.info()->width, 320u) << "output = base when the output size is missing";
        EXPECT_EQ(video.info()->cache_size, 6u);
        EXPECT_EQ(video.format(), VIDEO_FORMAT_BGRA) << "\"RGB\" opens code 8";
        EXPECT_FALSE(video.active());
        video.close();
        EXPECT_EQ(video.output(), nullptr);
    }
}

void Consume(void*, struct video_data*) {}

TEST_F(OutputSettingsMediaTest, AnActiveVideoOutputIsNotReopened) {
    VideoOutputSettings video;
    config_set_string(profile_, "Video", "FPSCommon", "15");
    ASSERT_TRUE(video.open(core_, profile_));
    EXPECT_EQ(video.format(), VIDEO_FORMAT_I420);
    EXPECT_EQ(video.info()->width, 160u);
    video_t* running = video.output();
    // A connected consumer is what makes the output active, and open() refuses to replace an
    // active output.
    ASSERT_TRUE(video_output_connect(running, nullptr, Consume, nullptr));
    EXPECT_TRUE(video.active());
    EXPECT_FALSE(video.open(core_, profile_));
    EXPECT_EQ(video.output(), running);
    // libobs finds the connection by callback and parameter together, so both must match the ones
    // given to connect.
    video_output_disconnect(running, Consume, nullptr);
    EXPECT_TRUE(video.open(core_, profile_)) << "an inactive output is replaced";
    // Compared with null only: the new output may get the freed one's address, so a comparison
    // with `running` would prove nothing.
    EXPECT_NE(video.output(), nullptr);
}

TEST_F(OutputSettingsMediaTest, AnOutputStaysOpenUntilItsLastHolderLetsGo) {
    VideoOutputSettings video;
    config_set_string(profile_, "Video", "FPSCommon", "15");
    ASSERT_TRUE(video.open(core_, profile_));
    // Setting the encrypt flag adds an entry for this output to a side table, so the table's size
    // shows when the output is really closed.
    const size_t before = obs_func::GetObsExtTableSizes().videos;
    video_output_set_encrypt(video.output(), true);
    EXPECT_EQ(obs_func::GetObsExtTableSizes().videos, before + 1);
    // A second owner: close() drops only the settings' own reference, and the output ends when
    // `push` is reset.
    std::shared_ptr<video_t> push = video.sharedOutput();
    video.close();
    EXPECT_EQ(video.output(), nullptr);
    ASSERT_NE(video_output_get_info(push.get()), nullptr) << "the push's output still runs";
    EXPECT_TRUE(video_output_is_encrypt(push.get()));
    push.reset();
    EXPECT_EQ(obs_func::GetObsExtTableSizes().videos, before) << "the closed output is forgotten";

    AudioOutputSettings audio;
    ASSERT_TRUE(
        audio.open(core_, profile_,
                   [](void*, uint64_t, uint64_t, uint64_t*, uint32_t, struct audio_output_data*) { return false; }));
    std::shared_ptr<audio_t> held = audio.sharedOutput();
    audio.close();
    EXPECT_EQ(audio_output_get_sample_rate(held.get()), 48000u);
}

// Written by the audio thread and read by the test thread, with `mutex` held on both sides.
struct MixCalls {
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    void* param = nullptr;
    std::thread::id thread;
};

// Mix finds its record here because its `param` is already taken: it carries the core passed to
// open().
MixCalls* g_mix = nullptr;

bool Mix(void* param, uint64_t, uint64_t endTs, uint64_t* newTs, uint32_t, struct audio_output_data*) {
    {
        std::lock_guard<std::mutex> lock(g_mix->mutex);
        ++g_mix->calls;
        g_mix->param = param;
        g_mix->thread = std::this_thread::get_id();
    }
    g_mix->called.notify_all();
    *newTs = endTs;
    return true;
}

TEST_F(OutputSettingsMediaTest, TheMixRunsOnLibobsAudioThreadWithTheOwner) {
    MixCalls mix;
    // Set before open(), since the audio thread may call Mix before open() returns.
    g_mix = &mix;
    config_set_string(profile_, "Audio", "ChannelSetup", "Mono");
    AudioOutputSettings audio;
    ASSERT_TRUE(audio.open(core_, profile_, Mix));
    ASSERT_NE(audio.info(), nullptr);
    EXPECT_STREQ(audio.info()->name, "Audio");
    EXPECT_EQ(audio.info()->format, AUDIO_FORMAT_FLOAT_PLANAR);
    EXPECT_EQ(audio.info()->speakers, SPEAKERS_MONO);
    EXPECT_EQ(audio.info()->samples_per_sec, 48000u);
    {
        // libobs's own audio thread runs in real time: wait for its first cycle.
        std::unique_lock<std::mutex> lock(mix.mutex);
        // The predicate is tested before waiting, so a cycle that ran before this line still
        // counts.
        ASSERT_TRUE(mix.called.wait_for(lock, std::chrono::seconds(10), [&] { return mix.calls > 0; }));
        EXPECT_EQ(mix.param, core_);
        EXPECT_NE(mix.thread, std::this_thread::get_id());
    }
    // Closing comes before clearing g_mix: a Mix call still running would otherwise dereference
    // null.
    audio.close();
    g_mix = nullptr;

    // With no SampleRate, open() must fail before any mixing starts; g_mix is null by now.
    ScratchProfile noRate;
    LogCapture log;
    AudioOutputSettings refused;
    EXPECT_FALSE(refused.open(core_, noRate, Mix));
    EXPECT_EQ(log.Count("[ERROR] Invalid audio parameters specified"), 1u);
}

}  // namespace
