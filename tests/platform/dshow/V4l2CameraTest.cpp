// The machine's cameras over the Video4Linux2 seam: listing, formats, streaming, a camera going away, refusals and
// the probe's time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "DShowTestSupport.h"
#include "FakeV4l2.h"
#include "RecordingSink.h"
#include "dshow/Guids.h"
#include "dshow/IAMStreamConfig.h"
#include "dshow/IPropertyBag.h"
#include "dshow/TestDevices.h"
#include "dshow/V4l2Cameras.h"
#include "win/Clock.h"
#include "win/MachineDevices.h"

namespace dshow {
namespace {

using testing::BindDevice;
using testing::FakeFormat;
using testing::FakeNode;
using testing::FakeV4l2;
using testing::Graph;
using testing::Monikers;
using testing::PinNamed;
using testing::ReadBag;
using testing::RecordingSink;
using testing::SubtypeIs;

// Puts a scripted set of video nodes behind the camera code and checks what DirectShow callers see
// of them. A FakeNode describes a node's names, formats and faults, and the fixture's FakeV4l2
// plays the driver: it delivers frames on request, removes nodes, holds a probe back and counts
// opens and open descriptors. CameraGraph takes the first listed camera through binding, format
// and connection, after which a test runs it and looks at the samples. The fixture also collects
// logged warnings, because several rules here concern how often a problem is reported.
constexpr char kById[] = "/dev/v4l/by-id/usb-Maker_HD_Cam-video-index0";

// An ordinary camera with two YUYV sizes at 30 and 15 fps and one MJPEG size at 30 fps. The name
// is not ASCII on purpose of the listing test, which expects it back unchanged as a wide string.
FakeNode Camera(const std::string& path = "/dev/video0") {
    FakeNode node;
    node.path = path;
    node.stableName = kById;
    node.card = "HD 摄像头";
    node.sysfsName = node.card;
    node.formats = {FakeFormat{V4L2_PIX_FMT_YUYV, {{64, 48}, {32, 24}}, {30, 15}},
                    FakeFormat{V4L2_PIX_FMT_MJPEG, {{128, 96}}, {30}}};
    return node;
}

class V4l2CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ResetAll();
        fake_ = std::make_shared<FakeV4l2>();
        // Installed after ResetAll, so that clearing the devices does not come between the fake
        // and the test.
        test::SetV4l2Io(fake_);
        // The previous sink is kept so that TearDown can put it back. The lambda holds `this`, so
        // it must not stay installed once the fixture is gone.
        previousSink_ = win::SetDeviceLogSink([this](win::DeviceLogLevel level, const std::string& line) {
            std::lock_guard lock(logMutex_);
            if (level == win::DeviceLogLevel::kWarning) warnings_.push_back(line);
        });
    }
    void TearDown() override {
        // Release comes first, as it lets a probe that is still held back finish. The log sink is
        // restored last, so lines logged while the devices are reset still land in this fixture.
        fake_->Release();
        test::ResetAll();
        win::SetDeviceLogSink(std::move(previousSink_));
    }

    // Returns a copy taken under the lock, because the stream's own thread may log while a test is
    // reading.
    std::vector<std::string> Warnings() {
        std::lock_guard lock(logMutex_);
        return warnings_;
    }

    std::shared_ptr<FakeV4l2> fake_;

private:
    win::DeviceLogSink previousSink_;
    std::mutex logMutex_;
    std::vector<std::string> warnings_;
};

// The camera's capture pin connected to a recording sink.
struct CameraGraph {
    Graph graph;
    ComPtr<IBaseFilter> camera;
    ComPtr<RecordingSink> sink;
    HRESULT connected = E_FAIL;

