// The audio/video service's local preview frames: one pending frame per source, the camera's size notice, the gates
// of each source (camera push, camera open, the share that is on), malformed frames, the media file's status, the
// hidden camera's black frames, and the whole road inside a room from the SDK's capture thread to the UI.
#include "src/LogCapture.h"
#include "src/Service/AV/ScriptedDeviceMgr.h"

namespace avtest {
namespace {

using NS_VelkanliveSdk::ScriptedSdk;
using NS_VelkanliveSdk::VideoFrame;
using FrameFn = void (*)(VideoFrame*, void*, void*);

// An I420 frame of its own pixels, bytes counting up from `first`.
struct OwnFrame {
    OwnFrame(int width, int height, uint8_t first = 0)
        : pixels(ScriptedSdk::TestI420(width, height, first)), frame(ScriptedSdk::I420Header(width, height)) {
        // The header points into this object's own buffer, so a copied OwnFrame would still show
        // the first one's pixels, and the object has to live until the last callback has read it.
        frame.data = pixels.data();
    }
    std::vector<uint8_t> pixels;
    VideoFrame frame;
};

class PreviewTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        session->info.userId = "me";
        // Writes a shown frame as user, size and first byte, such as "me:4x2:20". Tests give their
        // frames different first bytes, so the text tells which frame got through and not merely
        // that one did.
        av->OnVideoDataIncoming += [this](USR_FRAMEVIDEO* f) {
            shown.push_back(f->userId + ":" + std::to_string(f->frame->width) + "x" + std::to_string(f->frame->height) +
                            ":" + std::to_string(f->frame->data[0]));
            showThread = std::this_thread::get_id();
        };
        av->OnLocalVideoSize += [this](int w, int h) { sizes.push_back(std::to_string(w) + "x" + std::to_string(h)); };
    }
    // Hands the frames to `callback` one after another on an SDK thread, then lets the UI tasks run.
    void Deliver(FrameFn callback, std::vector<VideoFrame*> frames) {
        // The whole list goes in before Advance(0) lets a UI task run. Frames of one Deliver
        // therefore compete for the single pending place, while frames of separate Delivers are
        // shown one by one.
        sdk->RunOnSdkThread([&] {
            for (VideoFrame* f : frames) callback(f, nullptr, av);
        });
        Advance(0);
    }
    void Opened(void (AVService::*open)(const std::string&, bool, CameraCallback)) {
        CameraResult r;
        (av->*open)("cam-1", false, IntoCamera(r));
        // A failed ASSERT leaves just this helper and the test goes on, so later failures in the
        // same test may merely follow from an open that did not work.
        ASSERT_TRUE(Wait(r));
        ASSERT_EQ(r.code, 0);
    }

    std::vector<std::string> shown;
    std::vector<std::string> sizes;
    std::thread::id showThread;
};

TEST_F(PreviewTest, TwoFramesBeforeTheUiTaskShowTheSecondOnceAndTheOtherTaskLosesOne) {
    LogCapture log;
    Opened(&AVService::OpenCamera2);
    OwnFrame a(4, 2, 10);
    OwnFrame b(4, 2, 20);
    Deliver(&AVService::LocalCameraPreviewCallback2, {&a.frame, &b.frame});
    // Frame b replaced a while a was still pending, so the byte is 20 and not 10. Two UI tasks
    // were posted for the two frames: one shows b, the other finds nothing left and logs the lost
    // frame.
    EXPECT_EQ(shown, std::vector<std::string>{"me:4x2:20"});
    EXPECT_EQ(showThread, uiThread);
    EXPECT_EQ(log.Count("LocalCameraPreviewCallback2|Dispatch|UI. lose one frame"), 1u);
}

