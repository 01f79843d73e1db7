// The device self-test's exported functions over the DirectShow stand-in: the start/stop cycle, finding the camera
// by its text, the preview's placement in the caller's window, and the microphone found by its friendly name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dshow/ComClasses.h"
#include "dshow/Guids.h"
#include "dshow/PixelFormat.h"
#include "dshow/TestDevices.h"
#include "libDeviceTest/DeviceTest.h"
#include "libonair/LogCapture.h"
#include "win/Clock.h"
#include "win/Com.h"
#include "win/Window.h"
#include "win/WindowState.h"

namespace {

using dshow::PixelFormat;

// Runs the exported self-test functions against fake cameras and microphones and checks their
// return codes, log lines and the recorded video windows. The fixture resets the fakes and makes a
// message-only window for each test; a test then adds devices, calls startDeviceTest, and opens
// and closes video or audio. The self-test is reached through free functions and keeps its started
// state between calls, so TearDown has to stop it before the next test. Two parameterised suites
// share the fixture, one for how a text picks a camera and one for how the picture is scaled.
win::LRESULT QuietProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM) { return 0; }

class DeviceTestTest : public ::testing::Test {
protected:
    void SetUp() override {
        dshow::test::ResetAll();
        window_ = win::CreateWindowEx(win::HWND_MESSAGE, &QuietProc);
        SizeWindow(1280, 720);
    }
    // Runs even after a failed ASSERT, so a test that broke off early does not leave the self-test
    // started; the next startDeviceTest would then return -1. The stop comes first, while the
    // window that may hold the preview still exists.
    void TearDown() override {
        stopDeviceTest();
        win::DestroyWindow(window_);
        dshow::test::ResetAll();
    }

    void SizeWindow(int width, int height) { win::MoveWindow(window_, 0, 0, width, height, 0); }
    uintptr_t Window() const { return reinterpret_cast<uintptr_t>(window_); }

    // Gives the camera a single YUY2 type, so its width and height settle what the self-test opens
    // and can serve to recognise the camera afterwards.
    static void AddCamera(const std::wstring& name, const std::wstring& path, int width, int height) {
        dshow::test::CameraSpec spec;
        spec.name = name;
        spec.path = path;
        spec.types = {dshow::test::VideoTypeSpec{PixelFormat::YUY2, width, height}};
        dshow::test::AddCamera(spec);
    }
    // Derives the path from the name, so two microphones of one test differ in both. With bindable
    // false the device is still listed, but binding it fails.
    static void AddMicrophone(const std::wstring& name, bool bindable = true) {
        dshow::test::MicrophoneSpec spec;
        spec.name = name;
        spec.path = L"\\\\?\\audio#" + name;
        spec.bindable = bindable;
        dshow::test::AddMicrophone(spec);
    }

    win::HWND window_ = nullptr;
    // Begins to capture when the fixture is constructed, before a test starts the self-test, so
    // the lines of the device search are in it.
    onair_test::LogCapture log_;
};

// A start on a started self-test returns -1 and also stops it, so the third call succeeds again.
// The results have two conventions: startDeviceTest and OpenDeviceTestCamera give 0 for success,
// while the video and audio opens give 1.
TEST_F(DeviceTestTest, StartTwiceTearsDownAndAThirdStartsAfresh) {
    // Nothing is started yet: both opens refuse with 0, while both closes answer 1 although there
    // is nothing to close.
    EXPECT_EQ(OpenDeviceTestCamera(), 1);
    EXPECT_EQ(OpenVideoDeviceTest("anything", Window()), 0);
    EXPECT_EQ(OpenAudioDeviceTest("anything"), 0);
    EXPECT_EQ(CloseVideoDeviceTest(), 1);
    EXPECT_EQ(CloseAudioDeviceTest(), 1);
    // Taken as a baseline instead of assuming 0, since other code in the process may hold COM
    // initialisations. A start adds two, and both ways of stopping must give two back.
    const int comBefore = win::ComInitCount();

    EXPECT_EQ(startDeviceTest(), 0);
    EXPECT_EQ(OpenDeviceTestCamera(), 0);
    EXPECT_EQ(win::ComInitCount(), comBefore + 2);
    EXPECT_EQ(startDeviceTest(), -1);
    EXPECT_EQ(OpenDeviceTestCamera(), 1);
    EXPECT_EQ(win::ComInitCount(), comBefore);
    EXPECT_EQ(startDeviceTest(), 0);
    EXPECT_EQ(stopDeviceTest(), 0);
    EXPECT_EQ(OpenDeviceTestCamera(), 1);
    EXPECT_EQ(win::ComInitCount(), comBefore);

    for (int (*noop)() : {OpenDeviceTestMic, OpenDeviceTestSpeaker, CloseDeviceTestCamera, CloseDeviceTestMic,
                          CloseDeviceTestSpeaker}) {
        EXPECT_EQ(noop(), 0);
    }
}

