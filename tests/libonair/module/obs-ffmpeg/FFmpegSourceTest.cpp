// The media-file source stub: registered into a private core context from its row, created and destroyed, producing
// nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "avmanager/Source.h"
#include "common/CoreContext.h"
#include "common/ModuleTable.h"
#include "common/ObsSource.h"
#include "libonair/EngineTestSupport.h"
#include "module/obs-ffmpeg/FFmpegSource.h"

using onair_modules::FFmpegSource;
using onair_test::ModuleRows;
using onair_test::ScratchProfile;

namespace {

// Registers the ffmpeg_source row into a core context built on a scratch profile, finds the
// resulting kind by its id and checks its flags, name and properties. It then creates a source of
// that kind through avmanager and hands it a media file, after which the source must still hold no
// video frame and no audio.
TEST(FFmpegSourceTest, TheRowRegistersWithTheEnginesFlagsAndItsSourceProducesNothing) {
    ModuleRows rows;
    rows.Add("ffmpeg_source");
    FFmpegSource::Install();
    ScratchProfile profile;
    obs_func::CoreContext context(profile);
    ASSERT_NE(context.startup("zh-CN", nullptr), nullptr);
    avmanager::Source source(&context, profile);
    const auto& kinds = context.core()->source_types;
    const auto kind = std::find_if(kinds.begin(), kinds.end(), [](const obs_func::obs_source_info& k) {
        return std::strcmp(k.id, "ffmpeg_source") == 0;
    });
    // Fatal on failure, because the lines below dereference the iterator.
    ASSERT_NE(kind, kinds.end());
    EXPECT_EQ(kind->output_flags, 135u);
    EXPECT_STREQ(kind->get_name(nullptr), "FFMpegSource");
    EXPECT_EQ(kind->get_properties(nullptr), nullptr);

    obs_func::obs_source_t* media = source.create(avmanager::kSourceMedia);
    ASSERT_NE(media, nullptr);
    EXPECT_TRUE(source.setMediaFile("/media/lesson.mp4", true)) << "the settings are taken and ignored";
    {
        // The frame flag is read under async_mutex and the audio queue under audio_buf_mutex, so
        // neither check relies on other threads being idle.
        std::lock_guard<std::mutex> lock(media->async_mutex);
        EXPECT_FALSE(media->async_has_frame);
    }
    {
        std::lock_guard<std::mutex> lock(media->audio_buf_mutex);
        EXPECT_TRUE(media->audio_input.empty());
    }
    EXPECT_FALSE(media->audio_delivered.load());
    source.release();
}

}  // namespace
