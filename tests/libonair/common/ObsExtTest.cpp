// The layer's additions that need no global core: the video output table and pointer-sized list items.
#include <gtest/gtest.h>

#include "common/MediaOutputs.h"
#include "common/ObsExt.h"

namespace {

// Checks calls that need no started core: an encrypt flag kept in a table keyed by the output's
// address, list items that carry a pointer as an integer, and output and encoder calls given null.
// The table is reached through free functions and not owned by a test, so its size is compared
// with a starting count, and both keys are forgotten before the test ends.
TEST(ObsExtTest, AVideoOutputsEncryptFlagIsKeptPerOutputAndForgotten) {
    // The table only keys by the output; no real output is needed to keep a flag.
    auto* first = reinterpret_cast<video_t*>(uintptr_t{0x1000});
    auto* second = reinterpret_cast<video_t*>(uintptr_t{0x2000});
    const size_t before = obs_func::GetObsExtTableSizes().videos;
    EXPECT_FALSE(video_output_is_encrypt(first));
    video_output_set_encrypt(first, true);
    video_output_set_encrypt(second, false);
    EXPECT_TRUE(video_output_is_encrypt(first));
    EXPECT_FALSE(video_output_is_encrypt(second));
    // Setting false makes an entry too: the second output's flag reads as false either way, yet
    // the count grows by two.
    EXPECT_EQ(obs_func::GetObsExtTableSizes().videos, before + 2);
    obs_func::ForgetVideoOutput(first);
    obs_func::ForgetVideoOutput(second);
    EXPECT_FALSE(video_output_is_encrypt(first)) << "a later output at the same address starts clean";
    EXPECT_EQ(obs_func::GetObsExtTableSizes().videos, before);
    // Null does not work as a key, so a flag set for it is not kept.
    video_output_set_encrypt(nullptr, true);
    EXPECT_FALSE(video_output_is_encrypt(nullptr));
}

TEST(ObsExtTest, APointerListItemHoldsThePointersValue) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* list =
        obs_properties_add_list(props, "window", "Window", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    void* handle = reinterpret_cast<void*>(uintptr_t{0x7fff12345678});
    EXPECT_EQ(obs_property_list_add_void(list, "first", nullptr), 0u);
    EXPECT_EQ(obs_property_list_add_void(list, "second", handle), 1u);
    // The value needs more than 32 bits, so a cut to int on the way in or out would show here.
    EXPECT_EQ(obs_property_list_item_int(list, 1), static_cast<long long>(uintptr_t{0x7fff12345678}));
    EXPECT_STREQ(obs_property_list_item_name(list, 1), "second");
    obs_properties_destroy(props);
}

TEST(ObsExtTest, OutputAndEncoderCallsWithoutAnObjectAnswerNothing) {
    obs_output_set_encrypt(nullptr, true);
    EXPECT_FALSE(obs_output_is_encrypt(nullptr));
    EXPECT_EQ(obs_output_get_source_type(nullptr), 0);
    EXPECT_EQ(obs_output_get_stop_code(nullptr), 0);
    EXPECT_FALSE(obs_hasvideo_output(nullptr));
    EXPECT_FALSE(obs_hasaudio_output(nullptr));
    // Without an encoder the decode time is -1, not the 0 or false of the calls around it.
    EXPECT_EQ(obs_get_encoder_decode_ms(nullptr), -1);
    EXPECT_EQ(obs_output_get_video_sent_counts(nullptr), 0u);
    EXPECT_EQ(obs_output_get_video_sent_fps(nullptr), 0);
    obs_output_signal_droping(nullptr, true);
    EXPECT_EQ(obs_func::HoldVideoOutput(nullptr), nullptr);
    EXPECT_EQ(obs_func::HoldAudioOutput(nullptr), nullptr);
}

}  // namespace