// The expected width also says which camera was chosen: Front delivers 640 and Side 320.
struct CameraTextCase {
    const char* text;
    long openedWidth;  // 0: nothing opens
};

class CameraTextTest : public DeviceTestTest, public ::testing::WithParamInterface<CameraTextCase> {};

TEST_P(CameraTextTest, FindsTheCameraItsTextNames) {
    AddCamera(L"Front", L"\\\\?\\usb#vid_1&pid_1#front", 640, 480);
    AddCamera(L"Side", L"\\\\?\\usb#vid_2&pid_2#side:a", 320, 240);
    ASSERT_EQ(startDeviceTest(), 0);
    const CameraTextCase& c = GetParam();
    EXPECT_EQ(OpenVideoDeviceTest(c.text, Window()), c.openedWidth != 0 ? 1 : 0);
    // Holds for every row, even those that choose Side or nothing, because the search logs Front
    // as it passes it. The value printed after FriendlyName is the device path.
    EXPECT_TRUE(log_.Contains("video device FriendlyName='\\\\?\\usb#vid_1&pid_1#front'"));
    const std::vector<dshow::test::VideoWindowRecord> windows = dshow::test::VideoWindows();
    if (c.openedWidth == 0) {
        // A text that matches no camera must fail before a video window is created.
        EXPECT_TRUE(windows.empty());
        return;
    }
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].videoWidth, c.openedWidth);
    EXPECT_TRUE(log_.Contains("video device match."));
}

INSTANTIATE_TEST_SUITE_P(Texts, CameraTextTest,
                         ::testing::Values(
                             // The engine's "name:path" form: the path part ignoring case, the name part unused.
                             CameraTextCase{"Front:\\\\?\\USB#VID_1&PID_1#FRONT", 640},
                             CameraTextCase{"Other:\\\\?\\usb#vid_1&pid_1#front", 640},
                             // Escapes: "#3A" stands for ":" and "#22" for "#".
                             CameraTextCase{"Side:\\\\?\\usb#22vid_2&pid_2#22side#3Aa", 320},
                             // A text without ":" must be the exact path.
                             CameraTextCase{"\\\\?\\usb#vid_1&pid_1#front", 640},
                             CameraTextCase{"\\\\?\\USB#VID_1&PID_1#FRONT", 0},
                             CameraTextCase{"Front:\\\\?\\usb#vid_9", 0}, CameraTextCase{"", 0}));

// The shown size is the camera's size scaled by the smaller of the two ratios. For 640x480 in
// 1280x720 these are 2 and 1.5, so 1.5 gives 960x720; for 1280x720 in 800x600 they are 0.625 and
// about 0.83, so 0.625 gives 800x450.
struct PlacementCase {
    int cameraWidth;
    int cameraHeight;
    int windowWidth;
    int windowHeight;
    long shownWidth;
    long shownHeight;
};

class PlacementTest : public DeviceTestTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, FitsTheVideoIntoTheWindowAtItsTopLeft) {
    const PlacementCase& c = GetParam();
    // Installed before the self-test starts, so that the timing of the frames follows the Advance
    // call below and not real time.
    win::ScopedManualClock clock;
    AddCamera(L"Cam", L"cam-path", c.cameraWidth, c.cameraHeight);
    // The window needs its size before the open, because the placement is worked out from the
    // client rectangle that the log line reports.
    SizeWindow(c.windowWidth, c.windowHeight);
    ASSERT_EQ(startDeviceTest(), 0);
    ASSERT_EQ(OpenVideoDeviceTest("Cam:cam-path", Window()), 1);
    const std::string placement = "video WxH:" + std::to_string(c.cameraWidth) + "x" + std::to_string(c.cameraHeight) +
                                  "  rc:(0/0)(" + std::to_string(c.windowWidth) + "/" + std::to_string(c.windowHeight) +
                                  ")";
    EXPECT_TRUE(log_.Contains(placement)) << placement;
    // This is a copy of the record at this moment, so it has to be read again after the close to
    // see the changes.
    dshow::test::VideoWindowRecord shown = dshow::test::VideoWindows().at(0);
    EXPECT_EQ(shown.owner, static_cast<dshow::OAHWND>(Window()));
    EXPECT_EQ(shown.style, static_cast<long>(win::WS_CHILD | win::WS_CLIPCHILDREN));
    EXPECT_EQ(shown.left, 0);
    EXPECT_EQ(shown.top, 0);
    EXPECT_EQ(shown.width, c.shownWidth);
    EXPECT_EQ(shown.height, c.shownHeight);
    EXPECT_TRUE(shown.visible);