    CameraGraph(const GUID& subtype, int width, int height) {
        camera = BindDevice(CLSID_VideoInputDeviceCategory);
        // With no camera to bind, `connected` stays E_FAIL and `sink` stays null, so a test should
        // assert `connected` before it touches the sink.
        if (!camera) return;
        ComPtr<IPin> pin = PinNamed(camera.Get(), L"Capture");
        ComPtr<IAMStreamConfig> config;
        pin.As(&config);
        // The subtype must be one that maps to a pixel format, since the result is dereferenced
        // unchecked. 333333 is the frame interval for 30 fps in units of 100 ns.
        MediaType type = MakeVideoType(*PixelFormatOfSubtype(subtype), width, height, 333333);
        // Chosen before connecting, so that the connection is made with this size rather than the
        // pin's default.
        config->SetFormat(&type.Mutable());
        sink = RecordingSink::Make(SubtypeIs(subtype));
        graph.graph->AddFilter(camera.Get(), L"Camera");
        graph.graph->AddFilter(sink->AsFilter(), L"Sink");
        connected = graph.graph->ConnectDirect(pin.Get(), sink->Input(), nullptr);
    }
};

TEST_F(V4l2CameraTest, CaptureNodesAreListedAfterSyntheticCamerasWithTheirFormats) {
    FakeNode metadata = Camera("/dev/video1");
    // The node can stream but has no video capture capability, so it must not appear among the
    // cameras.
    metadata.caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    metadata.index = 1;
    FakeNode bare = Camera("/dev/video2");
    // Without a stable name the device path falls back to the node's own path, as checked for
    // `cameras[2]` below.
    bare.stableName.clear();
    bare.card = "Bare";
    fake_->AddNode(Camera());
    fake_->AddNode(metadata);
    fake_->AddNode(bare);
    test::CameraSpec synthetic;
    synthetic.name = L"Synthetic";
    synthetic.path = L"synthetic-path";
    test::AddCamera(synthetic);

    auto cameras = Monikers(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(cameras.size(), 3u);
    EXPECT_EQ(ReadBag(cameras[0].Get(), L"FriendlyName"), L"Synthetic");
    EXPECT_EQ(ReadBag(cameras[1].Get(), L"FriendlyName"), L"HD 摄像头");
    EXPECT_EQ(ReadBag(cameras[1].Get(), L"DevicePath"), L"/dev/v4l/by-id/usb-Maker_HD_Cam-video-index0");
    EXPECT_EQ(ReadBag(cameras[2].Get(), L"DevicePath"), L"/dev/video2");
    const std::vector<MachineCamera> listed = V4l2Cameras::Cameras();
    // This list holds the machine's cameras alone: the synthetic one and the metadata node are
    // both absent.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, kById);
    EXPECT_EQ(listed[0].name, "HD 摄像头");

    ComPtr<IBaseFilter> camera;
    ASSERT_EQ(cameras[1]->BindToObject(nullptr, nullptr, IBaseFilter::Iid(), camera.PutVoid()), S_OK);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(PinNamed(camera.Get(), L"Capture").As(&config), S_OK);
    int count = 0;
    int size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    // One record per format and size: two for YUYV and one for MJPEG. Frame rates add no records
    // but become the interval range of each.
    ASSERT_EQ(count, 3);
    struct Expected {
        GUID subtype;
        LONG width;
        LONG height;
        REFERENCE_TIME minInterval;
        REFERENCE_TIME maxInterval;
    };
    // Intervals are 10000000 divided by the rate and rounded down: 30 fps gives 333333 and 15 fps
    // gives 666666. The type itself carries the shortest interval, that is, the fastest rate.
    const Expected expected[] = {{MEDIASUBTYPE_YUY2, 64, 48, 333333, 666666},
                                 {MEDIASUBTYPE_YUY2, 32, 24, 333333, 666666},
                                 {MEDIASUBTYPE_MJPG, 128, 96, 333333, 333333}};
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        ASSERT_EQ(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
        EXPECT_EQ(type->subtype, expected[i].subtype);
        EXPECT_EQ(BitmapHeaderOfType(*type)->biWidth, expected[i].width);
        EXPECT_EQ(BitmapHeaderOfType(*type)->biHeight, expected[i].height);
        EXPECT_EQ(FrameIntervalOfType(*type), expected[i].minInterval);
        EXPECT_EQ(caps.MinFrameInterval, expected[i].minInterval);
        EXPECT_EQ(caps.MaxFrameInterval, expected[i].maxInterval);
        DeleteMediaType(type);
    }
}

TEST_F(V4l2CameraTest, FramesComeAsTheDeviceDeliversThemWithPaddingRemoved) {
    FakeNode node = Camera();
    // The fake now pads its lines, yet a sample must come out as 64 x 48 x 2 = 6144 bytes with
    // nothing between the rows.
    node.linePadding = 32;
    fake_->AddNode(node);
    CameraGraph streaming(MEDIASUBTYPE_YUY2, 64, 48);
    ASSERT_EQ(streaming.connected, S_OK);
    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    EXPECT_EQ(fake_->LastFormat(), "YUYV 64x48");
    EXPECT_EQ(streaming.sink->Count(), 0u);  // nothing until the device has a frame
    fake_->Deliver(3);
    ASSERT_TRUE(streaming.sink->WaitFor(3));
    streaming.graph.control->Stop();
    EXPECT_EQ(fake_->OpenDescriptors(), 0);

    const auto samples = streaming.sink->Samples();
    ASSERT_EQ(samples.size(), 3u);
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(samples[i].data.size(), 64u * 48 * 2);
        // Frame i is filled with the value i + 1, so a leftover padding byte or a piece of another
        // frame would show.
        EXPECT_TRUE(std::all_of(samples[i].data.begin(), samples[i].data.end(),
                                [i](uint8_t b) { return b == static_cast<uint8_t>(i + 1); }));
        // The driver's capture times, from the run's first frame.
        EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i) * 400000);
        // Starts lie 400000 units (40 ms) apart although the format says 333333, which proves they
        // come from the driver. The stop is the start plus the nominal interval, so sample 0 ends
        // at 333333 and sample 1 starts at 400000.
        EXPECT_EQ(samples[i].stop, samples[i].start + 333333);
    }
}

