// The AAC bitrate table built from the encoder kinds registered with libobs's global core (label media), and the
// closest-bitrate rule over a table.
#include <gtest/gtest.h>

#include <vector>

#include "avmanager/avhandle/AudioEncoders.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"
#include "module/obs-libfdk/LibFdkAac.h"

using avmanager::AudioEncoders;
using onair_test::LogCapture;

namespace {

// An AAC kind whose "bitrate" property is an integer list of the kind's type data (a vector of ints, 0 ending it;
// a negative entry is a disabled item).
obs_properties_t* ListProperties(void* typeData) {
    obs_properties_t* props = obs_properties_create();
    obs_property_t* list =
        obs_properties_add_list(props, "bitrate", "Bitrate", OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_INT);
    // A list of 128, -160, 320, 0 gives three items, 128, 160 and 320, with 160 disabled; the 0
    // ends the loop and is not added.
    for (const int* v = static_cast<const int*>(typeData); *v != 0; ++v) {
        const size_t at = obs_property_list_add_int(list, "rate", *v < 0 ? -*v : *v);
        if (*v < 0) obs_property_list_item_disable(list, at, true);
    }
    return props;
}

// Registers a kind that is only ever asked for its properties, which is why create may return
// null. The remaining callbacks are there because libobs refuses an audio encoder without them.
// Only the pointer to the rates is stored, so the array must live as long as the registration;
// callers pass static arrays.
void RegisterListKind(const char* id, const char* codec, const int* rates) {
    struct obs_encoder_info info = {};
    info.id = id;
    info.type = OBS_ENCODER_AUDIO;
    info.codec = codec;
    info.get_name = [](void*) { return "list aac"; };
    info.create = [](obs_data_t*, obs_encoder_t*) -> void* { return nullptr; };
    info.destroy = [](void*) {};
    info.encode = [](void*, struct encoder_frame*, struct encoder_packet*, bool*) { return false; };
    info.get_frame_size = [](void*) -> size_t { return 1024; };
    // The second form of the properties callback is used because it receives the type data, which
    // is where the kind's rates are.
    info.get_properties2 = [](void*, void* typeData) { return ListProperties(typeData); };
    info.type_data = const_cast<int*>(rates);
    obs_register_encoder(&info);
}

// An AAC kind whose "bitrate" range follows its "samplerate" setting: up to 192 at 44.1 kHz, up to 320 otherwise.
bool SampleRateModified(obs_properties_t* props, obs_property_t*, obs_data_t* settings) {
    const bool cd = obs_data_get_int(settings, "samplerate") == 44100;
    // Narrows the existing property in place, so the caller has to read the limits after the
    // sample rate was applied, not before.
    obs_property_int_set_limits(obs_properties_get(props, "bitrate"), 64, cd ? 192 : 320, 64);
    return true;
}

void RegisterRateKind() {
    struct obs_encoder_info info = {};
    info.id = "rate_aac";
    info.type = OBS_ENCODER_AUDIO;
    info.codec = "AAC";
    info.get_name = [](void*) { return "rate aac"; };
    info.create = [](obs_data_t*, obs_encoder_t*) -> void* { return nullptr; };
    info.destroy = [](void*) {};
    info.encode = [](void*, struct encoder_frame*, struct encoder_packet*, bool*) { return false; };
    info.get_frame_size = [](void*) -> size_t { return 1024; };
    // With this default the range would reach 320, so a table ending at 192 can come only from
    // asking with 44100.
    info.get_defaults = [](obs_data_t* settings) { obs_data_set_default_int(settings, "samplerate", 48000); };
    info.get_properties = [](void*) {
        obs_properties_t* props = obs_properties_create();
        obs_property_t* rate = obs_properties_add_int(props, "samplerate", "Rate", 8000, 96000, 1);
        obs_property_set_modified_callback(rate, SampleRateModified);
        obs_properties_add_int(props, "bitrate", "Bitrate", 64, 320, 64);
        return props;
    };
    obs_register_encoder(&info);
}

class AudioEncodersMediaTest : public onair_test::GlobalCoreTest {};

TEST_F(AudioEncodersMediaTest, AKindWithASampleRateIsAskedAt44100) {
    RegisterRateKind();
    const AudioEncoders::Table table = AudioEncoders::BuildTable();
    ASSERT_FALSE(table.empty());
    // The table is ordered by bitrate, so its last entry is the highest one offered.
    EXPECT_EQ(table.rbegin()->first, 192);
    // The range starts at 64 and moves in steps of 64, which makes 128 its second entry.
    EXPECT_STREQ(AudioEncoders::EncoderForBitrate(table, 128), "rate_aac");
}

TEST_F(AudioEncodersMediaTest, LibFdkAloneOffers32To256InSteps) {
    struct obs_encoder_info fdk = onair_modules::LibFdkAac::Info();
    obs_register_encoder(&fdk);
    LogCapture log;
    const AudioEncoders::Table table = AudioEncoders::BuildTable();
    std::vector<int> rates;
    for (const auto& [rate, id] : table) {
        rates.push_back(rate);
        EXPECT_EQ(id, "libfdk_aac");
    }
    // Eight entries, 32 apart, read out in rising order because the table is sorted by bitrate.
    EXPECT_EQ(rates, (std::vector<int>{32, 64, 96, 128, 160, 192, 224, 256}));
    EXPECT_TRUE(
        log.Contains("[DEBUG] AAC encoder bitrate mapping:\n\t 32 kbit/s: 'LibFDK' (libfdk_aac)\n\t 64 kbit/s"));
}

TEST_F(AudioEncodersMediaTest, ALaterAacKindTakesABitrateOverAndOtherCodecsAreSkipped) {
    struct obs_encoder_info fdk = onair_modules::LibFdkAac::Info();
    obs_register_encoder(&fdk);
    static const int kLater[] = {128, -160, 320, 0};
    static const int kOpus[] = {96, 0};
    // Registered after libfdk, so at 128, which both offer, this kind replaces the earlier entry;
    // 320 is new, and the disabled 160 stays with libfdk.
    RegisterListKind("later_aac", "AAC", kLater);
    RegisterListKind("some_opus", "opus", kOpus);
    const AudioEncoders::Table table = AudioEncoders::BuildTable();
    EXPECT_STREQ(AudioEncoders::EncoderForBitrate(table, 128), "later_aac");
    EXPECT_STREQ(AudioEncoders::EncoderForBitrate(table, 160), "libfdk_aac") << "a disabled item offers nothing";
    EXPECT_STREQ(AudioEncoders::EncoderForBitrate(table, 320), "later_aac");
    EXPECT_STREQ(AudioEncoders::EncoderForBitrate(table, 96), "libfdk_aac") << "the opus kind is not examined";
    // The lookup needs an exact entry and does no rounding; finding a near bitrate is left to
    // ClosestBitrate.
    EXPECT_EQ(AudioEncoders::EncoderForBitrate(table, 127), nullptr);
}

TEST_F(AudioEncodersMediaTest, WithoutAacKindsTheTableIsEmptyAndLogged) {
    LogCapture log;
    const AudioEncoders::Table table = AudioEncoders::BuildTable();
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(log.Contains("[ERROR] Failed to get properties for encoder"));
    EXPECT_TRUE(log.Contains("[ERROR] Could not enumerate any AAC encoder bitrates"));
    // With nothing to choose from, the answer is the fixed fallback of 192, not the bitrate asked
    // for.
    EXPECT_EQ(AudioEncoders::ClosestBitrate(table, 128), 192);
}

TEST_F(AudioEncodersMediaTest, TheProcessTableIsBuiltOnceFromTheKindsRegisteredThen) {
    struct obs_encoder_info fdk = onair_modules::LibFdkAac::Info();
    obs_register_encoder(&fdk);
    // The first call in the process builds the table, so libfdk has to be registered before it;
    // its eight bitrates are then what later calls see.
    EXPECT_EQ(AudioEncoders::BitrateTable().size(), 8u);
    static const int kLater[] = {512, 0};
    // A table built afresh would now have a ninth entry, 512.
    RegisterListKind("later_aac", "AAC", kLater);
    EXPECT_EQ(AudioEncoders::BitrateTable().size(), 8u) << "never changes afterwards";
    // The form without a table argument uses the process table: 100 lies between 96 and 128, and
    // the higher one is taken.
    EXPECT_EQ(AudioEncoders::ClosestBitrate(100), 128);
    EXPECT_STREQ(AudioEncoders::EncoderForBitrate(96), "libfdk_aac");
}

TEST(AudioEncodersClosestTest, TheNextHigherBitrateWinsElseTheNextLower) {
    // In this table 100 goes up to 128 although 96 is nearer, 200 has nothing above it and falls
    // back to 160, and 32 rises to the lowest entry, 64.
    const AudioEncoders::Table four = {{64, "a"}, {96, "a"}, {128, "a"}, {160, "a"}};
    // With 12000 as the only entry, all three requests give 192, even the one for exactly 12000;
    // it is the same value an empty table gives.
    const AudioEncoders::Table lone = {{12000, "a"}};
    const struct {
        const AudioEncoders::Table* table;
        int wanted, closest;
    } cases[] = {
        {&four, 128, 128}, {&four, 100, 128},   {&four, 200, 160},   {&four, 32, 64},
        {&lone, 128, 192}, {&lone, 12000, 192}, {&lone, 20000, 192},
    };
    for (const auto& c : cases) EXPECT_EQ(AudioEncoders::ClosestBitrate(*c.table, c.wanted), c.closest) << c.wanted;
}

}  // namespace
