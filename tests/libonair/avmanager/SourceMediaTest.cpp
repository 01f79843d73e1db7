// The Source constructor's encoder registrations into libobs's running global core (label media).
#include <gtest/gtest.h>

#include <cstring>

#include "avmanager/Source.h"
#include "common/ModuleTable.h"
#include "libonair/EngineTestSupport.h"
#include "libonair/LogCapture.h"

using avmanager::Source;
using obs_func::ModuleTable;
using onair_test::LogCapture;
using onair_test::ModuleRows;
using onair_test::ScratchProfile;

namespace {

// Checks that constructing a Source registers the module table's filled encoder rows with libobs's
// global core, and that a second Source leaves the first registrations in force. The stub
// callbacks give the rows enough to create and destroy an encoder, with a heap int as its data.
// Rows have to be filled before the Source is constructed, and each context is started before a
// Source uses it.
void* CreateEncoder(obs_data_t*, obs_encoder_t*) { return new int(0); }
void DestroyEncoder(void* data) { delete static_cast<int*>(data); }
bool Encode(void*, struct encoder_frame*, struct encoder_packet*, bool* received) {
    *received = false;
    return true;
}

bool Registered(const char* id) {
    const char* type = nullptr;
    // libobs answers false for the first index past the end, which ends the search.
    for (size_t i = 0; obs_enum_encoder_types(i, &type); ++i)
        if (std::strcmp(type, id) == 0) return true;
    return false;
}

class SourceMediaTest : public onair_test::GlobalCoreTest {};

TEST_F(SourceMediaTest, EncodersJoinTheGlobalCoreAndRepeatsAreRefusedByLibobs) {
    ModuleRows rows;
    struct obs_encoder_info row = {};
    row.get_name = [](void*) { return "row encoder"; };
    row.create = CreateEncoder;
    row.destroy = DestroyEncoder;
    row.encode = Encode;
    // libobs demands a frame size from audio encoders, and this one row serves both the video and
    // the audio kind.
    row.get_frame_size = [](void*) -> size_t { return 1024; };
    ModuleTable::SetEncoder(rows.Add("obs_x264"), row);
    ModuleTable::SetEncoder(rows.Add("libfdk_aac"), row);

    ScratchProfile profile;
    obs_func::CoreContext first(profile);
    ASSERT_NE(first.startup("zh-CN", nullptr), nullptr);
    Source camera(&first, profile);
    ASSERT_TRUE(Registered("obs_x264"));
    ASSERT_TRUE(Registered("libfdk_aac"));
    // The row set neither codec nor type, so these values were added on the way to libobs.
    EXPECT_STREQ(obs_get_encoder_codec("obs_x264"), "h264");
    EXPECT_STREQ(obs_get_encoder_codec("libfdk_aac"), "AAC");
    EXPECT_EQ(obs_get_encoder_type("libfdk_aac"), OBS_ENCODER_AUDIO);

    obs_encoder_t* encoder = obs_video_encoder_create("obs_x264", "simple_h264_stream", nullptr, nullptr);
    ASSERT_NE(encoder, nullptr);
    obs_func::CoreContext second(profile);
    ASSERT_NE(second.startup("zh-CN", nullptr), nullptr);
    // Capturing starts only now, so the counts cover the second Source's registrations alone.
    LogCapture log;
    Source another(&second, profile);
    EXPECT_EQ(log.Count("Encoder id 'obs_x264' already exists!  Duplicate library?"), 1u);
    EXPECT_EQ(log.Count("Encoder id 'libfdk_aac' already exists!  Duplicate library?"), 1u);
    EXPECT_STREQ(obs_encoder_get_id(encoder), "obs_x264") << "the first registration's encoder stays in use";
    obs_encoder_release(encoder);
}

}  // namespace
