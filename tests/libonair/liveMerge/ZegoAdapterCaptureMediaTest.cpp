// Where the Zego adapter's captured screen and window frames go, on the X server the test runs on: the local video
// callback receives the screen's frames as kind 8 and a window's as kind 16, each at the size the X server shows.
#include <gtest/gtest.h>

#include "libonair/RecordingLiveControl.h"
#include "libonair/liveMerge/ZegoAdapterFixture.h"
#include "livecontrol/LiveControl.h"
#include "win/Display.h"

// Xlib's macros (None, Bool, ...) clash with gtest's names: its headers come last.
// clang-format off
#include <X11/Xlib.h>
// clang-format on

namespace onair_test {
namespace {

NS_VelkanliveSdk::DeviceInfo Info(const std::string& id, const std::string& name, intptr_t handle) {
    NS_VelkanliveSdk::DeviceInfo info;
    std::snprintf(info.id, sizeof(info.id), "%s", id.c_str());
    std::snprintf(info.name, sizeof(info.name), "%s", name.c_str());
    info.numId = handle;
    return info;
}

class ZegoAdapterCaptureMediaTest : public ZegoAdapterTest {
protected:
    void SetUp() override {
        ZegoAdapterTest::SetUp();
        engine = std::make_shared<RecordingLiveControl>();
        NS_VelkanliveSdk::SetLiveControl(engine);
        display = XOpenDisplay(nullptr);
    }
    void TearDown() override {
        if (display != nullptr) {
            if (window != 0) XDestroyWindow(display, window);
            XCloseDisplay(display);
        }
        ZegoAdapterTest::TearDown();
    }

    std::shared_ptr<RecordingLiveControl> engine;
    Display* display = nullptr;
    Window window = 0;
};

TEST_F(ZegoAdapterCaptureMediaTest, CapturedFramesReachTheLocalCallbackAsScreenOrWindow) {
    ASSERT_NE(display, nullptr) << "no X display";
    ASSERT_TRUE(win::OpenXDisplay(""));
    const std::vector<win::MonitorInfo> monitors = win::GetMonitors();
    ASSERT_FALSE(monitors.empty());
    const win::MonitorInfo& screen = monitors.front();
    const long width = screen.monitorRect.right - screen.monitorRect.left;
    const long height = screen.monitorRect.bottom - screen.monitorRect.top;
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 640, 360, 0, 0, 0x00FF00);
    XMapWindow(display, window);
    XSync(display, False);
    engine->SetDevices(8, {Info("screen-a", screen.deviceName, 0x1234)});
    engine->SetDevices(16, {Info("win-b", "Editor", static_cast<intptr_t>(window))});

    ASSERT_EQ(Start(), 0);
    for (int kind : {8, 16}) {
        std::vector<VKLiveMerge::MergeDeviceItem> list;
        adapter->getDeviceList(kind, &list);
    }
    FrameLog frames;
    adapter->SetLocalVideoCallback(&FrameLog::Callback, &frames);
    adapter->openScreen("4660", nullptr, nullptr);
    ASSERT_TRUE(frames.WaitFor(1));
    adapter->closeScreen("4660");
    EXPECT_EQ(frames.Entries()[0], "4660 8 " + std::to_string(width) + "x" + std::to_string(height) + " " +
                                       std::to_string(width * height * 3 / 2));
    adapter->openWindow("win-b", nullptr, 0, nullptr);
    const size_t before = frames.Count();
    ASSERT_TRUE(frames.WaitFor(before + 1));
    adapter->closeWindow("win-b");
    EXPECT_EQ(frames.Entries()[before], "win-b 16 640x360 345600");
    // With neither capture running a frame is dropped.
    const size_t after = frames.Count();
    peer->CapturedFrame(std::vector<uint8_t>(6 * 4 * 3 / 2), 6, 4, 5);
    EXPECT_EQ(frames.Count(), after);
}

}  // namespace
}  // namespace onair_test
