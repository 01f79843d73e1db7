// The layer's sources: settings, frames, audio, capture callbacks, activation and references.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/CoreContext.h"
#include "common/EngineFormats.h"
#include "common/ObsSource.h"
#include "libonair/EngineTestSupport.h"

using onair_test::ProbeKind;
using onair_test::ScratchProfile;

namespace {

using obs_func::AUX_VIEW;
using obs_func::CoreContext;
using obs_func::kEngineFormatI420;
using obs_func::MAIN_VIEW;
using obs_func::obs_source;
using obs_func::obs_source_frame;
using obs_func::obs_source_info;
using obs_func::obs_source_t;
using obs_func::obs_video_info;
using obs_func::obs_weak_source_t;

// Runs sources through a private context that has one video kind and one audio kind, both backed
// by a probe that counts the calls it gets. A test creates a source by its kind's id, drives it
// through the free functions, then looks at the probe's counts or at the source's own queues.
// Those queues are read under the source's mutexes. Sources are counted references, so a test
// gives back what it took before the context goes.
class ObsSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The probe's counts are static and outlive a test. Without the reset, an exact check such
        // as one destroy would also count the calls of earlier tests.
        ProbeKind::Reset();
        ASSERT_NE(context_.startup("zh-CN", nullptr), nullptr);
        obs_source_info video = ProbeKind::Info("video_kind", OBS_SOURCE_ASYNC_VIDEO);
        obs_source_info audio = ProbeKind::Info("audio_kind", OBS_SOURCE_AUDIO);
        // Registration comes before the tests' createSource calls, which find the kind by the id
        // given here.
        context_.registerSource(&video, sizeof(video));
        context_.registerSource(&audio, sizeof(audio));
    }

    // The profile is declared before the context that is built on it. Members are destroyed in
    // reverse order, so the context goes first and does not outlive its profile.
    ScratchProfile profile_;
    CoreContext context_{profile_};
};

TEST_F(ObsSourceTest, UpdateAppliesSettingsAndCallsTheKind) {
    obs_source_t* source = context_.createSource("video_kind", "video", nullptr, nullptr);
    obs_data_t* change = obs_data_create();
    obs_data_set_string(change, "video_device_id", "cam");
    obs_source_update(source, change);
    // The change is released before the settings are read back, so the check below also shows that
    // the source does not depend on the caller's object.
    obs_data_release(change);
    EXPECT_EQ(ProbeKind::Calls().update, 1);
    obs_data_t* settings = obs_source_get_settings(source);
    EXPECT_STREQ(obs_data_get_string(settings, "video_device_id"), "cam");
    // The getter hands out a reference of its own, which the caller has to release. The text
    // pointer compared above belongs to these settings, so it is used before the release.
    obs_data_release(settings);
    EXPECT_EQ(obs_source_get_width(source), 320u);
    EXPECT_EQ(obs_source_get_height(source), 240u);
    EXPECT_STREQ(obs_source_get_name(source), "video");
    EXPECT_EQ(obs_source_get_output_flags(source), static_cast<uint32_t>(OBS_SOURCE_ASYNC_VIDEO));
    // These flags are stored apart from the output flags above, which came from the kind's
    // registration.
    obs_source_set_flags(source, 5);
    EXPECT_EQ(obs_source_get_flags(source), 5u);
    EXPECT_EQ(obs_obj_get_data(source), source->data);
    context_.releaseSource(source);
}

TEST_F(ObsSourceTest, OutputVideoCopiesTheNewestFrameAndNullEmptiesTheSlot) {
    obs_source_t* source = context_.createSource("video_kind", "video", nullptr, nullptr);
    // A 4 x 4 I420 frame has 16 luma bytes and two chroma planes of 2 x 2, 4 bytes each. Each
    // plane has its own value, so swapped planes would be noticed.
    std::vector<uint8_t> y(4 * 4, 16), u(2 * 2, 128), v(2 * 2, 240);
    obs_source_frame frame{};
    frame.data[0] = y.data();
    frame.data[1] = u.data();
    frame.data[2] = v.data();
    frame.linesize[0] = 4;
    frame.linesize[1] = 2;
    frame.linesize[2] = 2;
    frame.width = 4;
    frame.height = 4;
    frame.timestamp = 1234;
    frame.format = kEngineFormatI420;
    obs_source_output_video(source, &frame);
    y.assign(y.size(), 0);  // the slot holds its own copy
    {
        // The mutex is held for as long as the frame's plane pointers are read, since they point
        // into memory the source replaces on later output.
        std::lock_guard<std::mutex> lock(source->async_mutex);
        ASSERT_TRUE(source->async_has_frame);
        EXPECT_EQ(source->async_frame.timestamp, 1234u);
        EXPECT_EQ(source->async_frame.format, kEngineFormatI420);
        ASSERT_NE(source->async_frame.data[0], nullptr);
        // Byte 15 is the last of the luma plane and byte 3 the last of the second chroma plane, so
        // a copy that stopped short would fail. Luma still reads 16 although the caller's buffer
        // is all 0 by now.
        EXPECT_EQ(source->async_frame.data[0][15], 16);
        EXPECT_EQ(source->async_frame.data[2][3], 240);
        ASSERT_EQ(source->async_frames.size(), 1u);
        EXPECT_EQ(source->async_frames.back().buffer.size(), 16u + 4u + 4u);
    }
    obs_source_output_video(source, nullptr);
    {
        std::lock_guard<std::mutex> lock(source->async_mutex);
        EXPECT_FALSE(source->async_has_frame);
    }
    context_.releaseSource(source);
}

