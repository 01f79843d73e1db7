// Channel 0's camera of the Zego stand-in: the camera layer's cameras listed under their ids, the selected one
// captured at the capture size and rate (converted and scaled), plugs and unplugs reaching the device-state callback,
// and a camera that cannot be opened or goes away while it publishes reported as a device error.
#include <gtest/gtest.h>

#include <optional>

#include "ZegoFixture.h"
#include "dshow/DShowBase.h"
#include "dshow/PixelFormat.h"
#include "dshow/TestDevices.h"
#include "dshow/TestPattern.h"
#include "win/Clock.h"
#include "zego/ZegoCodes.h"

namespace {

using dshow::PixelFormat;
using dshow::TestPattern;
using dshow::test::VideoTypeSpec;
using zego_test::ZegoFixture;

constexpr char kFrontId[] = "\\\\?\\usb#front#1";
constexpr char kBackId[] = "\\\\?\\usb#back#2";

// The rate is stored as the time per frame, so a higher rate gives a smaller interval.
VideoTypeSpec Type(PixelFormat format, int width, int height, int fps) {
    VideoTypeSpec type;
    type.format = format;
    type.width = width;
    type.height = height;
    type.interval = dshow::kUnitsPerSecond / fps;
    return type;
}

// A type whose size and rate the camera can be set to within ranges.
VideoTypeSpec Ranged(PixelFormat format, int width, int height, int fps) {
    VideoTypeSpec type = Type(format, width, height, fps);
    type.minWidth = 160;
    type.maxWidth = 1280;
    type.minHeight = 90;
    type.maxHeight = 720;
    // The bounds swap over: the highest rate, 30, gives the shortest interval, and the lowest, 5,
    // the longest. A request for 320x180 at 10 lies within all the ranges.
    type.minInterval = dshow::kUnitsPerSecond / 30;
    type.maxInterval = dshow::kUnitsPerSecond / 5;
    return type;
}

// Reads the frame number that the test pattern draws into the picture, from the Y plane alone. The
// width is also passed as the stride, since the rows are packed. Empty when no code can be read,
// which is how a test notices a picture from elsewhere.
std::optional<uint32_t> NumberOf(const zego::I420Frame& frame) {
    const auto code = TestPattern::ReadCode(frame.Y(), frame.Width(), frame.Width(), frame.Height());
    if (!code) {
        return std::nullopt;
    }
    return code->number;
}

class ZegoCameraTest : public ZegoFixture {
protected:
    void SetUp() override {
        // Cameras left from an earlier test are removed before the base fixture starts, so it
        // never sees them.
        dshow::test::ResetAll();
        ZegoFixture::SetUp();
    }

    void TearDown() override {
        // The base goes down first, then the cameras are removed, and the drain lets callbacks
        // caused by that removal finish before the next test.
        ZegoFixture::TearDown();
        dshow::test::ResetAll();
        Hub().Drain();
    }

    // The returned handle lets a test act on the camera later: unplug it, script a failing run or
    // read the format last set on it.
    static std::shared_ptr<dshow::test::DeviceHandle> AddCamera(const std::string& id, const std::string& name,
                                                                std::vector<VideoTypeSpec> types,
                                                                bool numbered = true) {
        dshow::test::CameraSpec spec;
        spec.name = std::wstring(name.begin(), name.end());
        spec.path = std::wstring(id.begin(), id.end());
        spec.types = std::move(types);
        spec.numbered = numbered;
        return dshow::test::AddCamera(spec);
    }

    // Starts in the room, publishes "cam" on channel 0 and lets a peer play it.
    void PublishToPeer() {
        // The peer joins only after the publish callback has come, so that the stream exists when
        // it asks to play it. Callers wrap this helper in ASSERT_NO_FATAL_FAILURE, because a
        // failed assertion here returns from the helper only.
        StartInRoom();
        ASSERT_TRUE(ZEGO::LIVEROOM::EnableCamera(true, 0));
        ASSERT_TRUE(ZEGO::LIVEROOM::StartPublishing("", "cam", 0, ""));
        ASSERT_TRUE(log.WaitForLine("OnPublishStateUpdate 0 cam"));
        peer_ = Hub().AddPeer();
        ASSERT_EQ(peer_->Login("viewer", "Viewer", "room1"), 0);
        ASSERT_EQ(peer_->Play("cam"), 0);
    }