TEST_F(V4l2CameraTest, MjpegPicturesPassWithTheirOwnLength) {
    fake_->AddNode(Camera());
    CameraGraph streaming(MEDIASUBTYPE_MJPG, 128, 96);
    ASSERT_EQ(streaming.connected, S_OK);
    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    // A compressed picture has no fixed size, so the sample must take the 777 bytes the driver
    // reports and not the size of the buffer.
    fake_->Deliver(1, 777);
    ASSERT_TRUE(streaming.sink->WaitFor(1));
    streaming.graph.control->Stop();
    EXPECT_EQ(streaming.sink->Samples()[0].data.size(), 777u);
}

TEST_F(V4l2CameraTest, CameraGoingAwayMidStreamEndsItsStreamAndLeavesTheList) {
    fake_->AddNode(Camera());
    CameraGraph streaming(MEDIASUBTYPE_YUY2, 64, 48);
    ASSERT_EQ(streaming.graph.control->Run(), S_OK);
    fake_->Deliver(2);
    ASSERT_TRUE(streaming.sink->WaitFor(2));
    fake_->RemoveNode("/dev/video0");
    // The stream notices, logs once and idles; the camera leaves the list.
    for (int i = 0; i < 500 && Warnings().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Exactly one warning, however long the stream idles after the loss.
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].find("is gone"), std::string::npos);
    EXPECT_TRUE(Monikers(CLSID_VideoInputDeviceCategory).empty());
    // Stopping still succeeds after the device is lost, and it leaves no descriptor open.
    EXPECT_EQ(streaming.graph.control->Stop(), S_OK);
    EXPECT_EQ(streaming.sink->Count(), 2u);
    EXPECT_EQ(fake_->OpenDescriptors(), 0);
}