TEST_F(ObsSourceTest, EachFrameIsTakenOnceInOrderAndTheOldestUntakenGoesWhenTheyPileUp) {
    obs_source_t* source = context_.createSource("video_kind", "video", nullptr, nullptr);
    std::vector<uint8_t> y(4 * 4), u(2 * 2, 128), v(2 * 2, 128);
    obs_source_frame frame{};
    frame.data[0] = y.data();
    frame.data[1] = u.data();
    frame.data[2] = v.data();
    frame.linesize[0] = 4;
    frame.linesize[1] = frame.linesize[2] = 2;
    frame.width = frame.height = 4;
    frame.format = kEngineFormatI420;
    auto output = [&](uint64_t number) {
        frame.timestamp = number;
        // The luma carries the frame's number, which lets a take prove that timestamp and pixels
        // belong together.
        y.assign(y.size(), static_cast<uint8_t>(number));
        obs_source_output_video(source, &frame);
    };
    // Each take answers the next frame once; without a new one it answers nothing.
    auto take = [&]() -> int64_t {
        std::lock_guard<std::mutex> lock(source->async_mutex);
        // The caller holds async_mutex across the take and the reads after it, because the answer
        // is a pointer into the source and not a copy.
        const obs_source_frame* taken = obs_func::obs_source_take_async_frame(source);
        if (taken == nullptr) return -1;
        EXPECT_EQ(taken->data[0][0], static_cast<uint8_t>(taken->timestamp)) << "its own pixels";
        return static_cast<int64_t>(taken->timestamp);
    };
    EXPECT_EQ(take(), -1);
    output(1);
    EXPECT_EQ(take(), 1);
    EXPECT_EQ(take(), -1) << "a tick without a new frame takes none";
    output(2);
    output(3);  // two came between takes: both are taken, in order
    EXPECT_EQ(take(), 2);
    output(4);
    EXPECT_EQ(take(), 3);
    EXPECT_EQ(take(), 4);
    // With a limit of N this sends N + 2 frames, numbered 5 to N + 6. The queue was empty before,
    // so frames 5 and 6 are pushed out and the next take answers 7.
    for (uint64_t n = 5; n < 5 + obs_source::kMaxAsyncFrames + 2; ++n) output(n);
    EXPECT_EQ(take(), static_cast<int64_t>(7)) << "the two oldest of the pile went";
    {
        std::lock_guard<std::mutex> lock(source->async_mutex);
        // Taking and showing are separate: the take above answered 7, while async_frame already
        // holds the last frame sent, number N + 6.
        EXPECT_EQ(source->async_frame.timestamp, 5 + obs_source::kMaxAsyncFrames + 1) << "the newest is still shown";
        EXPECT_LE(source->async_frames.size(), obs_source::kMaxAsyncFrames);
    }
    obs_source_output_video(source, nullptr);
    EXPECT_EQ(take(), -1) << "an emptied slot drops what waited";
    context_.releaseSource(source);
}

TEST_F(ObsSourceTest, OutputAudioKeepsCopiesUpToItsLimit) {
    obs_source_t* source = context_.createSource("audio_kind", "audio", nullptr, nullptr);
    // 160 stereo frames make 320 samples of 16 bits, interleaved in plane 0, so a kept block
    // should hold 640 bytes.
    std::vector<int16_t> samples(2 * 160, 1000);
    struct obs_source_audio audio = {};
    audio.data[0] = reinterpret_cast<const uint8_t*>(samples.data());
    audio.frames = 160;
    audio.speakers = SPEAKERS_STEREO;
    audio.format = AUDIO_FORMAT_16BIT;
    audio.samples_per_sec = 16000;
    for (size_t i = 0; i < obs_source::kMaxAudioBlocks + 5; ++i) {
        audio.timestamp = i;
        obs_source_output_audio(source, &audio);
    }
    std::lock_guard<std::mutex> lock(source->audio_buf_mutex);
    ASSERT_EQ(source->audio_input.size(), obs_source::kMaxAudioBlocks);
    // Blocks are numbered from 0 and five more than the limit are sent, so 0 to 4 are dropped and
    // 5 is at the front.
    EXPECT_EQ(source->audio_input.front().timestamp, 5u) << "the oldest blocks go first";
    EXPECT_EQ(source->audio_input.back().planes[0].size(), samples.size() * sizeof(int16_t));
    EXPECT_EQ(source->audio_input.back().samples_per_sec, 16000u);
    context_.releaseSource(source);
}

struct Captured {
    int calls = 0;
    obs_source_t* source = nullptr;
    uint32_t frames = 0;
};