    // Advances the manual clock by `stepMs` until the peer has `count` frames of "cam".
    bool PeerGets(size_t count, uint64_t stepMs = 100) {
        // At most 100 steps, which is 10 seconds of manual time with the default of 100 ms. At 10
        // frames a second one step is worth one frame. The short wait after each step gives the
        // other threads time to deliver it.
        for (int i = 0; i < 100; ++i) {
            if (peer_->FrameCount("cam") >= count) {
                return true;
            }
            clock_->Advance(stepMs);
            peer_->WaitUntil([&] { return peer_->FrameCount("cam") >= count; }, 50);
        }
        return peer_->FrameCount("cam") >= count;
    }

    // Declared before the peer, so it is destroyed after it and the peer never outlives the manual
    // clock.
    win::ScopedManualClock clock_;
    std::shared_ptr<zego::ZegoPeer> peer_;
};

TEST_F(ZegoCameraTest, TheCameraLayersCamerasAreListedUnderTheirDevicePaths) {
    AddCamera(kFrontId, "Front Camera", {Type(PixelFormat::YUY2, 640, 480, 30)});
    AddCamera(kBackId, "Back Camera", {Type(PixelFormat::I420, 320, 240, 15)});
    int count = 0;
    ZEGO::AV::DeviceInfo* list = ZEGO::LIVEROOM::GetVideoDeviceList(count);
    // Must be fatal, because the lines below index two entries.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].deviceId, kFrontId);
    EXPECT_STREQ(list[0].deviceName, "Front Camera");
    EXPECT_STREQ(list[1].deviceId, kBackId);
    ZEGO::LIVEROOM::FreeDeviceList(list);
    EXPECT_TRUE(ZEGO::LIVEROOM::SetVideoDevice(kBackId, 0));
    // An id that no camera has is refused at the call itself, not later by a callback.
    EXPECT_FALSE(ZEGO::LIVEROOM::SetVideoDevice("\\\\?\\usb#none#3", 0));
}

TEST_F(ZegoCameraTest, TheSelectedCameraGoesOutFrameByFrameAtTheCaptureSize) {
    AddCamera(kFrontId, "Front Camera", {Type(PixelFormat::YUY2, 640, 480, 30)});
    AddCamera(kBackId, "Back Camera", {Type(PixelFormat::I420, 320, 180, 10)});
    // The back camera is listed second, so its pictures can only come from honouring this
    // selection.
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoDevice(kBackId, 0));
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoCaptureResolution(320, 180, 0));
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoFPS(10, 0));
    ASSERT_NO_FATAL_FAILURE(PublishToPeer());
    ASSERT_TRUE(PeerGets(6));
    EXPECT_EQ(Hub().Client().CameraFormat(0), "I420 320x180");
    const auto frames = peer_->Frames("cam");
    std::optional<uint32_t> previous;
    for (const auto& frame : frames) {
        ASSERT_EQ(frame->Width(), 320);
        ASSERT_EQ(frame->Height(), 180);
        const std::optional<uint32_t> number = NumberOf(*frame);
        ASSERT_TRUE(number.has_value()) << "a frame that is not the selected camera's";
        // The first number may be anything, but each one after it must be the next, so a dropped,
        // repeated or reordered frame fails.
        if (previous) {
            EXPECT_EQ(*number, *previous + 1);
        }
        previous = number;
    }
    EXPECT_TRUE(NoCallbackOnThisThread());
}

