// The "monitor_capture" source on an Xvfb screen of two monitors: regions, display rates, fitting, cursor and logs.
#include <string>

#include "avcore/AvCoreHub.h"
#include "libonair/module/win-capture/CaptureSourceTest.h"
#include "win/Clock.h"
#include "win/Display.h"

namespace onair_test {
namespace {

// Written as 0xRRGGBB, the form in which FillRoot takes colours and Pixel returns them.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kPurple = 0x800080;

class MonitorCaptureTest : public CaptureSourceTest {
protected:
    // Edges of zero select the whole monitor. width and height are the requested output size,
    // which the source may fit to something smaller.
    obs_func::obs_source_t* Monitor(int monitor, int left, int top, int right, int bottom, int width, int height,
                                    bool cursor = false) {
        return Make("monitor_capture", [&](obs_data_t* s) {
            obs_data_set_int(s, "monitor", monitor);
            obs_data_set_int(s, "left", left);
            obs_data_set_int(s, "top", top);
            obs_data_set_int(s, "right", right);
            obs_data_set_int(s, "bottom", bottom);
            obs_data_set_int(s, "scalewidth", width);
            obs_data_set_int(s, "scaleheight", height);
            obs_data_set_bool(s, "capture_cursor", cursor);
        });
    }
};

TEST_F(MonitorCaptureTest, QuadrantsLandAtTheirFittedPlaces) {
    display().FillRoot(0, 0, 960, 540, kRed);
    display().FillRoot(960, 0, 960, 540, kGreen);
    display().FillRoot(0, 540, 960, 540, kBlue);
    display().FillRoot(960, 540, 960, 540, kWhite);
    // 1920x1080 into 1280x720 scales by 2/3, so a quadrant of 960x540 becomes 640x360. The sample
    // at (320, 180) comes from (480, 270), the middle of the red one, well away from blended
    // edges.
    obs_func::obs_source_t* source = Monitor(0, 0, 0, 0, 0, 1280, 720);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(obs_func::obs_source_get_width(source), 1280u);
    EXPECT_EQ(obs_func::obs_source_get_height(source), 720u);
    Tick(source);
    ASSERT_TRUE(HasFrame(source));
    EXPECT_EQ(FrameWidth(source), 1280u);
    EXPECT_EQ(FrameHeight(source), 720u);
    EXPECT_TRUE(SameColour(Pixel(source, 320, 180), kRed));
    EXPECT_TRUE(SameColour(Pixel(source, 960, 180), kGreen));
    EXPECT_TRUE(SameColour(Pixel(source, 320, 540), kBlue));
    EXPECT_TRUE(SameColour(Pixel(source, 960, 540), kWhite));
    EXPECT_TRUE(log_.Contains("monitor config: region:0 (<0,0>/<0,0>)->(<0,0>/<1920,1080>)WxH:1920x1080"));
}

TEST_F(MonitorCaptureTest, MonitorChoiceAndZeroEdges) {
    // region is the right-hand end of the config line, the physical rectangle that was chosen.
    struct Case {
        int monitor;
        const char* region;
        uint32_t colour;
    } cases[] = {
        {0, "->(<0,0>/<1920,1080>)", kGrey},
        {7, "->(<0,0>/<1920,1080>)", kGrey},       // beyond the last monitor: monitor 0
        {1, "->(<1920,0>/<3840,1080>)", kPurple},  // zero edges select the right-hand monitor whole
    };
    // One colour per monitor, so the sampled pixel tells which of the two was captured.
    display().FillRoot(0, 0, 1920, 1080, kGrey);
    display().FillRoot(1920, 0, 1920, 1080, kPurple);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.monitor);
        // Cases 0 and 7 expect the same region text, so a line left from the first would satisfy
        // the second.
        log_.Clear();
        obs_func::obs_source_t* source = Monitor(c.monitor, 0, 0, 0, 0, 640, 360);
        ASSERT_NE(source, nullptr);
        EXPECT_TRUE(log_.Contains(c.region));
        Tick(source);
        EXPECT_TRUE(SameColour(Pixel(source, 320, 180), c.colour));
        EXPECT_FALSE(log_.Contains("window size invalid")) << "the tick captured";
    }
}

