// Primary screen size and scaling, and the monitor list, over the win layer's display information.
#include <gtest/gtest.h>

#include "common/MultiMonitorEnumerator.h"
#include "common/ScreenSize.h"
#include "win/Display.h"

namespace {

// Checks the screen size query and the monitor list against display values that the test sets
// itself. Each test first feeds metrics, a display mode or monitors into the win layer's test
// hooks, then calls the code under test and compares the record it fills. The hooks hold state
// outside the fixture, so TearDown resets it after each test.
class ScreenTest : public ::testing::Test {
protected:
    void TearDown() override { win::test::ResetDisplay(); }
    void Metrics(int w, int h) {
        win::test::SetSystemMetric(win::SM_CXSCREEN, w);
        win::test::SetSystemMetric(win::SM_CYSCREEN, h);
    }
};

TEST_F(ScreenTest, SizeAndScalesFromMetricsAndMode) {
    // The expected size is the larger of metrics and mode, and the scale is mode divided by
    // metrics: 1920 / 1280 = 1.5, and 1280 / 1920 is about 0.67 with the width staying 1920.
    // Without a mode the call returns false but still fills in the metrics and a scale of 1.
    struct Case {
        int mw, mh;
        std::optional<win::DisplayMode> mode;
        bool result;
        uint32_t w, h;
        float sx, sy;
        bool scaled;
    } cases[] = {
        {1280, 720, win::DisplayMode{1920, 1080}, true, 1920, 1080, 1.5f, 1.5f, true},
        {1920, 1080, win::DisplayMode{1920, 1080}, true, 1920, 1080, 1.0f, 1.0f, false},
        {1920, 1080, win::DisplayMode{1280, 720}, true, 1920, 1080, 1280.0f / 1920.0f, 720.0f / 1080.0f, true},
        {1600, 900, std::nullopt, false, 1600, 900, 1.0f, 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mw);
        Metrics(c.mw, c.mh);
        win::test::SetCurrentDisplayMode(c.mode);
        ScreenSizeInfo info{};
        ASSERT_EQ(myScreenInit(&info), &info);
        EXPECT_EQ(myScreenSize(&info), c.result);
        EXPECT_EQ(info.width, c.w);
        EXPECT_EQ(info.height, c.h);
        EXPECT_EQ(info.metricsWidth, static_cast<uint32_t>(c.mw));
        EXPECT_FLOAT_EQ(info.scaleX, c.sx);
        EXPECT_FLOAT_EQ(info.scaleY, c.sy);
        EXPECT_EQ(info.scaled, c.scaled);
    }
}

TEST_F(ScreenTest, NullRecords) {
    EXPECT_FALSE(myScreenSize(nullptr));
    EXPECT_EQ(myScreenInit(nullptr), nullptr);
    ScreenSizeInfo info{};
    // Values set beforehand show what myScreenInit touches: the scale goes back to 1 and the flag
    // to false, while the width keeps its 7.
    info.width = 7;
    info.scaleX = 3;
    info.scaled = true;
    myScreenInit(&info);
    EXPECT_EQ(info.width, 7u);
    EXPECT_EQ(info.scaleX, 1.0f);
    EXPECT_FALSE(info.scaled);
}

// The work area is 40 pixels shorter than the monitor, so a mix-up of the two rectangles shows.
win::MonitorInfo Monitor(uintptr_t handle, int left, bool primary) {
    win::MonitorInfo m;
    m.handle = handle;
    m.deviceName = "\\\\.\\DISPLAY" + std::to_string(handle);
    m.monitorRect = {left, 0, left + 1920, 1080};
    m.workRect = {left, 0, left + 1920, 1040};
    m.primary = primary;
    return m;
}

TEST_F(ScreenTest, TwoMonitorsInOrderWithOnePrimary) {
    win::test::SetMonitors({Monitor(1, 0, true), Monitor(2, 1920, false)});
    VKLIVE_COMMON::MultiMonitorEnumerator monitors;
    ASSERT_EQ(monitors.count, 2);
    EXPECT_EQ(monitors.monitors[0].handle, 1u);
    EXPECT_EQ(monitors.monitors[1].rcMonitor.left, 1920);
    EXPECT_EQ(monitors.monitors[1].rcWork.bottom, 1040);
    EXPECT_EQ(monitors.monitors[1].deviceName, "\\\\.\\DISPLAY2");
    // The flags add up as 0 or 1, so a sum of 1 means exactly one primary monitor.
    EXPECT_EQ(monitors.monitors[0].primary + monitors.monitors[1].primary, 1);
}

TEST_F(ScreenTest, SeventyMonitorsAreListedAsSixtyThree) {
    std::vector<win::MonitorInfo> many;
    // Handles run from 1 to 70. Index 62 holding handle 63 shows that the first 63 are kept in
    // order and the last seven dropped.
    for (int i = 0; i < 70; ++i) many.push_back(Monitor(static_cast<uintptr_t>(i + 1), i * 1920, i == 0));
    win::test::SetMonitors(many);
    VKLIVE_COMMON::MultiMonitorEnumerator monitors;
    EXPECT_EQ(monitors.count, 63);
    EXPECT_EQ(monitors.monitors[62].handle, 63u);
}

}  // namespace
