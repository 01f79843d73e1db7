// The engine's frame-format and speaker-layout codes as they meet libobs, and the frame plane rows.
#include <gtest/gtest.h>

#include "common/EngineFormats.h"

using namespace obs_func;

namespace {

// Each test walks a table of engine codes and expected answers through one lookup, and prints the
// code when a row fails. Several engine codes may share one libobs format: 6, 7 and 8 all give
// BGRA. Codes past either end of the list, such as 13 and -1, give VIDEO_FORMAT_NONE.
TEST(EngineFormatsTest, FrameCodesMapOntoLibobsFormats) {
    const struct {
        int code;
        enum video_format want;
    } cases[] = {
        {0, VIDEO_FORMAT_NONE},  {1, VIDEO_FORMAT_I420},  {2, VIDEO_FORMAT_NV12},  {3, VIDEO_FORMAT_YVYU},
        {4, VIDEO_FORMAT_YUY2},  {5, VIDEO_FORMAT_UYVY},  {6, VIDEO_FORMAT_BGRA},  {7, VIDEO_FORMAT_BGRA},
        {8, VIDEO_FORMAT_BGRA},  {9, VIDEO_FORMAT_BGRX},  {10, VIDEO_FORMAT_BGRX}, {11, VIDEO_FORMAT_Y800},
        {12, VIDEO_FORMAT_I444}, {13, VIDEO_FORMAT_NONE}, {-1, VIDEO_FORMAT_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(ObsVideoFormat(c.code), c.want) << "code " << c.code;
}

// A plain cast would fail here: libobs numbers 5.1 as 6, 7.1 as 8 and 4.0 as 4, while the engine
// sends 7, 9 and 10 for them. Code 8 gives 7.1 too.
TEST(EngineFormatsTest, SpeakerLayoutsOutsideLibobsNumberingAreMapped) {
    const struct {
        int code;
        enum speaker_layout want;
    } cases[] = {
        {0, SPEAKERS_UNKNOWN}, {1, SPEAKERS_MONO},     {2, SPEAKERS_STEREO},
        {3, SPEAKERS_2POINT1}, {5, SPEAKERS_4POINT1},  {7, SPEAKERS_5POINT1},
        {9, SPEAKERS_7POINT1}, {10, SPEAKERS_4POINT0}, {8, SPEAKERS_7POINT1},
    };
    for (const auto& c : cases) EXPECT_EQ(ObsSpeakerLayout(c.code), c.want) << "layout " << c.code;
}

// The odd height of 5 shows that halved chroma rounds up, (5 + 1) / 2 = 3. Planes a format lacks,
// and unknown codes, have 0 rows.
TEST(EngineFormatsTest, PlaneRowsFollowTheFormatsLayout) {
    const struct {
        int code;
        uint32_t rows[4];
    } cases[] = {
        {kEngineFormatI420, {5, 3, 3, 0}},
        {kEngineFormatNV12, {5, 3, 0, 0}},
        {kEngineFormatI444, {5, 5, 5, 0}},
        {kEngineFormatYUY2, {5, 0, 0, 0}},
        {kEngineFormatARGB, {5, 0, 0, 0}},
        {kEngineFormatY800, {5, 0, 0, 0}},
        {0, {0, 0, 0, 0}},
        {40, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        for (int plane = 0; plane < 4; ++plane)
            EXPECT_EQ(EnginePlaneRows(c.code, plane, 5), c.rows[plane]) << "code " << c.code << " plane " << plane;
}

}  // namespace