TEST_F(PreviewTest, TheFirstFrameAfterAnOpenTellsItsSizeAfterAHiddenOpenOnlyANewSize) {
    Opened(&AVService::OpenCamera2);
    OwnFrame small(4, 2);
    OwnFrame large(6, 4);
    Deliver(&AVService::LocalCameraPreviewCallback2, {&small.frame});
    Deliver(&AVService::LocalCameraPreviewCallback2, {&small.frame});
    // Both 4x2 frames were shown, but the second has the size already told and so gives no second
    // notice.
    EXPECT_EQ(sizes, std::vector<std::string>{"4x2"});

    // A hidden open keeps the size it finds.
    av->SetDeviceStatesForTesting(AV_DEVICE_CLOSE, AV_DEVICE_CLOSE);
    Opened(&AVService::OpenCameraWithHide);
    Deliver(&AVService::LocalCameraPreviewCallback2, {&small.frame});
    EXPECT_EQ(sizes, std::vector<std::string>{"4x2"});
    // The 4x2 frame above stayed silent because the size was kept over the hidden open. 6x4
    // differs from it and is told.
    Deliver(&AVService::LocalCameraPreviewCallback2, {&large.frame});
    EXPECT_EQ(sizes, (std::vector<std::string>{"4x2", "6x4"}));

    // Every other open starts again from 0 × 0.
    for (auto open : {&AVService::OpenCamera, &AVService::OpenCamera2}) {
        // Puts the camera back to closed by hand, so that the next open starts from a closed
        // camera without running a close.
        av->SetDeviceStatesForTesting(AV_DEVICE_CLOSE, AV_DEVICE_CLOSE);
        Opened(open);
        Deliver(&AVService::LocalCameraPreviewCallback2, {&large.frame});
    }
    // The last two notices repeat 6x4 although the size did not change: the open before each of
    // them had reset the remembered size.
    EXPECT_EQ(sizes, (std::vector<std::string>{"4x2", "6x4", "6x4", "6x4"}));
    // Six frames went in one at a time: two small ones, one small and one large after the hidden
    // open, and one large after each of the two last opens. None was lost.
    EXPECT_EQ(shown.size(), 6u);
}

TEST_F(PreviewTest, EachSourceShowsOnlyWhileItIsOn) {
    OwnFrame f(4, 2, 5);
    // Camera: the first callback needs the camera push as well as the open camera.
    Deliver(&AVService::LocalCameraPreviewCallback2, {&f.frame});
    EXPECT_TRUE(shown.empty()) << "camera closed";
    // The camera now counts as open while its push is still stopped, which leaves the push as the
    // one gate that can hold back the next frame.
    av->SetDeviceStatesForTesting(AV_DEVICE_OPEN, AV_DEVICE_CLOSE);
    Deliver(&AVService::LocalCameraPreviewCallback, {&f.frame});
    EXPECT_TRUE(shown.empty()) << "camera push stopped";
    av->SetCameraPushState(AVCAMERA_PUSH_START);
    Deliver(&AVService::LocalCameraPreviewCallback, {&f.frame});
    EXPECT_EQ(shown.size(), 1u);

    struct Row {
        FrameFn callback;
        int share;
        bool shows;
    };
    // The screen callback shows for the three kinds of screen share and for nothing else here. The
    // media callback shows for a media file and also while the share is blocking, a state in which
    // the share is still changing.
    const Row rows[] = {
        {&AVService::LocalScreensharePreviewCallback, AV_SHARE_FULL_SCREEN_OK, true},
        {&AVService::LocalScreensharePreviewCallback, AV_SHARE_REGION_SCREEN_OK, true},
        {&AVService::LocalScreensharePreviewCallback, AV_SHARE_WINDOW_SCREEN_OK, true},
        {&AVService::LocalScreensharePreviewCallback, AV_SHARE_DOC_OK, false},
        {&AVService::LocalScreensharePreviewCallback, AV_SHARE_EXIT_OK, false},
        {&AVService::LocalScreensharePreviewCallback, AV_SHARE_MEDIA_FILE_OK, false},
        {&AVService::LocalMediasharePreviewCallback, AV_SHARE_MEDIA_FILE_OK, true},
        {&AVService::LocalMediasharePreviewCallback, AV_SHARE_BLOCKING, true},
        {&AVService::LocalMediasharePreviewCallback, AV_SHARE_FULL_SCREEN_OK, false},
        {&AVService::LocalMediasharePreviewCallback, AV_SHARE_EXIT_OK, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.share);
        // Without this the count would include the rows before, and the rows that must show
        // nothing would fail.
        shown.clear();
        av->SetShareStateForTesting(row.share);
        Deliver(row.callback, {&f.frame});
        EXPECT_EQ(shown.size(), row.shows ? 1u : 0u);
        if (row.shows) {
            EXPECT_EQ(shown[0], "me:4x2:5");
        }
    }
    // The single entry comes from the camera frame shown before the table. The five rows that show
    // a frame add none.
    EXPECT_TRUE(sizes.size() == 1u) << "only the camera tells its size";
}

