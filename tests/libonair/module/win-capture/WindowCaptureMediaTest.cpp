// The "window_capture" source on Xvfb windows: fit and centring, the PrintWindow and copy paths, capture styles,
// special classes, minimised windows, monitor offsets, X borders and the failures logged every tick.
#include <string>

#include "libonair/module/win-capture/CaptureSourceTest.h"
#include "win/Display.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace onair_test {
namespace {

// Each test puts windows on the test display, makes a source through Capture, runs Tick and then
// reads pixels back or looks for lines in log_. The colours tell where a pixel came from: red is
// the captured window, blue the window lying over it, and 0 a place nothing was drawn to. The
// source keeps state between ticks, so how often a test ticks, and when it drops the old frame, is
// part of what it checks.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

class WindowCaptureTest : public CaptureSourceTest {
protected:
    obs_func::obs_source_t* Capture(Window window, int width, int height, int style = 0) {
        // Goes through the void* overload, which also takes handles that belong to no window.
        return Capture(Handle(window), width, height, style);
    }
    obs_func::obs_source_t* Capture(void* handle, int width, int height, int style) {
        return Make("window_capture", [&](obs_data_t* s) {
            // The handle travels as a signed integer, so an all-ones handle is stored as -1 and
            // keeps its bits.
            obs_data_set_int(s, "handle", static_cast<long long>(reinterpret_cast<intptr_t>(handle)));
            obs_data_set_int(s, "scalewidth", width);
            obs_data_set_int(s, "scaleheight", height);
            obs_data_set_int(s, "capturewtyle", style);
            // With the cursor off, no pointer image can land on a pixel that a test compares.
            obs_data_set_bool(s, "cursor", false);
        });
    }
    // A red window with a blue one over part of it.
    Window CoveredWindow(const std::string& className = "TestWindow") {
        TestWindowSpec spec;
        spec.className = className;
        const Window window = display().MakeWindow(spec);
        TestWindowSpec cover;
        // The red window spans 100 to 499 across the screen and 100 to 399 down it, the cover 150
        // to 349 both ways. Window pixel (150, 150) is screen (250, 250) and lies under the blue;
        // window pixel (10, 10) is screen (110, 110) and stays uncovered.
        cover.x = 150;
        cover.y = 150;
        cover.width = 200;
        cover.height = 200;
        cover.colour = kBlue;
        // X stacks a new window above its siblings, so the cover has to be made second.
        display().MakeWindow(cover);
        return window;
    }
};

TEST_F(WindowCaptureTest, ColourFillsTheFittedAreaCentred) {
    TestWindowSpec spec;
    const Window window = display().MakeWindow(spec);
    obs_func::obs_source_t* source = Capture(window, 1280, 720);
    ASSERT_NE(source, nullptr);
    Tick(source);
    ASSERT_TRUE(HasFrame(source));
    EXPECT_EQ(FrameWidth(source), 1280u);
    // 400 x 300 fits as 960 x 720, centred at x 160.
    EXPECT_TRUE(SameColour(Pixel(source, 640, 360), kRed));
    // The picture takes columns 160 to 1119, so 165 and 1114 lie just inside it and 150 and 1130
    // just outside.
    EXPECT_TRUE(SameColour(Pixel(source, 165, 10), kRed));
    EXPECT_TRUE(SameColour(Pixel(source, 1114, 710), kRed));
    EXPECT_EQ(Pixel(source, 150, 360), 0u);
    EXPECT_EQ(Pixel(source, 1130, 360), 0u);
}

TEST_F(WindowCaptureTest, StylesChooseBetweenOwnPixelsAndTheScreen) {
    struct Case {
        // Only style 1 stays with the window's own pixels on the second tick; 7 behaves like 0.
        int style;
        uint32_t second;  // the covered part on the second tick
    } cases[] = {{0, kBlue}, {1, kRed}, {2, kBlue}, {7, kBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const Window window = CoveredWindow();
        obs_func::obs_source_t* source = Capture(window, 400, 300, c.style);
        ASSERT_NE(source, nullptr);
        Tick(source);
        EXPECT_TRUE(SameColour(Pixel(source, 150, 150), kRed)) << "the first tick paints the window's own pixels";
        Tick(source);
        EXPECT_TRUE(SameColour(Pixel(source, 150, 150), c.second));
        // The next case makes its own pair of windows and must not share the screen with this one.
        display().Clear();
    }
}

TEST_F(WindowCaptureTest, SpecialClassCopiesTheScreenArea) {
    // Window, cover and style match the style 0 case above; the class name alone makes the first
    // tick show blue.
    const Window window = CoveredWindow("Chrome_WidgetWin_1");
    obs_func::obs_source_t* source = Capture(window, 400, 300, 0);
    ASSERT_NE(source, nullptr);
    Tick(source);
    EXPECT_TRUE(SameColour(Pixel(source, 150, 150), kBlue)) << "the screen, not the window's own pixels";
    EXPECT_TRUE(SameColour(Pixel(source, 10, 10), kRed));
}

TEST_F(WindowCaptureTest, MinimisedWindowStopsUnlessStyleOneAndRepaintsAfter) {
    const Window window = CoveredWindow();
    obs_func::obs_source_t* plain = Capture(window, 400, 300, 0);
    obs_func::obs_source_t* styleOne = Capture(window, 400, 300, 1);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(styleOne, nullptr);
    // Blue after two ticks proves that this source is past its first paint, which the red check at
    // the end depends on.
    Tick(plain, 2);
    EXPECT_TRUE(SameColour(Pixel(plain, 150, 150), kBlue));
    display().SetHidden(window, true);
    // Without dropping the old frames, HasFrame would be true whatever the next tick does.
    DropFrame(plain);
    DropFrame(styleOne);
    Tick(plain);
    Tick(styleOne);
    EXPECT_FALSE(HasFrame(plain));
    EXPECT_TRUE(HasFrame(styleOne));
    EXPECT_TRUE(log_.Contains("is minimized. captureStyle:0"));
    display().SetHidden(window, false);
    Tick(plain);
    EXPECT_TRUE(SameColour(Pixel(plain, 150, 150), kRed)) << "the next visible tick repaints";
}

TEST_F(WindowCaptureTest, WindowPartlyLeftOfTheMonitorLandsAtItsOffset) {
    TestWindowSpec spec;
    // The window spans screen columns -100 to 299. Its column 50 would be screen -50, which does
    // not exist, while column 150 is screen 50 and column 399 is screen 299.
    spec.x = -100;
    spec.className = "OpusApp";
    const Window window = display().MakeWindow(spec);
    obs_func::obs_source_t* source = Capture(window, 400, 300, 0);
    ASSERT_NE(source, nullptr);
    Tick(source);
    EXPECT_EQ(Pixel(source, 50, 150), 0u) << "the part left of the monitor stays empty";
    EXPECT_TRUE(SameColour(Pixel(source, 150, 150), kRed));
    EXPECT_TRUE(SameColour(Pixel(source, 399, 150), kRed));
}

TEST_F(WindowCaptureTest, BorderCorrectionAndFittedSizes) {
    TestWindowSpec bordered;
    bordered.border = 3;
    const Window window = display().MakeWindow(bordered);
    ASSERT_NE(Capture(window, 640, 480), nullptr);
    Tick(sources_.back());
    // The border adds 3 on each side, 400 + 6 by 300 + 6, and the correction takes 3 off each
    // dimension.
    EXPECT_TRUE(log_.Contains("=> WxH:403x303=")) << "406 x 306 less the border correction";

    TestWindowSpec odd;
    odd.width = 641;
    odd.height = 361;
    odd.y = 400;
    const Window oddWindow = display().MakeWindow(odd);
    obs_func::obs_source_t* source = Capture(oddWindow, 641, 361);
    ASSERT_NE(source, nullptr);
    Tick(source);
    // The fitted size is larger than the 641 x 361 frame. Starting at column 3, 648 columns would
    // run to 650, but the frame ends at 640.
    EXPECT_TRUE(log_.Contains("window_size_scale: WxH:641x361=1.776 => WxH:648x362="));
    EXPECT_EQ(FrameWidth(source), 641u);
    EXPECT_EQ(Pixel(source, 1, 100), 0u) << "centred at x 3";
    EXPECT_TRUE(SameColour(Pixel(source, 3, 100), kRed));
    EXPECT_TRUE(SameColour(Pixel(source, 640, 100), kRed)) << "clipped to the frame";
}

TEST_F(WindowCaptureTest, InvalidHandleAndZeroOutputLogEveryTick) {
    TestWindowSpec spec;
    const Window window = display().MakeWindow(spec);
    obs_func::obs_source_t* zero = Capture(window, 0, 0);
    obs_func::obs_source_t* gone = Capture(Handle(0x7FFFFF0), 640, 480, 0);
    // This handle is not null, so a null check alone would not catch it.
    obs_func::obs_source_t* allOnes = Capture(reinterpret_cast<void*>(intptr_t{-1}), 640, 480, 0);
    Tick(zero, 3);
    Tick(gone, 3);
    Tick(allOnes, 3);
    EXPECT_EQ(log_.Count("window tick. scale window. scale:0x0"), 3u);
    // Three ticks each from gone and allOnes; the zero-sized source logs its own line instead.
    EXPECT_EQ(log_.Count("window tick. window invalid window:0x"), 6u);
    EXPECT_FALSE(HasFrame(zero));
    EXPECT_FALSE(HasFrame(gone));
}

TEST_F(WindowCaptureTest, ScaledDisplayReportsLogicalRectanglesAndCapturesPhysicalPixels) {
    TestWindowSpec spec;
    spec.x = 150;
    spec.y = 150;
    spec.width = 600;
    spec.height = 300;
    const Window window = display().MakeWindow(spec);
    win::test::SetLogicalScreenSize(1280, 720);  // rate 1.5
    win::RECT rect;
    ASSERT_TRUE(win::GetWindowRect(static_cast<win::HWND>(Handle(window)), &rect));
    // Physical edges divided by 1.5: 150 gives 100, 150 + 600 gives 500, and 150 + 300 gives 300.
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 100);
    EXPECT_EQ(rect.right, 500);
    EXPECT_EQ(rect.bottom, 300);

    obs_func::obs_source_t* source = Capture(window, 1280, 720);
    ASSERT_NE(source, nullptr);
    Tick(source);
    EXPECT_TRUE(log_.Contains("=> WxH:600x300=2.000")) << "the logical rectangle times the rate";
    ASSERT_TRUE(HasFrame(source));
    // 600 x 300 fits as 1280 x 640, 40 rows from the top.
    EXPECT_TRUE(SameColour(Pixel(source, 640, 360), kRed));
    // Row 45 is just below the top edge at 40; row 20 lies in the empty band above it.
    EXPECT_TRUE(SameColour(Pixel(source, 5, 45), kRed));
    EXPECT_EQ(Pixel(source, 640, 20), 0u);
}

TEST_F(WindowCaptureTest, WindowThatVanishesFailsTheTickAndTheProcessGoesOn) {
    const Window window = display().MakeWindow(TestWindowSpec{});
    obs_func::obs_source_t* source = Capture(window, 640, 480);
    ASSERT_NE(source, nullptr);
    Tick(source);
    ASSERT_TRUE(HasFrame(source));
    display().DestroyWindow(window);
    DropFrame(source);
    Tick(source, 2);
    EXPECT_EQ(log_.Count("window tick. window invalid window:0x"), 2u);
    EXPECT_FALSE(HasFrame(source));
    // The handle keeps its value after the window is gone. Both calls must answer false, because
    // Xlib's default handler ends the process on a bad window error.
    void* handle = Handle(window);
    EXPECT_FALSE(win::IsWindow(static_cast<win::HWND>(handle)));
    win::RECT rect;
    EXPECT_FALSE(win::GetWindowRect(static_cast<win::HWND>(handle), &rect));
}

}  // namespace
}  // namespace onair_test