    // The preview runs: RGB24 frames of the camera's size reach the window.
    clock->Advance(40);
    ASSERT_TRUE(dshow::test::WaitForVideoFrames(0, 1));
    // RGB24 takes three bytes a pixel, so 640x480 gives 921600 bytes. The camera's own YUY2 would
    // give 614400, so the size also shows that the frame was converted.
    EXPECT_EQ(dshow::test::VideoWindows().at(0).lastFrame.size(),
              dshow::FrameBytes(PixelFormat::RGB24, c.cameraWidth, c.cameraHeight));

    EXPECT_EQ(CloseVideoDeviceTest(), 1);
    // The preview must be hidden and detached from its owner as well as released; a video window
    // that kept its owner would stay tied to the caller's window.
    shown = dshow::test::VideoWindows().at(0);
    EXPECT_FALSE(shown.visible);
    EXPECT_EQ(shown.owner, 0);
    EXPECT_TRUE(shown.released);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlacementTest,
                         ::testing::Values(
                             // A 4:3 camera in a 16:9 window fills the height, left-aligned.
                             PlacementCase{640, 480, 1280, 720, 960, 720},
                             // A 16:9 camera in a 4:3 window fills the width.
                             PlacementCase{1280, 720, 800, 600, 800, 450},
                             // The same aspect fills the window.
                             PlacementCase{320, 240, 640, 480, 640, 480}));

// Takes away one filter class at a time and expects the open to return 0. The failed open must
// leave nothing behind that hinders the last open, which has both classes again.
TEST_F(DeviceTestTest, AVideoOpenFailsWithoutItsFiltersAndACloseStillAnswersOne) {
    AddCamera(L"Cam", L"cam-path", 640, 480);
    ASSERT_EQ(startDeviceTest(), 0);
    dshow::test::RemoveClass(dshow::CLSID_SampleGrabber);
    EXPECT_EQ(OpenVideoDeviceTest("cam-path", Window()), 0);
    EXPECT_EQ(CloseVideoDeviceTest(), 1);
    // Brings the sample grabber back, so that the next failure can come from the missing renderer
    // alone.
    dshow::RestoreClasses();
    dshow::test::RemoveClass(dshow::CLSID_VideoRenderer);
    EXPECT_EQ(OpenVideoDeviceTest("cam-path", Window()), 0);
    EXPECT_EQ(CloseVideoDeviceTest(), 1);
    dshow::RestoreClasses();
    // Opening again after failures works.
    EXPECT_EQ(OpenVideoDeviceTest("cam-path", Window()), 1);
}

// The device's name must be the beginning of the text, not the other way round: "USB Mic" begins
// "USB Mic (2- USB Audio Device)" and matches, while the text "USB" is shorter than the name and
// finds nothing.
TEST_F(DeviceTestTest, AMicrophoneIsFoundByAFriendlyNameTheTextBeginsWith) {
    AddMicrophone(L"Speakerphone");
    AddMicrophone(L"USB Mic");
    ASSERT_EQ(startDeviceTest(), 0);
    EXPECT_EQ(OpenAudioDeviceTest("USB Mic (2- USB Audio Device)"), 1);
    // Speakerphone is logged although it does not match, which shows that the search went past it
    // to the second microphone.
    EXPECT_TRUE(log_.Contains("audio device FriendlyName='Speakerphone'"));
    EXPECT_TRUE(log_.Contains("audio device FriendlyName='USB Mic'"));
    EXPECT_EQ(dshow::test::Renderer(dshow::CLSID_AudioRender).created, 1u);
    EXPECT_EQ(CloseAudioDeviceTest(), 1);
    EXPECT_EQ(OpenAudioDeviceTest("Headset"), 0);
    EXPECT_EQ(OpenAudioDeviceTest("USB"), 0);
}

// The name "Mic" also begins the text "Mic 2", yet that open returns 0: the failed bind of the
// second device leaves the search without a result. The text "Mic" still opens with the same two
// devices listed.
TEST_F(DeviceTestTest, AFailingBindEndsTheMicrophoneSearchWithoutADevice) {
    AddMicrophone(L"Mic");
    AddMicrophone(L"Mic 2", false);
    ASSERT_EQ(startDeviceTest(), 0);
    EXPECT_EQ(OpenAudioDeviceTest("Mic 2"), 0);
    EXPECT_EQ(OpenAudioDeviceTest("Mic"), 1);
}

TEST_F(DeviceTestTest, AnAudioOpenFailsWithoutTheRenderer) {
    AddMicrophone(L"Mic");
    ASSERT_EQ(startDeviceTest(), 0);
    // Removed after the start, so the start itself succeeds and the failure falls on the open,
    // which has found its microphone but cannot create the renderer.
    dshow::test::RemoveClass(dshow::CLSID_AudioRender);
    EXPECT_EQ(OpenAudioDeviceTest("Mic"), 0);
    EXPECT_EQ(CloseAudioDeviceTest(), 1);
}

}  // namespace