TEST_F(PreviewTest, MalformedFramesAreDroppedWithALogLineAtMostOnceASecond) {
    LogCapture log;
    av->SetDeviceStatesForTesting(AV_DEVICE_OPEN, AV_DEVICE_CLOSE);
    av->SetCameraPushState(AVCAMERA_PUSH_START);
    av->SetShareStateForTesting(AV_SHARE_MEDIA_FILE_OK);
    OwnFrame good(4, 2);
    // Five copies of one good header, all pointing at the same pixels. Each gets one fault below,
    // so that no other check can be what drops it.
    std::vector<VideoFrame> bad(5, good.frame);
    bad[0].data = nullptr;
    bad[1].size = 0;
    // A 4x2 I420 frame takes 8 bytes of luma and 2 + 2 of chroma, 12 in all. This one claims 11,
    // one byte too few.
    bad[2].size = good.frame.size - 1;
    bad[3].width = 0;
    bad[4].height = -2;
    std::vector<VideoFrame*> frames;
    for (auto& b : bad) frames.push_back(&b);
    // The device test's frames come from the same library and reach the same preview: they are checked alike.
    for (FrameFn callback : {&AVService::LocalCameraPreviewCallback, &AVService::LocalCameraPreviewCallback2,
                             &AVService::LocalMediasharePreviewCallback, &AVService::DoDeviceTestLocalVideo}) {
        Deliver(callback, frames);
        Deliver(callback, {nullptr});
    }
    // The screen callback shows nothing while a media file is shared. With a window share its gate
    // is open, so the frames are dropped for their faults and not for the state.
    av->SetShareStateForTesting(AV_SHARE_WINDOW_SCREEN_OK);
    Deliver(&AVService::LocalScreensharePreviewCallback, frames);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(sizes.empty());
    // Five callbacks were used and each wrote one line for its five bad frames, since the clock
    // has not moved. The limit is thus kept per callback and not shared.
    EXPECT_EQ(log.Count("frame dropped or left alone"), 5u) << log.All();
    EXPECT_EQ(log.Count("DoDeviceTestLocalVideo: frame dropped or left alone"), 1u);
    EXPECT_EQ(log.Count("Device Test Local Video frame is NULL"), 1u);
    // A second later the screen callback may log again, and its five bad frames add one line: 5
    // becomes 6.
    Advance(1000);
    Deliver(&AVService::LocalScreensharePreviewCallback, frames);
    EXPECT_EQ(log.Count("frame dropped or left alone"), 6u);
    // A whole frame still reaches the device test's preview.
    OwnFrame whole(4, 2, 7);
    Deliver(&AVService::DoDeviceTestLocalVideo, {&whole.frame});
    EXPECT_EQ(shown, std::vector<std::string>{"me:4x2:7"});
}

TEST_F(PreviewTest, TheMediaFilesStatusReachesTheUiThread) {
    LogCapture log;
    std::vector<int> statuses;
    std::thread::id thread;
    av->OnMediaShareStatus += [&](int status) {
        statuses.push_back(status);
        thread = std::this_thread::get_id();
    };
    sdk->RunOnSdkThread([&] { AVService::LocalMediashareStatusCallback(3, "end", av); });
    // The callback has returned on the SDK thread, yet the listener has heard nothing. It is
    // called from a UI task, which runs in Advance(0).
    EXPECT_TRUE(statuses.empty());
    Advance(0);
    EXPECT_EQ(statuses, std::vector<int>{3});
    EXPECT_EQ(thread, uiThread);
    EXPECT_TRUE(log.Contains("Local Media share Status Callback:3"));
}