TEST_F(ZegoCameraTest, TheCameraIsSetToTheCaptureSizeAndRateOrItsPicturesAreConverted) {
    struct Case {
        const char* name;
        std::vector<VideoTypeSpec> types;
        bool numbered;
        const char* delivered;  // what the camera delivers in
    } cases[] = {
        // A camera that can be set gives the size and rate itself.
        {"ranged YUY2", {Ranged(PixelFormat::YUY2, 640, 480, 30)}, true, "YUY2 320x180"},
        // Uncompressed before MJPG, whatever the order.
        {"MJPG and RGB24",
         {Type(PixelFormat::MJPG, 320, 180, 10), Type(PixelFormat::RGB24, 320, 180, 10)},
         true,
         "RGB24 320x180"},
        // MJPG alone: decoded by the converter the graph builder puts in.
        {"MJPG only", {Type(PixelFormat::MJPG, 320, 180, 10)}, false, "RGB32 320x180"},
        // A camera of one larger size is scaled to the capture size.
        {"larger NV12", {Type(PixelFormat::NV12, 640, 360, 10)}, true, "NV12 640x360"},
    };
    // Every case starts from a reset hub, no cameras and newly registered callbacks, so nothing of
    // the previous case can satisfy its checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hub().Reset();
        dshow::test::ResetAll();
        log.RegisterAll();
        auto camera = AddCamera(kFrontId, "Front Camera", c.types, c.numbered);
        ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoCaptureResolution(320, 180, 0));
        ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoFPS(10, 0));
        ASSERT_NO_FATAL_FAILURE(PublishToPeer());
        ASSERT_TRUE(PeerGets(2));
        // This is the format the camera delivers, before scaling: in the NV12 case it says 640x360
        // while the peer's frame is 320x180.
        EXPECT_EQ(Hub().Client().CameraFormat(0), c.delivered);
        const auto frame = peer_->Frames("cam").back();
        ASSERT_EQ(frame->Width(), 320);
        ASSERT_EQ(frame->Height(), 180);
        // The bars upright: white on the left, black on the right of the middle row.
        const uint8_t* middle = frame->Y() + static_cast<size_t>(90) * 320;
        // The limits leave room for rounding and for lossy MJPG, yet a mirrored picture would fail
        // both checks.
        EXPECT_GT(middle[10], 200);
        EXPECT_LT(middle[310], 40);
        // The MJPG camera is added without numbers, so there only the bars are checked.
        if (c.numbered) {
            EXPECT_TRUE(NumberOf(*frame).has_value());
        }
        // This camera starts at 30 frames a second, so an interval for 10 shows that the requested
        // rate was set on the camera itself.
        if (std::string(c.name) == "ranged YUY2") {
            const auto set = camera->LastSetFormat(dshow::test::Stream::kVideo);
            ASSERT_TRUE(set.has_value());
            EXPECT_EQ(dshow::FrameIntervalOfType(set->Get()), dshow::kUnitsPerSecond / 10);
        }
        // The peer is let go before the next case resets the hub it belongs to.
        peer_.reset();
    }
}

TEST_F(ZegoCameraTest, WithoutASelectionTheSystemsFirstCameraIsCaptured) {
    AddCamera(kFrontId, "Front Camera", {Type(PixelFormat::I420, 320, 180, 10)});
    AddCamera(kBackId, "Back Camera", {Type(PixelFormat::YUY2, 640, 480, 10)});
    ASSERT_NO_FATAL_FAILURE(PublishToPeer());
    // The two cameras differ in format and size, so the checks below also tell which one was
    // opened.
    ASSERT_TRUE(PeerGets(1));
    // No capture size either: the camera's own.
    EXPECT_EQ(Hub().Client().CameraFormat(0), "I420 320x180");
    EXPECT_EQ(peer_->Frames("cam").back()->Width(), 320);
}

