// The capture sources' size fitting and diagnostic hooks.
#include <gtest/gtest.h>

#include "avcore/AvCoreHub.h"
#include "avcore/CaptureCalls.h"

namespace {

// Calls the capture helpers directly and checks what they leave behind: a size rewritten through
// reference arguments, or records handed to a recorder set on the hub. The hub is a process-wide
// singleton, so the recorder test has to take its recorder out again.
TEST(CaptureCallsTest, SetScaleFitsTheCapturedAspectAligned) {
    struct Case {
        int width, height, outWidth, outHeight, alignment;
        int wantWidth, wantHeight;
    } cases[] = {
        {1920, 1080, 1280, 720, 16, 1280, 720}, {1280, 1024, 1280, 720, 16, 896, 720},  // 900 wide rounded down to 16
        {1280, 1024, 1280, 720, 0, 900, 720},   {400, 300, 1280, 720, 0, 960, 720},
        {1920, 1080, 8, 8, 16, 16, 16},       // never below the alignment
        {0, 1080, 1280, 720, 16, 1280, 720},  // nothing to fit: unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width * 10000 + c.height);
        int width = c.outWidth;
        int height = c.outHeight;
        // Width and height go in as the box to fit and come out as the fitted size. For 400x300 in
        // 1280x720 the height limits: 720 * 400 / 300 gives 960.
        VKL::AVCORE::setScale(c.width, c.height, width, height, c.alignment, 0);
        EXPECT_EQ(width, c.wantWidth);
        EXPECT_EQ(height, c.wantHeight);
    }
}

TEST(CaptureCallsTest, HooksReachOnlyAnInstalledRecorder) {
    // Two pixels by one row at 32 bits make exactly these 8 bytes.
    const uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    VKL::AVCORE::save_window_bmp_buf(3, pixels, 2, 1, 32);  // no recorder: nothing happens
    std::vector<avcore::DumpRecord> records;
    avcore::AvCoreHub::Instance().SetDumpRecorder([&](const avcore::DumpRecord& r) { records.push_back(r); });
    VKL::AVCORE::save_window_bmp_buf(3, pixels, 2, 1, 32);
    VKL::AVCORE::save_camera_frame(pixels);
    // The recorder holds a reference to the local vector, so it is removed before the checks,
    // where a failed ASSERT would return early and leave it dangling.
    avcore::AvCoreHub::Instance().SetDumpRecorder(nullptr);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].hook, "save_window_bmp_buf");
    EXPECT_EQ(records[0].stage, 3);
    EXPECT_EQ(records[0].bytes, std::string(reinterpret_cast<const char*>(pixels), 8));
    EXPECT_EQ(records[1].hook, "save_camera_frame");
}

}  // namespace