TEST_F(PreviewTest, AHiddenCamerasFramesTurnBlackAndMalformedOnesStayAsTheyCame) {
    OwnFrame f(3, 3, 1);
    // Odd sizes round the chroma planes up: 3x3 gives 9 bytes of luma and two planes of 2x2, so 9
    // + 4 + 4 = 17.
    ASSERT_EQ(f.pixels.size(), 17u);
    AVService::HideCameraPreTreatmentCallback(&f.frame, nullptr, nullptr);
    // Black in I420 is luma 0 with both chroma planes at the neutral 128. Zeros throughout would
    // show green. The callback writes this over the caller's own pixels.
    std::vector<uint8_t> black(9, 0);
    black.insert(black.end(), 8, 128);
    EXPECT_EQ(f.pixels, black);
    for (int which = 0; which < 3; ++which) {
        OwnFrame odd(3, 3, 1);
        if (which == 0) odd.frame.width = 0;
        if (which == 1) odd.frame.height = 0;
        // One byte short of the 17 that 3x3 needs, so filling the planes by width and height would
        // write past the stated size.
        if (which == 2) odd.frame.size = 16;
        AVService::HideCameraPreTreatmentCallback(&odd.frame, nullptr, nullptr);
        EXPECT_EQ(odd.pixels, ScriptedSdk::TestI420(3, 3, 1)) << which;
    }
    // There is no result to compare: a null frame passes if the call returns.
    AVService::HideCameraPreTreatmentCallback(nullptr, nullptr, nullptr);
}

// ----- inside a room: the SDK's capture thread runs the registered callbacks

using RoomPreviewTest = RoomMgrTest;

TEST_F(RoomPreviewTest, TheOpenCamerasFramesShowOnceTheCameraPushRunsHiddenOnesBlack) {
    session->info.userId = "me";
    std::vector<std::string> shown;
    av->OnVideoDataIncoming += [&](USR_FRAMEVIDEO* f) {
        // First and last byte together cover luma and chroma. For 4x2 counting up from 40 the last
        // of the 12 bytes is 51, hence "me:40:51".
        shown.push_back(f->userId + ":" + std::to_string(f->frame->data[0]) + ":" +
                        std::to_string(f->frame->data[f->frame->size - 1]));
    };
    CameraResult camera;
    av->OpenCamera("cam-1", false, IntoCamera(camera));
    ASSERT_TRUE(Wait(camera));
    ASSERT_EQ(camera.code, 0) << camera.text;
    std::vector<uint8_t> pixels = ScriptedSdk::TestI420(4, 2, 40);
    ASSERT_TRUE(sdk->DeliverCameraFrame("cam-1", ScriptedSdk::I420Header(4, 2), pixels));
    Advance(0);
    EXPECT_TRUE(shown.empty()) << "the camera push is not running";
    ASSERT_EQ(CameraPushStarted().code, 0);
    ASSERT_TRUE(sdk->DeliverCameraFrame("cam-1", ScriptedSdk::I420Header(4, 2), pixels));
    Advance(0);
    EXPECT_EQ(shown, std::vector<std::string>{"me:40:51"});

    // A hidden camera's frames reach the preview black.
    av->SetDeviceStatesForTesting(AV_DEVICE_CLOSE, AV_DEVICE_CLOSE);
    // The camera push started above is still running, so the hidden camera's frame passes the gate
    // at once.
    CameraResult hidden;
    av->OpenCameraWithHide("cam-2", false, IntoCamera(hidden));
    ASSERT_TRUE(Wait(hidden));
    ASSERT_EQ(hidden.code, 0) << hidden.text;
    EXPECT_EQ(hidden.id, "cam-2");
    ASSERT_TRUE(sdk->DeliverCameraFrame("cam-2", ScriptedSdk::I420Header(4, 2), pixels));
    Advance(0);
    // The same bytes went in as before, but luma now reads 0 and chroma 128: the frame was
    // blackened before the preview took it.
    EXPECT_EQ(shown.back(), "me:0:128");
}

}  // namespace
}  // namespace avtest