TEST_F(MonitorCaptureTest, ScaledDisplayRegionBecomesPhysicalPixelsWithTheInset) {
    // The rate is physical over logical width, for example 1920 / 1536 = 1.25. The inset applies
    // to all four sides: with 4 pixels, 0 becomes 4, 1920 becomes 1916 and 1080 becomes 1076.
    struct Case {
        int logicalWidth, logicalHeight;
        const char* region;
    } cases[] = {
        {1536, 864, "->(<4,4>/<1916,1076>)"},  // rate 1.25
        {1280, 720, "->(<5,5>/<1915,1075>)"},  // rate 1.5
        {960, 540, "->(<7,7>/<1913,1073>)"},   // rate 2.0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logicalWidth);
        // Changes what the display layer reports as the logical size; the Xvfb screen keeps its
        // physical pixels. Set before the source is made, since the region is logged during
        // creation.
        win::test::SetLogicalScreenSize(c.logicalWidth, c.logicalHeight);
        log_.Clear();
        ASSERT_NE(Monitor(0, 0, 0, 0, 0, 1280, 720), nullptr);
        EXPECT_TRUE(log_.Contains(c.region));
    }
}

TEST_F(MonitorCaptureTest, ScaledRegionShowsThePhysicalPixelsThere) {
    win::test::SetLogicalScreenSize(1280, 720);
    // Yellow stays visible only as a frame outside the expected region, <5,5> to <1915,1075>, so a
    // wrong inset would bring it into a corner sample. The grey area is 1915 - 5 = 1910 wide and
    // 1075 - 5 = 1070 high.
    display().FillRoot(0, 0, 1920, 1080, kYellow);
    display().FillRoot(5, 5, 1910, 1070, kGrey);
    display().FillRoot(5, 5, 100, 100, kRed);
    obs_func::obs_source_t* source = Monitor(0, 0, 0, 0, 0, 1910, 1070);
    ASSERT_NE(source, nullptr);
    Tick(source);
    ASSERT_TRUE(HasFrame(source));
    EXPECT_TRUE(SameColour(Pixel(source, 0, 0), kRed)) << "the region starts at physical (5, 5)";
    // The last pixel is taken from the frame's own size, because fitting can make it smaller than
    // requested.
    EXPECT_TRUE(SameColour(Pixel(source, FrameWidth(source) - 1, FrameHeight(source) - 1), kGrey))
        << "and ends before the inset";
}

TEST_F(MonitorCaptureTest, ZeroRequestedSizeLogsEveryTick) {
    obs_func::obs_source_t* source = Monitor(0, 0, 0, 0, 0, 0, 0);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(obs_func::obs_source_get_width(source), 0u);
    // Three ticks give three lines, so this message is not limited in rate.
    Tick(source, 3);
    EXPECT_EQ(log_.Count("screen tick. scale desktop to Mem faild."), 3u);
}

TEST_F(MonitorCaptureTest, CursorLandsAtItsPositionLessHotspotAndRegionOrigin) {
    display().SetCursor(8, kRed, 2, 3);
    display().MovePointer(100, 200);
    // The region is 576 - 64 = 512 wide and 384 - 96 = 288 high, the same as the output, so
    // nothing is scaled and cursor pixels can be checked exactly.
    obs_func::obs_source_t* source = Monitor(0, 64, 96, 576, 384, 512, 288, true);
    ASSERT_NE(source, nullptr);
    Tick(source);
    // (100 - 2 - 64, 200 - 3 - 96)
    EXPECT_TRUE(SameColour(Pixel(source, 34, 101), kRed));
    // The 8 pixel cursor covers x from 34 to 41 and y from 101 to 108. This is its last corner,
    // and the two samples after it lie one pixel outside, on the black root.
    EXPECT_TRUE(SameColour(Pixel(source, 41, 108), kRed));
    EXPECT_EQ(Pixel(source, 33, 101), 0u);
    EXPECT_EQ(Pixel(source, 42, 108), 0u);
}

TEST_F(MonitorCaptureTest, OutputLargerThanTheScreenBufferIsCapturedWhole) {
    display().FillRoot(0, 0, 1920, 1080, kBlue);
    obs_func::obs_source_t* source = Monitor(0, 0, 0, 0, 0, 3200, 1800);
    ASSERT_NE(source, nullptr);
    Tick(source);
    ASSERT_TRUE(HasFrame(source));
    EXPECT_EQ(FrameWidth(source), 3200u) << "3200 x 1792 x 4 bytes: more than 1920 x 1080 x 8";
    // 1800 is cut to 1792, which is 112 x 16, while 3200 is already a multiple of 16. The frame
    // needs 22,937,600 bytes against 16,588,800 for 1920 x 1080 x 8.
    EXPECT_EQ(FrameHeight(source), 1792u);
    // The very last pixel, so the frame must have been filled to its end.
    EXPECT_TRUE(SameColour(Pixel(source, 3199, 1791), kBlue));
}