// Counts calls and keeps the last source and frame count in the Captured that was registered as
// param. It does not touch the sample data, so a test can signal a block with no planes.
void Capture(void* param, obs_source_t* source, const struct obs_source_audio* audio, bool muted) {
    auto* captured = static_cast<Captured*>(param);
    ++captured->calls;
    captured->source = source;
    captured->frames = audio->frames;
    EXPECT_FALSE(muted);
}

TEST_F(ObsSourceTest, SignalledAudioReachesEachCaptureCallbackUntilRemoved) {
    obs_source_t* source = context_.createSource("audio_kind", "audio", nullptr, nullptr);
    Captured first, second;
    obs_source_add_audio_capture_callback(source, Capture, &first);
    obs_source_add_audio_capture_callback(source, Capture, &second);
    struct obs_source_audio audio = {};
    audio.frames = 480;
    source_signal_audio_data(source, &audio);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(first.source, source);
    EXPECT_EQ(first.frames, 480u);
    // A registration is the pair of function and param. Both use the same function, so only the
    // param tells which one goes, and the second must keep being called.
    obs_source_remove_audio_capture_callback(source, Capture, &first);
    source_signal_audio_data(source, &audio);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 2);
    {
        std::lock_guard<std::mutex> lock(source->audio_buf_mutex);
        EXPECT_TRUE(source->audio_input.empty()) << "signalled audio is not output";
    }
    context_.releaseSource(source);
}

TEST_F(ObsSourceTest, ActivationCallsTheKindOnFirstAndLastReference) {
    obs_source_t* source = context_.createSource("video_kind", "video", nullptr, nullptr);
    obs_source_activate(source, MAIN_VIEW);
    obs_source_activate(source, AUX_VIEW);
    // The second activation, through the other view, only adds a reference: show and activate have
    // still run once.
    EXPECT_EQ(ProbeKind::Calls().show, 1);
    EXPECT_EQ(ProbeKind::Calls().activate, 1);
    EXPECT_TRUE(obs_source_showing(source));
    obs_source_deactivate(source, AUX_VIEW);
    // The main view still holds its reference, so the source stays shown until that one goes too.
    EXPECT_EQ(ProbeKind::Calls().hide, 0);
    obs_source_deactivate(source, MAIN_VIEW);
    EXPECT_EQ(ProbeKind::Calls().deactivate, 1);
    EXPECT_EQ(ProbeKind::Calls().hide, 1);
    EXPECT_FALSE(obs_source_active(source));
    obs_source_deactivate(source, MAIN_VIEW);  // below zero: nothing
    // The extra deactivation must not take the count below zero, or the next activation would no
    // longer be the first reference.
    EXPECT_EQ(ProbeKind::Calls().deactivate, 1);
    obs_source_video_tick(source, 0.04f);
    // The tick reaches the kind although the source is inactive by now, and its seconds are kept
    // on the source.
    EXPECT_EQ(ProbeKind::Calls().tick, 1);
    EXPECT_FLOAT_EQ(source->tick_seconds, 0.04f);
    context_.releaseSource(source);
}

TEST_F(ObsSourceTest, AWeakReferenceOutlivesTheSourceAndThenGivesNothing) {
    obs_source_t* source = context_.createSource("audio_kind", "audio", nullptr, nullptr);
    obs_weak_source_t* weak = obs_source_get_weak_source(source);
    // This adds a strong reference to the one from createSource, so two releases are needed before
    // the kind's destroy runs.
    obs_source_t* strong = obs_weak_source_get_source(weak);
    EXPECT_EQ(strong, source);
    EXPECT_TRUE(obs_weak_source_references_source(weak, source));
    context_.releaseSource(strong);
    EXPECT_EQ(ProbeKind::Calls().destroy, 0);
    context_.releaseSource(source);
    EXPECT_EQ(ProbeKind::Calls().destroy, 1);
    // The weak handle stays usable after the source is destroyed and answers null from then on.
    EXPECT_EQ(obs_weak_source_get_source(weak), nullptr);
    EXPECT_FALSE(obs_weak_source_references_source(weak, source));
    // The weak handle has a count of its own and must be released separately, even though its
    // source is gone.
    obs_weak_source_release(weak);
}

TEST_F(ObsSourceTest, VideoInfoComesFromTheSourcesOwnContext) {
    // FPSType 1 picks the whole-number rate in FPSInt, which comes back as the fraction 24/1. The
    // values go into this fixture's profile, so reading them through the source shows which
    // context was asked.
    config_set_uint(profile_, "Video", "FPSType", 1);
    config_set_uint(profile_, "Video", "FPSInt", 24);
    config_set_uint(profile_, "Video", "BaseCX", 800);
    config_set_uint(profile_, "Video", "BaseCY", 600);
    obs_source_t* source = context_.createSource("video_kind", "video", nullptr, nullptr);
    obs_video_info info{};
    ASSERT_TRUE(obs_get_video_info(source, &info));
    EXPECT_EQ(info.fps_num, 24u);
    EXPECT_EQ(info.fps_den, 1u);
    EXPECT_EQ(info.base_width, 800u);
    EXPECT_FALSE(obs_get_video_info(nullptr, &info));
    context_.releaseSource(source);
}

}  // namespace
