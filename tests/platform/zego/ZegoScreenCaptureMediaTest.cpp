// The Zego stand-in's screen-capture library on an X server of the test's own (two monitors side by side): a monitor,
// a rectangle of the desktop and a window give their pixels with the cursor drawn in, in BGRA and I420; a covered
// window still gives its own; a window that goes away gives one error and the capture runs on; a moved window is
// reported.
#include <gtest/gtest.h>
#include <libyuv/convert_argb.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ZegoFixture.h"
#include "libonair/module/win-capture/CaptureDisplay.h"
#include "support/PollUntil.h"
#include "win/Clock.h"
#include "win/XServer.h"
#include "zego/ScreenCapture.h"
#include "zego/ZegoCodes.h"

namespace {

using onair_test::CaptureDisplay;
using onair_test::TestWindowSpec;
using zego_test::ZegoFixture;

// Drives the library's C calls from start to stop and checks the pixels and notices that come
// back. SetUp registers three callbacks that all write into one shared Frames object under its
// mutex, and the test thread reads it under the same mutex. A test paints the display, sets format
// and target, starts the capture, then steps a manual clock until frames or notices turn up. Where
// the exact list of notices matters, the capture is stopped and the hub drained before the
// comparison.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kPurple = 0x800080;
constexpr uint32_t kYellow = 0xFFFF00;

struct Frame {
    zego_screencapture_frame_format format{};
    std::vector<uint8_t> data;