TEST_F(MonitorCaptureTest, BitmapLineFollowsTheManualClock) {
    // Installed before the source is made, so that its times come from this clock from the start.
    win::ScopedManualClock clock;
    obs_func::obs_source_t* source = Monitor(0, 0, 0, 0, 0, 320, 180);
    ASSERT_NE(source, nullptr);
    Tick(source);
    EXPECT_EQ(log_.Count("Screen BITMAP.args"), 0u);
    // The first tick logs nothing and a tick 61 s later logs once. Another 30 s later the count is
    // still 1, so the line repeats no sooner than that.
    clock->Advance(61'000);
    Tick(source);
    EXPECT_EQ(log_.Count("Screen BITMAP.args t:0 WxH:320x176"), 1u);
    clock->Advance(30'000);
    Tick(source);
    EXPECT_EQ(log_.Count("Screen BITMAP.args"), 1u);
}

TEST_F(MonitorCaptureTest, DisplayAnswersFromTheServerUntilATestSetsTheVirtualScreen) {
    const std::vector<win::MonitorInfo> monitors = win::GetMonitors();
    ASSERT_EQ(monitors.size(), 3u) << "the two added monitors, then the server's own";
    EXPECT_EQ(monitors[0].monitorRect.right, 1920);
    EXPECT_EQ(monitors[1].monitorRect.left, 1920);
    EXPECT_EQ(monitors[2].monitorRect.right, 3840);
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 1920);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSIZEFRAME), 0) << "X clients draw no frame";
    // 1920 / 1280 gives a rate of 1.5, so the second monitor's left edge moves from 1920 to 1280
    // in logical units, while the display mode stays physical.
    win::test::SetLogicalScreenSize(1280, 720);
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 1280);
    EXPECT_EQ(win::GetMonitors()[1].monitorRect.left, 1280);
    EXPECT_EQ(win::GetCurrentDisplayMode()->width, 1920);

    // Replaces the X screen by a virtual one with a single monitor.
    win::test::SetPrimaryDisplay({800, 600, 32, 1});
    EXPECT_EQ(win::GetSystemMetrics(win::SM_CXSCREEN), 800);
    EXPECT_FALSE(win::OpenXDisplay("")) << "the engine's open leaves a test's virtual screen alone";
    EXPECT_EQ(win::GetMonitors().size(), 1u);
    // The virtual screen has to be dropped before the X display can be selected again; the last
    // check then finds the three monitors back.
    win::test::ResetDisplay();
    ASSERT_TRUE(win::test::UseXDisplay());
    EXPECT_EQ(win::GetMonitors().size(), 3u);
}

TEST_F(MonitorCaptureTest, HooksReceiveEveryStage) {
    std::vector<avcore::DumpRecord> records;
    std::mutex mutex;
    // The recorder is set on the shared hub and captures records and mutex by reference.
    avcore::AvCoreHub::Instance().SetDumpRecorder([&](const avcore::DumpRecord& r) {
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back(r);
    });
    obs_func::obs_source_t* source = Monitor(0, 0, 0, 0, 0, 320, 180);
    ASSERT_NE(source, nullptr);
    Tick(source);
    // Taken off before the locals it refers to go out of scope, and so that later ticks add
    // nothing.
    avcore::AvCoreHub::Instance().SetDumpRecorder(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    // One tick yields four records. The first still has the monitor's full width of 1920, while
    // the last holds the fitted output.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].hook, "save_screen_bmp_obj");
    EXPECT_EQ(records[0].width, 1920);
    EXPECT_EQ(records[2].stage, 2);
    EXPECT_EQ(records[3].hook, "save_screen_bmp_buf");
    // 180 is cut to 176, which is 11 x 16, so the buffer has 225,280 bytes.
    EXPECT_EQ(records[3].bytes.size(), 320u * 176 * 4) << "320 x 180 fitted at alignment 16";
}

}  // namespace
}  // namespace onair_test