TEST_F(ZegoCameraTest, CamerasPluggedAndUnpluggedReachTheDeviceStateCallback) {
    auto front = AddCamera(kFrontId, "Front Camera", {Type(PixelFormat::YUY2, 320, 240, 10)});
    front->Unplug();
    // Plug and unplug are reported on another thread; without the drain the log could be read too
    // early. The last figure of a line is 0 for plugged and 1 for unplugged.
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(log.LinesOf("OnVideoDeviceStateChanged"),
              (std::vector<std::string>{std::string("OnVideoDeviceStateChanged ") + kFrontId + " Front Camera 0",
                                        std::string("OnVideoDeviceStateChanged ") + kFrontId + " Front Camera 1"}));
    // Starts at -1 so that the 0 below must have been written by the call. An empty list is a null
    // pointer, with nothing to free.
    int count = -1;
    EXPECT_EQ(ZEGO::LIVEROOM::GetVideoDeviceList(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(NoCallbackOnThisThread());
}

TEST_F(ZegoCameraTest, ACameraLostWhilePublishingIsReportedAndTheStreamGoesOnWithoutPictures) {
    auto front = AddCamera(kFrontId, "Front Camera", {Type(PixelFormat::I420, 320, 180, 10)});
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoDevice(kFrontId, 0));
    ASSERT_NO_FATAL_FAILURE(PublishToPeer());
    ASSERT_TRUE(PeerGets(2));
    // Drops the lines from publishing, so the full comparison below sees only what the unplug
    // causes: first the state change, then the error. Waiting for the error, the later of the two,
    // ensures both are there.
    log.Clear();
    front->Unplug();
    ASSERT_TRUE(log.WaitForLine("OnDeviceError"));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               std::string("OnVideoDeviceStateChanged ") + kFrontId + " Front Camera 1",
                               std::string("OnDeviceError ") + kFrontId + " " + std::to_string(zego::kErrCameraLost)}));
    EXPECT_FALSE(Hub().Client().Capturing(0));
    // Losing the camera ends the capture but not the publishing, so the stream stays up without
    // pictures.
    EXPECT_EQ(Hub().Client().Published(0), "cam");
    const size_t before = peer_->FrameCount("cam");
    // A second of clock would bring about ten frames from a working camera; here the count must
    // not move.
    clock_->Advance(1000);
    ASSERT_TRUE(Hub().Drain());
    EXPECT_EQ(peer_->FrameCount("cam"), before);

    // Plugged in again and selected again, it captures once more.
    AddCamera(kFrontId, "Front Camera", {Type(PixelFormat::I420, 320, 180, 10)});
    // Plugging in is followed by a new selection, and capture is expected as soon as that call
    // returns, without publishing again.
    ASSERT_TRUE(ZEGO::LIVEROOM::SetVideoDevice(kFrontId, 0));
    EXPECT_TRUE(Hub().Client().Capturing(0));
    // The peer's count includes the frames from before the loss, hence two more than that.
    ASSERT_TRUE(PeerGets(before + 2));
    EXPECT_TRUE(NumberOf(*peer_->Frames("cam").back()).has_value());
}

TEST_F(ZegoCameraTest, ACameraThatCannotBeOpenedIsReportedAsADeviceError) {
    struct Case {
        const char* name;
        std::function<std::string()> setUp;  // answers the camera's id
        int code;
    } cases[] = {
        {"no camera at all", [] { return std::string(); }, zego::kErrCameraNotFound},
        {"a camera only the test lists",
         [] {
             Hub().Client().Devices().List(zego::DeviceKind::kCamera, "ghost", "Ghost");
             EXPECT_TRUE(ZEGO::LIVEROOM::SetVideoDevice("ghost", 0));
             return std::string("ghost");
         },
         zego::kErrCameraNotFound},
        {"held by another program",
         [] {
             // The camera is listed and selectable; the scripted result makes it fail only when it
             // is run, as a device in use does.
             AddCamera(kFrontId, "Front", {Type(PixelFormat::YUY2, 320, 240, 10)})
                 ->ScriptRunResult(dshow::kDeviceInUse);
             return std::string(kFrontId);
         },
         zego::kErrCameraInUse},
        {"only H264",
         [] {
             // The camera exists but offers only H264, so the expected code is the one for a
             // failed open, not for a missing camera.
             AddCamera(kFrontId, "Front", {Type(PixelFormat::H264, 320, 240, 10)});
             return std::string(kFrontId);
         },
         zego::kErrCameraOpenFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Hub().Reset();
        dshow::test::ResetAll();
        log.RegisterAll();
        // The setup runs after the resets, which would wipe its cameras, and before the start. The
        // id it returns is the one the error line must name.
        const std::string id = c.setUp();
        Start();
        log.Clear();
        // The call succeeds even though the camera cannot be opened; the failure is reported by
        // the callback awaited next.
        ASSERT_TRUE(ZEGO::LIVEROOM::StartPreview(0));
        ASSERT_TRUE(log.WaitForLine("OnDeviceError"));
        // Comparing the whole list means that exactly one error is reported, not one per attempt
        // or layer.
        EXPECT_EQ(log.LinesOf("OnDeviceError"),
                  std::vector<std::string>{"OnDeviceError " + id + " " + std::to_string(c.code)});
        EXPECT_FALSE(Hub().Client().Capturing(0));
        // The preview still counts as started after the failure and has to be stoppable.
        ASSERT_TRUE(ZEGO::LIVEROOM::StopPreview(0));
    }
}

}  // namespace