    // The pixel at (x, y) as 0xRRGGBB, from BGRA or I420.
    uint32_t Pixel(int x, int y) const {
        // Format 4 is packed, four bytes a pixel in the order B, G, R, A, with rows strides[0]
        // bytes apart. With a stride of 400, pixel (20, 20) starts at byte 20 * 400 + 20 * 4 =
        // 8080.
        if (format.pixel_format == 4) {
            const uint8_t* p = data.data() + static_cast<size_t>(y) * format.strides[0] + static_cast<size_t>(x) * 4;
            return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        }
        // The I420 branch takes the three planes as lying back to back without row padding and
        // reads no strides. Chroma sizes round up, so a width of 5 has 3 chroma samples a row.
        const int width = format.width;
        const int chroma = (width + 1) / 2;
        const uint8_t* yPlane = data.data();
        const uint8_t* uPlane = yPlane + static_cast<size_t>(width) * format.height;
        const uint8_t* vPlane = uPlane + static_cast<size_t>(chroma) * ((format.height + 1) / 2);
        uint8_t argb[4];
        // Converts a 1x1 picture starting at the wanted pixel. Each chroma sample serves a 2x2
        // block, hence the halved coordinates: (960, 540) at width 1920 reads chroma at 270 * 960
        // + 480 = 259680. libyuv's ARGB lies in memory as B, G, R, A, so argb[2] is red.
        libyuv::I420ToARGB(yPlane + static_cast<size_t>(y) * width + x, width,
                           uPlane + static_cast<size_t>(y / 2) * chroma + x / 2, chroma,
                           vPlane + static_cast<size_t>(y / 2) * chroma + x / 2, chroma, argb, 4, 1, 1);
        return uint32_t{argb[2]} << 16 | uint32_t{argb[1]} << 8 | argb[0];
    }
};

// The mutex guards both vectors. The condition variable is signalled for frames only; tests that
// wait for a notice poll for it.
struct Frames {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Frame> frames;
    std::vector<std::string> notices;
};

void OnFrame(const char* data, uint32_t length, const zego_screencapture_frame_format* format, uint64_t, uint32_t,
             void* user) {
    auto* frames = static_cast<Frames*>(user);
    {
        std::lock_guard<std::mutex> lock(frames->mutex);
        // Copies the pixels and the format, so a test can look at them after the callback has
        // returned.
        frames->frames.push_back({*format, std::vector<uint8_t>(data, data + length)});
    }
    // Signalled after the lock is released, so that a woken waiter can take the mutex at once.
    frames->changed.notify_all();
}

void OnError(int error, void* user) {
    auto* frames = static_cast<Frames*>(user);
    std::lock_guard<std::mutex> lock(frames->mutex);
    frames->notices.push_back("error " + std::to_string(error));
}

void OnMoved(void*, int left, int top, int width, int height, void* user) {
    auto* frames = static_cast<Frames*>(user);
    std::lock_guard<std::mutex> lock(frames->mutex);
    frames->notices.push_back("moved " + std::to_string(left) + "," + std::to_string(top) + "," +
                              std::to_string(width) + "," + std::to_string(height));
}

// Compares blue, green and red one by one. The casts to int keep a negative difference from
// wrapping. With want 0x800080 and tolerance 8, red and blue may be 0x78 to 0x88 and green at most
// 0x08.
bool Near(uint32_t seen, uint32_t want, int tolerance = 8) {
    for (int shift = 0; shift <= 16; shift += 8) {
        if (std::abs(static_cast<int>((seen >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

class ZegoScreenCaptureMediaTest : public ZegoFixture {
protected:
    void SetUp() override {
        // A failed ASSERT returns from SetUp, and gtest then skips the test body.
        ASSERT_TRUE(CaptureDisplay::Ready()) << "no Xvfb";
        ZegoFixture::SetUp();
        display().Clear();
        // The address of frames_ comes back as the user pointer of each callback, so the member
        // has to outlive the capture. TearDown therefore ends the library while the fixture's
        // members still exist.
        zego_screencapture_reg_frame_notify(&OnFrame, &frames_);
        zego_screencapture_reg_capture_error_notify(&OnError, &frames_);
        zego_screencapture_reg_window_moved_notify(&OnMoved, &frames_);
        ASSERT_EQ(zego_screencapture_init(), 0);
    }

    void TearDown() override {
        zego_screencapture_uninit();
        ZegoFixture::TearDown();
    }

    static CaptureDisplay& display() { return CaptureDisplay::Get(); }

    // Advances the clock until `count` frames arrived since the last Take.
    bool FramesArrive(size_t count) {
        for (int i = 0; i < 100; ++i) {
            std::unique_lock<std::mutex> lock(frames_.mutex);
            if (frames_.frames.size() >= count) {
                return true;
            }
            // The lock is dropped while the clock moves, because OnFrame needs the same mutex to
            // store its frame. Each round then waits up to 50 ms of real time, which bounds the
            // whole loop at roughly five seconds.
            lock.unlock();
            clock_->Advance(100);
            lock.lock();
            frames_.changed.wait_for(lock, std::chrono::milliseconds(50),
                                     [&] { return frames_.frames.size() >= count; });
        }
        // One last look, for a frame that came during the final wait.
        std::lock_guard<std::mutex> lock(frames_.mutex);
        return frames_.frames.size() >= count;
    }

    // The newest frame, forgetting the others.
    Frame Take() {
        // Needs at least one stored frame, since back() of an empty vector is undefined.
        std::lock_guard<std::mutex> lock(frames_.mutex);
        Frame last = frames_.frames.back();
        frames_.frames.clear();
        return last;
    }

    // Captures the target set until a frame arrives, stops, and answers the frame.
    Frame CaptureOne() {
        // EXPECT and not ASSERT, as gtest's ASSERT macros only work in functions returning void.
        EXPECT_EQ(zego_screencapture_start_capture(), 0);
        EXPECT_TRUE(FramesArrive(1));
        zego_screencapture_stop_capture();
        return Take();
    }

    std::vector<std::string> Notices() {
        std::lock_guard<std::mutex> lock(frames_.mutex);
        return frames_.notices;
    }

    win::ScopedManualClock clock_;
    Frames frames_;
};

TEST_F(ZegoScreenCaptureMediaTest, TheDisplaysMonitorsAreTheScreensAndGiveTheirPixels) {
    // The two colours differ only in green, 0x80 against 0, which is far beyond Near's tolerance,
    // so a picture of the wrong monitor fails.
    display().FillRoot(0, 0, 1920, 1080, kGrey);
    display().FillRoot(1920, 0, 1920, 1080, kPurple);
    uint32_t count = 0;
    const zego_screencapture_screen_item* items = zego_screencapture_enum_screen_list(&count);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        names.push_back(std::string(items[i].name) + (items[i].is_primary != 0 ? " (primary)" : ""));
    }
    // The server's RandR monitors (Xvfb lists its screen's own as well).
    EXPECT_NE(std::find(names.begin(), names.end(), "LEFT (primary)"), names.end()) << ::testing::PrintToString(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "RIGHT"), names.end()) << ::testing::PrintToString(names);
    for (int format : {4, 1}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(zego_screencapture_set_capture_video_pixel_format(format), 0);
        ASSERT_EQ(zego_screencapture_set_target_screen("RIGHT"), 0);
        const Frame frame = CaptureOne();
        EXPECT_EQ(frame.format.width, 1920);
        EXPECT_EQ(frame.format.height, 1080);
        EXPECT_EQ(frame.format.pixel_format, format);
        // BGRA must match exactly; I420 may be off by up to 8 a channel because of the rounding in
        // the colour conversion.
        EXPECT_TRUE(Near(frame.Pixel(960, 540), kPurple, format == 4 ? 0 : 8));
    }
}

TEST_F(ZegoScreenCaptureMediaTest, ARectangleOfTheDesktopGivesItsPixelsWithTheCursorDrawnIn) {
    display().FillRoot(100, 200, 50, 40, kRed);
    display().SetCursor(8, kYellow, 0, 0);
    display().MovePointer(170, 220);
    ASSERT_EQ(zego_screencapture_set_capture_video_pixel_format(4), 0);
    // Picture coordinates are screen coordinates less (90, 190). Pixel (20, 20) is the screen's
    // (110, 210), inside the red block, and (5, 5) is (95, 195), outside it on the cleared root.
    ASSERT_EQ(zego_screencapture_set_target_rect(90, 190, 100, 60), 0);
    const Frame frame = CaptureOne();
    ASSERT_EQ(frame.format.width, 100);
    ASSERT_EQ(frame.format.height, 60);
    EXPECT_EQ(frame.format.strides[0], 400);
    EXPECT_EQ(frame.Pixel(20, 20), kRed);
    EXPECT_EQ(frame.Pixel(5, 5), 0u);
    EXPECT_EQ(frame.Pixel(83, 33), kYellow);  // the cursor at (170, 220) of the screen
    EXPECT_EQ(frame.data[3], 0xFF);           // opaque
}

TEST_F(ZegoScreenCaptureMediaTest, AWindowGivesItsOwnPixelsEvenWhereAnotherCoversIt) {
    TestWindowSpec shared;
    shared.x = 100;
    shared.y = 100;
    shared.width = 400;
    shared.height = 300;
    shared.colour = kGreen;
    const Window window = display().MakeWindow(shared);
    TestWindowSpec cover;
    cover.x = 300;
    cover.y = 200;
    cover.width = 300;
    cover.height = 300;
    cover.colour = kBlue;
    display().MakeWindow(cover);
    ASSERT_EQ(zego_screencapture_set_capture_video_pixel_format(4), 0);
    ASSERT_EQ(zego_screencapture_set_target_window(win::XServer::WindowHandle(window)), 0);
    ASSERT_EQ(zego_screencapture_set_capture_window_method(2), 0);
    const Frame frame = CaptureOne();
    ASSERT_EQ(frame.format.width, 400);
    ASSERT_EQ(frame.format.height, 300);
    EXPECT_EQ(frame.Pixel(10, 10), kGreen);
    // This pixel is the screen's (450, 350), inside the cover, which spans 300 to 599 across and
    // 200 to 499 down. A grab of the desktop would give blue here.
    EXPECT_EQ(frame.Pixel(350, 250), kGreen);  // under the covering window
    EXPECT_TRUE(Notices().empty());
}

TEST_F(ZegoScreenCaptureMediaTest, AWindowThatGoesAwayGivesOneErrorAndTheCaptureRunsOnWithoutFrames) {
    TestWindowSpec spec;
    spec.colour = kGreen;
    const Window window = display().MakeWindow(spec);
    ASSERT_EQ(zego_screencapture_set_target_window(reinterpret_cast<void*>(static_cast<uintptr_t>(window))), 0);
    ASSERT_EQ(zego_screencapture_start_capture(), 0);
    // A frame first, so the window is known to have been captured before it is destroyed.
    ASSERT_TRUE(FramesArrive(1));
    display().DestroyWindow(window);
    // The capture reads the window again only as the clock moves on.
    ASSERT_TRUE(vktest::PollUntil(
        [&] {
            clock_->Advance(100);
            return !Notices().empty();
        },
        10'000));
    // Drops the pictures from before the error, so the closing check for no frames covers only
    // what came after it.
    Take();
    // Further ticks with the window gone, which would show an error repeated on each tick.
    for (int i = 0; i < 5; ++i) {
        clock_->Advance(100);
    }
    EXPECT_EQ(zego_screencapture_is_capturing(), 1);
    zego_screencapture_stop_capture();
    ASSERT_TRUE(Hub().Drain());
    // Comparing the whole list proves there was exactly one error and no move notice.
    EXPECT_EQ(Notices(), std::vector<std::string>{"error " + std::to_string(zego::kScreenErrWindowGone)});
    // Taken only after Notices() has returned, since that locks the same non-recursive mutex.
    std::lock_guard<std::mutex> lock(frames_.mutex);
    EXPECT_TRUE(frames_.frames.empty());
}

TEST_F(ZegoScreenCaptureMediaTest, AWindowThatMovesIsReportedWithItsNewPlace) {
    TestWindowSpec spec;
    spec.x = 50;
    spec.y = 60;
    spec.width = 200;
    spec.height = 100;
    const Window window = display().MakeWindow(spec);
    ASSERT_EQ(zego_screencapture_set_target_window(win::XServer::WindowHandle(window)), 0);
    ASSERT_EQ(zego_screencapture_start_capture(), 0);
    ASSERT_TRUE(FramesArrive(1));
    XMoveResizeWindow(display().X(), window, 70, 80, 220, 120);
    // Xlib may hold the move request in its buffer, so it is synced before the clock steps on.
    display().Sync();
    ASSERT_TRUE(vktest::PollUntil(
        [&] {
            clock_->Advance(100);
            return !Notices().empty();
        },
        10'000));
    // The tick that saw the move may have grabbed its picture just before it: the new size comes by the next one.
    ASSERT_TRUE(vktest::PollUntil(
        [&] {
            clock_->Advance(100);
            // Locked after the clock has moved, so the frame callback is free to store its
            // picture.
            std::lock_guard<std::mutex> lock(frames_.mutex);
            return !frames_.frames.empty() && frames_.frames.back().format.width == 220;
        },
        10'000));
    zego_screencapture_stop_capture();
    ASSERT_TRUE(Hub().Drain());
    // More ticks have passed since the move, yet it must be reported only once.
    EXPECT_EQ(Notices(), std::vector<std::string>{"moved 70,80,220,120"});
}

}  // namespace
