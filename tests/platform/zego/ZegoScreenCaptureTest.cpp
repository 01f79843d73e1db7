// The Zego stand-in's screen-capture library without an X server of its own: screens from platform/win, targets,
// refusals and the notifications (the X server's pictures: ZegoScreenCaptureMediaTest.cpp).
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "ZegoFixture.h"
#include "support/PollUntil.h"
#include "win/Clock.h"
#include "win/Display.h"
#include "zego/ScreenCapture.h"
#include "zego/ZegoCodes.h"

namespace {

using zego_test::ZegoFixture;

// Exercises target choice, refusals and notifications of the capture calls against two small
// monitors that SetUp gives to the platform layer. The callbacks store what they receive in one
// Frames object, whose mutex guards its containers. Initialising is left to each test, because one
// of them checks a start made before it. Notices are compared as whole lists after draining the
// hub, so a repeated or unexpected one fails the test.
struct Frames {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<zego_screencapture_frame_format> formats;
    std::vector<std::string> data;
    std::vector<std::string> notices;
    std::set<std::thread::id> threads;
};

void OnFrame(const char* data, uint32_t length, const zego_screencapture_frame_format* format, uint64_t, uint32_t scale,
             void* user) {
    auto* frames = static_cast<Frames*>(user);
    {
        std::lock_guard<std::mutex> lock(frames->mutex);
        frames->formats.push_back(*format);
        frames->data.emplace_back(data, length);
        frames->threads.insert(std::this_thread::get_id());
        // Checked inside the callback, so it holds for each frame delivered and not just for one
        // that a test picks out.
        EXPECT_EQ(scale, 1000u);
    }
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

class ZegoScreenCaptureTest : public ZegoFixture {
protected:
    void SetUp() override {
        ZegoFixture::SetUp();
        win::MonitorInfo primary;
        primary.handle = 1;
        primary.deviceName = "\\\\.\\DISPLAY1";
        primary.monitorRect = {0, 0, 64, 48};
        primary.primary = true;
        win::MonitorInfo second;
        second.handle = 2;
        second.deviceName = "\\\\.\\DISPLAY2";
        // The rectangle holds edges and not a size: left 64, top 0, right 96, bottom 16. The width
        // is 96 - 64 = 32, which the target test expects.
        second.monitorRect = {64, 0, 96, 16};
        win::test::SetMonitors({primary, second});
        // Registering comes before any init. The pointer to frames_ is handed back in the
        // callbacks, so the fixture must live until the library has been ended.
        zego_screencapture_reg_frame_notify(&OnFrame, &frames_);
        zego_screencapture_reg_capture_error_notify(&OnError, &frames_);
        zego_screencapture_reg_window_moved_notify(&OnMoved, &frames_);
    }

    void TearDown() override {
        // The library is ended first, while the fixture and its monitors are still in place.
        zego_screencapture_uninit();
        ZegoFixture::TearDown();
        // Puts the platform's display state back, so these two monitors do not carry over into the
        // next test.
        win::test::ResetDisplay();
    }

    // Advances the clock until `count` frames arrived.
    bool FramesArrive(size_t count) {
        for (int i = 0; i < 50; ++i) {
            std::unique_lock<std::mutex> lock(frames_.mutex);
            if (frames_.formats.size() >= count) {
                return true;
            }
            lock.unlock();
            clock_->Advance(100);
            lock.lock();
            frames_.changed.wait_for(lock, std::chrono::milliseconds(50),
                                     [&] { return frames_.formats.size() >= count; });
        }
        std::lock_guard<std::mutex> lock(frames_.mutex);
        return frames_.formats.size() >= count;
    }

    win::ScopedManualClock clock_;
    Frames frames_;
};

TEST_F(ZegoScreenCaptureTest, ScreensArePlatformMonitorsUnlessATestSetsAList) {
    uint32_t count = 0;
    const zego_screencapture_screen_item* items = zego_screencapture_enum_screen_list(&count);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(items[0].name, "\\\\.\\DISPLAY1");
    EXPECT_EQ(items[0].is_primary, 1);
    EXPECT_STREQ(items[1].name, "\\\\.\\DISPLAY2");
    EXPECT_EQ(items[1].is_primary, 0);
    // The set list replaces the platform's monitors and is not added to them: the count goes from
    // 2 to 1. The list is fetched again, as the earlier pointer belongs to the earlier call.
    Hub().Screen().SetScreens({{"Screen-A", 10, 10, true}});
    items = zego_screencapture_enum_screen_list(&count);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(items[0].name, "Screen-A");
}

TEST_F(ZegoScreenCaptureTest, TargetsAndTheirRefusals) {
    ASSERT_EQ(zego_screencapture_init(), 0);
    EXPECT_EQ(zego_screencapture_start_capture(), -1);  // no target yet
    // An unknown name is refused when the target is set, without waiting for a start.
    EXPECT_EQ(zego_screencapture_set_target_screen("\\\\.\\DISPLAY9"), -1);
    ASSERT_EQ(zego_screencapture_set_target_screen("\\\\.\\DISPLAY2"), 0);
    EXPECT_EQ(Hub().Screen().CurrentTarget().kind, zego::ScreenCapturer::Target::Kind::kScreen);
    EXPECT_EQ(Hub().Screen().CurrentTarget().width, 32);
    // Each accepted target replaces the one before it, so the kind changes from screen to
    // rectangle.
    ASSERT_EQ(zego_screencapture_set_target_rect(10, 20, 100, 200), 0);
    EXPECT_EQ(Hub().Screen().CurrentTarget().kind, zego::ScreenCapturer::Target::Kind::kRect);
    // The test creates no window for this handle. Setting the target and starting both accept it,
    // so neither call's 0 proves that a window exists.
    void* window = reinterpret_cast<void*>(0x4400001);
    ASSERT_EQ(zego_screencapture_set_target_window(window), 0);
    EXPECT_EQ(Hub().Screen().CurrentTarget().window, window);
    EXPECT_EQ(zego_screencapture_set_capture_window_method(0), -1);
    ASSERT_EQ(zego_screencapture_set_capture_window_method(3), 0);
    EXPECT_EQ(Hub().Screen().WindowMethod(), 3);
    ASSERT_EQ(zego_screencapture_start_capture(), 0);
    EXPECT_EQ(zego_screencapture_is_capturing(), 1);
    EXPECT_EQ(zego_screencapture_start_capture(), -1);  // already capturing
    zego_screencapture_stop_capture();
    EXPECT_EQ(zego_screencapture_is_capturing(), 0);
}

TEST_F(ZegoScreenCaptureTest, AListedScreenThatIsNoMonitorGivesOneErrorAndNoFrames) {
    // Replaces the list with a name that matches neither monitor from SetUp. Setting the target
    // goes by the list and succeeds, so the mismatch shows only once the capture runs.
    Hub().Screen().SetScreens({{"Projector", 800, 600, false}});
    ASSERT_EQ(zego_screencapture_init(), 0);
    ASSERT_EQ(zego_screencapture_set_target_screen("Projector"), 0);
    ASSERT_EQ(zego_screencapture_start_capture(), 0);
    // The clock stands still during this poll, so the error has to come without a clock step.
    ASSERT_TRUE(vktest::PollUntil(
        [&] {
            std::lock_guard<std::mutex> lock(frames_.mutex);
            return !frames_.notices.empty();
        },
        10'000));
    // Extra ticks give a repeated error or a stray frame the chance to appear.
    for (int i = 0; i < 5; ++i) {
        clock_->Advance(100);
    }
    // The capture runs on, as the library's does, until it is stopped.
    EXPECT_EQ(zego_screencapture_is_capturing(), 1);
    zego_screencapture_stop_capture();
    // Drained before the mutex is taken, because the callbacks need that mutex to finish.
    ASSERT_TRUE(Hub().Drain());
    std::lock_guard<std::mutex> lock(frames_.mutex);
    EXPECT_TRUE(frames_.formats.empty());
    EXPECT_EQ(frames_.notices, std::vector<std::string>{"error " + std::to_string(zego::kScreenErrNoScreen)});
}

TEST_F(ZegoScreenCaptureTest, RefusalsAndNotifications) {
    // A target can be set before init. With it in place, the refused start that follows can only
    // be down to the missing init.
    EXPECT_EQ(zego_screencapture_set_target_rect(0, 0, 10, 10), 0);
    EXPECT_EQ(zego_screencapture_start_capture(), -1);  // not initialised
    ASSERT_EQ(zego_screencapture_init(), 0);
    // Target and init are both in place now, so it is the scripted entry that makes this start
    // answer -1. A start refused this way must leave the capture not running.
    Hub().ScriptReturn("zego_screencapture_start_capture", 1);
    EXPECT_EQ(zego_screencapture_start_capture(), -1);
    EXPECT_EQ(zego_screencapture_is_capturing(), 0);
    EXPECT_EQ(zego_screencapture_set_capture_video_pixel_format(2), -1);
    // A width of zero is refused even though the height is valid.
    EXPECT_EQ(zego_screencapture_set_target_rect(0, 0, 0, 10), -1);
    EXPECT_EQ(zego_screencapture_set_target_window(nullptr), -1);
    // Injected notices are delivered although no capture is running, and they arrive in the order
    // they were injected.
    Hub().Screen().InjectError(3);
    Hub().Screen().InjectWindowMoved(nullptr, 1, 2, 3, 4);
    ASSERT_TRUE(Hub().Drain());
    std::lock_guard<std::mutex> lock(frames_.mutex);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(frames_.notices, (std::vector<std::string>{"error 3", "moved 1,2,3,4"}));
}

}  // namespace
