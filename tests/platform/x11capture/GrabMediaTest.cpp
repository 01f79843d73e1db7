// The X server's pictures for screen-capture libraries: areas of the root (through MIT-SHM and without it, the same
// pixels), the cursor drawn where it lies, a window's own pixels where another covers it, and the window that is
// gone or not shown; the cursor's premultiplied blending.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "libonair/module/win-capture/CaptureDisplay.h"
#include "x11capture/Grab.h"
#include "x11capture/XCapture.h"

namespace {

using onair_test::CaptureDisplay;
using onair_test::TestWindowSpec;
using x11capture::GrabResult;
using x11capture::Picture;

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kYellow = 0xFFFF00;

uint32_t At(const Picture& picture, int x, int y) { return picture.pixels[static_cast<size_t>(y) * picture.width + x]; }

class GrabMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CaptureDisplay::Ready()) << "no Xvfb";
        display().Clear();
        capture = x11capture::XCapture::Instance();
        ASSERT_NE(capture, nullptr);
    }
    void TearDown() override {
        if (capture != nullptr) capture->SetUseShm(true);
    }

    static CaptureDisplay& display() { return CaptureDisplay::Get(); }

    x11capture::XCapture* capture = nullptr;
};

TEST_F(GrabMediaTest, AnAreaGivesTheRootsPixelsBlackBeyondTheScreenWithOrWithoutSharedMemory) {
    ASSERT_TRUE(capture->HasShm());
    display().FillRoot(3800, 1000, 40, 80, kRed);
    for (bool shm : {true, false}) {
        SCOPED_TRACE(shm);
        capture->SetUseShm(shm);
        Picture picture;
        // Half of it lies beyond the right edge and the bottom of the 3840 x 1080 screen.
        ASSERT_EQ(x11capture::GrabArea(3800, 1000, 80, 160, false, &picture), GrabResult::kGrabbed);
        ASSERT_EQ(picture.width, 80);
        ASSERT_EQ(picture.height, 160);
        EXPECT_EQ(At(picture, 10, 10), kRed);
        EXPECT_EQ(At(picture, 39, 79), kRed);
        EXPECT_EQ(At(picture, 40, 10), 0u);
        EXPECT_EQ(At(picture, 10, 80), 0u);
    }
}

TEST_F(GrabMediaTest, TheCursorIsDrawnWhereItLiesOverTheArea) {
    display().FillRoot(0, 0, 200, 200, kBlue);
    display().SetCursor(8, kYellow, 2, 2);
    display().MovePointer(102, 52);  // its hotspot: the square's corner at (100, 50)
    Picture picture;
    ASSERT_EQ(x11capture::GrabArea(0, 0, 200, 200, true, &picture), GrabResult::kGrabbed);
    EXPECT_EQ(At(picture, 100, 50), kYellow);
    EXPECT_EQ(At(picture, 107, 57), kYellow);
    EXPECT_EQ(At(picture, 108, 58), kBlue);
    EXPECT_EQ(At(picture, 99, 49), kBlue);
    ASSERT_EQ(x11capture::GrabArea(0, 0, 200, 200, false, &picture), GrabResult::kGrabbed);
    EXPECT_EQ(At(picture, 100, 50), kBlue);
}

TEST_F(GrabMediaTest, AWindowGivesItsOwnPixelsWhereAnotherCoversItAndIsToldGoneOrNotShown) {
    TestWindowSpec shared;
    shared.x = 100;
    shared.y = 100;
    shared.width = 300;
    shared.height = 200;
    shared.border = 2;
    shared.colour = kGreen;
    const Window window = display().MakeWindow(shared);
    TestWindowSpec cover;
    cover.x = 250;
    cover.y = 150;
    cover.width = 300;
    cover.height = 300;
    cover.colour = kRed;
    display().MakeWindow(cover);
    Picture picture;
    ASSERT_EQ(x11capture::GrabWindow(window, false, &picture), GrabResult::kGrabbed);
    ASSERT_EQ(picture.width, 304);  // the border included
    ASSERT_EQ(picture.height, 204);
    EXPECT_EQ(At(picture, 20, 20), kGreen);
    EXPECT_EQ(At(picture, 250, 150), kGreen);  // under the covering window
    EXPECT_EQ(At(picture, 0, 0), 0x808080u);   // the border

    XUnmapWindow(display().X(), window);
    display().Sync();
    EXPECT_EQ(x11capture::GrabWindow(window, false, &picture), GrabResult::kNotShown);
    display().DestroyWindow(window);
    EXPECT_EQ(x11capture::GrabWindow(window, false, &picture), GrabResult::kGone);
    EXPECT_EQ(x11capture::GrabWindow(0, false, &picture), GrabResult::kGone);
}

TEST_F(GrabMediaTest, AWindowMovedAndResizedMeanwhileIsReadAtOnePlaceItReallyHad) {
    TestWindowSpec spec;
    spec.x = 50;
    spec.y = 60;
    spec.width = 200;
    spec.height = 100;
    const Window window = display().MakeWindow(spec);
    // Another program moves and resizes the window back and forth, one request each time, while its place is read.
    std::atomic<bool> stop{false};
    std::thread mover([&] {
        Display* other = XOpenDisplay(display().Name().c_str());
        ASSERT_NE(other, nullptr);
        for (int i = 0; !stop.load(); ++i) {
            if (i % 2 == 0) {
                XMoveResizeWindow(other, window, 70, 80, 220, 120);
            } else {
                XMoveResizeWindow(other, window, 50, 60, 200, 100);
            }
            XSync(other, False);
        }
        XCloseDisplay(other);
    });
    int torn = 0;
    std::string example;
    for (int i = 0; i < 3000; ++i) {
        x11capture::Area area;
        bool viewable = false;
        ASSERT_TRUE(capture->WindowArea(window, &area, &viewable));
        const bool first = area.x == 50 && area.y == 60 && area.width == 200 && area.height == 100;
        const bool second = area.x == 70 && area.y == 80 && area.width == 220 && area.height == 120;
        if (!first && !second) {
            ++torn;
            example = std::to_string(area.x) + "," + std::to_string(area.y) + "," + std::to_string(area.width) + "," +
                      std::to_string(area.height);
        }
    }
    stop = true;
    mover.join();
    EXPECT_EQ(torn, 0) << "read at a place the window never had, e.g. " << example;
}

TEST(GrabTest, TheCursorIsBlendedByItsPremultipliedAlphaAndClippedToThePicture) {
    x11capture::CursorPicture cursor;
    cursor.width = 2;
    cursor.height = 1;
    // Opaque white; half-transparent red (premultiplied: 0x80 of red).
    cursor.argb = {0xFFFFFFFFu, 0x80800000u};
    Picture picture;
    picture.width = 3;
    picture.height = 2;
    picture.pixels.assign(6, 0x0000FF);
    x11capture::DrawCursor(cursor, 1, 1, &picture);
    EXPECT_EQ(At(picture, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(At(picture, 2, 1), 0x80007Fu);  // 0x80 red + blue x (255 - 128) / 255
    EXPECT_EQ(At(picture, 0, 1), 0x0000FFu);
    // Partly outside: only what falls inside is drawn.
    x11capture::DrawCursor(cursor, -1, 0, &picture);
    EXPECT_EQ(At(picture, 0, 0), 0x80007Fu);
    EXPECT_EQ(At(picture, 1, 0), 0x0000FFu);
}

}  // namespace