TEST_F(V4l2CameraTest, RunAnswersWhatTheDriverRefused) {
    struct Case {
        const char* name;
        int setFormatError;
        bool adjustSize;
        HRESULT expected;
    };
    // EBUSY means another user holds the camera. In the second case the driver accepts the call
    // but changes the size, which has to count as a refusal because the sink was promised 64x48.
    const Case cases[] = {{"busy", EBUSY, false, kDeviceInUse},
                          {"other size", 0, true, VFW_E_INVALIDMEDIATYPE},
                          {"format refused", EINVAL, false, VFW_E_INVALIDMEDIATYPE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SetV4l2Io(fake_);
        // Clears the node of the previous round; in the first round there is none yet.
        fake_->RemoveNode("/dev/video0");
        FakeNode node = Camera();
        node.setFormatError = c.setFormatError;
        node.adjustSize = c.adjustSize;
        fake_->AddNode(node);
        CameraGraph streaming(MEDIASUBTYPE_YUY2, 64, 48);
        // Connecting works in all three cases, because the driver is asked for the format when the
        // graph runs.
        ASSERT_EQ(streaming.connected, S_OK);
        EXPECT_EQ(streaming.graph.control->Run(), c.expected);
        OAFilterState state = -1;
        streaming.graph.control->GetState(0, &state);
        EXPECT_EQ(state, State_Stopped);
        EXPECT_EQ(fake_->OpenDescriptors(), 0);  // nothing is left open
    }
}

TEST_F(V4l2CameraTest, NodeTheUserMayNotOpenIsListedWithItsErrorAndNotRetried) {
    FakeNode locked = Camera();
    locked.openError = EACCES;
    locked.sysfsName = "Locked Cam";
    // A copy that differs in path and index alone. Neither node can be opened, yet one camera is
    // expected, so the node with index 1 must be left out without asking for its capabilities.
    FakeNode lockedMetadata = locked;
    lockedMetadata.path = "/dev/video1";
    lockedMetadata.index = 1;
    fake_->AddNode(locked);
    fake_->AddNode(lockedMetadata);
    for (int pass = 0; pass < 3; ++pass) {
        auto cameras = Monikers(CLSID_VideoInputDeviceCategory);
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_EQ(ReadBag(cameras[0].Get(), L"FriendlyName"), L"Locked Cam");
        ComPtr<IBaseFilter> filter;
        EXPECT_EQ(cameras[0]->BindToObject(nullptr, nullptr, IBaseFilter::Iid(), filter.PutVoid()),
                  win::E_ACCESSDENIED);
    }
    // Three listings and three binds cost a single open: the error is remembered, and binding
    // answers it as access denied.
    EXPECT_EQ(fake_->Opens("/dev/video0"), 1);
    EXPECT_EQ(Warnings().size(), 1u);
}

TEST_F(V4l2CameraTest, NodeThatDoesNotAnswerIsLeftOutAfterTheLimitWithoutBlockingLaterLists) {
    win::ScopedManualClock clock;
    FakeNode answering = Camera("/dev/video4");
    answering.stableName.clear();
    fake_->AddNode(answering);
    // Lists the answering node once by itself, so it is already known when the hung one joins.
    ASSERT_EQ(V4l2Cameras::Cameras().size(), 1u);
    FakeNode hung = Camera();
    hung.hangProbe = true;
    fake_->AddNode(hung);
    // Runs on another thread because the call blocks on the hung probe until the time limit
    // passes.
    auto first = std::async(std::launch::async, [] { return V4l2Cameras::Cameras(); });
    // The clock may move only after the listing has begun to wait. Advanced earlier, the limit
    // would count from the later time and would not run out.
    ASSERT_TRUE(clock->WaitForBlocked(1));
    clock->Advance(3000);
    const std::vector<MachineCamera> listed = first.get();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, "/dev/video4");
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_NE(Warnings()[0].find("/dev/video0"), std::string::npos);

    // Its probe still runs: a later list neither waits for it nor warns again.
    EXPECT_EQ(V4l2Cameras::Cameras().size(), 1u);
    EXPECT_EQ(Warnings().size(), 1u);
    fake_->Release();
    // Once released, the probe finishes on its own thread in real time, so this polls for up to
    // about 5 s until the camera joins the list.
    for (int i = 0; i < 500 && V4l2Cameras::Cameras().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(V4l2Cameras::Cameras().size(), 2u);
}

}  // namespace
}  // namespace dshow
